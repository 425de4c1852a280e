#!/usr/bin/env bash
# detector-bench.sh [PRESET|BUILD_DIR] [SIZE_MIB]
# Times IsUuencodedFile against `cat FILE > /dev/null` on generated files of SIZE_MIB
# (256 unless given) and shows the scan's peak working set. Builds detector_bench if
# needed; the files live in a temporary folder under the build folder and are deleted
# at the end. Goals: at least half of cat's throughput, peak working set under 16 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --inner ]; then
  # Inside the Wine session: one line per input.
  shift
  build=$1 exe=$2
  shift 2
  printf '%-22s %10s %10s %8s %10s %7s\n' input "scan MB/s" "cat MB/s" ratio "peak MiB" answer
  for file in "$@"; do
    bytes=$(stat -c %s "$file")
    cat "$file" >/dev/null  # both read from the page cache
    best_cat=
    for _ in 1 2 3; do
      t0=$(date +%s%N); cat "$file" >/dev/null; t1=$(date +%s%N)
      ns=$((t1 - t0))
      if [ -z "$best_cat" ] || [ "$ns" -lt "$best_cat" ]; then best_cat=$ns; fi
    done
    winpath="Z:$(printf '%s' "$file" | tr / '\\')"
    out=$("$TOLVANE_WINE" "$exe" "$winpath" 3 | tr -d '\r')
    seconds=$(sed -n 's/^seconds=//p' <<<"$out")
    peak=$(sed -n 's/^peak_working_set=//p' <<<"$out")
    answer=$(sed -n 's/^answer=//p' <<<"$out")
    awk -v name="$(basename "$file")" -v b="$bytes" -v s="$seconds" -v c="$best_cat" -v p="$peak" -v a="$answer" 'BEGIN {
      scan = b / s / 1e6; cat = b / (c / 1e9) / 1e6
      printf "%-22s %10.0f %10.0f %8.2f %10.1f %7s\n", name, scan, cat, scan / cat, p / 1048576, a
    }'
  done
  exit 0
fi

target=${1:-$("$root/scripts/pick-preset.sh")}
size_mib=${2:-256}
if [ -d "$target" ]; then build=$(cd "$target" && pwd); else build="$root/build/$target"; fi
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$target" -S "$root" >/dev/null
fi
cmake --build "$build" --target detector_bench >/dev/null

data=$(mktemp -d "$build/detector-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT

# Inputs, none with a begin line so every byte is scanned. The random bytes leave out
# code 26, which would end the input early; each 26 becomes 27 instead.
python3 - "$data" "$size_mib" <<'PY'
import os, random, sys
folder, size = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(1)
words = [b"the", b"news", b"message", b"attachment", b"picture", b"from", b"reply", b"archive", b"0123", b"x-posted"]
def text_block(line_end, inner=None):
    lines = []
    total = 0
    while total < 1 << 20:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(2, 14)))
        if inner:
            line += inner + b" ".join(rng.choice(words) for _ in range(rng.randint(1, 6)))
        line += line_end
        lines.append(line)
        total += len(line)
    return b"".join(lines)[: 1 << 20]
def write(name, block):
    with open(os.path.join(folder, name), "wb") as f:
        for _ in range(size // len(block)):
            f.write(block)
write("crlf-text.txt", text_block(b"\r\n"))
write("lf-only-text.txt", text_block(b"\n"))
write("cr-lines-with-lf.txt", text_block(b"\r", inner=b"\n"))
with open(os.path.join(folder, "random-no-26.bin"), "wb") as f:
    for _ in range(size >> 20):
        f.write(os.urandom(1 << 20).replace(b"\x1a", b"\x1b"))
PY

"$root/scripts/wine-session.sh" "$build" bash "$root/bench/detector-bench.sh" --inner "$build" "$build/bin/detector_bench.exe" \
  "$data/crlf-text.txt" "$data/lf-only-text.txt" "$data/cr-lines-with-lf.txt" "$data/random-no-26.bin"
