# Sourced. start_private_xvfb [WIDTHxHEIGHT]: an Xvfb of our own (1280x1024 unless told) on a
# display it finds free itself, for tests and runs on a machine without a display; exports
# DISPLAY. Xvfb picks the display (-displayfd: it takes the first number whose lock it can
# make and writes it to the file), so two started at the same moment never both take one,
# as they could when the caller chose a free-looking number and a server that lost the race
# left the caller the winner's display. Its output goes to /dev/null: a server holding the
# caller's pipe open would keep CI waiting. stop_private_xvfb (in the caller's EXIT trap)
# stops it.
xvfb_pid=
start_private_xvfb() {
  local number_file n size=${1:-1280x1024}
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  # Ready once it has written its display's number, within 10 s.
  for _ in $(seq 200); do
    n=$(tr -dc '0-9' <"$number_file")
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      rm -f "$number_file"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  echo "xvfb: FAILED: Xvfb did not start within 10 s" >&2
  stop_private_xvfb
  return 1
}
stop_private_xvfb() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" >/dev/null 2>&1 || true
  xvfb_pid=
}
