#!/usr/bin/env bash
# What `orva-agenda-cli check-update` prints of an update service's answer: the serialised URL,
# and every remote text with its control characters shown as escapes. The tool trusts the
# system's store only, so the check runs in a mount namespace of its own where the system bundle
# is the throw-away test CA (unshare); without namespaces the checks are skipped.
# Usage: update_output.sh PATH/TO/orva-agenda-cli
set -u
cli="$1"
support="$(cd "$(dirname "$0")/../support" && pwd)"
bundle=/etc/ssl/certs/ca-certificates.crt
work="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# in_namespace COMMAND...: runs COMMAND with the test CA as the system bundle.
in_namespace() {
    unshare -Urm sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh \
        "$work/pki/ca.pem" "$bundle" "$@"
}
sh "$support/make_test_ca.sh" "$work/pki" || { echo "FAIL: test CA"; exit 1; }
if ! [ -f "$bundle" ] || ! in_namespace true 2>/dev/null; then
    echo "[ summary ] cli update output: skipped (no mount namespace or no system bundle)"
    exit 0
fi

failures=0
checks=0
# serve BODY: starts the loopback server answering BODY to every request; sets $port.
serve() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -f "$work/port"
    python3 "$support/https_test_server.py" --cert "$work/pki/server.pem" \
        --key "$work/pki/server.key" --body "$1" >"$work/port" &
    server_pid=$!
    for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
    port="$(head -n 1 "$work/port")"
}
# expect NAME STATUS STDOUT STDERR: runs check-update against the server, compares exactly.
expect() {
    local name="$1" status="$2" want_out="$3" want_err="$4" got
    in_namespace "$cli" check-update "https://127.0.0.1:$port/{{current_version}}/" \
        --current-version 1.0.0 --policy "$work/no-policy.json" >"$work/out" 2>"$work/err"
    got=$?
    checks=$((checks + 1))
    if [ "$got" != "$status" ] || [ "$(cat "$work/out")" != "$want_out" ] ||
        [ "$(cat "$work/err")" != "$want_err" ]; then
        failures=$((failures + 1))
        printf 'FAIL %s: status %s (want %s)\n  stdout: %q (want %q)\n  stderr: %q (want %q)\n' \
            "$name" "$got" "$status" "$(cat "$work/out")" "$want_out" "$(cat "$work/err")" \
            "$want_err"
    fi
}

# JSON escapes: the service sends raw ESC, BEL, CSI (U+009B) and line breaks in its texts.
serve '{"version":"1.2.0","notes":"Corrections\u001b[2J\u001b]0;pwned\u0007\nligne 2\u009b31m",
        "url":"https://updates.example.org/app\u001b[31m .tar.gz","signature":"c2ln"}'
expect escaped_offer 0 'updates: installed by the application itself
version: 1.2.0
url: https://updates.example.org/app%1B[31m%20.tar.gz
notes: Corrections\x1b[2J\x1b]0;pwned\x07\nligne 2\u009b31m' ''

serve '{"version":"1.2.0\u001b[8m","url":"https://updates.example.org/a","signature":"c2ln"}'
expect escaped_error 1 'updates: installed by the application itself' 'invalid semantic version `1.2.0\x1b[8m`: the patch version is not a number'

serve '{"version":"1.0.0","url":"https://updates.example.org/a","signature":"c2ln"}'
expect up_to_date 0 'updates: installed by the application itself
up to date' ''

echo "[ summary ] cli update output: $((checks - failures))/$checks checks passed"
[ "$failures" -eq 0 ]
