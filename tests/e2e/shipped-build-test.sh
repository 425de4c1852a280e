#!/usr/bin/env bash
# shipped-build-test.sh BUILD_DIR WIN32_BUILD_DIR: the shipped programs, WIN32_BUILD_DIR/dist,
# run as the 32-bit code they are: on this host where it runs the 32-bit build
# (scripts/i386-native.sh, win32_runs_here), else in a small Debian virtual machine whose own
# kernel runs i386 code (tests/vm: qemu-system-x86_64, the project folder shared over 9p).
#  1. Winzip32.exe alone unpacks a deflated zip and a uuencoded news message byte for byte;
#  2. Tolvane.exe with no archiver: the "not found" box, no main window, exit code 0;
#  3. Tolvane.exe beside Winzip32.exe, as shipped: the main window, Go unpacks a zip and a news
#     message byte for byte into the target, the copy is gone after exit, settings written.
# The window driver, reg.exe and wineboot are those of BUILD_DIR, 64-bit or 32-bit (Wine
# carries window messages between 32-bit and 64-bit processes). The prefix,
# WIN32_BUILD_DIR/wineprefix-shipped, is kept for later runs; in the virtual machine it
# starts from the one made with the guest's image, in the guest's memory.
#
# The guest's image is made once per machine from Debian's packages (as root, by
# tests/vm/make-image.sh) and kept until its scripts change (tests/vm/vm-lib.sh says where;
# its making has a limit of its own). Every run of the test boots it
# afresh from that image (changes to its disk are dropped), and stops it in a trap.
# TOLVANE_WIN32_RUNS_HERE=no takes the virtual machine on any host; TOLVANE_VM_ACCEL=kvm
# uses KVM (see tests/vm/vm-lib.sh). Exits 77 (ctest: skipped) when 32-bit code can be run neither way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
limit=540  # seconds for the checks natively, and for the guest's whole run

