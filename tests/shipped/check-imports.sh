#!/usr/bin/env bash
# check-imports.sh OBJDUMP LIST PROGRAM...: every function each PROGRAM imports (its import
# table, as `objdump -p` lists it) must be in LIST, the functions the oldest Windows the
# programs name (their manifests, the README) is known to export, one "dll function" a line.
# A program that imports a function its oldest Windows lacks does not start there at all:
# the loader refuses it before any code runs. A newer function is looked up at run time
# instead (GetProcAddress), or the oldest Windows named goes up.
# Delay-loaded functions are not in the import table: check a build of the program linked
# the ordinary way for those.
set -euo pipefail
export LC_ALL=C
objdump=$1 list=$2
shift 2
status=0
for program in "$@"; do
  # The import table's lines: "<tab>DLL Name: X", then "<tab>vma<tab>  hint  name" per function.
  imports=$("$objdump" -p "$program" | awk -F'\t' '
    /^\tDLL Name:/ { dll = tolower(substr($2, index($2, ": ") + 2)); next }
    dll != "" && /^\t[0-9a-f]+\t/ { name = $3; sub(/^ *[0-9]+ +/, "", name); print dll, name }
    /^$/ { dll = "" }' | sort -u)
  [ -n "$imports" ] || { echo "imports: FAILED: no imports read from $program"; status=1; continue; }
  missing=$(comm -23 <(sort <<<"$imports") \
    <(grep -vE '^[[:space:]]*(#|$)' "$list" | awk '{ print tolower($1), $2 }' | sort -u))
  count=$(wc -l <<<"$imports")
  if [ -n "$missing" ]; then
    echo "imports: FAILED: ${program##*/} imports what $(sed -n 's/^# oldest: //p' "$list") does not export:"
    sed 's/^/imports:   /' <<<"$missing"
    status=1
  else
    echo "imports: ${program##*/}: all $count imports are in $(sed -n 's/^# oldest: //p' "$list")"
  fi
done
exit "$status"
