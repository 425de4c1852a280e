#!/usr/bin/env bash
# dpi-test.sh BUILD_DIR DPI: the windows of both programs at DPI dots per inch, Wine's
# LogPixels, in a Wine prefix of their own (BUILD_DIR/wineprefix-dpiDPI, made once and kept)
# on a display of their own: main_window_dpi_tests, archiver_windows_dpi_tests and the
# settings store's tests, each told the DPI in TOLVANE_TEST_DPI. Their screenshots go to
# BUILD_DIR/screenshots, named after the window and the DPI.
#
# Wine has one DPI for every window of a prefix, set when the prefix's first process starts;
# so each DPI has a prefix of its own. They are copies of one base prefix, made by
# wine-prefix.sh once for them all, with the base's Wine modules linked rather than copied.
# Their desktop is 2048 x 1536: the main window of 200 % (1086 x 1110) fits with room to
# spare, and a window told of a DPI change to 200 % in the 96 DPI prefix is not cut down to
# a smaller screen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
dpi=$2
case $dpi in '' | *[!0-9]*) echo "dpi: no DPI $dpi" >&2; exit 2 ;; esac
bin="$build/bin"
desktop=2048x1536
. "$root/scripts/wine-env.sh" "$build" "wineprefix-dpi$dpi"
. "$root/scripts/wine-start.sh"
within_tag=dpi-$dpi
prefixes=$(dirname "$WINEPREFIX")

# The base, made once; the first of the tests that run at the same time makes it.
(
  flock 9
  bash "$root/scripts/wine-prefix.sh" "$build" wineprefix-dpi-base
) 9>"$prefixes/.wineprefix-dpi-base.lock"
TOLVANE_WINE_PREFIX_TEMPLATE="$prefixes/wineprefix-dpi-base" bash "$root/scripts/wine-prefix.sh" "$build" \
  "wineprefix-dpi$dpi"
stamp="$WINEPREFIX/.tolvane-dpi"
if [ "$(cat "$stamp" 2>/dev/null)" != "$dpi $desktop" ]; then
  # Wine 8 reads LogPixels from the user's Control Panel\Desktop.
  reg() { within 120 "reg add $1 /v $3 in $WINEPREFIX" /usr/lib/wine/wine64 reg add "$@" /f >/dev/null 2>&1 </dev/null; }
  reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$desktop"
  within 120 "wineserver -w (the registry of $WINEPREFIX written)" wineserver -w
  echo "$dpi $desktop" >"$stamp"
fi

wine_start --own-display --screen "$desktop" --prefix-made --desktop "$bin/desktop_ready.exe" ||
  { echo "dpi-$dpi: FAILED: Wine could not be started"; exit 1; }

export TOLVANE_TEST_DPI=$dpi
status=0
for program in main_window_dpi_tests archiver_windows_dpi_tests settings_tests; do
  echo "dpi-$dpi: $program"
  within 300 "$program at $dpi DPI" "$TOLVANE_WINE" "$bin/$program.exe" </dev/null || status=1
done
[ "$status" -eq 0 ] && echo "dpi-$dpi: all passed" || echo "dpi-$dpi: FAILED"
exit "$status"
