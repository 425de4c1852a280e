#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
preset=$(bash scripts/pick-preset.sh)
echo "test.sh: testing the $preset build"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# The shipped program is the 32-bit one: it is always built, whichever build is tested.
if [ "$preset" != win32 ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32
fi
status=0
bash scripts/wine-session.sh "build/$preset" ctest --preset "$preset" || status=$?
# Where this host does not run the 32-bit build, its whole suite runs in a virtual machine
# whose kernel does (tests/vm), so the build users get is the build the tests prove.
if [ "$preset" != win32 ]; then
  vm_status=0
  bash tests/vm/suite-in-vm.sh build/win32 || vm_status=$?
  if [ "$vm_status" -eq 77 ]; then
    echo "test.sh: SKIPPED: the 32-bit build's suite: no virtual machine can be had here"
  elif [ "$vm_status" -ne 0 ]; then
    status=$vm_status
  fi
fi
# The archive core on this machine under AddressSanitizer and UndefinedBehaviorSanitizer:
# its unit tests and each fuzz target's regression inputs and seeds, then every fuzz target
# for a bounded, seeded time (150 s of fuzzing, about three minutes with starting each), a
# line of figures each.
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan
ctest --preset host-asan || status=$?
bash scripts/fuzz.sh --all 150 || status=$?
# The GUI tests save what the window looked like; PNG is what image viewers take.
for shot in "build/$preset"/screenshots/*.bmp; do
  [ -f "$shot" ] && convert "$shot" "${shot%.bmp}.png" && echo "test.sh: screenshot ${shot%.bmp}.png"
done
exit $status
