#!/usr/bin/env bash
# make-delay-imports.sh OBJDUMP NM DLLTOOL AR IMPORT_LIB_DIR PROBE_EXE OUT_LIB CC
#
# The archiver imports only kernel32 and the C runtime at start: every other DLL it calls
# (user32 for the box and the report window, comctl32, gdi32, shell32, ole32, advapi32,
# and whatever later code adds) is loaded the first time one of its functions is called.
# Under Wine, loading the window libraries costs tens of milliseconds at every start,
# more than a small input takes to unpack.
#
# PROBE_EXE is the archiver linked the ordinary way; its import table names exactly the
# functions the archiver calls. For each DLL other than those kept, this writes a .def
# of those functions; OUT_LIB, which the real archiver links whole (so its definitions
# come before the ordinary import libraries, wherever a caller stands on the line), gets
# a delay-loaded import of each:
# - 64-bit: dlltool's delay-load import libraries, merged into one.
# - 32-bit: dlltool's do not link with binutils 2.40 (ld leaves each import's address
#   slot zero and the program jumps to address 0 at the first call), so the same .def
#   lists become stubs of our own (delay_imports_x86.S, assembled by CC): each import's
#   slot first points at a stub that has delay_load_x86.cpp load the DLL and look the
#   function up, then jumps to it; the slot then holds the function. 32-bit code calls
#   stdcall functions by decorated names (MessageBoxW@16): the decorations come from the
#   toolchain's own import library of the DLL (IMPORT_LIB_DIR/libNAME.a).
# The lists made are kept beside OUT_LIB (OUT_LIB minus .a, plus .d/) to be read.
set -euo pipefail
objdump=$1 nm=$2 dlltool=$3 ar=$4 implibs=$5 probe=$6 out=$7 cc=$8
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
asm="$work/delay_imports_x86.S"
index=0
if [ -n "$decorated" ]; then
  printf '/* Made by make-delay-imports.sh from %s: do not edit. */\n\t.text\n' "$(basename "$probe")" >"$asm"
fi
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
      # The slot the callers jump through, a thunk for callers without dllimport, the stub
      # that resolves it, and its row of the table delay_load_x86.cpp reads.
      cat >>"$asm" <<ASM
	.data
	.p2align 2
	.globl __imp__$symbol
__imp__$symbol:
	.long tolvane_stub_$index
	.section .rdata,"dr"
tolvane_name_$index:
	.asciz "$name"
tolvane_dll_$index:
	.asciz "$dll"
	.section .rdata\$tolvane_entries_m,"dr"
	.long tolvane_dll_$index, tolvane_name_$index, __imp__$symbol
	.text
	.globl _$symbol
_$symbol:
	jmp *__imp__$symbol
tolvane_stub_$index:
	pushl \$$index
	jmp tolvane_delay_common
ASM
      index=$((index + 1))
    done
  else
    awk -v d="$dll" '$1 == d { print $2 }' "$work/imports.txt" >>"$def"
    "$dlltool" --input-def "$def" --dllname "$dll" --output-delaylib "$work/lib$base-delay.a"
    mri="$mri
addlib $work/lib$base-delay.a"
  fi
done
if [ -n "$decorated" ]; then
  # The table's start and end around its rows (sections of one name sort by what follows
  # the $), and the stub every import's first call goes through: it keeps the registers a
  # caller may rely on, asks TolvaneResolveDelayed (cdecl) for the function, drops the
  # index and jumps to the function with the caller's arguments and return address as
  # they were.
  cat >>"$asm" <<'ASM'
	.section .rdata$tolvane_entries_a,"dr"
	.globl _tolvane_delay_entries
_tolvane_delay_entries:
	.section .rdata$tolvane_entries_z,"dr"
	.long 0, 0, 0
	.text
tolvane_delay_common:
	pushl %ecx
	pushl %edx
	pushl 8(%esp)
	call _TolvaneResolveDelayed
	addl $4, %esp
	popl %edx
	popl %ecx
	addl $4, %esp
	jmp *%eax
ASM
  "$cc" -c "$asm" -o "$work/delay_imports_x86.o"
  mri="$mri
addmod $work/delay_imports_x86.o"
fi
printf '%s\nsave\nend\n' "$mri" | "$ar" -M
