#!/usr/bin/env bash
# Sets up, builds and runs every test; prints how long each part took.
# Where this host runs the shipped 32-bit build, its whole suite runs here. Elsewhere the
# 64-bit build of the same sources runs its whole suite here, and the 32-bit build the tests
# that prove what differs between the two (ctest label "width", see cmake/tolvane.cmake) in
# the test guest (tests/vm). The 32-bit build's whole suite in the guest, for a release or a
# change to code that depends on the build's width: tests/vm/suite-in-vm.sh build/win32.
set -euo pipefail
cd "$(dirname "$0")/.."
times=()
timed() {  # timed WHAT COMMAND...: runs COMMAND, notes how long it took
  local what=$1 step=$SECONDS status=0
  shift
  "$@" || status=$?
  times+=("$what $((SECONDS - step)) s")
  return "$status"
}
build() {  # build PRESET [TARGET...]: all of it, or the targets named
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null || return
  cmake --build --preset "$preset" ${1:+--target} "$@"
}

timed setup bash scripts/setup.sh test
preset=$(bash scripts/pick-preset.sh)
echo "test.sh: testing the $preset build"
timed "build $preset" build "$preset"
status=0
if [ "$preset" = win32 ]; then
  timed "tests" bash scripts/wine-session.sh build/win32 ctest --preset win32 || status=$?
else
  # The shipped program is the 32-bit one: it and what the guest tests it with.
  timed "build win32 (width_tests)" build win32 width_tests
  # shipped_build runs in the guest below, in the same boot as the other tests of the
  # 32-bit build, rather than in a guest of its own.
  timed "tests of $preset" bash scripts/wine-session.sh "build/$preset" ctest --preset "$preset" -E '^shipped_build$' ||
    status=$?
  vm_status=0
  # Ten minutes of the guest's time are what these take; three times that is their limit.
  TOLVANE_VM_SUITE_LIMIT=1800 timed "32-bit tests (host and guest)" bash tests/vm/suite-in-vm.sh build/win32 -L width ||
    vm_status=$?
  if [ "$vm_status" -eq 77 ]; then
    echo "test.sh: SKIPPED: the 32-bit build's tests: no virtual machine can be had here"
  elif [ "$vm_status" -ne 0 ]; then
    status=$vm_status
  fi
fi
# The archive core on this machine under AddressSanitizer and UndefinedBehaviorSanitizer:
# its unit tests and each fuzz target's regression inputs and seeds, then every fuzz target
# for a bounded, seeded time (at most 20 s each, side by side as the processors allow, 150 s
# in all at most), a line of figures each.
timed "build host-asan" build host-asan || status=$?
timed "host-asan tests" ctest --preset host-asan || status=$?
timed "fuzzing" bash scripts/fuzz.sh --all 150 || status=$?
# The GUI tests save what the window looked like; PNG is what image viewers take.
for shot in "build/$preset"/screenshots/*.bmp; do
  [ -f "$shot" ] && convert "$shot" "${shot%.bmp}.png" && echo "test.sh: screenshot ${shot%.bmp}.png"
done
echo "test.sh: took $SECONDS s: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
exit $status
