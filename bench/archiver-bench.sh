#!/usr/bin/env bash
# archiver-bench.sh [BUILD_DIR] [all|deflate|methods|large]
# Times tolvane_archiver.exe against the peer a Windows user would pick instead: 7-Zip's
# console program for Windows, built from Debian's 7zip source with the same MinGW
# toolchain as BUILD_DIR (bench/peer-7zip.sh, once) and run under the same Wine and the
# same warm wineserver. Linux's native `7zz` is a second column: it pays none of Wine's
# costs per file. Every zip is made by Debian's 7zz (Zstandard's by bench/zip_of_zstd.py,
# as no zip writer here stores it).
#  - methods: the 314 files of SCRATCH/methods (about 45 MiB of text, random and sparse
#    files, 4 KiB to 4 MiB), once per method: stored, deflate, deflate64, bzip2, LZMA,
#    PPMd, xz, Zstandard, and deflate inside AES-256 and inside the traditional ZipCrypto;
#  - large: four files of 16 MiB of text and two of 8 MiB of random bytes, the same cases,
#    and the shape that once failed: the text as PPMd, the random files stored;
#  - deflate: ours against Info-ZIP `unzip -o -qq` on about 500 MiB of mixed files (4 KiB
#    to 16 MiB, 256 MiB zipped) and on 64 files of 2 MiB of text beside 64 of 1 MiB of
#    random bytes, and against sharutils `uudecode` on one 64 MiB file uuencoded.
# Wine is kept warm, as beside a running Tolvane: one persistent wineserver, and a first
# run of each command that is not counted. The commands of a case are then run in turn, 5
# times each (TOLVANE_BENCH_RUNS), so a load that comes and goes meets them alike; the
# median wall time is the figure, printed with that run's CPU time (user + kernel of the
# program's process) and the CPU ratio, ours over 7-Zip's. Each zip is also unpacked by ours
# and by 7-Zip held to one processor (TOLVANE_BENCH_CORE, the last by default, through
# `taskset`): what a machine with one free core, or a busy one, would see.
# Every run's exit status and extracted files are checked against the files zipped; a
# failed run is printed with its message, and its archive is kept in
# BUILD_DIR/archiver-bench-failures. Data goes to a scratch folder under /tmp, removed at
# the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build/$(bash scripts/pick-preset.sh)}
which=${2:-all}
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$(basename "$build")" >/dev/null
fi
cmake --build "$build" --target tolvane_archiver >/dev/null
exe=$(cd "$build/bin" && pwd)/tolvane_archiver.exe
peer=$(bash bench/peer-7zip.sh "$build")
kept=$(cd "$build" && pwd)/archiver-bench-failures

