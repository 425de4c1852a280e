#!/usr/bin/env bash
# archiver-bench.sh [BUILD_DIR] [all|deflate|methods]
# Times tolvane_unpack.exe (under Wine, its start-up included) against Info-ZIP
# `unzip -o -qq` on two deflated zips, and against sharutils `uudecode` on one 64 MiB file
# uuencoded ("deflate"), and against 7-Zip's `7zz x` on one zip per library-backed method
# ("methods"), and prints the ratios of the times (ours over theirs; below 1.0 means ours
# is faster):
#  - mixed: about 500 MiB of mixed files (incompressible, text, sparse), 4 KiB to 16 MiB
#    each, 256 MiB zipped;
#  - third random: 64 files of 2 MiB of text and 64 files of 1 MiB of random bytes;
#  - the third-random files again, deflated inside AES-256 encryption, against 7-Zip's
#    `7zz x -p`;
#  - methods: about 45 MiB of text, random and sparse files (4 KiB to 4 MiB), zipped by
#    7-Zip with bzip2, LZMA, PPMd and xz, and with Zstandard as the zstd tool's frames
#    (bench/zip_of_zstd.py; no zip writer here stores it).
# Wine is kept warm, as beside a running Tolvane: one persistent wineserver, and a first
# run of each command that is not counted. Each is then run 5 times; the median wall time
# is the figure, printed with that run's user and kernel CPU time. Data goes to a scratch
# folder under /tmp, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build/$(bash scripts/pick-preset.sh)}
which=${2:-all}
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$(basename "$build")" >/dev/null
fi
cmake --build "$build" --target tolvane_unpack >/dev/null
exe=$(cd "$build/bin" && pwd)/tolvane_unpack.exe

scratch=$(mktemp -d /tmp/tolvane-archiver-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "making the test data in $scratch ..."
python3 "$here/bench/archiver_bench_data.py" "$scratch" "$which"
if [ "$which" != methods ]; then
  (cd "$scratch/files" && zip -q -r -6 "$scratch/big.zip" .)
  (cd "$scratch/third" && zip -q -r -6 "$scratch/third.zip" .)
  (cd "$scratch/third" && 7zz a -tzip -mem=AES256 -mm=Deflate -pbench-password "$scratch/third-aes.zip" . >/dev/null)
  head -c $((64 << 20)) /dev/urandom > "$scratch/payload.bin"
  uuencode "$scratch/payload.bin" payload.bin > "$scratch/big.uue"
  echo "mixed zip: $(du -m "$scratch/big.zip" | cut -f1) MiB holding $(find "$scratch/files" -type f | wc -l) files," \
       "$(du -sm "$scratch/files" | cut -f1) MiB unpacked"
  echo "third-random zip: $(du -m "$scratch/third.zip" | cut -f1) MiB holding $(find "$scratch/third" -type f | wc -l) files," \
       "$(du -sm "$scratch/third" | cut -f1) MiB unpacked"
  echo "uue: $(du -m "$scratch/big.uue" | cut -f1) MiB"
fi
methods="bzip2 lzma ppmd xz zstd"
if [ "$which" != deflate ]; then
  for m in bzip2:BZip2 lzma:LZMA ppmd:PPMd xz:xz; do
    (cd "$scratch/methods" && 7zz a -tzip -mm="${m#*:}" "$scratch/${m%%:*}.zip" . >/dev/null)
  done
  python3 "$here/bench/zip_of_zstd.py" "$scratch/methods" "$scratch/zstd.zip"
  echo "methods: $(find "$scratch/methods" -type f | wc -l) files, $(du -sm "$scratch/methods" | cut -f1) MiB unpacked;" \
       "zipped: $(for m in $methods; do printf '%s %s MiB, ' "$m" "$(du -m "$scratch/$m.zip" | cut -f1)"; done)"
fi

. scripts/wine-env.sh "$build"
wine_path() { echo "Z:${1//\//\\}"; }

run() {
  local timer="python3 $median_time $scratch/out"
  {
    if [ "$which" != methods ]; then
      $timer ours_mixed "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.zip")"
      $timer unzip_mixed unzip -o -qq "$scratch/big.zip"
      $timer ours_third "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/third.zip")"
      $timer unzip_third unzip -o -qq "$scratch/third.zip"
      $timer ours_aes "$TOLVANE_WINE" "$exe" -min -e -o -q -sbench-password "$(wine_path "$scratch/third-aes.zip")"
      $timer sevenzip_aes 7zz x -y -bd -bso0 -pbench-password "$scratch/third-aes.zip"
      $timer ours_uu "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.uue")"
      $timer uudecode_uu uudecode "$scratch/big.uue"
    fi
    if [ "$which" != deflate ]; then
      for m in $methods; do
        $timer "ours_$m" "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/$m.zip")"
        $timer "7zz_$m" 7zz x -y -bd -bso0 "$scratch/$m.zip"
      done
    fi
  } > "$scratch/times"
  python3 - "$scratch/times" <<'PY'
import sys
t = {}
for line in open(sys.argv[1]):
    name, wall, user, kernel = line.split()
    t[name] = (float(wall), float(user), float(kernel))
def show(label, ours, theirs, tool):
    if ours not in t:
        return
    (ow, ou, ok), (tw, tu, tk) = t[ours], t[theirs]
    print(f"{label}: tolvane_unpack {ow:.2f} s (user {ou:.2f}, kernel {ok:.2f}), "
          f"{tool} {tw:.2f} s (user {tu:.2f}, kernel {tk:.2f}), ratio {ow / tw:.2f}")
show("mixed zip       ", "ours_mixed", "unzip_mixed", "unzip")
show("third-random zip", "ours_third", "unzip_third", "unzip")
show("AES-256 zip     ", "ours_aes", "sevenzip_aes", "7zz x -p")
show("uu              ", "ours_uu", "uudecode_uu", "uudecode")
for m in ("bzip2", "lzma", "ppmd", "xz", "zstd"):
    show(f"{m + ' zip':<16}", "ours_" + m, "7zz_" + m, "7zz x")
PY
}
export -f run wine_path
median_time=$here/bench/median_time.py
export scratch exe median_time which methods
bash scripts/wine-session.sh "$build" bash -c run
