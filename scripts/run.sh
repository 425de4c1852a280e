#!/usr/bin/env bash
# Sets up, builds and starts Tolvane with the bundled archiver installed where start-up
# looks first ("C:\Program Files\WinZip\WINZIP32.EXE" of the project's Wine prefix).
# With a display, Tolvane opens on it for you to use. Without one (a server, CI), it shows
# the main job: the sample folder unpacked under Xvfb, Go pressed through the window.
# Only what that needs is installed and built: the build this host runs (the shipped 32-bit
# one where it runs 32-bit code, else the 64-bit build of the same sources), Tolvane and the
# archiver; scripts/test.sh adds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
preset=$(bash scripts/pick-preset.sh)
if [ "$preset" != win32 ]; then
  echo "run.sh: this host cannot execute 32-bit code; running the 64-bit build of the same sources"
fi
build="build/$preset"
cmake --preset "$preset" >/dev/null
interactive=
[ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && interactive=yes
# dist: Tolvane and the archiver. The demo presses Go through the window driver, a program
# of the tests' support.
targets=(dist)
[ -n "$interactive" ] || targets+=(drive_tolvane)
cmake --build --preset "$preset" --target "${targets[@]}"
. scripts/wine-env.sh "$build"
bash scripts/wine-prefix.sh "$build"
winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
mkdir -p "$winzip"
cp "$build/bin/tolvane_archiver.exe" "$winzip/WINZIP32.EXE"

if [ -n "$interactive" ]; then
  echo "run.sh: starting Tolvane on $DISPLAY"
  # A program for a person: it ends when they close it, so the session has no time limit.
  TOLVANE_SESSION_LIMIT=none exec bash scripts/wine-session.sh "$build" "$TOLVANE_WINE" "$build/bin/Tolvane.exe"
fi
unset DISPLAY
TOLVANE_SESSION_LIMIT=600 exec bash scripts/wine-session.sh "$build" bash scripts/demo.sh "$build"
