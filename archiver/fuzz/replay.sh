#!/usr/bin/env bash
# replay.sh FUZZER REGRESSIONS SEEDS
# Runs a fuzz target once over every regression input (each a finding, mended) and every
# seed; a seed is a real tool's output and must decode to what it was made from.
set -euo pipefail
fuzzer=$1 regressions=$2 seeds=$3
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  "$fuzzer" -runs=0 "$regressions"
fi
if [ -d "$seeds" ] && [ -n "$(ls -A "$seeds")" ]; then
  TOLVANE_FUZZ_WHOLE_SEEDS=1 "$fuzzer" -runs=0 "$seeds"
fi
