#!/usr/bin/env bash
# wine-session.sh BUILD_DIR COMMAND [ARGS...]
# Runs COMMAND with the build's Wine prefix ready, one persistent wineserver and, when
# there is no display, a private Xvfb. Both are stopped when the command ends.
# The command has TOLVANE_SESSION_LIMIT seconds (default 3600, several times what the whole
# suite takes on two cores); past that it is stopped, and the session fails and says so. TOLVANE_SESSION_LIMIT=none is for a program a person uses (scripts/run.sh on a
# display), which ends when they close it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
. "$here/wine-env.sh" "$build"
. "$here/within.sh"
. "$here/wine-desktop.sh"
limit=${TOLVANE_SESSION_LIMIT:-3600}

. "$here/xvfb.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_private_xvfb
}
trap cleanup EXIT
# Signals end the session through its EXIT trap (by default they would skip it).
trap 'exit 130' INT
trap 'exit 143' TERM

[ -n "${DISPLAY:-}" ] || start_private_xvfb || exit 1

"$here/wine-prefix.sh" "$build"
wineserver -p >/dev/null 2>&1 </dev/null &
# Start Wine's own services (and the desktop) now, with output to /dev/null: started by a
# test instead, they would inherit ctest's pipe and hold it open.
within 300 "wineboot (Wine's services for $WINEPREFIX)" "$TOLVANE_WINE" wineboot >/dev/null 2>&1 </dev/null
# Where the tests are built, their desktop_ready.exe waits out the desktop's start (its
# output too to /dev/null: explorer.exe stays).
wine_desktop_ready "$TOLVANE_WINE" "$build/bin/desktop_ready.exe"
if [ "$limit" = none ]; then
  "$@"
else
  within "$limit" "the session's command ($*)" "$@"
fi
