#!/usr/bin/env bash
# A whole run of Tolvane over 200 inputs (100 small zip files, 100 news messages with an
# attachment), pressed through its window, against the same archiver started 200 times in
# a row by a shell loop on the same inputs. Prints both times and their ratio.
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
mkdir -p "$work/source" "$work/tolvane" "$work/loop"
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

out=$("$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" | tr -d "\r")
tolvane_ms=$(sed -n "s/^run_ms=//p" <<<"$out")

cd "$work/loop"
start=$(date +%s%N)
for f in "$work"/source/*; do
  "$TOLVANE_WINE" "$winzip/WINZIP32.EXE" -min -e -o "$(win "$f")" || true
done
loop_ms=$(( ($(date +%s%N) - start) / 1000000 ))
files_tolvane=$(find "$work/tolvane" -type f | wc -l)
files_loop=$(find "$work/loop" -type f | wc -l)
echo "run-bench: 200 inputs (100 zip, 100 news messages)"
echo "run-bench: Tolvane run (Go to end of run): ${tolvane_ms} ms, ${files_tolvane} files extracted"
echo "run-bench: shell loop of 200 archiver starts: ${loop_ms} ms, ${files_loop} files extracted"
awk -v a="$tolvane_ms" -v b="$loop_ms" "BEGIN { printf \"run-bench: ratio Tolvane / loop = %.3f (target at most 1.1)\n\", a / b }"
rm -rf "$work"
' _ "$build" "$root"
