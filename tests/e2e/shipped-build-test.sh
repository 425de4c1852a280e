#!/usr/bin/env bash
# shipped-build-test.sh BUILD_DIR WIN32_BUILD_DIR: the shipped programs, WIN32_BUILD_DIR/dist,
# run as the 32-bit code they are: natively where this host runs i386 code, else under
# qemu-user emulation, with qemu-i386 registered with binfmt_misc for the test's duration.
#  1. Winzip32.exe alone unpacks a deflated zip and a uuencoded news message byte for byte;
#  2. Tolvane.exe with no archiver: the "not found" box, no main window, exit code 0;
#  3. Tolvane.exe beside Winzip32.exe, as shipped: the main window, Go unpacks a zip and a news
#     message byte for byte into the target, the copy is gone after exit, settings written
#     (under emulation, not judged when qemu-user breaks Wine's fault handling: see checks).
# The window driver, reg.exe and wineboot are the 64-bit ones of BUILD_DIR (Wine carries
# window messages between 32-bit and 64-bit processes): under emulation every 32-bit process
# costs about a minute. The prefix, WIN32_BUILD_DIR/wineprefix-shipped, is kept for later runs.
#
# binfmt_misc: a private instance in a user and mount namespace of the test's own where the
# kernel offers one (Linux 6.7 and later), so nothing on the host changes; else, as root, the
# host's, mounted if it is not and restored in a trap (TOLVANE_BINFMT=host chooses this way).
# Exits 77 (ctest: skipped) when i386 code can be run neither natively nor by qemu-i386.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
entry=tolvane-qemu-i386
# Any 32-bit x86 ELF program, executable or shared object (the usual qemu-i386 pattern).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
limit=1200  # seconds for the checks, below ctest's timeout so the host is restored in time

