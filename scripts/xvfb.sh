# Sourced. start_private_xvfb [WIDTHxHEIGHT]: an Xvfb of our own (1280x1024 unless told) on
# the first free display from :90, for tests and runs on a machine without a display;
# exports DISPLAY. Its output goes to /dev/null: a server holding the caller's pipe open
# would keep CI waiting. stop_private_xvfb (in the caller's EXIT trap) stops it.
xvfb_pid=
start_private_xvfb() {
  local n size=${1:-1280x1024}
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # Ready when its socket is there, within 10 s. One that ended at once lost the display to
    # another starting at the same moment: the next one is tried.
    for _ in $(seq 200); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || { xvfb_pid=; continue 2; }
      sleep 0.05
    done
    echo "xvfb: FAILED: Xvfb :$n did not start within 10 s" >&2
    stop_private_xvfb
    return 1
  done
  echo "xvfb: FAILED: no display from :90 to :140 could be had" >&2
  return 1
}
stop_private_xvfb() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" >/dev/null 2>&1 || true
  xvfb_pid=
}
