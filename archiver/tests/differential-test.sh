#!/usr/bin/env bash
# differential-test.sh BUILD_DIR EXE: the archiver's differential test (differential/
# differential.py) in the build's Wine environment, replaying the saved failing cases in
# differential-cases/ first; new failing cases go to BUILD_DIR/archiver/differential-failures.
# DIFFERENTIAL_SECONDS (60 by default) bounds it; DIFFERENTIAL_SEED chooses the cases (a fixed
# seed by default; DIFFERENTIAL_SEED=random for fresh ones).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/wine-env.sh" "$1"
# Debian's python3, standard library only.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" -B "$here/differential/differential.py" --exe "$2" --cases "$here/differential-cases" \
  --save "$1/archiver/differential-failures"
