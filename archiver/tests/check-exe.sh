#!/usr/bin/env bash
# check-exe.sh OBJDUMP EXE: the archiver must be a GUI-subsystem program (no console
# flashes up when Tolvane starts it) that stands alone, importing system DLLs only.
set -euo pipefail
objdump=$1 exe=$2
headers=$("$objdump" -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "not a Windows GUI program"; exit 1; }
status=0
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll|user32.dll|shell32.dll|advapi32.dll|bcrypt.dll|msvcrt.dll|ole32.dll|api-ms-win-*) ;;
    *) echo "imports a non-system DLL: $dll"; status=1 ;;
  esac
done < <(sed -n 's/.*DLL Name: //p' <<<"$headers")
exit $status
