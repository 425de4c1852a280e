#!/usr/bin/env bash
# fuzz-test.sh BUILD_DIR EXE: the differential fuzz test of the archiver (fuzz/fuzz.py)
# in the build's Wine environment, replaying the saved failing cases in fuzz-cases/ first;
# new failing cases go to BUILD_DIR/archiver/fuzz-failures.
# FUZZ_SECONDS (60 by default) bounds it; FUZZ_SEED chooses the cases (a fixed seed by
# default; FUZZ_SEED=random for fresh ones).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/wine-env.sh" "$1"
# Debian's python3, standard library only.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" -B "$here/fuzz/fuzz.py" --exe "$2" --cases "$here/fuzz-cases" --save "$1/archiver/fuzz-failures"
