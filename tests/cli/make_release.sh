#!/usr/bin/env bash
# The release tool end to end with a throw-away minisign key made here: packaging/make-release at
# a test version, then the archive, signature, manifest and bundle it made, and the bundle's own
# update helper (orva-agenda-cli apply-update, with the key and version compiled in) installing a
# newer signed archive over an unpacked copy, and refusing what it must refuse.
# Usage: make_release.sh PATH/TO/orva-agenda-cli BINARY_DIR
# The release build tree is kept in BINARY_DIR/make-release-tree between runs: the first run
# builds the whole application in the release configuration, later ones only what the key and
# the version change. ORVA_RELEASE_JOBS limits the build's parallel jobs.
set -u
tree="$2/make-release-tree"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$root/packaging/make-release"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

fail() {
    failures=$((failures + 1))
    echo "FAIL $*"
}
# expect NAME STATUS OUTPUT -- COMMAND...: OUTPUT must appear in the command's stdout+stderr.
expect() {
    local name="$1" status="$2" want="$3"
    shift 4
    checks=$((checks + 1))
    local out got
    out="$("$@" 2>&1)"
    got=$?
    if [ "$got" -ne "$status" ] || [[ "$out" != *"$want"* ]]; then
        fail "$name: exit $got (want $status), output: $(printf '%s' "$out" | tail -n 5)"
    fi
}
# holds NAME COMMAND...: the command must succeed.
holds() {
    local name="$1"
    shift
    checks=$((checks + 1))
    "$@" >/dev/null 2>&1 || fail "$name"
}

if ! command -v minisign >/dev/null; then
    echo "[ summary ] release tool checks skipped: minisign is not installed"
    exit 0
fi
if ! pkg-config --exists gtk+-3.0 webkit2gtk-4.1; then
    echo "[ summary ] release tool checks skipped: the application's build dependencies are missing"
    exit 0
fi

expect usage_no_arguments 2 "Usage:" -- "$tool"
expect usage_leading_v 2 "VERSION must be a semantic version" -- \
    "$tool" v1.2.0 --pubkey-file x --secret-key y
expect usage_http_base 2 "--base-url must be an https URL" -- \
    "$tool" 1.2.0 --pubkey-file "$tool" --secret-key "$tool" --base-url http://example.org/
expect not_a_public_key 1 "is not a minisign public key" -- \
    "$tool" 1.2.0 --pubkey-file "$tool" --secret-key "$tool"
expect test_ca_relative 2 "--test-trust-ca must be an absolute path" -- \
    "$tool" 1.2.0 --pubkey-file "$tool" --secret-key "$tool" --test-trust-ca ca.pem
expect test_ca_missing 1 "no certificate authority file" -- \
    "$tool" 1.2.0 --pubkey-file "$tool" --secret-key "$tool" --test-trust-ca /nonexistent/ca.pem

version="7.7.7-test.1"
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
# The repository's throw-away signing key, in a GnuPG home of this run.
export GNUPGHOME="$work/gnupg"
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'ORVA test <test@example.org>' \
    ed25519 sign 1d 2>/dev/null
gpg --batch --export 'ORVA test' >"$work/repo-key.gpg"
base="https://updates.example.org/agenda/"
notes="Corrections d’essai"
checks=$((checks + 1))
if ! "$tool" "$version" --pubkey-file "$work/release.pub" --secret-key "$work/release.key" \
    --out "$work/out" --base-url "$base" --notes "$notes" --build-dir "$tree" \
    --apt-repo "$work/apt" --gpg-key 'ORVA test' \
    >"$work/stdout" 2>"$work/stderr"; then
    fail "make-release: $(tail -n 30 "$work/stderr")"
    echo "[ summary ] release tool checks: $((checks - failures)) of $checks passed"
    exit 1
fi

case "$(uname -m)" in
    x86_64 | amd64) arch=x86_64 ;;
    aarch64 | arm64) arch=aarch64 ;;
    *) arch="$(uname -m)" ;;
esac
name="orva-agenda-$version-linux-$arch"
archive="$work/out/$name.tar.gz"
holds manifest_printed_and_written cmp "$work/stdout" "$work/out/manifest.json"
checks=$((checks + 1))
problem="$(python3 - "$work/out/manifest.json" "$version" "$notes" "${base}$name.tar.gz" \
    "$(base64 -w0 "$archive.minisig")" "linux-$arch" <<'PY'
