#!/usr/bin/env bash
# detector-bench.sh [PRESET|BUILD_DIR] [SIZE_MIB]
# Times IsUuencodedFile against `cat FILE > /dev/null` on generated files of SIZE_MIB
# (256 unless given) and shows the scan's peak working set. Builds detector_bench if
# needed; the files live in a temporary folder under the build folder and are deleted
# at the end. Goals: at least half of cat's throughput, peak working set under 16 MiB.
#
# Then the worst case at scale: a file of DETECTOR_BENCH_LARGE_MIB (2048) of text with
# line feeds only and no begin line, and nine hard links to it, so every byte of 20 GiB
# of cached text is looked at; the scan of the ten against one `cat` of them, in turns
# for DETECTOR_BENCH_ROUNDS rounds (5), each going first in every other round, with the
# median of the rounds' ratios (goal: at least 0.9). Beside them the ceilings of any scan
# that reads as this one does (bench/read_loop.cpp): the reading alone, and the reading with
# one compare of each byte. DETECTOR_BENCH_LARGE_MIB=0 leaves it out;
# DETECTOR_BENCH_PROFILE=1 adds where one scan of the ten spends its time, from `perf
# record` (bench/perf_split.py).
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
    out=$("$TOLVANE_WINE" "$exe" 3 "$winpath" | tr -d '\r')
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

if [ "${1:-}" = --inner-large ]; then
  # Inside the Wine session: the ten names of one large file, in turns with cat and with
  # the reading loops.
  shift
  exe=$1 loop=$2 rounds=$3 profile=$4
  shift 4
  winpaths=()
  for file in "$@"; do winpaths+=("Z:$(printf '%s' "$file" | tr / '\\')"); done
  bytes=$(( $(stat -c %s "$1") * $# ))
  cat "$@" >/dev/null
  ratios=() scans=() cats=() reads=() looks=()
  loop_once() {
    "$TOLVANE_WINE" "$loop" "$1" "${winpaths[@]}" | tr -d '\r' | sed -n 's/^seconds=//p'
  }
  scan_once() {
    out=$("$TOLVANE_WINE" "$exe" 1 "${winpaths[@]}" | tr -d '\r')
    scan_s=$(sed -n 's/^seconds=//p' <<<"$out")
    peak=$(sed -n 's/^peak_working_set=//p' <<<"$out")
    answers=$(sed -n 's/^answer=//p' <<<"$out")
  }
  cat_once() {
    local t0 t1
    t0=$(date +%s%N); cat "$@" >/dev/null; t1=$(date +%s%N)
    cat_s=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.6f", ns / 1e9 }')
  }
  echo "detector-bench: $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 2^30 }') GiB: one file of" \
       "$(( $(stat -c %s "$1") >> 20 )) MiB under $# names, $rounds rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
      cat_once "$@"; scan_once; read_s=$(loop_once read); look_s=$(loop_once look)
    else
      look_s=$(loop_once look); read_s=$(loop_once read); scan_once; cat_once "$@"
    fi
    ratio=$(awk -v s="$scan_s" -v c="$cat_s" 'BEGIN { printf "%.3f", c / s }')
    ratios+=("$ratio") scans+=("$scan_s") cats+=("$cat_s") reads+=("$read_s") looks+=("$look_s")
    awk -v r="$round" -v b="$bytes" -v s="$scan_s" -v c="$cat_s" -v q="$ratio" -v p="$peak" -v a="$answers" \
        -v rd="$read_s" -v lk="$look_s" 'BEGIN {
      printf "detector-bench: round %d: scan %.3f s (%.0f MB/s, peak %.1f MiB, %d yes), cat %.3f s (%.0f MB/s): ratio %.3f;",
             r, s, b / s / 1e6, p / 1048576, a, c, b / c / 1e6, q
      printf " reading alone %.3f s (%.3f), with a compare a byte %.3f s (%.3f)\n", rd, c / rd, lk, c / lk }'
  done
  median() { printf "%s\n" "$@" | sort -g | awk '{ r[NR] = $1 } END { printf "%.3f", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'; }
  echo "detector-bench: median scan $(median "${scans[@]}") s, median cat $(median "${cats[@]}") s," \
       "median ratio $(median "${ratios[@]}") (goal at least 0.9); median reading alone $(median "${reads[@]}") s," \
       "with a compare a byte $(median "${looks[@]}") s"
  if [ "$profile" = 1 ]; then
    perf_data=$(dirname "$1")/scan.perf
    perf record -q -F 4000 -o "$perf_data" -- "$TOLVANE_WINE" "$exe" 1 "${winpaths[@]}" >/dev/null 2>&1
    python3 "$(dirname "$0")/perf_split.py" "$perf_data" "$exe" 12
  fi
  exit 0
fi

target=${1:-$("$root/scripts/pick-preset.sh")}
size_mib=${2:-256}
if [ -d "$target" ]; then build=$(cd "$target" && pwd); else build="$root/build/$target"; fi
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$target" -S "$root" >/dev/null
fi
cmake --build "$build" --target detector_bench read_loop >/dev/null

data=$(mktemp -d "$build/detector-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT

# Inputs, none with a begin line so every byte is scanned. The random bytes leave out
# code 26, which would end the input early; each 26 becomes 27 instead.
python3 - "$data" "$size_mib" <<'PY'
import os, random, sys
folder, size = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(1)
words = [b"the", b"news", b"message", b"attachment", b"picture", b"from", b"reply", b"archive", b"0123", b"x-posted"]
def text_block(line_end, inner=None, words=words):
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
# A third of the lines start with a 'b', one in fifteen with "be".
b_words = words + [b"but", b"by", b"about", b"number", b"before"]
write("lf-b-words.txt", text_block(b"\n", words=b_words))
write("crlf-b-words.txt", text_block(b"\r\n", words=b_words))
PY

"$root/scripts/wine-session.sh" "$build" bash "$root/bench/detector-bench.sh" --inner "$build" "$build/bin/detector_bench.exe" \
  "$data/crlf-text.txt" "$data/lf-only-text.txt" "$data/cr-lines-with-lf.txt" "$data/random-no-26.bin" \
  "$data/lf-b-words.txt" "$data/crlf-b-words.txt"

large_mib=${DETECTOR_BENCH_LARGE_MIB:-2048}
if [ "$large_mib" -gt 0 ]; then
  rm -f "$data"/*
  python3 - "$data/lf-large-0.txt" "$large_mib" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(3)
words = [b"the", b"news", b"message", b"attachment", b"picture", b"from", b"reply", b"archive", b"0123", b"x-posted"]
lines, total = [], 0
while total < 1 << 20:
    line = b" ".join(rng.choice(words) for _ in range(rng.randint(2, 14))) + b"\n"
    lines.append(line)
    total += len(line)
block = b"".join(lines)[: 1 << 20]
with open(path, "wb") as f:
    for _ in range(size >> 20):
        f.write(block)
PY
  names=("$data/lf-large-0.txt")
  for i in 1 2 3 4 5 6 7 8 9; do ln "$data/lf-large-0.txt" "$data/lf-large-$i.txt"; names+=("$data/lf-large-$i.txt"); done
  "$root/scripts/wine-session.sh" "$build" bash "$root/bench/detector-bench.sh" --inner-large \
    "$build/bin/detector_bench.exe" "$build/bin/read_loop.exe" "${DETECTOR_BENCH_ROUNDS:-5}" \
    "${DETECTOR_BENCH_PROFILE:-0}" "${names[@]}"
fi
