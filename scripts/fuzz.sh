#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS [SEED]   runs one fuzz target for that long
# fuzz.sh --all SECONDS [SEED]    runs every target, side by side as the processors allow, in about
#                                 SECONDS in all (at most 20 each)
#
# The targets are the host-asan build's (archiver/fuzz); build it first. Each run starts
# from the target's seeds (made once by archiver/fuzz/make-seeds.py), its regression
# inputs, and the corpus its earlier runs grew in the build folder, with the same seed
# unless another is given, so a bounded run is repeatable. A line per target gives the
# runs, the coverage (code edges; features) and the findings. A finding is saved under
# build/host-asan/fuzz/findings/TARGET/ beside a .txt holding the line that reproduces it;
# once mended, it goes to archiver/fuzz/regressions/TARGET/, which the host tests replay.
# Exits 1 when any target had a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/host-asan
fuzz=$build/fuzz
here=archiver/fuzz

dictionary() {
  case $1 in
    zip) echo "$here/zip.dict" ;;
    uu|uu_detector) echo "$here/uu.dict" ;;
    bzip2|lzma|zstd|xz|ppmd) echo "$here/codecs.dict" ;;
    yenc|base64|qp|xx|binhex) echo "$here/encodings.dict" ;;
    mime) echo "$here/mime.dict" ;;
    message) echo "$here/message.dict" ;;
  esac
}

run_one() {
  local target=$1 seconds=$2 seed=$3
  local binary=$build/bin/fuzz_$target
  [ -x "$binary" ] || { echo "fuzz: no target $target (build the host-asan preset)" >&2; return 2; }
  local corpus=$fuzz/corpus/$target findings=$fuzz/findings/$target log=$fuzz/logs/$target.log
  mkdir -p "$corpus" "$findings" "$fuzz/logs"
  local inputs=("$corpus")
  [ -d "$fuzz/seeds/$target" ] && inputs+=("$fuzz/seeds/$target")
  [ -d "$here/regressions/$target" ] && inputs+=("$here/regressions/$target")
  local options=(-max_total_time="$seconds" -seed="$seed" -timeout=120 -rss_limit_mb=3072
                 -artifact_prefix="$findings/" -print_final_stats=1)
  local dict
  dict=$(dictionary "$target")
  [ -n "$dict" ] && options+=(-dict="$dict")
  # The news-message seeds run to half a megabyte; mutants that long cost a hundred short
  # ones, and what they reach is reached by 16 KiB as well: the begin-line scanner looks
  # at a dozen bytes at a time, and the uu target moves the ends of its line buffer and its
  # output room to within a few kilobytes.
  case $target in uu|uu_detector) options+=(-max_len=16384) ;; esac
  local status=0
  "$binary" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?
  local runs cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  local new=0
  for finding in $(find "$findings" -maxdepth 1 -type f ! -name '*.txt' ! -name 'slow-unit-*' -newer "$log.start" 2>/dev/null); do
    [ -f "$finding.txt" ] && continue
    {
      echo "# $(grep -m1 -E '^fuzz finding:|ERROR: (AddressSanitizer|libFuzzer)|runtime error:' "$log" || echo 'see the log')"
      echo "$binary $finding"
    } >"$finding.txt"
    echo "fuzz: $target: finding saved: $finding (reproduce: $binary $finding)"
    new=$((new + 1))
  done
  if [ "$status" -ne 0 ] && [ "$new" -eq 0 ]; then
    echo "fuzz: $target: stopped with status $status without a saved input; see $log"
    new=1
  fi
  local total
  total=$(find "$findings" -maxdepth 1 -type f ! -name '*.txt' ! -name 'slow-unit-*' | wc -l)
  echo "fuzz: $target: ${runs:-0} runs in ${seconds} s, ${cov:-cov: ? ft: ?}, corpus $(ls "$corpus" | wc -l), findings $new (in the build folder: $total)"
  [ "$new" -eq 0 ]
}

seeds_made() {
  [ -d "$fuzz/seeds" ] || python3 "$here/make-seeds.py" "$fuzz/seeds"
  [ -d "$fuzz/seeds/yenc" ] || python3 "$here/make-encoding-seeds.py" "$fuzz/seeds"
}

start_mark() { mkdir -p "$fuzz/logs" && touch "$fuzz/logs/$1.log.start"; }

if [ "${1:-}" = --all ]; then
  total=$2 seed=${3:-1}
  seeds_made
  targets=()
  for binary in "$build"/bin/fuzz_*; do targets+=("${binary##*/fuzz_}"); done
  # Side by side, one target a processor (each is one thread), so the stage takes about
  # SECONDS however many targets there are, on a machine with the processors for them.
  side_by_side=$(nproc)
  [ "$side_by_side" -gt "${#targets[@]}" ] && side_by_side=${#targets[@]}
  rounds=$(((${#targets[@]} + side_by_side - 1) / side_by_side))
  each=$((total / rounds))
  [ "$each" -gt 20 ] && each=20
  [ "$each" -lt 1 ] && each=1
  failed=0
  running=0
  for target in "${targets[@]}"; do
    if [ "$running" -eq "$side_by_side" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    start_mark "$target"
    run_one "$target" "$each" "$seed" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  exit $failed
fi
target=$1 seconds=$2 seed=${3:-1}
seeds_made
start_mark "$target"
run_one "$target" "$seconds" "$seed"