import json, re, sys
path, version, notes, url, signature, key = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    manifest = json.load(f)
problems = []
if list(manifest) != ["version", "notes", "pub_date", "platforms"]:
    problems.append("members %s" % list(manifest))
if manifest.get("version") != version or manifest.get("notes") != notes:
    problems.append("version or notes")
if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", manifest.get("pub_date", "")):
    problems.append("pub_date %r" % manifest.get("pub_date"))
if manifest.get("platforms") != {key: {"url": url, "signature": signature}}:
    problems.append("platforms %r" % manifest.get("platforms"))
print("; ".join(problems))
PY
)"
[ -z "$problem" ] || fail "manifest: $problem"

checks=$((checks + 1))
entries="$(tar -tzf "$archive")"
if printf '%s\n' "$entries" | grep -qv '^orva-agenda/'; then
    fail "archive: an entry outside the single top-level directory orva-agenda/"
fi
for wanted in bin/orva-agenda bin/orva-agenda-cli share/applications/org.orva.agenda.desktop.desktop \
    share/polkit-1/actions/org.orva.agenda.desktop.policy; do
    printf '%s\n' "$entries" | grep -qx "orva-agenda/$wanted" || fail "archive: no $wanted"
done
expect signed_with_version 0 "Trusted comment: version:$version	platform:linux	arch:$arch" -- \
    minisign -V -p "$work/release.pub" -m "$archive"

# The Debian package of the same bundle, and the repository it was added to.
deb="$work/out/orva-agenda_7.7.7~test.1_$(dpkg --print-architecture).deb"
checks=$((checks + 1))
if [ ! -f "$deb" ]; then
    fail "no package $deb"
