#!/usr/bin/env bash
# demo.sh BUILD_DIR, inside a Wine session: Tolvane unpacks the shipped sample folder into a
# target under the build folder, with Go pressed through its window as a user would; then
# it prints what was extracted from what and saves a screenshot of the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/target" "$build/screenshots"
cp -r "$root/samples/source" "$demo/source"
win() { printf 'Z:%s' "${1//\//\\}"; }
settings='HKCU\Software\Tolvane\TForm1'
"$TOLVANE_WINE" reg add "$settings" /v SystemTreeView1_Directory /d "$(win "$demo/source")" /f >/dev/null 2>&1
"$TOLVANE_WINE" reg add "$settings" /v SystemTreeView2_Directory /d "$(win "$demo/target")" /f >/dev/null 2>&1
"$TOLVANE_WINE" reg add "$settings" /v cbTargetsUnique_Checked /d False /f >/dev/null 2>&1

echo "demo: Tolvane.exe, source $demo/source, target $demo/target; pressing Go"
out=$("$TOLVANE_WINE" "$build/bin/drive_tolvane.exe" go "$(win "$build/bin/Tolvane.exe")" \
      "$(win "$build/screenshots/demo.bmp")" | tr -d '\r')
sed 's/^/demo: /' <<<"$out"
if command -v convert >/dev/null && [ -f "$build/screenshots/demo.bmp" ]; then
  convert "$build/screenshots/demo.bmp" "$build/screenshots/demo.png" && echo "demo: screenshot $build/screenshots/demo.png"
fi
python3 "$root/samples/what_came_from_what.py" "$demo/source" "$demo/target"
