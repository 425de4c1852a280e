#!/usr/bin/env bash
# e2e-test.sh BUILD_DIR: the whole program, started as a user starts it, in a Wine prefix of
# its own (the archiver is installed and removed there, which other tests must not see).
#  1. no archiver anywhere: the "not found" box, no main window, exit code 0;
#  2. the bundled archiver at the first place start-up looks, folders chosen in the stored
#     settings, Go pressed: every attachment extracted byte for byte, copies gone, settings
#     written; 3. the same with the unique-subfolder option on; 4. three password-protected
#     archives, one password remembered before: one prompt in all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
bin="$build/bin"
. "$root/scripts/wine-env.sh" "$build" wineprefix-e2e
bash "$root/scripts/wine-prefix.sh" "$build" wineprefix-e2e
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p >/dev/null 2>&1 </dev/null &
"$TOLVANE_WINE" wineboot >/dev/null 2>&1 </dev/null

e2e_wine=$TOLVANE_WINE
e2e_driver="$bin/drive_tolvane.exe"
. "$here/e2e-lib.sh"

winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
rm -rf "$winzip"

echo "e2e: no archiver anywhere"
e2e_no_archiver "$bin/Tolvane.exe"

mkdir -p "$winzip"
cp "$bin/tolvane_unpack.exe" "$winzip/WINZIP32.EXE"

for unique in False True; do
  echo "e2e: a run with the unique-subfolder option $unique"
  e2e_go "$bin/Tolvane.exe" "$build/e2e" "$unique"
done
echo "e2e: three encrypted archives, one prompt"
e2e_encrypted "$bin/Tolvane.exe" "$build/e2e-encrypted"
echo "e2e: all passed"
