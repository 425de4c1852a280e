# Sourced by the end-to-end tests: Tolvane started through the window driver, and checks of
# what it did. The caller has the Wine environment set (wine-env.sh) and sets
#   e2e_wine     the loader that runs the driver and reg.exe
#   e2e_driver   drive_tolvane.exe
#   e2e_tag      the prefix of every line printed (default e2e)
e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_settings='HKCU\Software\Tolvane\TForm1'

# win PATH: the Windows path of a Unix path; inside the prefix's drive_c, on C:.
win() {
  local path=$1 drive_c="${WINEPREFIX:-/nonexistent}/drive_c/"
  if [[ $path == "$drive_c"* ]]; then
    path=${path#"$drive_c"}
    printf 'C:\\%s' "${path//\//\\}"
  else
    printf 'Z:%s' "${path//\//\\}"
  fi
}
fail() { echo "${e2e_tag:-e2e}: FAILED: $*"; exit 1; }
# drive ARGS...: the window driver's output, lines of key=value. What the driver and the
# programs it starts write to standard error (Wine's own errors among it) is shown, and
# kept in the file e2e_errors too when that is set. When the driver fails, this says so on
# standard error with the output, and fails (the caller's substitution takes only
# standard output).
drive() {
  local out status=0 errors
  errors=$(mktemp)
  out=$("$e2e_wine" "$e2e_driver" "$@" 2>"$errors" | tr -d '\r') || status=$?
  cat "$errors" >&2
  [ -z "${e2e_errors:-}" ] || cat "$errors" >>"$e2e_errors"
  rm -f "$errors"
  [ "$status" -eq 0 ] || fail "drive_tolvane $1 ended with exit code $status: $(tr '\n' ' ' <<<"$out")" >&2
  printf '%s\n' "$out"
}
expect() {  # expect OUTPUT KEY VALUE
  grep -qxF "$2=$3" <<<"$1" || fail "expected $2=$3, got: $(tr '\n' ' ' <<<"$1")"
}
temp_copies() { find "$WINEPREFIX/drive_c/users" -iname 'EXT*.uue' 2>/dev/null | wc -l; }
# stored_settings REGFILE SOURCE TARGET UNIQUE: Tolvane's stored settings replaced by the two
# folders and the option alone, in one start of reg.exe (each start of a Windows program
# costs seconds in the test guest). REGFILE is written for the purpose.
stored_settings() {
  local file=$1 key=${e2e_settings/HKCU/HKEY_CURRENT_USER}
  {
    printf 'REGEDIT4\r\n\r\n[-%s]\r\n\r\n[%s]\r\n' "${key%\\*}" "$key"
    printf '"SystemTreeView1_Directory"="%s"\r\n' "$(reg_escaped "$(win "$2")")"
    printf '"SystemTreeView2_Directory"="%s"\r\n' "$(reg_escaped "$(win "$3")")"
    printf '"cbTargetsUnique_Checked"="%s"\r\n' "$(reg_escaped "$4")"
  } >"$file"
  "$e2e_wine" reg import "$(win "$file")" >/dev/null 2>&1 || fail "reg import of $file failed"
}
# reg_escaped TEXT: TEXT as a string in a .reg file (backslashes and quotes escaped).
reg_escaped() {
  local text=${1//\\/\\\\}
  printf '%s' "${text//\"/\\\"}"
}

# e2e_no_archiver TOLVANE.EXE: with no archiver to be found, the "not found" box, no main
# window, exit code 0.
e2e_no_archiver() {
  local out
  out=$(drive missing-archiver "$(win "$1")")
  expect "$out" box_caption Error
  expect "$out" box_text "Winzip32.exe not found"
  expect "$out" main_window no
  expect "$out" exit 0
}

# e2e_go TOLVANE.EXE WORK UNIQUE [INPUT...]: the stored settings hold only the two folders
# (a fresh source under WORK with the INPUTs of e2e_files.py, all when none is named, and the
# files to leave alone; an empty target) and the option UNIQUE (True or False); Go pressed:
# every attachment extracted byte for byte, the temporary copies gone after exit, the
# settings written. The archiver must be where Tolvane finds it.
e2e_go() {
  local tolvane=$1 work=$2 unique=$3 out caption mode stored value copies_before
  shift 3
  rm -rf "$work"
  mkdir -p "$work/target"
  python3 "$e2e_here/e2e_files.py" make "$work/source" "$work/originals" "$@"
  stored_settings "$work/settings.reg" "$work/source" "$work/target" "$unique"
  copies_before=$(temp_copies)

  out=$(drive go "$(win "$tolvane")")
  expect "$out" main_window yes
  expect "$out" exit 0
  caption=$(sed -n 's/^caption=//p' <<<"$out")
  if [ $# -gt 0 ]; then
    printf '%s\n' "$@"
  else
    python3 "$e2e_here/e2e_files.py" names
  fi | grep -qxF -- "$caption" || fail "the caption should name a file handed on, got '$caption'"
  mode=$([ "$unique" = True ] && echo unique || echo flat)
  python3 "$e2e_here/e2e_files.py" verify "$mode" "$work/source" "$work/originals" "$work/target" "$@" ||
    fail "extracted files differ"
  [ "$(temp_copies)" = "$copies_before" ] || fail "temporary copies were left behind"
  stored=$("$e2e_wine" reg query "$e2e_settings" 2>/dev/null | tr -d '\r')
  for value in SystemTreeView1_Directory SystemTreeView2_Directory cbTargetsUnique_Checked NormPos ShowCmd Visible; do
    grep -q "$value" <<<"$stored" || fail "setting $value was not written"
  done
  grep -q "cbTargetsUnique_Checked.*$unique" <<<"$stored" || fail "the check box was not kept"
}

# e2e_encrypted TOLVANE.EXE WORK: three password-protected archives in the source, two with
# one password and one whose password was remembered before; Go pressed and the one prompt
# answered by the driver: one prompt in all, everything extracted byte for byte.
e2e_encrypted() {
  local tolvane=$1 work=$2 out
  rm -rf "$work"
  mkdir -p "$work/source" "$work/target" "$work/originals"
  python3 - "$work/originals" <<'PY'
import os, random, sys
rng = random.Random(16)
for name, size in (('first-a.txt', 5000), ('first-b.bin', 70000), ('second-a.txt', 3000), ('third-a.bin', 40000)):
    data = bytes(rng.getrandbits(8) for _ in range(size)) if name.endswith('.bin') else b'a line\r\n' * (size // 8)
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
PY
  (cd "$work/originals" &&
    7zz a -tzip -mem=AES256 '-pone for two' "$work/source/first.zip" first-a.txt first-b.bin >/dev/null &&
    7zz a -tzip -mem=ZipCrypto '-pone for two' "$work/source/second.zip" second-a.txt >/dev/null &&
    7zz a -tzip -mem=AES128 '-premembered one' "$work/source/third.zip" third-a.bin >/dev/null)
  stored_settings "$work/settings.reg" "$work/source" "$work/target" False
  drive remember 'remembered one' >/dev/null

  out=$(drive go-password "$(win "$tolvane")" 'one for two')
  expect "$out" main_window yes
  expect "$out" exit 0
  expect "$out" prompts 1
  diff -r "$work/originals" "$work/target" >/dev/null ||
    fail "extracted files differ: $(diff -rq "$work/originals" "$work/target" | head -5 | tr '\n' ' ')"
  echo "${e2e_tag:-e2e}: the prompt came to the foreground $(sed -n 's/^prompts_in_foreground=//p' <<<"$out") time(s) of 1"
}

# e2e_go_damaged TOLVANE.EXE WORK RUN SCREENSHOT_DIR [GOOD...]: run number RUN (1, 2, ...)
# over three damaged inputs (a truncated zip, a file that is no zip, a message whose
# uuencoded block is cut short) among the GOOD ones (nine, for a dozen in all, when none is
# named), with nobody at the keyboard: Go returns, as no box stops the run; the good inputs
# come out byte for byte; the archiver's report window has RUN rows for each damaged input,
# each with its reason, and no other row (a later run adds to the window an earlier one
# started); it did not take the focus. The window's process is left in e2e_report_window.
# With a SCREENSHOT_DIR (not ""), the main window and the report window are saved there.
e2e_go_damaged() {
  local tolvane=$1 work=$2 run=$3 shots=$4 out shot_args=()
  shift 4
  local good=(alpha.zip BRAVO.ZIP Charlie.Zip message-crlf.nws message-lf.nws delta.zip Echo.zip foxtrot.nws golf.zip)
  [ $# -eq 0 ] || good=("$@")
  local damaged=(truncated.zip not-a-zip.zip cut-short.nws)
  rm -rf "$work"
  mkdir -p "$work/target"
  python3 "$e2e_here/e2e_files.py" make "$work/source" "$work/originals" "${good[@]}" "${damaged[@]}"
  stored_settings "$work/settings.reg" "$work/source" "$work/target" False
  [ -z "$shots" ] || shot_args=("$(win "$shots/e2e_main_window.bmp")" "$(win "$shots/e2e_report_window.bmp")")

  out=$(drive go "$(win "$tolvane")" "${shot_args[@]}")
  expect "$out" main_window yes
  expect "$out" exit 0
  python3 "$e2e_here/e2e_files.py" verify flat "$work/source" "$work/originals" "$work/target" "${good[@]}" ||
    fail "extracted files differ"
  grep -q '^report_window=process ' <<<"$out" || fail "no report window after a run with damaged inputs: $out"
  expect "$out" report_window_foreground no
  python3 "$e2e_here/e2e_files.py" report "$run" "$(win "$work/source")" "${damaged[@]}" <<<"$out" ||
    fail "the report window's rows are not those of the damaged inputs"
  e2e_report_window=$(sed -n 's/^report_window=//p' <<<"$out")
  [ -z "$shots" ] || expect "$out" report_screenshot "$(win "$shots/e2e_report_window.bmp")"
}
