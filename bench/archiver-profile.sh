#!/usr/bin/env bash
# archiver-profile.sh [BUILD_DIR] [aes|aes-large|CASE...]
# Where the CPU time of a case of bench/archiver-bench.sh goes, ours beside 7-Zip for
# Windows (bench/peer-7zip.sh) under the same Wine: each unpacks the same zip once under
# `perf record`, and bench/perf_split.py prints the seconds in the program itself, in
# Wine's Windows DLLs, in the Unix libraries under them and in the kernel, with the
# busiest functions. A case is SET-METHOD as in the benchmark (methods-BZip2, large-PPMd,
# methods-zipcrypto, ...); aes and aes-large are the AES-256 cases. Data goes to a scratch
# folder under /tmp.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build/$(bash scripts/pick-preset.sh)}
shift || true
cases=${*:-aes aes-large}
cmake --build "$build" --target tolvane_archiver >/dev/null
exe=$(cd "$build/bin" && pwd)/tolvane_archiver.exe
peer=$(bash bench/peer-7zip.sh "$build")

scratch=$(mktemp -d /tmp/tolvane-archiver-profile.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
password=bench-password
for set in methods large; do
  python3 bench/archiver_bench_data.py "$scratch" "$set" >/dev/null
done
zip_of() {
  local set=${1%%-*} method=${1#*-} zip=$scratch/$1.zip
  case $1 in
    aes) set=methods; method=aes ;;
    aes-large) set=large; method=aes ;;
  esac
  zip=$scratch/$set-$method.zip
  if [ ! -f "$zip" ]; then
    case $method in
      zstd) python3 bench/zip_of_zstd.py "$scratch/$set" "$zip" ;;
      aes) (cd "$scratch/$set" && 7zz a -tzip -mem=AES256 -mm=Deflate -p"$password" "$zip" . >/dev/null) ;;
      zipcrypto) (cd "$scratch/$set" && 7zz a -tzip -mem=ZipCrypto -mm=Deflate -p"$password" "$zip" . >/dev/null) ;;
      *) (cd "$scratch/$set" && 7zz a -tzip -mm="$method" "$zip" . >/dev/null) ;;
    esac
  fi
  echo "$zip"
}

. scripts/wine-env.sh "$build"
profile() {
  local name=$1 program=$2
  shift 2
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  (cd "$scratch/out" && "$TOLVANE_WINE" "$program" "$@" >/dev/null)  # warm, not counted
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  (cd "$scratch/out" && perf record -q -F 4000 -o "$scratch/$name.perf" -- "$TOLVANE_WINE" "$program" "$@" >/dev/null 2>&1)
  python3 bench/perf_split.py "$scratch/$name.perf" "$program" 12
}
run() {
  for case in $cases; do
    zip=$(zip_of "$case")
    winzip="Z:${zip//\//\\}"
    flags=() ours=()
    case $case in aes*|*-aes|*-zipcrypto) flags=(-p"$password"); ours=(-s"$password") ;; esac
    echo "== $case: ours"
    profile ours "$exe" -min -e -o -q "${ours[@]}" "$winzip"
    echo "== $case: 7-Zip for Windows"
    profile 7zwin "$peer" x -y -bd -bso0 -bsp0 "${flags[@]}" "$winzip"
  done
}
export -f run profile zip_of
export scratch exe peer password cases
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
bash scripts/wine-session.sh "$build" bash -c run
