#!/usr/bin/env bash
# make-delay-imports.sh OBJDUMP NM DLLTOOL AR IMPORT_LIB_DIR PROBE_EXE OUT_LIB
#
# The archiver imports only kernel32 and the C runtime at start: every other DLL it calls
# (user32 for the box and the report window, comctl32, gdi32, shell32, ole32, advapi32,
# and whatever later code adds) is loaded the first time one of its functions is called.
# Under Wine, loading the window libraries costs tens of milliseconds at every start,
# more than a small input takes to unpack.
#
# PROBE_EXE is the archiver linked the ordinary way; its import table names exactly the
# functions the archiver calls. For each DLL other than those kept, this writes a .def
# of those functions, has dlltool make a delay-load import library of it, and merges them
# into OUT_LIB, which the real archiver links whole, ahead of the ordinary import
# libraries. 32-bit code calls stdcall functions by decorated names (MessageBoxW@16):
# the decorations are taken from the toolchain's own import library of the DLL
# (IMPORT_LIB_DIR/libNAME.a), and --kill-at keeps them out of the names looked up.
# The lists made are kept beside OUT_LIB (OUT_LIB minus .a, plus .d/) to be read.
set -euo pipefail
objdump=$1 nm=$2 dlltool=$3 ar=$4 implibs=$5 probe=$6 out=$7
work=${out%.a}.d
rm -rf "$work" "$out"
mkdir -p "$work"

kept() {
  case $1 in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|ntdll.dll|api-ms-win-*) return 0 ;;
    *) return 1 ;;
  esac
}

# "dll function" for every import by name of the probe.
"$objdump" -p "$probe" | tr -d '\r' | awk '
  /^\tDLL Name: / { dll = tolower($3); next }
  /^[ \t]*$/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF }' >"$work/imports.txt"

decorated=
if "$objdump" -f "$probe" | grep -q 'pei-i386'; then decorated=1; fi

mri="create $out"
for dll in $(cut -d' ' -f1 "$work/imports.txt" | sort -u); do
  kept "$dll" && continue
  base=${dll%.dll}
  def="$work/$base.def"
  printf 'LIBRARY %s\nEXPORTS\n' "$dll" >"$def"
  if [ -n "$decorated" ]; then
    implib="$implibs/lib$base.a"
    [ -f "$implib" ] || { echo "make-delay-imports: no import library $implib for $dll" >&2; exit 1; }
    "$nm" "$implib" | sed -n 's/^[0-9a-f]* I __imp__//p' >"$work/$base.symbols"
    for name in $(awk -v d="$dll" '$1 == d { print $2 }' "$work/imports.txt"); do
      symbol=$(grep -m1 -E "^$name(@[0-9]+)?\$" "$work/$base.symbols" || true)
      [ -n "$symbol" ] || { echo "make-delay-imports: $name is not in $implib" >&2; exit 1; }
      echo "$symbol" >>"$def"
    done
    kill_at=--kill-at
  else
    awk -v d="$dll" '$1 == d { print $2 }' "$work/imports.txt" >>"$def"
    kill_at=
  fi
  "$dlltool" --input-def "$def" --dllname "$dll" --output-delaylib "$work/lib$base-delay.a" $kill_at
  mri="$mri
addlib $work/lib$base-delay.a"
done
printf '%s\nsave\nend\n' "$mri" | "$ar" -M
