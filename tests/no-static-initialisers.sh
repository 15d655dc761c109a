#!/usr/bin/env bash
# Fails when an object file of the program carries code that runs before main: a section of
# initialiser pointers (.init_array, .ctors, .preinit_array) or a compiler-made initialiser
# function (_GLOBAL__sub_I_…).
set -euo pipefail
list=$1
count=0
bad=0
while IFS= read -r object; do
  [ -n "$object" ] || continue
  count=$((count + 1))
  if readelf -SW "$object" | grep -qE '\.(init_array|ctors|preinit_array)'; then
    echo "static initialiser section in $object"; bad=1
  fi
  if nm "$object" | grep -q '_GLOBAL__sub_I_'; then
    echo "static initialiser function in $object"; bad=1
  fi
done < "$list"
[ "$count" -gt 0 ] || { echo "no object files listed in $list"; exit 1; }
[ "$bad" -eq 0 ] && echo "$count object files, none with a static initialiser"
exit "$bad"
