#!/usr/bin/env bash
# Black-box checks of `orva-agenda-cli integrate [--remove]` on a bundle installed from the build
# tree into a folder whose path has a space, in a throw-away HOME: the files written, the default
# handler as xdg-mime and GLib see it, refusals, and a HOME left exactly as it was by --remove.
# Usage: integrate.sh PATH/TO/orva-agenda-cli BUILD_TREE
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
# expect NAME COMMAND...: the command must succeed.
expect() {
    local name="$1"
    shift
    checks=$((checks + 1))
    "$@" >/dev/null 2>&1 || fail "$name"
}
# snapshot DIR: every path under DIR with its type and content digest, sorted.
snapshot() {
    (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -print0 | sort -z |
        xargs -0 -r md5sum)
}

bundle="$work/Mon Bundle"
cmake --install "$tree" --prefix "$bundle" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
cli="$bundle/bin/orva-agenda-cli"
app="$bundle/bin/orva-agenda"
id=org.orva.agenda.desktop.desktop
scheme=x-scheme-handler/orva-agenda

# ---- per user, with XDG_DATA_HOME and XDG_CONFIG_HOME set, over existing user state ----------
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
unset XDG_DATA_DIRS XDG_CONFIG_DIRS XDG_CURRENT_DESKTOP
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '[Desktop Entry]\nType=Application\nName=Autre\nExec=true %%u\nMimeType=%s;\n' "$scheme" \
    >"$XDG_DATA_HOME/applications/other.desktop"
printf '[Default Applications]\ntext/html=firefox.desktop\n%s=other.desktop;\n' "$scheme" \
    >"$XDG_CONFIG_HOME/mimeapps.list"
before="$(snapshot "$HOME")"

checks=$((checks + 1))
out="$("$cli" integrate 2>&1)" || fail "integrate: exit status $? ($out)"
entry="$XDG_DATA_HOME/applications/$id"
for file in "$entry" "$XDG_DATA_HOME/metainfo/org.orva.agenda.desktop.metainfo.xml" \
    "$XDG_DATA_HOME"/icons/hicolor/{48x48,128x128,256x256}/apps/orva-agenda.png \
    "$XDG_DATA_HOME/icons/hicolor/scalable/apps/orva-agenda.svg"; do
    checks=$((checks + 1))
    [ -f "$file" ] || fail "not written: $file"
done
checks=$((checks + 1))
grep -qxF "Exec=\"$app\" %u" "$entry" && grep -qxF "TryExec=$app" "$entry" ||
    fail "Exec/TryExec of the entry: $(grep Exec "$entry")"
checks=$((checks + 1))
for line in "MimeType=$scheme;" "Categories=Office;Calendar;" "StartupWMClass=Orva-agenda" \
    "Icon=orva-agenda" "Name=ORVA Agenda"; do
    grep -qxF "$line" "$entry" || fail "entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    expect "desktop-file-validate on the written entry" desktop-file-validate "$entry"
fi
checks=$((checks + 1))
got="$(xdg-mime query default "$scheme")"
[ "$got" = "$id" ] || fail "xdg-mime query default: '$got'"
# GLib lists an entry only when its Exec= program parses and exists: the quoted path works.
if command -v gio >/dev/null; then
    checks=$((checks + 1))
    LC_ALL=C gio mime "$scheme" 2>&1 | grep -q "^Default application for .*: $id$" ||
        fail "gio mime: $(LC_ALL=C gio mime "$scheme" 2>&1 | head -1)"
fi
checks=$((checks + 1))
grep -qxF 'text/html=firefox.desktop' "$XDG_CONFIG_HOME/mimeapps.list" ||
    fail "another default was lost"

# Integrating again replaces the registration and keeps the handler chosen before the first.
expect "integrate again" "$cli" integrate
checks=$((checks + 1))
[ "$(xdg-mime query default "$scheme")" = "$id" ] || fail "handler after integrating again"

checks=$((checks + 1))
"$cli" integrate --remove >/dev/null 2>&1 || fail "--remove: exit status $?"
checks=$((checks + 1))
[ "$(snapshot "$HOME")" = "$before" ] ||
    fail "--remove did not restore HOME: $(diff <(echo "$before") <(snapshot "$HOME") | head -20)"
