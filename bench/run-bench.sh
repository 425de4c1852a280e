#!/usr/bin/env bash
# Whole runs of Tolvane, pressed through its window, against a shell loop that starts the
# same archiver on the same inputs (found with one grep -l), in four cases:
#   200     200 inputs (100 small zip files, 100 news messages with one picture)
#   flat    1,000 such inputs, all unpacked into the target folder
#   unique  the same 1,000 inputs, each into a subfolder of its own
#   among   the 200 inputs among 20,000 news messages without attachments
# For each case it prints both times, their ratio and the milliseconds per input that the
# run takes over the loop. The loop's grep runs before its clock starts. In "among" the
# floor for the 20,000 messages is timed too: plain_files_loop, which lists the folder and
# opens, reads the first block of and closes each file under the same Wine; the run is
# held to that plus the archivers' loop (target: at most 1.1 times). The two take turns
# for RUN_BENCH_ROUNDS rounds (3 unless set), each going first in every other round: on a
# shared machine either can be slowed for a while by others' work, so the median of the
# rounds' ratios is the figure to read.
# Then "damaged": the 200 inputs with a tenth damaged, against the same inputs all good,
# both through the window: the run must end with nobody at the keyboard, its problems in
# the archiver's report window, at about the cost per input of the all-good run.
# RUN_BENCH_CASES picks cases (default: all five, in the order above); RUN_BENCH_PRESET
# the build (default: the one the tests run on). RUN_BENCH_PROFILE=1 adds, after each case's
# rounds, where one more run's CPU time goes in each process and in Tolvane's own, from
# `perf record` (bench/perf_split.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
preset=${RUN_BENCH_PRESET:-$(bash scripts/pick-preset.sh)}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target Tolvane tolvane_archiver drive_tolvane plain_files_loop >/dev/null
build="$root/build/$preset"
exec bash scripts/wine-session.sh "$build" bash -c '
set -euo pipefail
build=$1 root=$2
work="$build/bench-run"
rm -rf "$work"
mkdir -p "$work"

