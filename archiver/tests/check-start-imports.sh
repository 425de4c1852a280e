#!/usr/bin/env bash
# check-start-imports.sh OBJDUMP EXE: the archiver imports only kernel32 and the C runtime
# at start; every other DLL is delay-loaded (see archiver/program/make-delay-imports.sh), and a
# call that slipped past the generated list would show here as an ordinary import.
set -euo pipefail
objdump=$1 exe=$2
status=0
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll|msvcrt.dll) ;;
    *) echo "imports $dll at start: it should be delay-loaded"; status=1 ;;
  esac
done < <("$objdump" -p "$exe" | sed -n 's/.*DLL Name: //p' | tr -d '\r')
exit $status
