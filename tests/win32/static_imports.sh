#!/usr/bin/env bash
# The Windows folder runs on a clean Windows: every program in it imports
# only DLLs that come with the system (the C and C++ runtimes, winpthread and
# zlib are linked in).
#   static_imports.sh OBJDUMP BIN_DIR
set -euo pipefail
objdump=$1 bin=$2
# System DLLs a program of ours may import (lower case).
allowed=" kernel32.dll msvcrt.dll user32.dll gdi32.dll advapi32.dll shell32.dll winmm.dll opengl32.dll ole32.dll oleaut32.dll imm32.dll dwmapi.dll shcore.dll version.dll uxtheme.dll "
status=0
count=0
for exe in "$bin"/*.exe; do
  count=$((count + 1))
  while read -r dll; do
    if [[ "$allowed" != *" ${dll,,} "* ]]; then
      echo "$(basename "$exe") imports $dll, which a clean Windows does not have"
      status=1
    fi
  done < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
[ "$count" -gt 0 ] || { echo "no programs in $bin"; exit 1; }
[ $status -eq 0 ] && echo "$count programs import system DLLs only"
exit $status