say() { echo "shipped: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }

# checks BUILD BUILD32 HOW: the checks, where i386 programs run; HOW says where that is.
checks() {
  local build=$1 build32=$2 how=$3 dist="$2/dist" work="$2/shipped-test"
  . "$root/scripts/wine-env.sh" "$build32" wineprefix-shipped
  # Wine's own errors in the log: the first evidence of what went wrong.
  # TOLVANE_SHIPPED_WINEDEBUG sets other channels (+seh,+loaddll: where a fault was).
  export WINEDEBUG=${TOLVANE_SHIPPED_WINEDEBUG:--all,err+all}
  e2e_driver="$build/bin/drive_tolvane.exe"
  [ -f "$e2e_driver" ] || fail "no $e2e_driver: build the $(basename "$build") preset"
  # The driver and reg.exe run as the bitness of BUILD_DIR.
  e2e_wine=/usr/lib/wine/wine64
  [ "$(pe_machine "$e2e_driver")" != 014c ] || e2e_wine=/usr/lib/wine/wine
  e2e_tag=shipped
  . "$here/e2e-lib.sh"
  . "$root/scripts/wine-start.sh"
  within_tag=shipped
  say "32-bit programs run $how"
  for exe in Tolvane.exe Winzip32.exe; do
    [ -f "$dist/$exe" ] || fail "no $dist/$exe: build the win32 preset"
    [ "$(pe_machine "$dist/$exe")" = 014c ] || fail "$dist/$exe is not a 32-bit x86 program"
  done

  if [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
    say "making the Wine prefix $WINEPREFIX (32-bit parts included)"
  fi
  local step=$SECONDS go_work
  # The display is the one with_display started, around these checks.
  wine_start --wine "$e2e_wine" --desktop "$build/bin/desktop_ready.exe" || fail "Wine could not be started"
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
    exit 1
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

# bounded COMMAND...: runs the checks in a child, within the time limit.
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

# with_display HOW BUILD BUILD32: the checks, on an Xvfb of their own. They look at which
# window is in front, which no other test's windows may change, so they need not wait for
# the display the others share (and without a display Wine makes no window at all).
with_display() {
  local how=$1
  shift
  . "$root/scripts/xvfb.sh"
  trap 'stop_finish' EXIT
  unset DISPLAY
  start_private_xvfb || { say "FAILED: no Xvfb could be started"; exit 1; }
  bounded bash "$0" --checks "$@" "$how"
}
stop_finish() {
  # Stopped by a signal: the checks end first (timeout passes the signal on).
  if [ -n "$checks_pid" ]; then
    kill "$checks_pid" 2>/dev/null || true
    wait "$checks_pid" 2>/dev/null || true
  fi
  stop_private_xvfb
  [ -z "${started:-}" ] || say "took $((SECONDS - started)) s"
}

# in_guest BUILD BUILD32: inside the virtual machine (the job that in_vm hands in).
in_guest() {
  # The prefix starts from the image's and lives in the guest's memory (see suite-in-vm.sh).
  export LANG=C.UTF-8 TOLVANE_WINE_PREFIX_TEMPLATE=/var/lib/tolvane/wineprefix TOLVANE_WINE_PREFIXES=/tmp/tolvane-prefixes
  limit=$((limit - 60))  # within the host's limit for the whole guest, so failures are told
  say "guest up $(cut -d' ' -f1 /proc/uptime) s after its kernel started"
  with_display "in a virtual machine (${TOLVANE_VM_HOW:-qemu})" "$@"
}

# in_vm BUILD BUILD32: the guest set up (its image made when missing), booted with the
# checks as its job, and stopped.
in_vm() {
  local build=$1 build32=$2 image step status=0 job console accel
  command -v qemu-system-x86_64 >/dev/null ||
    skip "this host does not run i386 code, and qemu-system-x86 is not installed"
  case "$build/" in "$root"/*) ;; *) say "FAILED: $build is not inside $root, the folder the guest sees"; exit 1 ;; esac
  case "$build32/" in "$root"/*) ;; *) say "FAILED: $build32 is not inside $root, the folder the guest sees"; exit 1 ;; esac
  . "$root/tests/vm/vm-lib.sh"
  trap 'vm_stop; say "took $((SECONDS - started)) s"' EXIT
  step=$SECONDS
  image=$(vm_image) || status=$?
  [ "$status" -ne 77 ] || skip "this host does not run i386 code, and no image of the guest can be had here"
  [ "$status" -eq 0 ] || { say "FAILED: the guest's image could not be made"; exit 1; }
  say "image ready after $((SECONDS - step)) s: $image"

  accel=$(vm_accel)
  case "$accel" in *kvm*) accel=KVM ;; *) accel=TCG ;; esac
  mkdir -p "$build32/vm/runs"
  job="$build32/vm/runs/shipped.sh"
  console="$build32/vm/runs/shipped.console"
  printf '#!/bin/bash\nexport TOLVANE_VM_HOW=%q\nexec bash %q --guest %q %q\n' \
    "qemu, $accel" "$here/shipped-build-test.sh" "$build" "$build32" >"$job"
  step=$SECONDS
  say "booting the guest (qemu-system-x86_64, $accel)"
  vm_run "$image" "$root" "$job" "$console" "$limit" || status=$?
  tr -d '\r' <"$console" 2>/dev/null | grep -v '^tolvane-guest: exit' || true
  say "guest ran for $((SECONDS - step)) s"
  return "$status"
}

# Signals end the shell through its EXIT trap (by default they would skip it).
trap 'exit 130' INT
trap 'exit 143' TERM

case "${1:-}" in
  --checks) shift; checks "$@"; exit ;;
  --guest) shift; in_guest "$@"; exit ;;
esac

build=$(cd "$1" && pwd)
build32=$(cd "$2" 2>/dev/null && pwd) || { say "FAILED: no $2: build the win32 preset"; exit 1; }
started=$SECONDS
. "$root/scripts/i386-native.sh"
if win32_runs_here; then
  with_display natively "$build" "$build32"
else
  why=$(i386_probe || true)
  # i386 code runs here, but 32-bit Wine does not start, or the caller chose the guest.
  [ "$why" != native ] || why="TOLVANE_WIN32_RUNS_HERE=$TOLVANE_WIN32_RUNS_HERE"
  say "this host does not run the 32-bit build ($why): the checks run in a virtual machine"
  in_vm "$build" "$build32"
fi
