#!/usr/bin/env bash
# A whole run of Tolvane over 200 inputs (100 small zip files, 100 news messages with an
# attachment), pressed through its window, against the same archiver started 200 times in
# a row by a shell loop on the same inputs. Prints both times and their ratio.
# The two take turns for RUN_BENCH_ROUNDS rounds (3 unless set), each going first in every
# other round: on a shared machine either can be slowed for a while by others' work, so the
# ratio is taken from the best time of each, and every round's figures are printed too.
# Then a round with a tenth of the inputs damaged (damaged_round): the run must end with
# nobody at the keyboard, its problems in the archiver's report window, at about the cost
# per input of the all-good run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
preset=$(bash scripts/pick-preset.sh)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
build="$root/build/$preset"
exec bash scripts/wine-session.sh "$build" bash -c '
set -euo pipefail
build=$1 root=$2
work="$build/bench-run"
rm -rf "$work"
mkdir -p "$work/source"
python3 - "$work/source" <<"PY"
import binascii, os, random, sys, zipfile
out = sys.argv[1]
rnd = random.Random(7)
for i in range(100):
    with zipfile.ZipFile(os.path.join(out, f"small{i:03}.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(f"z{i:03}.txt", (f"line {i}\r\n" * 200).encode())
        z.writestr(f"z{i:03}.bin", bytes(rnd.getrandbits(8) for _ in range(2000)))
for i in range(100):
    data = bytes(rnd.getrandbits(8) for _ in range(3000))
    lines = ["From: bench@example.org", "Subject: picture", "", f"begin 644 n{i:03}.gif"]
    lines += [binascii.b2a_uu(data[j:j + 45], backtick=True).decode().rstrip("\n") for j in range(0, len(data), 45)]
    lines += ["`", "end", ""]
    open(os.path.join(out, f"post{i:03}.nws"), "wb").write("\r\n".join(lines).encode())
PY
winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
mkdir -p "$winzip"
cp "$build/bin/tolvane_unpack.exe" "$winzip/WINZIP32.EXE"
win() { printf "Z:%s" "${1//\//\\}"; }
settings="HKCU\\Software\\Tolvane\\TForm1"
"$TOLVANE_WINE" reg add "$settings" /v SystemTreeView1_Directory /d "$(win "$work/source")" /f >/dev/null 2>&1
"$TOLVANE_WINE" reg add "$settings" /v SystemTreeView2_Directory /d "$(win "$work/tolvane")" /f >/dev/null 2>&1
"$TOLVANE_WINE" reg add "$settings" /v cbTargetsUnique_Checked /d False /f >/dev/null 2>&1

run_tolvane() {
  rm -rf "$work/tolvane" && mkdir -p "$work/tolvane"
  local out
  out=$("$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" | tr -d "\r")
  tolvane_ms=$(sed -n "s/^run_ms=//p" <<<"$out")
  files_tolvane=$(find "$work/tolvane" -type f | wc -l)
}
run_loop() {
  rm -rf "$work/loop" && mkdir -p "$work/loop"
  local start
  start=$(date +%s%N)
  (cd "$work/loop" && for f in "$work"/source/*; do
    "$TOLVANE_WINE" "$winzip/WINZIP32.EXE" -min -e -o "$(win "$f")" || true
  done)
  loop_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  files_loop=$(find "$work/loop" -type f | wc -l)
}

rounds=${RUN_BENCH_ROUNDS:-3}
best_tolvane= best_loop= round_ratios=
echo "run-bench: 200 inputs (100 zip, 100 news messages), $rounds rounds"
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then run_tolvane; run_loop; else run_loop; run_tolvane; fi
  echo "run-bench: round $round: Tolvane run (Go to end of run) ${tolvane_ms} ms, ${files_tolvane} files extracted;" \
       "shell loop of 200 archiver starts ${loop_ms} ms, ${files_loop} files extracted"
  round_ratios="$round_ratios $(awk -v a="$tolvane_ms" -v b="$loop_ms" "BEGIN { printf \"%.3f\", a / b }")"
  if [ -z "$best_tolvane" ] || [ "$tolvane_ms" -lt "$best_tolvane" ]; then best_tolvane=$tolvane_ms; fi
  if [ -z "$best_loop" ] || [ "$loop_ms" -lt "$best_loop" ]; then best_loop=$loop_ms; fi
done
echo "run-bench: best Tolvane run: ${best_tolvane} ms"
echo "run-bench: best shell loop: ${best_loop} ms"
median=$(printf "%s\n" $round_ratios | sort -n | awk "{ r[NR] = \$1 } END { printf \"%.3f\", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }")
echo "run-bench: ratio in each round:$round_ratios (median $median)"
awk -v a="$best_tolvane" -v b="$best_loop" "BEGIN { printf \"run-bench: ratio Tolvane / loop = %.3f (target at most 1.1)\n\", a / b }"

# damaged_round GOOD_MS: the same 200 inputs with a tenth damaged (10 zip files cut in half,
# 10 messages whose uuencoded block is cut short), RUN_BENCH_ROUNDS runs through the window.
# Each run must end by itself (drive_tolvane prints run_ms only then); the best run per
# input is set against the all-good run of GOOD_MS.
damaged_round() {
  local good_ms=$1 best= out ms rows
  rm -rf "$work/damaged" && cp -r "$work/source" "$work/damaged"
  python3 - "$work/damaged" <<"PY"
import os, sys
folder = sys.argv[1]
for i in range(0, 100, 10):
    path = os.path.join(folder, f"small{i:03}.zip")
    data = open(path, "rb").read()
    open(path, "wb").write(data[:len(data) // 2])
    path = os.path.join(folder, f"post{i:03}.nws")
    lines = open(path, "rb").read().split(b"\r\n")
    open(path, "wb").write(b"\r\n".join(lines[:20]) + b"\r\n")
PY
  "$TOLVANE_WINE" reg add "$settings" /v SystemTreeView1_Directory /d "$(win "$work/damaged")" /f >/dev/null 2>&1
  for round in $(seq "$rounds"); do
    rm -rf "$work/tolvane" && mkdir -p "$work/tolvane"
    out=$("$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" | tr -d "\r")
    ms=$(sed -n "s/^run_ms=//p" <<<"$out")
    if [ -z "$ms" ]; then echo "run-bench: the run with damaged inputs did not end by itself: $out"; exit 1; fi
    rows=$(grep -c "^report_row=" <<<"$out" || true)
    echo "run-bench: damaged round $round: Tolvane run ${ms} ms, $(find "$work/tolvane" -type f | wc -l) files extracted," \
         "report window rows ${rows} (20 more each run)"
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v d="$best" -v g="$good_ms" "BEGIN { printf \"run-bench: a tenth damaged: %.1f ms per input; all good: %.1f ms per input; ratio %.3f (target at most 1.1)\n\", d / 200, g / 200, d / g }"
}
damaged_round "$best_tolvane"
rm -rf "$work"
' _ "$build" "$root"
