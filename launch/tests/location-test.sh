#!/usr/bin/env bash
# location-test.sh BUILD_DIR PROGRAM [ARGS...]
# Runs the program-location tests in a Wine prefix of their own that has extra drives:
# two ordinary ones and one declared removable, each a folder of the build, plus a folder
# on the search path. Changing a prefix's drives needs its wineserver restarted, which
# would disturb other tests, so this prefix is never the build's shared one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
shift
program=$1
shift

. "$root/scripts/wine-env.sh" "$build"
. "$root/scripts/wine-start.sh"
export WINEPREFIX="$build/wineprefix-drives"
export HOME="$build/winehome-drives"
mkdir -p "$HOME"

# Letters in drive order: plain first, removable between the plain ones, so a skipped
# removable drive is followed by one that is tried.
plain_first=m removable=n plain_second=p
# Made afresh each run, so nothing a stopped run left behind can be found.
drives="$build/location-drives"
rm -rf "$drives"
mkdir -p "$drives/$plain_first" "$drives/$removable" "$drives/$plain_second" "$drives/search"

stamp="$WINEPREFIX/.tolvane-drives-ready"
if [ ! -f "$stamp" ]; then
  mkdir -p "$WINEPREFIX"
  # Made and set up by 64-bit Wine, as scripts/wine-prefix.sh makes the build's prefix: the
  # 32-bit loader fails right after making a prefix on a host whose kernel runs it natively.
  within 600 "wineboot -i (making $WINEPREFIX)" /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
  # The 64-bit registry view: Wine's mount manager reads drive types only from there.
  within 120 "reg add (the removable drive in $WINEPREFIX)" \
    /usr/lib/wine/wine64 reg add 'HKLM\Software\Wine\Drives' /v "$removable:" /d floppy /f /reg:64 >/dev/null 2>&1 </dev/null
  # The mount manager reads the drive types when it starts; stop everything so the next
  # start sees them.
  wineserver -k >/dev/null 2>&1 || true
  within 300 "wineserver -w (the processes wineboot left in $WINEPREFIX)" wineserver -w >/dev/null 2>&1
  touch "$stamp"
fi

# Drive letters are symlinks in dosdevices; made on every run so a moved build still works.
for letter in "$plain_first" "$removable" "$plain_second"; do
  ln -sfn "$drives/$letter" "$WINEPREFIX/dosdevices/$letter:"
done

# Z: is the host's root, so host folders have Windows paths under Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
search_dir=$(windows_path "$drives/search")
export WINEPATH="$search_dir"
export TOLVANE_LOCATION_PLAIN_DRIVES="${plain_first^^}${plain_second^^}"
export TOLVANE_LOCATION_REMOVABLE_DRIVE="${removable^^}"
export TOLVANE_LOCATION_SEARCH_DIR="$search_dir"

wine_start --prefix-made || exit 1
"$TOLVANE_WINE" "$program" "$@"