scratch=$(mktemp -d /tmp/tolvane-archiver-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "making the test data in $scratch ..."
python3 "$here/bench/archiver_bench_data.py" "$scratch" "$which"
password=bench-password
# zip_set SET CASE...: SCRATCH/SET-CASE.zip for each case, CASE naming 7-Zip's method.
zip_set() {
  local set=$1 case
  shift
  for case in "$@"; do
    local zip=$scratch/$set-$case.zip
    case $case in
      zstd) python3 "$here/bench/zip_of_zstd.py" "$scratch/$set" "$zip" ;;
      aes) (cd "$scratch/$set" && 7zz a -tzip -mem=AES256 -mm=Deflate -p"$password" "$zip" . >/dev/null) ;;
      zipcrypto) (cd "$scratch/$set" && 7zz a -tzip -mem=ZipCrypto -mm=Deflate -p"$password" "$zip" . >/dev/null) ;;
      ppmd-stored)
        # PPMd for what it packs, the random files stored (as 7-Zip's -mm=PPMd stores
        # them anyway, when they do not shrink; here on purpose).
        (cd "$scratch/$set" && 7zz a -tzip -mm=PPMd "$zip" ./*.txt >/dev/null &&
          7zz a -tzip -mm=Copy "$zip" ./*.bin >/dev/null) ;;
      *) (cd "$scratch/$set" && 7zz a -tzip -mm="$case" "$zip" . >/dev/null) ;;
    esac
  done
}
small_cases="Copy Deflate Deflate64 BZip2 LZMA PPMd xz zstd aes zipcrypto"
large_cases="$small_cases ppmd-stored"
if [ "$which" = all ] || [ "$which" = deflate ]; then
  (cd "$scratch/files" && zip -q -r -6 "$scratch/big.zip" .)
  (cd "$scratch/third" && zip -q -r -6 "$scratch/third.zip" .)
  head -c $((64 << 20)) /dev/urandom > "$scratch/payload.bin"
  mkdir "$scratch/uu" && cp "$scratch/payload.bin" "$scratch/uu/"
  uuencode "$scratch/payload.bin" payload.bin > "$scratch/big.uue"
  echo "mixed zip: $(du -m "$scratch/big.zip" | cut -f1) MiB holding $(find "$scratch/files" -type f | wc -l) files," \
       "$(du -sm "$scratch/files" | cut -f1) MiB unpacked"
  echo "third-random zip: $(du -m "$scratch/third.zip" | cut -f1) MiB holding $(find "$scratch/third" -type f | wc -l) files," \
       "$(du -sm "$scratch/third" | cut -f1) MiB unpacked"
  echo "uue: $(du -m "$scratch/big.uue" | cut -f1) MiB"
fi
if [ "$which" = all ] || [ "$which" = methods ]; then
  zip_set methods $small_cases
  echo "methods: $(find "$scratch/methods" -type f | wc -l) files, $(du -sm "$scratch/methods" | cut -f1) MiB unpacked"
fi
if [ "$which" = all ] || [ "$which" = large ]; then
  zip_set large $large_cases
  echo "large: $(find "$scratch/large" -type f | wc -l) files, $(du -sm "$scratch/large" | cut -f1) MiB unpacked"
fi

. scripts/wine-env.sh "$build"
wine_path() { echo "Z:${1//\//\\}"; }

run() {
  # time_it EXPECTED INPUT NAME COMMAND... [;; NAME COMMAND...]...: the commands in turn.
  time_it() {
    local expected=$1 input=$2
    shift 2
    python3 "$median_time" "$scratch/out" --expect "$expected" --keep "$kept" --input "$input" -- "$@"
  }
  # against_peers SET CASE: ours, 7-Zip for Windows and Linux's 7zz on one zip, in turns;
  # ours and 7-Zip for Windows once more each held to one processor.
  against_peers() {
    local zip=$scratch/$1-$2.zip tag=$1-$2 flags=() ours_flags=()
    case $2 in aes|zipcrypto) flags=(-p"$password") ours_flags=(-s"$password") ;; esac
    local ours=("$TOLVANE_WINE" "$exe" -min -e -o -q "${ours_flags[@]}" "$(wine_path "$zip")")
    local theirs=("$TOLVANE_WINE" "$peer" x -y -bd -bso0 -bsp0 "${flags[@]}" "$(wine_path "$zip")")
    local one=(taskset -c "$core")
    time_it "$scratch/$1" "$zip" "ours_$tag" "${ours[@]}" \;\; "7zwin_$tag" "${theirs[@]}" \
      \;\; "ours1_$tag" "${one[@]}" "${ours[@]}" \;\; "7zwin1_$tag" "${one[@]}" "${theirs[@]}" \
      \;\; "7zz_$tag" 7zz x -y -bd -bso0 -bsp0 "${flags[@]}" "$zip"
  }
  {
    if [ "$which" = all ] || [ "$which" = methods ]; then
      for case in $small_cases; do against_peers methods "$case"; done
    fi
    if [ "$which" = all ] || [ "$which" = large ]; then
      for case in $large_cases; do against_peers large "$case"; done
    fi
    if [ "$which" = all ] || [ "$which" = deflate ]; then
      time_it "$scratch/files" "$scratch/big.zip" ours_mixed "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.zip")" \
        \;\; unzip_mixed unzip -o -qq "$scratch/big.zip"
      time_it "$scratch/third" "$scratch/third.zip" ours_third "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/third.zip")" \
        \;\; unzip_third unzip -o -qq "$scratch/third.zip"
      time_it "$scratch/uu" "$scratch/big.uue" ours_uu "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.uue")" \
        \;\; uudecode_uu uudecode "$scratch/big.uue"
    fi
  } > "$scratch/times"
  python3 "$bench_table" "$scratch/times" "$scratch"
}
export -f run wine_path
# run() goes through wine-session.sh, which has a "here" of its own: what it needs from this
# folder comes by names of their own.
median_time=$here/bench/median_time.py
bench_table=$here/bench/archiver_bench_table.py
core=${TOLVANE_BENCH_CORE:-$(($(nproc) - 1))}
export scratch exe peer kept median_time bench_table which password small_cases large_cases core
echo "load before timing: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes; $(nproc) processors; one core: $core)"
bash scripts/wine-session.sh "$build" bash -c run
echo "load after timing: $(cut -d' ' -f1-3 /proc/loadavg)"