say() { echo "shipped: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }

# register BINFMT_DIR: qemu-i386 for i386 programs; F: the emulator is opened now, so it is
# found from any mount namespace.
register() {
  printf ':%s:M::%s:%s:%s:F\n' "$entry" "$magic" "$mask" "$qemu" >"$1/register"
}

# The checks, with i386 programs runnable; HOW says how they run.
checks() {
  local build=$1 build32=$2 how=$3 dist="$2/dist" work="$2/shipped-test"
  . "$root/scripts/wine-env.sh" "$build32" wineprefix-shipped
  # Wine's own errors in the log: under emulation they are the first evidence of what went
  # wrong. TOLVANE_SHIPPED_WINEDEBUG sets other channels (+seh,+loaddll: where a fault was).
  export WINEDEBUG=${TOLVANE_SHIPPED_WINEDEBUG:--all,err+all}
  e2e_wine=/usr/lib/wine/wine64
  e2e_driver="$build/bin/drive_tolvane.exe"
  e2e_tag=shipped
  . "$here/e2e-lib.sh"
  say "32-bit programs run $how"
  for exe in Tolvane.exe Winzip32.exe; do
    [ -f "$dist/$exe" ] || fail "no $dist/$exe: build the win32 preset"
    [ "$(pe_machine "$dist/$exe")" = 014c ] || fail "$dist/$exe is not a 32-bit x86 program"
  done
  [ -f "$e2e_driver" ] || fail "no $e2e_driver: build the win64 preset"

  if [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
    say "making the Wine prefix $WINEPREFIX (32-bit parts included; minutes under emulation)"
  fi
  local step=$SECONDS go_work
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  bash "$root/scripts/wine-prefix.sh" "$build32" wineprefix-shipped
  wineserver -p >/dev/null 2>&1 </dev/null &
  "$e2e_wine" wineboot >/dev/null 2>&1 </dev/null
  say "prefix ready after $((SECONDS - step)) s"

  rm -rf "$work"
  local inputs=(alpha.zip message-crlf.nws) input pids=() pid status=0
  python3 "$here/e2e_files.py" make "$work/archiver/source" "$work/archiver/originals" "${inputs[@]}"
  # These 32-bit programs do not depend on one another: they run side by side.
  for input in "${inputs[@]}"; do
    archiver_alone "$dist" "$work/archiver" "$input" &
    pids+=($!)
  done
  tolvane_alone "$dist" "$work/alone" &
  pids+=($!)
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  [ "$status" -eq 0 ] || exit 1

  step=$SECONDS
  e2e_errors="$work/go-errors.log"
  : >"$e2e_errors"
  # The folders of the Go run lie on C:, inside the prefix: the folder trees Tolvane shows
  # then hold what a fresh prefix holds, wherever this build is, and not, say, all of /tmp.
  go_work="$WINEPREFIX/drive_c/tolvane-shipped-test"
  go_once "$dist" "$go_work" "${inputs[@]}"
  if [ "$go_status" -ne 0 ]; then
    still_running
    # qemu-user leaves the trap number out of the signal context of some faults. Wine then
    # cannot handle a fault it handles on real hardware (a stack's guard page touched inside
    # a system call, say): it prints "Got unexpected trap -1" and the 32-bit program hangs
    # or dies. That is the emulator's fault and says nothing of the program, so the step is
    # reported as not judged; any other failure fails the test.
    if [ "$how" = natively ] || ! grep -q "Got unexpected trap" "$e2e_errors"; then exit 1; fi
    say "NOT JUDGED under emulation: Tolvane.exe beside Winzip32.exe, Go pressed: qemu-user handed Wine a fault without its trap number (\"Got unexpected trap\" above) and the 32-bit Tolvane hung or died"
    return
  fi
  say "Tolvane.exe beside Winzip32.exe: Go unpacked ${inputs[*]} byte for byte, copy gone, settings written ($((SECONDS - step)) s)"
}

# go_once DIST WORK INPUT...: e2e_go with Tolvane.exe of DIST, in a subshell that stops at
# the first failure (a subshell tested by if or || would not); its status in go_status.
go_once() {
  local dist=$1 work=$2
  shift 2
  set +e
  (set -e; e2e_go "$dist/Tolvane.exe" "$work" False "$@")
  go_status=$?
  set -e
}

# still_running: the Windows programs still running, which tells where a run stuck.
still_running() {
  say "programs still running:"
  ps -eo pid,etime,time,args | grep -E '[.](exe|EXE)' | cut -c1-200 || true
}

# archiver_alone DIST WORK INPUT: Winzip32.exe, started as Tolvane starts it (quiet: problems
# to standard error, no box), unpacks WORK/source/INPUT into a folder of its own.
archiver_alone() {
  local dist=$1 work=$2 input=$3 step=$SECONDS status=0
  mkdir -p "$work/$input"
  (cd "$work/$input" && /usr/lib/wine/wine "$dist/Winzip32.exe" -q -min -e -o "$(win "$work/source/$input")" </dev/null) ||
    status=$?
  [ "$status" -eq 0 ] || fail "Winzip32.exe -q -min -e -o $input ended with exit code $status"
  python3 "$here/e2e_files.py" verify flat "$work/source" "$work/originals" "$work/$input" "$input" ||
    fail "Winzip32.exe unpacked $input wrongly"
  say "Winzip32.exe unpacked $input byte for byte ($((SECONDS - step)) s)"
}

# tolvane_alone DIST WORK: Tolvane.exe in a folder without the archiver, which is found
# nowhere else either.
tolvane_alone() {
  local dist=$1 work=$2 step=$SECONDS
  mkdir -p "$work"
  cp "$dist/Tolvane.exe" "$work/Tolvane.exe"
  e2e_no_archiver "$work/Tolvane.exe"
  say "Tolvane.exe with no archiver: \"Winzip32.exe not found\", no main window, exit 0 ($((SECONDS - step)) s)"
}

# pe_machine EXE: the machine field of a PE file's header, in hex (014c: i386).
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tx2 -j $((offset + 4)) -N 2 "$1" | tr -d ' '
}

# how: how i386 programs run here, for the output; fails when they do not.
how() {
  local probe
  probe=$(bash "$root/scripts/i386-native.sh") || true
  case "$probe" in
    native) echo natively ;;
    "emulated "*qemu*) echo "under qemu-user emulation (${probe#emulated })" ;;
    "emulated "*) echo "under emulation (${probe#emulated })" ;;
    *) return 1 ;;
  esac
}

