#!/usr/bin/env bash
# Sets up, builds and runs Tolvane's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
echo "run.sh: built build/win32/bin. The main window is not written yet, so there is nothing to run."
