#!/bin/sh
# Replaces an installed ORVA Agenda bundle with a freshly unpacked one. The update client runs it
# through pkexec when the installed bundle's directory is not writable by the user.
#   orva-agenda-replace.sh NEW_BUNDLE INSTALLED_BUNDLE BACKUP_PATH
# Exit status 0: the new bundle is in place and the previous one is removed. Any other status:
# the installed bundle is where it was (put back if it had been moved).
set -u
new=$1
installed=$2
backup=$3

# The new bundle was unpacked by the user; give it the installed bundle's owner, so that a bundle
# only an administrator could change stays that way after the update.
owner=$(stat -c %u:%g -- "$installed") || exit 1
chown -R -- "$owner" "$new" || exit 1

# An atomic exchange where mv offers one (coreutils 9.5 and later); the two renames otherwise.
if mv --exchange -T -- "$new" "$installed" 2>/dev/null; then
    outcome=swapped
else
    outcome=failed
fi

case "$outcome" in
swapped)
    # The new bundle's former location now holds the previous application.
    rm -rf -- "$new"
    ;;
failed)
    mv -f -- "$installed" "$backup" || exit
    if ! mv -f -- "$new" "$installed"; then
        mv -f -- "$backup" "$installed"
        exit 1
    fi
    rm -rf -- "$backup"
    ;;
*)
    exit 1
    ;;
esac
