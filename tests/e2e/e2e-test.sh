#!/usr/bin/env bash
# e2e-test.sh BUILD_DIR [all|width|rest]: the whole program, started as a user starts it, in a
# Wine prefix of its own (the archiver is installed and removed there, which other tests must
# not see). All six steps below by default; "width" the archiver's own windows in a run
# (4 to 6: the password prompt, the report window), which the test guest runs on the 32-bit
# build; "rest" the others (1 to 3: start-up and Go, which the shipped-build test also runs
# on the 32-bit programs).
#  1. no archiver anywhere: the "not found" box, no main window, exit code 0;
#  2. the bundled archiver at the first place start-up looks, folders chosen in the stored
#     settings, Go pressed: every attachment extracted byte for byte, copies gone, settings
#     written; 3. the same with the unique-subfolder option on; 4. three password-protected
#     archives, one password remembered before: one prompt in all;
#  5. a run over a dozen inputs, three of them damaged, ends with nothing pressed; the
#     archiver's report window lists exactly the three, each with its reason; 6. a second
#     run over the three beside two good ones adds its rows to the same window. Screenshots of the main window and the
#     report window go to BUILD_DIR/screenshots (and side by side, as one PNG).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
part=${2:-all}
case $part in all | width | rest) ;; *) echo "e2e: no part $part (all, width or rest)" >&2; exit 2 ;; esac
bin="$build/bin"
. "$root/scripts/wine-env.sh" "$build" wineprefix-e2e
. "$root/scripts/wine-start.sh"
within_tag=e2e
# Each step is printed with the seconds since the start: on a slow guest, where time went.
started=$SECONDS
step() { echo "e2e: [$((SECONDS - started)) s] $*"; }
# A display of its own: the steps look at which window is in front, which no other test's
# windows may change, so the test need not wait for the display the others share.
wine_start --own-display --desktop "$bin/desktop_ready.exe" || { echo "e2e: FAILED: Wine could not be started"; exit 1; }
step "prefix ready, Wine's services and desktop started"

e2e_wine=$TOLVANE_WINE
e2e_driver="$bin/drive_tolvane.exe"
. "$here/e2e-lib.sh"

winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
# The runs' folders lie on C:, inside the prefix: the folder trees Tolvane shows then hold
# what a fresh prefix holds, not the build folder (in the test guest, every folder Tolvane
# lists costs a read over the share).
work="$WINEPREFIX/drive_c/tolvane-e2e"
rm -rf "$winzip"

if [ "$part" != width ]; then
  step "no archiver anywhere"
  e2e_no_archiver "$bin/Tolvane.exe"
fi

mkdir -p "$winzip"
cp "$bin/tolvane_archiver.exe" "$winzip/WINZIP32.EXE"

if [ "$part" != width ]; then
  for unique in False True; do
    step "a run with the unique-subfolder option $unique"
    e2e_go "$bin/Tolvane.exe" "$work/e2e" "$unique"
  done
fi
if [ "$part" = rest ]; then
  echo "e2e: all passed (the runs the archiver's windows take part in are the width part's)"
  exit 0
fi
step "three encrypted archives, one prompt"
e2e_encrypted "$bin/Tolvane.exe" "$work/e2e-encrypted"
mkdir -p "$build/screenshots"
step "a run over a dozen inputs, three damaged, with nobody at the keyboard"
e2e_go_damaged "$bin/Tolvane.exe" "$work/e2e" 1 ""
first_window=$e2e_report_window
# The second run's good inputs are few: each costs seconds in the test guest, and what it
# proves is the damaged ones' rows added to the first run's.
step "a second run, the three damaged inputs beside two good ones, adds its rows to the same report window"
e2e_go_damaged "$bin/Tolvane.exe" "$work/e2e" 2 "$build/screenshots" alpha.zip message-lf.nws
[ "$e2e_report_window" = "$first_window" ] ||
  fail "the second run's report window ($e2e_report_window) is not the first's ($first_window)"
if command -v convert >/dev/null; then
  convert "$build/screenshots/e2e_main_window.bmp" "$build/screenshots/e2e_report_window.bmp" -background white \
    -gravity south +append "$build/screenshots/e2e_report_beside_main.png" &&
    echo "e2e: screenshot $build/screenshots/e2e_report_beside_main.png"
fi
step "all passed"
