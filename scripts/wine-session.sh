#!/usr/bin/env bash
# wine-session.sh BUILD_DIR COMMAND [ARGS...]
# Runs COMMAND with the build's Wine prefix ready, one persistent wineserver and, when
# there is no display, a private Xvfb. Both are stopped when the command ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
. "$here/wine-env.sh" "$build"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # Output to /dev/null: a server holding our pipe open would keep CI waiting.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    export DISPLAY=":$n"
    break
  done
fi

"$here/wine-prefix.sh" "$build"
wineserver -p >/dev/null 2>&1 </dev/null &
# Start Wine's own services (and the desktop) now, with output to /dev/null: started by a
# test instead, they would inherit ctest's pipe and hold it open.
"$TOLVANE_WINE" wineboot >/dev/null 2>&1 </dev/null
"$@"
