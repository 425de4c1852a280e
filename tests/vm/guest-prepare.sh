#!/usr/bin/env bash
# Run once inside the guest while its image is made: the Wine prefix every later run starts
# from, made by the project's own set-up (virtual desktop, Wine's fonts linked in) on a
# private Xvfb as the tests make theirs, so that a run copies it instead of spending a
# minute or more in wineboot.
set -euo pipefail
trap 'echo "guest: FAILED (exit code $?): $BASH_COMMAND"' ERR
root=$(cd "$(dirname "$0")/../.." && pwd)
template=/var/lib/tolvane
rm -rf "$template"
mkdir -p "$template"
echo "guest: i386 code runs here: $(bash "$root/scripts/i386-native.sh")"
. "$root/scripts/wine-env.sh" "$template"
. "$root/scripts/wine-start.sh"
within_tag=guest
started=$SECONDS
# Under software emulation wineboot outlasts the five minutes the first process waits for it,
# and every later start would find the prefix still to be brought up to date: done once here
# to the end (--complete), later starts find it done.
wine_start --own-display --complete
# wineboot makes the 32-bit part (syswow64) in a 32-bit process of its own; where that does
# not finish, 32-bit programs that use user32 cannot load it (status c0000135). A 32-bit
# reg.exe, which does, proves the part is whole before the image is kept.
status=0
within 120 "a 32-bit reg.exe" /usr/lib/wine/wine 'C:\windows\syswow64\reg.exe' query 'HKCU\Software\Wine\Explorer' \
  >/dev/null 2>&1 </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "guest: FAILED: a 32-bit program does not start in the new prefix (exit code $status);" \
    "$(ls "$WINEPREFIX/drive_c/windows/syswow64" | wc -l) files in its syswow64"
  exit 1
fi
echo "guest: Wine prefix made in $((SECONDS - started)) s ($("$TOLVANE_WINE" --version </dev/null))"
