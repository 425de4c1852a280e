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
. "$here/wine-start.sh"
limit=${TOLVANE_SESSION_LIMIT:-3600}

# Wine's own services (and the desktop) are started here, not by a test: they would inherit
# ctest's pipe and hold it open. Where the tests are built, their desktop_ready.exe waits out
# the desktop's start.
wine_start --desktop "$build/bin/desktop_ready.exe" || exit 1
if [ "$limit" = none ]; then
  "$@"
else
  within "$limit" "the session's command ($*)" "$@"
fi