checks=$((checks + 1))
[ "$(xdg-mime query default "$scheme")" = "other.desktop" ] || fail "previous handler not restored"
expect "--remove with nothing integrated" "$cli" integrate --remove

# ---- per user, defaults (~/.local/share, ~/.config) in an empty HOME -------------------------
unset XDG_DATA_HOME XDG_CONFIG_HOME
export HOME="$work/empty-home"
mkdir -p "$HOME"
expect "integrate in an empty HOME" "$cli" integrate
checks=$((checks + 1))
[ -f "$HOME/.local/share/applications/$id" ] && [ -f "$HOME/.config/mimeapps.list" ] ||
    fail "default places not used: $(cd "$HOME" && find . | sort | head -20)"
checks=$((checks + 1))
[ "$(xdg-mime query default "$scheme")" = "$id" ] || fail "xdg-mime in the default places"
expect "--remove in the default places" "$cli" integrate --remove
checks=$((checks + 1))
[ -z "$(ls -A "$HOME")" ] || fail "left in HOME: $(cd "$HOME" && find . | sort)"

# The application's start at login (its autostart entry) goes with --remove, integrated or not;
# the user's other autostart entries stay.
mkdir -p "$HOME/.config/autostart"
echo "[Desktop Entry]" >"$HOME/.config/autostart/other.desktop"
printf '[Desktop Entry]\nExec=/opt/x/bin/orva-agenda --background\n' \
    >"$HOME/.config/autostart/org.orva.agenda.desktop.desktop"
checks=$((checks + 1))
out="$("$cli" integrate --remove 2>&1)" || fail "--remove with a start at login: $out"
[[ "$out" == *"Lancement à l'ouverture de session retiré"* ]] &&
    [ ! -e "$HOME/.config/autostart/org.orva.agenda.desktop.desktop" ] &&
    [ -f "$HOME/.config/autostart/other.desktop" ] ||
    fail "start at login not removed alone: '$out', $(ls -A "$HOME/.config/autostart")"
rm -rf "${HOME:?}/.config"

# A file that this command did not write is never overwritten, and nothing is written then.
mkdir -p "$HOME/.local/share/icons/hicolor/48x48/apps"
echo theirs >"$HOME/.local/share/icons/hicolor/48x48/apps/orva-agenda.png"
foreign="$(snapshot "$HOME")"
checks=$((checks + 1))
"$cli" integrate >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] && [ "$(snapshot "$HOME")" = "$foreign" ] ||
    fail "foreign file: status $status, HOME $(cd "$HOME" && find . | sort)"
rm -rf "${HOME:?}/.local"

# ---- a planted list and planted temporary names ----------------------------------------------
# The list is a plain file of the user's: --remove deletes only regular files and links at the
# names a registration writes, and says what it skipped. A link planted at the temporary name a
# write goes through is replaced, never followed.
victims="$work/victims"
mkdir -p "$victims/folder" "$victims/empty"
echo keep >"$victims/file"
echo keep >"$victims/folder/inside"
echo keep >"$victims/target"
chmod 600 "$victims/target"
data="$HOME/.local/share"
mkdir -p "$data/applications"
ln -s "$victims/target" "$data/applications/.$id.new"
victims_before="$(snapshot "$victims"; stat -c '%a' "$victims/target")"
expect "integrate over a planted temporary link" "$cli" integrate
checks=$((checks + 1))
[ -f "$data/applications/$id" ] && [ ! -L "$data/applications/$id" ] &&
    [ "$(stat -c '%a' "$data/applications/$id")" = 644 ] &&
    [ ! -e "$data/applications/.$id.new" ] || fail "entry written through the planted link"
list="$data/org.orva.agenda.desktop/desktop-integration.list"
{
    printf 'file	%s
' "$data/../../../victims/file" "$victims/folder" "$victims/file"         "$data/applications"
    printf 'dir	%s
' "$victims/empty" "$victims"
    printf 'cache	%s
' "$victims/file"
    printf 'default	%s	created
' "$victims/file"
} >>"$list"
# A known name that is now a folder is not a file to delete.
metainfo="$data/metainfo/org.orva.agenda.desktop.metainfo.xml"
rm "$metainfo" && mkdir "$metainfo" && echo keep >"$metainfo/inside"
checks=$((checks + 1))
out="$("$cli" integrate --remove 2>"$work/remove.err")"
status=$?
[ "$status" -eq 0 ] && [[ "$out" == *"entrées de la liste ignorées."* ]] ||
    fail "--remove over a planted list: status $status, '$out'"
