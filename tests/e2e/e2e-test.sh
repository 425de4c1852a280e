#!/usr/bin/env bash
# e2e-test.sh BUILD_DIR: the whole program, started as a user starts it, in a Wine prefix of
# its own (the archiver is installed and removed there, which other tests must not see).
#  1. no archiver anywhere: the "not found" box, no main window, exit code 0;
#  2. the bundled archiver at the first place start-up looks, folders chosen in the stored
#     settings, Go pressed: every attachment extracted byte for byte, copies gone, settings
#     written; 3. the same with the unique-subfolder option on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
bin="$build/bin"
. "$root/scripts/wine-env.sh" "$build" wineprefix-e2e
bash "$root/scripts/wine-prefix.sh" "$build" wineprefix-e2e
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p >/dev/null 2>&1 </dev/null &
"$TOLVANE_WINE" wineboot >/dev/null 2>&1 </dev/null

win() { printf 'Z:%s' "${1//\//\\}"; }
fail() { echo "e2e: FAILED: $*"; exit 1; }
expect() {  # expect OUTPUT KEY VALUE
  grep -qxF "$2=$3" <<<"$1" || fail "expected $2=$3, got: $(tr '\n' ' ' <<<"$1")"
}
settings='HKCU\Software\Tolvane\TForm1'
temp_copies() { find "$WINEPREFIX/drive_c/users" -iname 'EXT*.uue' 2>/dev/null | wc -l; }

winzip="$WINEPREFIX/drive_c/Program Files/WinZip"
rm -rf "$winzip"
"$TOLVANE_WINE" reg delete 'HKCU\Software\Tolvane' /f >/dev/null 2>&1 || true

echo "e2e: no archiver anywhere"
out=$("$TOLVANE_WINE" "$bin/drive_tolvane.exe" missing-archiver "$(win "$bin/Tolvane.exe")" | tr -d '\r')
expect "$out" box_caption Error
expect "$out" box_text "Winzip32.exe not found"
expect "$out" main_window no
expect "$out" exit 0

mkdir -p "$winzip"
cp "$bin/tolvane_unpack.exe" "$winzip/WINZIP32.EXE"

work="$build/e2e"
for unique in False True; do
  echo "e2e: a run with the unique-subfolder option $unique"
  rm -rf "$work"
  mkdir -p "$work/target"
  python3 "$here/e2e_files.py" make "$work/source" "$work/originals"
  "$TOLVANE_WINE" reg add "$settings" /v SystemTreeView1_Directory /d "$(win "$work/source")" /f >/dev/null 2>&1
  "$TOLVANE_WINE" reg add "$settings" /v SystemTreeView2_Directory /d "$(win "$work/target")" /f >/dev/null 2>&1
  "$TOLVANE_WINE" reg add "$settings" /v cbTargetsUnique_Checked /d "$unique" /f >/dev/null 2>&1
  copies_before=$(temp_copies)

  out=$("$TOLVANE_WINE" "$bin/drive_tolvane.exe" go "$(win "$bin/Tolvane.exe")" | tr -d '\r')
  expect "$out" main_window yes
  expect "$out" exit 0
  caption=$(sed -n 's/^caption=//p' <<<"$out")
  case "$caption" in
    alpha.zip|BRAVO.ZIP|Charlie.Zip|message-crlf.nws|message-lf.nws) ;;
    *) fail "the caption should name a file handed on, got '$caption'" ;;
  esac
  mode=$([ "$unique" = True ] && echo unique || echo flat)
  python3 "$here/e2e_files.py" verify "$mode" "$work/source" "$work/originals" "$work/target" ||
    fail "extracted files differ"
  [ "$(temp_copies)" = "$copies_before" ] || fail "temporary copies were left behind"
  stored=$("$TOLVANE_WINE" reg query "$settings" 2>/dev/null | tr -d '\r')
  for value in SystemTreeView1_Directory SystemTreeView2_Directory cbTargetsUnique_Checked NormPos ShowCmd Visible; do
    grep -q "$value" <<<"$stored" || fail "setting $value was not written"
  done
  grep -q "cbTargetsUnique_Checked.*$unique" <<<"$stored" || fail "the check box was not kept"
done
echo "e2e: all passed"
