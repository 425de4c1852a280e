#!/usr/bin/env bash
# suite-in-vm.sh WIN32_BUILD_DIR [CTEST_ARGS...]: the 32-bit build's whole test suite (its
# ctest tests, with their wrappers and fixtures, as the 64-bit build runs them on this host)
# run inside the test guest, for hosts that do not run i386 code themselves: the build users
# get is then the build the tests prove. The guest's image is made when missing (as root;
# see make-image.sh) and booted afresh; its changes are dropped when it stops.
# Prints how the time went: image, boot, prefix, tests. Exits with ctest's status, or 77
# when the guest cannot be had here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
limit=3600        # seconds for the guest's whole run
image_limit=1200  # seconds for making the guest's image
say() { echo "suite-in-vm: $*"; }

if [ "${1:-}" = --guest ]; then
  shift
  build=$1
  shift
  say "guest up $(cut -d' ' -f1 /proc/uptime) s after its kernel started"
  export LANG=C.UTF-8 TOLVANE_WINE_PREFIX_TEMPLATE=/var/lib/tolvane/wineprefix
  step=$SECONDS
  # The session's prefix now, so its time shows apart from the tests'.
  bash "$root/scripts/wine-prefix.sh" "$build"
  say "prefix ready after $((SECONDS - step)) s"
  step=$SECONDS
  status=0
  bash "$root/scripts/wine-session.sh" "$build" ctest --test-dir "$build" --output-on-failure -j 2 "$@" ||
    status=$?
  say "tests ran for $((SECONDS - step)) s"
  exit "$status"
fi

build=$(cd "$1" 2>/dev/null && pwd) || { say "FAILED: no $1: build the win32 preset"; exit 1; }
shift
case "$build/" in "$root"/*) ;; *) say "FAILED: $build is not inside $root, the folder the guest sees"; exit 1 ;; esac
command -v qemu-system-x86_64 >/dev/null || { say "SKIPPED: qemu-system-x86 is not installed"; exit 77; }
. "$here/vm-lib.sh"
started=$SECONDS
trap 'vm_stop; say "took $((SECONDS - started)) s"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

image="$build/vm/image-$(vm_key)"
if [ ! -f "$image/ready" ]; then
  [ "$(id -u)" -eq 0 ] || { say "SKIPPED: making the guest's image needs root"; exit 77; }
  say "making the guest's image in $build/vm (Debian 12 from the host's mirror)"
fi
timeout -k 10 "$image_limit" bash -c '. "$1"; vm_image "$2"' _ "$here/vm-lib.sh" "$build" >/dev/null ||
  { say "FAILED: the guest's image could not be made"; exit 1; }
say "image ready after $((SECONDS - started)) s"

accel=$(vm_accel)
case "$accel" in *kvm*) accel=KVM ;; *) accel=TCG ;; esac
mkdir -p "$build/vm/runs"
job="$build/vm/runs/suite.sh"
console="$build/vm/runs/suite.console"
{
  printf '#!/bin/bash\nexec bash %q --guest %q' "$here/suite-in-vm.sh" "$build"
  printf ' %q' "$@"
  printf '\n'
} >"$job"
step=$SECONDS
say "booting the guest (qemu-system-x86_64, $accel) to run the tests of $build"
status=0
# The console is shown as it fills, so a long run is seen to move. Both run in the
# background, where a signal's trap does not wait for them.
vm_pidfile="$console.pid"
run=
trap '[ -z "$run" ] || kill "$run" 2>/dev/null; vm_stop; say "took $((SECONDS - started)) s"' EXIT
vm_run "$image" "$root" "$job" "$console" "$limit" &
run=$!
: >"$console"
timeout "$((limit + 60))" tail -n +1 -F --pid="$run" "$console" 2>/dev/null | tr -d '\r' | grep -v '^tolvane-guest: exit' &
shown=$!
wait "$run" || status=$?
run=
wait "$shown" || true
say "guest ran for $((SECONDS - step)) s"
exit "$status"
