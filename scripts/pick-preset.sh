#!/usr/bin/env bash
# Prints the build preset the tests run on here: the shipped 32-bit build where this host can
# run it (win32_runs_here), else the 64-bit build of the same sources. 32-bit code run by an
# emulator through binfmt_misc does not count: the 32-bit build is then tested in a virtual
# machine (tests/vm). TOLVANE_WIN32_RUNS_HERE=no takes the 64-bit way on any host.
. "$(dirname "$0")/i386-native.sh"
if win32_runs_here; then
  echo win32
else
  echo win64
fi