# bounded COMMAND...: runs the checks in a child, within the time limit, so that this shell
# lives to undo what it changed on the host.
checks_pid=
bounded() {
  local status=0
  timeout -k 30 "$limit" "$@" &
  checks_pid=$!
  wait "$checks_pid" || status=$?
  checks_pid=
  [ "$status" -ne 124 ] || say "FAILED: the checks took over $limit s"
  return "$status"
}

# Signals end the shell through its EXIT trap (by default they would skip it).
trap 'exit 130' INT
trap 'exit 143' TERM

case "${1:-}" in
  --checks)
    shift
    checks "$@"
    exit ;;
  --private)  # inside a user and a mount namespace of the test's own
    shift
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    register /proc/sys/fs/binfmt_misc
    way=$(how) || { say "FAILED: qemu-i386 registered, yet i386 programs do not start"; exit 1; }
    checks "$@" "$way"
    exit ;;
esac

build=$(cd "$1" && pwd)
build32=$(cd "$2" 2>/dev/null && pwd) || { say "FAILED: no $2: build the win32 preset"; exit 1; }
bm=/proc/sys/fs/binfmt_misc
mounted= registered= started=$SECONDS
. "$root/scripts/xvfb.sh"
finish() {
  # Stopped by a signal: the checks end first (timeout passes the signal on).
  if [ -n "$checks_pid" ]; then
    kill "$checks_pid" 2>/dev/null || true
    wait "$checks_pid" 2>/dev/null || true
  fi
  if [ -n "$registered" ]; then echo -1 >"$bm/$entry" && say "removed $entry from the host's binfmt_misc"; fi
  if [ -n "$mounted" ]; then umount "$bm" && say "unmounted the host's binfmt_misc"; fi
  stop_private_xvfb
  say "took $((SECONDS - started)) s"
}
trap finish EXIT
# Windows need a display: without one, Wine makes none and no message box shows.
if [ -z "${DISPLAY:-}" ]; then
  start_private_xvfb || { say "FAILED: no display, and no Xvfb could be started"; exit 1; }
fi

# Ours by its name: left on the host by a run that was killed before it could remove it.
if [ -e "$bm/$entry" ]; then
  echo -1 >"$bm/$entry"
  say "removed $entry left on the host by an earlier run"
fi

if way=$(how); then
  [ "$way" = natively ] || say "a binfmt_misc handler for i386 programs was in place; it is left alone"
  bounded bash "$0" --checks "$build" "$build32" "$way"
  exit
fi
qemu=$(command -v qemu-i386-static) || skip "this host does not run i386 code and qemu-user-static is not installed"
export qemu

if [ "${TOLVANE_BINFMT:-}" != host ] &&
  unshare --user --map-root-user --mount sh -c "mount -t binfmt_misc binfmt_misc $bm" 2>/dev/null; then
  say "qemu-i386 is registered with a private binfmt_misc: nothing on the host changes"
  # The namespaces, and the binfmt_misc with them, go when their last process ends.
  bounded unshare --user --map-root-user --mount bash "$0" --private "$build" "$build32"
  exit
fi

[ "$(id -u)" -eq 0 ] || skip "this host does not run i386 code, and binfmt_misc needs root"
if [ ! -e "$bm/register" ]; then
  mount -t binfmt_misc binfmt_misc "$bm" 2>/dev/null || skip "binfmt_misc cannot be mounted here"
  mounted=1
fi
[ "$(cat "$bm/status")" = enabled ] || skip "the host's binfmt_misc is disabled"
register "$bm" 2>/dev/null || skip "qemu-i386 cannot be registered with the host's binfmt_misc"
registered=1
say "registered $entry with the host's binfmt_misc until the test ends"
way=$(how) || { say "FAILED: qemu-i386 registered, yet i386 programs do not start"; exit 1; }
bounded bash "$0" --checks "$build" "$build32" "$way"
