#!/usr/bin/env bash
# Black-box checks of `orva-agenda-cli verify-update` and `check-update`. Keys and signatures are
# made here with minisign; the check runs against endpoints that fail before any trust question.
# Usage: update.sh PATH/TO/orva-agenda-cli
set -u
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# expect NAME STATUS OUTPUT -- ARGS...: OUTPUT must appear in the command's stdout+stderr.
expect() {
    local name="$1" status="$2" want="$3"
    shift 4
    checks=$((checks + 1))
    local out got
    out="$("$cli" "$@" 2>&1)"
    got=$?
    if [ "$got" -ne "$status" ] || [[ "$out" != *"$want"* ]]; then
        failures=$((failures + 1))
        echo "FAIL $name: exit $got (want $status), output: $out"
    fi
}

if ! command -v minisign >/dev/null; then
    echo "[ summary ] update cli checks skipped: minisign is not installed"
    exit 0
fi
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
printf 'archive bytes' >"$work/app.tar.gz"
minisign -S -s "$work/release.key" -m "$work/app.tar.gz" -t "version:1.2.0" >/dev/null
key_b64="$(base64 -w0 "$work/release.pub")"
sig_b64="$(base64 -w0 "$work/app.tar.gz.minisig")"

expect valid_files 0 "version:1.2.0" -- verify-update --pubkey "$work/release.pub" \
    --signature "$work/app.tar.gz.minisig" "$work/app.tar.gz"
expect valid_base64 0 "version:1.2.0" -- verify-update --pubkey "$key_b64" \
    --signature "$sig_b64" --version v1.2.0 "$work/app.tar.gz"
expect other_key 1 "The signature was created with a different key than the one provided" -- \
    verify-update --pubkey "$work/other.pub" --signature "$sig_b64" "$work/app.tar.gz"
printf 'changed' >"$work/changed.tar.gz"
expect other_file 1 "The signature verification failed" -- \
    verify-update --pubkey "$key_b64" --signature "$sig_b64" "$work/changed.tar.gz"
expect other_version 1 "The update was signed for version 1.2.0 but the update endpoint announced version 1.3.0." -- \
    verify-update --pubkey "$key_b64" --signature "$sig_b64" --version 1.3.0 "$work/app.tar.gz"
expect bad_base64 1 "Invalid symbol 33, offset 0." -- \
    verify-update --pubkey "!" --signature "$sig_b64" "$work/app.tar.gz"
expect verify_usage 2 "Usage: orva-agenda-cli verify-update" -- verify-update "$work/app.tar.gz"

expect insecure 1 "The configured updater endpoint must use a secure protocol like \`https\`." -- \
    check-update "http://127.0.0.1/api/v1/apps/updates/agenda/{{target}}/"
expect bad_version 1 "invalid semantic version \`1.2\`" -- \
    check-update "https://127.0.0.1:1/" --current-version 1.2
expect unreachable 1 "" -- check-update "https://127.0.0.1:1/{{current_version}}/"
expect check_usage 2 "Usage: orva-agenda-cli check-update" -- check-update

# Who installs the updates comes first. With updates off nothing is asked (the endpoint below
# would fail); managed ones are still looked for. A copy of the tool in a bundle carrying the
# package's mark speaks for that bundle.
printf '{"updates": "off"}\n' >"$work/off.json"
printf '{"updates": "managed"}' >"$work/managed.json"
printf '{"updates": "of"}' >"$work/typo.json"
mkdir -p "$work/packaged/bin" "$work/packaged/share/orva-agenda"
cp "$cli" "$work/packaged/bin/orva-agenda-cli"
touch "$work/packaged/share/orva-agenda/installed-by-package"
endpoint="https://127.0.0.1:1/{{current_version}}/"
expect policy_none 1 "updates: installed by the application itself" -- \
    check-update "$endpoint" --policy "$work/absent.json"
expect policy_off 0 "updates: off (policy file \`$work/off.json\`)" -- \
    check-update "$endpoint" --policy "$work/off.json"
expect policy_managed 1 "updates: managed by the organisation (policy file \`$work/managed.json\`)" -- \
    check-update "$endpoint" --policy "$work/managed.json"
expect policy_invalid 1 'updates: managed, since the policy file cannot be used: `updates` must be "managed" or "off"' -- \
    check-update "$endpoint" --policy "$work/typo.json"
cli="$work/packaged/bin/orva-agenda-cli"
expect package_mark 1 "updates: managed by the system's package manager" -- \
    check-update "$endpoint" --policy "$work/absent.json"
expect package_mark_policy_off 0 "updates: off" -- \
    check-update "$endpoint" --policy "$work/off.json"
expect package_refuses_to_apply 1 "This installation's updates are managed by the system" -- \
    apply-update --archive "$work/app.tar.gz" --signature "$work/app.tar.gz.minisig" --version 1.2.0

echo "[ summary ] update cli checks: $((checks - failures)) of $checks passed"
[ "$failures" -eq 0 ]
