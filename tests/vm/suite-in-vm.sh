#!/usr/bin/env bash
# suite-in-vm.sh WIN32_BUILD_DIR [CTEST_ARGS...]: the 32-bit build's test suite run inside the
# test guest, for hosts that do not run i386 code themselves: the build users get is then the
# build the tests prove. With no CTEST_ARGS, the whole suite (about 50 minutes of a two-core
# machine under software emulation: for a release, or a change to code that depends on the
# build's width); scripts/test.sh passes "-L width", the tests that prove what differs between
# the 32-bit and the 64-bit build, within ten minutes.
# The tests that run no Windows program (label no-wine: the fixtures made by the host's tools,
# the checks of the built files) run here on the host first, natively; the guest runs the
# rest. The guest's image is made when missing (as root; see vm-lib.sh) and booted afresh; its
# changes are dropped when it stops.
# Prints how the time went: image, host tests, boot, prefix, tests. Exits with ctest's status,
# or 77 when the guest cannot be had here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
limit=${TOLVANE_VM_SUITE_LIMIT:-3600}  # seconds for the guest's whole run
say() { echo "suite-in-vm: $*"; }

if [ "${1:-}" = --guest ]; then
  shift
  build=$1
  shift
  say "guest up $(cut -d' ' -f1 /proc/uptime) s after its kernel started"
  # The prefixes start from the image's and live in the guest's memory (/tmp), not in the
  # build folder: writing a prefix over the 9p share took minutes, and Wine's own writes
  # to it during the tests went the same slow way.
  export LANG=C.UTF-8 TOLVANE_WINE_PREFIX_TEMPLATE=/var/lib/tolvane/wineprefix TOLVANE_WINE_PREFIXES=/tmp/tolvane-prefixes
  step=$SECONDS
  # The session's prefix now, so its time shows apart from the tests'.
  bash "$root/scripts/wine-prefix.sh" "$build"
  say "prefix ready after $((SECONDS - step)) s"
  step=$SECONDS
  status=0
  # The fixtures were made on the host: no setup test runs again here (-FS).
  TOLVANE_SESSION_LIMIT=$((limit - 120)) bash "$root/scripts/wine-session.sh" "$build" \
    ctest --test-dir "$build" --output-on-failure -j 2 --timeout 900 -LE no-wine -FS . "$@" || status=$?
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

status=0
image=$(vm_image) || status=$?
[ "$status" -ne 77 ] || { say "SKIPPED: no image of the guest can be had here"; exit 77; }
[ "$status" -eq 0 ] || { say "FAILED: the guest's image could not be made"; exit 1; }
say "image ready after $((SECONDS - started)) s: $image"

# What needs no Windows program runs here, natively: the guest would take minutes over it.
step=$SECONDS
host_status=0
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 600 -L no-wine || host_status=$?
say "the tests that run no Windows program ran here for $((SECONDS - step)) s"

accel=$(vm_accel)
case "$accel" in *kvm*) accel=KVM ;; *) accel=TCG ;; esac
mkdir -p "$build/vm/runs"
job="$build/vm/runs/suite.sh"
console="$build/vm/runs/suite.console"
{
  printf '#!/bin/bash\nexport TOLVANE_VM_SUITE_LIMIT=%q\nexec bash %q --guest %q' "$limit" "$here/suite-in-vm.sh" "$build"
  printf ' %q' "$@"
  printf '\n'
} >"$job"
step=$SECONDS
say "booting the guest (qemu-system-x86_64, $accel) to run the tests of $build${*:+ ($*)}"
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
[ "$status" -ne 0 ] || status=$host_status
exit "$status"
