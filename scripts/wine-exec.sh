#!/usr/bin/env bash
# Cross-compiling emulator for ctest: wine-exec.sh BUILD_DIR LOADER PROGRAM [ARGS...]
set -euo pipefail
build=$1 loader=$2
shift 2
. "$(dirname "$0")/wine-env.sh" "$build"
exec "$loader" "$@"