# make_source FOLDER INPUT_PAIRS PLAIN_MESSAGES: zip files and news messages with a
# picture, INPUT_PAIRS of each, among PLAIN_MESSAGES messages without an attachment.
make_source() {
  python3 - "$@" <<"PY"
import binascii, os, random, sys, zipfile
out, pairs, plain = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out)
rnd = random.Random(7)
for i in range(pairs):
    with zipfile.ZipFile(os.path.join(out, f"small{i:04}.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(f"z{i:04}.txt", (f"line {i}\r\n" * 200).encode())
        z.writestr(f"z{i:04}.bin", bytes(rnd.getrandbits(8) for _ in range(2000)))
for i in range(pairs):
    data = bytes(rnd.getrandbits(8) for _ in range(3000))
    lines = ["From: bench@example.org", "Subject: picture", "", f"begin 644 n{i:04}.gif"]
    lines += [binascii.b2a_uu(data[j:j + 45], backtick=True).decode().rstrip("\n") for j in range(0, len(data), 45)]
    lines += ["`", "end", ""]
    open(os.path.join(out, f"post{i:04}.nws"), "wb").write("\r\n".join(lines).encode())
body = ("Some words about nothing in particular, as news messages go, and then some more.\r\n" * 16)
for i in range(plain):
    head = f"From: talk{i % 97}@example.org\r\nSubject: thread {i // 7}\r\nMessage-ID: <{i}@example.org>\r\n\r\n"
    open(os.path.join(out, f"talk{i:05}.nws"), "wb").write((head + body).encode())
PY
}

winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
mkdir -p "$winzip"
cp "$build/bin/tolvane_archiver.exe" "$winzip/WINZIP32.EXE"
win() { printf "Z:%s" "${1//\//\\}"; }
settings="HKCU\\Software\\Tolvane\\TForm1"
setting() { "$TOLVANE_WINE" reg add "$settings" /v "$1" /d "$2" /f >/dev/null 2>&1; }

# run_tolvane SOURCE UNIQUE [PERF_DATA]
run_tolvane() {
  rm -rf "$work/tolvane" && mkdir -p "$work/tolvane"
  setting SystemTreeView1_Directory "$(win "$1")"
  setting SystemTreeView2_Directory "$(win "$work/tolvane")"
  setting cbTargetsUnique_Checked "$2"
  local out record=()
  [ -n "${3:-}" ] && record=(perf record -q -F 2000 -o "$3" --)
  if ! out=$("${record[@]}" "$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" | tr -d "\r"); then
    printf "run-bench: the run through the window failed:\n%s\n" "$out" >&2
    exit 1
  fi
  tolvane_ms=$(sed -n "s/^run_ms=//p" <<<"$out")
  files_tolvane=$(find "$work/tolvane" -type f | wc -l)
}
# run_loop SOURCE UNIQUE: one grep -l finds the messages with an attachment, before the
# clock starts.
run_loop() {
  rm -rf "$work/loop" && mkdir -p "$work/loop"
  local start f dir inputs
  inputs=$(cd "$1" && echo *.zip $(grep -lE "^begin [0-7]{3} " -- *.nws))
  start=$(date +%s%N)
  (cd "$1" && for f in $inputs; do
    dir="$work/loop"
    if [ "$2" = True ]; then dir="$work/loop/${f%.*}"; mkdir "$dir"; fi
    # By its Windows path, as Tolvane starts it: Wine starts a Unix path through start.exe.
    (cd "$dir" && "$TOLVANE_WINE" "C:\\Program Files\\WinZip\\WINZIP32.EXE" -min -e -o "$(win "$1/$f")" || true)
  done)
  loop_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  files_loop=$(find "$work/loop" -type f | wc -l)
}

# run_file_loop SOURCE: the file calls of a look at every file, alone.
run_file_loop() {
  local out
  out=$("$TOLVANE_WINE" "$build/bin/plain_files_loop.exe" "$(win "$1")" | tr -d "\r")
  files_ms=$(sed -n "s/^loop_ms=//p" <<<"$out")
}

median() { printf "%s\n" "$@" | sort -g | awk "{ r[NR] = \$1 } END { printf \"%.3f\", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }"; }

# bench_case NAME SOURCE INPUTS UNIQUE [FLOOR]: with FLOOR, the file loop is timed too
# and the run is held to it plus the loop of archiver starts.
bench_case() {
  local name=$1 source=$2 inputs=$3 unique=$4 floor=${5:-} round ratios= overs= each= floors=
  echo "run-bench: $name: $rounds rounds"
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then run_tolvane "$source" "$unique"; run_loop "$source" "$unique"
    else run_loop "$source" "$unique"; run_tolvane "$source" "$unique"; fi
    local ratio over per floor_line=
    ratio=$(awk -v a="$tolvane_ms" -v b="$loop_ms" "BEGIN { printf \"%.3f\", a / b }")
    over=$(awk -v a="$tolvane_ms" -v b="$loop_ms" -v n="$inputs" "BEGIN { printf \"%.2f\", (a - b) / n }")
    per=$(awk -v a="$tolvane_ms" -v n="$inputs" "BEGIN { printf \"%.2f\", a / n }")
    ratios="$ratios $ratio" overs="$overs $over" each="$each $per"
    if [ -n "$floor" ]; then
      run_file_loop "$source"
      local to_floor
      to_floor=$(awk -v a="$tolvane_ms" -v b="$loop_ms" -v f="$files_ms" "BEGIN { printf \"%.3f\", a / (b + f) }")
      floors="$floors $to_floor"
      floor_line="; file loop ${files_ms} ms: ratio to the loops together $to_floor"
    fi
    echo "run-bench: $name: round $round: Tolvane ${tolvane_ms} ms (${files_tolvane} files, $per ms per input)," \
         "loop ${loop_ms} ms (${files_loop} files): ratio $ratio, $over ms per input over the loop$floor_line"
  done
  echo "run-bench: $name: median ratio $(median $ratios) (target at most 1.05)," \
       "median $(median $overs) ms per input over the loop, median $(median $each) ms per input for Tolvane"
  if [ -n "$floor" ]; then
    echo "run-bench: $name: median ratio to the file loop and the archiver loop together $(median $floors)" \
         "(target at most 1.1)"
  fi
  if [ "${RUN_BENCH_PROFILE:-0}" = 1 ]; then
    run_tolvane "$source" "$unique" "$work/run.perf"
    echo "run-bench: $name: one more run under perf record, ${tolvane_ms} ms:"
    python3 "$root/bench/perf_split.py" "$work/run.perf" "$build/bin/Tolvane.exe" 15 Tolvane.exe
  fi
}

# damaged_case GOOD_SOURCE: the good source with a tenth damaged (10 zip files cut in half,
# 10 messages whose uuencoded block is cut short), run in turns with the good source. Each
# run must end by itself (drive_tolvane prints run_ms only then).
damaged_case() {
  local good=$1 damaged="$work/damaged" round out ms rows ratios=
  rm -rf "$damaged" && cp -r "$good" "$damaged"
  python3 - "$damaged" <<"PY"
import os, sys
folder = sys.argv[1]
for i in range(0, 100, 10):
    path = os.path.join(folder, f"small{i:04}.zip")
    data = open(path, "rb").read()
    open(path, "wb").write(data[:len(data) // 2])
    path = os.path.join(folder, f"post{i:04}.nws")
    lines = open(path, "rb").read().split(b"\r\n")
    open(path, "wb").write(b"\r\n".join(lines[:20]) + b"\r\n")
PY
  echo "run-bench: a tenth damaged: $rounds rounds"
  for round in $(seq "$rounds"); do
    run_tolvane "$good" False
    local good_ms=$tolvane_ms
    rm -rf "$work/tolvane" && mkdir -p "$work/tolvane"
    setting SystemTreeView1_Directory "$(win "$damaged")"
    out=$("$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" | tr -d "\r")
    ms=$(sed -n "s/^run_ms=//p" <<<"$out")
    if [ -z "$ms" ]; then printf "run-bench: the run with damaged inputs did not end by itself:\n%s\n" "$out" >&2; exit 1; fi
    rows=$(grep -c "^report_row=" <<<"$out" || true)
    local ratio
    ratio=$(awk -v d="$ms" -v g="$good_ms" "BEGIN { printf \"%.3f\", d / g }")
    ratios="$ratios $ratio"
    echo "run-bench: a tenth damaged: round $round: ${ms} ms ($(find "$work/tolvane" -type f | wc -l) files," \
         "$rows report window rows), all good ${good_ms} ms: ratio $ratio"
  done
  echo "run-bench: a tenth damaged: median ratio per input to the all-good run $(median $ratios) (target at most 1.1)"
}

rounds=${RUN_BENCH_ROUNDS:-3}
for c in ${RUN_BENCH_CASES:-200 flat unique among damaged}; do
  case $c in
    200) [ -d "$work/s200" ] || make_source "$work/s200" 100 0
         bench_case "200 inputs, into the target folder" "$work/s200" 200 False ;;
    flat) [ -d "$work/s1000" ] || make_source "$work/s1000" 500 0
          bench_case "1,000 inputs, into the target folder" "$work/s1000" 1000 False ;;
    unique) [ -d "$work/s1000" ] || make_source "$work/s1000" 500 0
            bench_case "1,000 inputs, one subfolder each" "$work/s1000" 1000 True ;;
    among) [ -d "$work/among" ] || make_source "$work/among" 100 20000
           bench_case "200 inputs among 20,000 messages without attachments" "$work/among" 200 False floor ;;
    damaged) [ -d "$work/s200" ] || make_source "$work/s200" 100 0
             damaged_case "$work/s200" ;;
    *) echo "run-bench: unknown case $c" >&2; exit 2 ;;
  esac
done
rm -rf "$work"
' _ "$build" "$root"
