#!/usr/bin/env bash
# wine-session.sh BUILD_DIR COMMAND [ARGS...]
# Runs COMMAND with the build's Wine prefix ready, one persistent wineserver and, when
# there is no display, a private Xvfb. Both are stopped when the command ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
. "$here/wine-env.sh" "$build"

. "$here/xvfb.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_private_xvfb
}
trap cleanup EXIT

[ -n "${DISPLAY:-}" ] || start_private_xvfb

"$here/wine-prefix.sh" "$build"
wineserver -p >/dev/null 2>&1 </dev/null &
# Start Wine's own services (and the desktop) now, with output to /dev/null: started by a
# test instead, they would inherit ctest's pipe and hold it open.
"$TOLVANE_WINE" wineboot >/dev/null 2>&1 </dev/null
"$@"
