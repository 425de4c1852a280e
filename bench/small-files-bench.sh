#!/usr/bin/env bash
# small-files-bench.sh [PRESET|BUILD_DIR] [FILES]
# What each of FILES (20,000 unless given) small news messages without an attachment
# costs under Wine: the folder's listing (with and without short names), an open and
# close, and the detector called with a path only and with the size from the listing, in
# microseconds per file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$("$root/scripts/pick-preset.sh")}
files=${2:-20000}
if [ -d "$target" ]; then build=$(cd "$target" && pwd); else build="$root/build/$target"; fi
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$target" -S "$root" >/dev/null
fi
cmake --build "$build" --target small_files_bench >/dev/null

data=$(mktemp -d "$build/small-files-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
python3 - "$data" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
body = "Some words about nothing in particular, as news messages go, and then some more.\r\n" * 16
for i in range(count):
    head = f"From: talk{i % 97}@example.org\r\nSubject: thread {i // 7}\r\nMessage-ID: <{i}@example.org>\r\n\r\n"
    open(os.path.join(folder, f"talk{i:05}.nws"), "wb").write((head + body).encode())
PY
"$root/scripts/wine-session.sh" "$build" bash -c '"$TOLVANE_WINE" "$0" "$1"' "$build/bin/small_files_bench.exe" \
  "Z:$(printf '%s' "$data" | tr / '\\')" | tr -d '\r'