checks=$((checks + 1))
[ "$(snapshot "$victims"; stat -c '%a' "$victims/target")" = "$victims_before" ] ||
    fail "--remove touched what the list named elsewhere: $(find "$victims" | sort)"
checks=$((checks + 1))
grep -qF "Ignoré (hors des emplacements de l’intégration) : $victims/folder" "$work/remove.err" &&
    grep -qF "Ignoré (ce n’est pas un fichier) : $metainfo" "$work/remove.err" ||
    fail "skipped entries not reported: $(cat "$work/remove.err")"
checks=$((checks + 1))
[ -f "$metainfo/inside" ] && [ ! -e "$data/applications/$id" ] ||
    fail "--remove: the folder at a known name went, or the entry stayed"
rm -rf "${HOME:?}/.local" "${HOME:?}/.config"

# ---- --system, in a private mount namespace over /usr/local/share and polkit's actions ------
# (root only: the real system folders are never written; elsewhere this part says it is skipped)
system_check() {
    set -e
    for dir in /usr/local/share /usr/share/polkit-1/actions; do
        mkdir -p "$dir"
        copy="$(mktemp -d)"
        cp -a "$dir/." "$copy/"
        mount -t tmpfs tmpfs "$dir"
        mountpoint -q "$dir"
        cp -a "$copy/." "$dir/"
        rm -rf "$copy"
    done
    set +e
    listing() { find /usr/local/share /usr/share/polkit-1/actions -printf '%y %p\n' | sort; }
    local before
    before="$(listing)"
    "$cli" integrate --system >/dev/null || echo "FAIL integrate --system: status $?"
    [ -f "/usr/local/share/applications/$id" ] || echo "FAIL --system: no entry"
    [ -f /usr/share/polkit-1/actions/org.orva.agenda.desktop.policy ] ||
        echo "FAIL --system: the bundle's polkit action naming its tool is not installed"
    local got
    got="$(HOME="$work/nobody" XDG_DATA_HOME="$work/nobody" XDG_CONFIG_HOME="$work/nobody" \
        xdg-mime query default "$scheme")"
    [ "$got" = "$id" ] || echo "FAIL --system: xdg-mime query default '$got'"
    "$cli" integrate --system --remove >/dev/null || echo "FAIL --system --remove: status $?"
    [ "$(listing)" = "$before" ] ||
        echo "FAIL --system --remove left: $(diff <(echo "$before") <(listing) | head)"
}
checks=$((checks + 1))
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    # The bundle's polkit action names its own tool, as the build writes it for its prefix.
    mkdir -p "$bundle/share/polkit-1/actions"
    printf '<policyconfig><action id="org.orva.agenda.desktop.apply-update"><annotate key="org.freedesktop.policykit.exec.path">%s</annotate></action></policyconfig>\n' \
        "$cli" >"$bundle/share/polkit-1/actions/org.orva.agenda.desktop.policy"
    export -f system_check
    export cli id scheme work
    out="$(unshare -m bash -c system_check 2>&1)"
    [ -z "$out" ] || fail "--system: $out"
else
    echo "integrate --system: skipped (needs root and a private mount namespace)"
fi

# ---- refusals -------------------------------------------------------------------------------
checks=$((checks + 1))
"$cli" integrate --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "unknown option: not a usage error"
# The tool of the build tree belongs to no installed bundle.
checks=$((checks + 1))
err="$("$1" integrate 2>&1 >/dev/null)"
status=$?
[ "$status" -eq 1 ] && [[ "$err" == "Aucune application installée à côté de cet outil"* ]] ||
    fail "outside a bundle: status $status, '$err'"
checks=$((checks + 1))
[ -z "$(ls -A "$HOME")" ] || fail "a refusal wrote into HOME"

echo "[ summary ] orva-agenda-cli integrate: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
