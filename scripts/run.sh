#!/usr/bin/env bash
# Sets up, builds and starts Tolvane with the bundled archiver installed where start-up
# looks first ("C:\Program Files\WinZip\WINZIP32.EXE" of the project's Wine prefix).
# With a display, Tolvane opens on it for you to use. Without one (a server, CI), it shows
# the main job: the sample folder unpacked under Xvfb, Go pressed through the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
preset=$(bash scripts/pick-preset.sh)
if [ "$preset" != win32 ]; then
  echo "run.sh: this host cannot execute 32-bit code; running the 64-bit build of the same sources"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
fi
build="build/$preset"
. scripts/wine-env.sh "$build"
bash scripts/wine-prefix.sh "$build"
winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
mkdir -p "$winzip"
cp "$build/bin/tolvane_unpack.exe" "$winzip/WINZIP32.EXE"

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  echo "run.sh: starting Tolvane on $DISPLAY"
  exec bash scripts/wine-session.sh "$build" "$TOLVANE_WINE" "$build/bin/Tolvane.exe"
fi
unset DISPLAY
exec bash scripts/wine-session.sh "$build" bash scripts/demo.sh "$build"
