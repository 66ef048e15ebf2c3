#!/usr/bin/env bash
# The desktop entry and the AppStream file of the bundle, as `cmake --install` lays them out,
# pass the freedesktop validators without a message (desktop-file-validate) or an issue
# (appstreamcli validate --no-net --strict: warnings fail too), and the AppStream file carries
# this build's version. Missing validators fail the check (scripts/setup installs them).
# Usage: packaging.sh PATH/TO/orva-agenda-cli BUILD_TREE
set -u
tree="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
fail() {
    failures=$((failures + 1))
    printf 'FAIL %s\n' "$*"
}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

cmake --install "$tree" --prefix "$work/bundle" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
entry="$work/bundle/share/applications/org.orva.agenda.desktop.desktop"
metainfo="$work/bundle/share/metainfo/org.orva.agenda.desktop.metainfo.xml"
version="$(sed -n 's/^#define ORVA_APP_VERSION "\(.*\)"$/\1/p' \
    "$tree/src/core/public/core/version.h")"

checks=$((checks + 1))
out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $out"
# Any message at all (hints included) is reported: the entry is meant to be clean.
[ -z "$out" ] || fail "desktop-file-validate says: $out"

checks=$((checks + 1))
out="$(appstreamcli validate --no-net --strict --explain "$metainfo" 2>&1)" ||
    fail "appstreamcli validate: $out"
checks=$((checks + 1))
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"/>" "$metainfo" ||
    fail "the release list does not carry this build's version $version"
checks=$((checks + 1))
grep -q "<mediatype>x-scheme-handler/orva-agenda</mediatype>" "$metainfo" ||
    fail "the AppStream file does not declare the URL handler"
checks=$((checks + 1))
grep -q "<launchable type=\"desktop-id\">org.orva.agenda.desktop.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not name the desktop entry"

echo "[ summary ] packaging validators: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