else
    contents="$(dpkg-deb --contents "$deb")"
    for wanted in "./opt/orva-agenda/bin/orva-agenda" "./opt/orva-agenda/share/orva-agenda/installed-by-package" \
        "./usr/bin/orva-agenda -> /opt/orva-agenda/bin/orva-agenda" \
        "./usr/bin/orva-agenda-cli -> /opt/orva-agenda/bin/orva-agenda-cli" \
        "./usr/share/applications/org.orva.agenda.desktop.desktop" \
        "./usr/share/metainfo/org.orva.agenda.desktop.metainfo.xml" \
        "./usr/share/polkit-1/actions/org.orva.agenda.desktop.policy" \
        "./usr/share/icons/hicolor/scalable/apps/orva-agenda.svg"; do
        [[ "$contents" == *" $wanted"* ]] || fail "package: no $wanted"
    done
    printf '%s\n' "$contents" | awk '{print $2}' | grep -qv '^root/root$' &&
        fail "package: a file not owned by root"
    depends="$(dpkg-deb --field "$deb" Depends)"
    for wanted in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 bubblewrap xdg-dbus-proxy; do
        [[ "$depends" == *"$wanted"* ]] || fail "package: Depends lacks $wanted: $depends"
    done
    [ "$(dpkg-deb --field "$deb" Recommends)" = "hunspell-fr" ] || fail "package: Recommends"
    # lintian: no error and no warning; only the overrides the package declares.
    checks=$((checks + 1))
    if command -v lintian >/dev/null; then
        lintian_out="$(lintian --fail-on error,warning "$deb" 2>&1)"
        lintian_status=$?
        echo "lintian $(basename "$deb"):"
        printf '%s\n' "$lintian_out" | sed 's/^/  /'
        [ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"
    else
        fail "lintian is missing (scripts/setup installs it)"
    fi
fi
checks=$((checks + 1))
dists="$work/apt/dists/stable"
if gpgv --keyring "$work/repo-key.gpg" "$dists/InRelease" 2>/dev/null &&
    gpgv --keyring "$work/repo-key.gpg" "$dists/Release.gpg" "$dists/Release" 2>/dev/null; then
    grep -q "^Filename: pool/main/o/orva-agenda/$(basename "$deb")$" \
        "$dists/main/binary-$(dpkg --print-architecture)/Packages" ||
        fail "repository: the package is not in Packages"
    grep -q "^Suite: stable$" "$dists/Release" || fail "repository: Release has no suite"
else
    fail "repository: InRelease or Release.gpg does not verify with the signing key"
fi

# An installed copy, as an administrator would unpack it.
mkdir -p "$work/installed"
tar -xzf "$archive" -C "$work/installed"
bundle="$work/installed/orva-agenda"
helper="$bundle/bin/orva-agenda-cli"
policy="$bundle/share/polkit-1/actions/org.orva.agenda.desktop.policy"
holds policy_names_the_installed_helper \
    grep -q '<annotate key="org.freedesktop.policykit.exec.path">/opt/orva-agenda/bin/orva-agenda-cli</annotate>' "$policy"
holds policy_prompt_in_french grep -q '<message>ORVA Agenda veut installer une mise à jour</message>' "$policy"
expect bundle_verifies_its_release 0 "version:$version" -- \
    "$helper" verify-update --pubkey "$work/release.pub" --signature "$archive.minisig" \
    --version "$version" "$archive"

# Newer, older and foreign archives for the installed copy's helper.
mkdir -p "$work/next"
cp -a "$bundle" "$work/next/orva-agenda"
echo "7.7.8" >"$work/next/orva-agenda/share/marker"
cp -a "$work/next/orva-agenda" "$work/next/unchanged-program"
# The helper runs the new program before the swap: the stand-in says it is 7.7.8.
printf '#include <stdio.h>\nint main(void) { puts("7.7.8"); return 0; }\n' >"$work/stand-in.c"
cc -o "$work/next/orva-agenda/bin/orva-agenda" "$work/stand-in.c"
tar -C "$work/next" -czf "$work/next.tar.gz" orva-agenda
sign() {  # sign KEY ARCHIVE VERSION OUT [ARCH]: Base64 of the signature file in OUT
    minisign -S -s "$1" -m "$2" -x "$2.minisig" \
        -t "$(printf 'version:%s\tplatform:linux\tarch:%s' "$3" "${5:-$arch}")" >/dev/null
    base64 -w0 "$2.minisig" >"$4"
}
mv "$work/next/orva-agenda" "$work/next/stand-in"
mv "$work/next/unchanged-program" "$work/next/orva-agenda"
tar -C "$work/next" -czf "$work/says-another-version.tar.gz" orva-agenda
sign "$work/release.key" "$work/says-another-version.tar.gz" 7.7.8 "$work/says-another-version.sig"
cp "$work/next.tar.gz" "$work/other-arch.tar.gz"
sign "$work/release.key" "$work/other-arch.tar.gz" 7.7.8 "$work/other-arch.sig" riscv64
cp "$work/next.tar.gz" "$work/older.tar.gz"
sign "$work/release.key" "$work/older.tar.gz" 7.7.6 "$work/older.sig"
cp "$work/next.tar.gz" "$work/foreign.tar.gz"
sign "$work/other.key" "$work/foreign.tar.gz" 7.7.8 "$work/foreign.sig"
sign "$work/release.key" "$work/next.tar.gz" 7.7.8 "$work/next.sig"
cp "$work/next.tar.gz" "$work/changed.tar.gz"
printf 'x' >>"$work/changed.tar.gz"

expect helper_refuses_an_older_release 1 \
    "The update to version 7.7.6 is not newer than the installed version $version" -- \
    "$helper" apply-update --archive "$work/older.tar.gz" --signature "$work/older.sig" --version 7.7.6
expect helper_refuses_another_key 1 \
    "The signature was created with a different key than the one provided" -- \
    "$helper" apply-update --archive "$work/foreign.tar.gz" --signature "$work/foreign.sig" --version 7.7.8
expect helper_refuses_a_changed_archive 1 "The signature verification failed" -- \
    "$helper" apply-update --archive "$work/changed.tar.gz" --signature "$work/next.sig" --version 7.7.8
expect helper_refuses_another_processor 1 \
    "cette mise à jour est faite pour linux-riscv64, pas pour cet ordinateur (linux-$arch)." -- \
    "$helper" apply-update --archive "$work/other-arch.tar.gz" --signature "$work/other-arch.sig" --version 7.7.8
expect helper_runs_the_new_program_first 1 \
    "le programme de cette mise à jour dit être la version « $version » au lieu de la 7.7.8." -- \
    "$helper" apply-update --archive "$work/says-another-version.tar.gz" \
    --signature "$work/says-another-version.sig" --version 7.7.8
holds nothing_installed_yet test ! -e "$bundle/share/marker"
expect helper_installs_a_newer_release 0 "" -- \
    "$helper" apply-update --archive "$work/next.tar.gz" --signature "$work/next.sig" --version 7.7.8
holds newer_release_in_place grep -qx 7.7.8 "$bundle/share/marker"
holds helper_left_nothing_beside_the_bundle test "$(ls -A "$work/installed")" = "orva-agenda"

echo "[ summary ] release tool checks: $((checks - failures)) of $checks passed"
[ "$failures" -eq 0 ]
