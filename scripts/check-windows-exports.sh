#!/usr/bin/env bash
# The shipped DLL must export EntryPoint and nothing else.
set -euo pipefail
dll=$1
exports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}')
if [ "$exports" != "EntryPoint" ]; then
  echo "export table of $dll is not just EntryPoint:"; echo "$exports"; exit 1
fi
echo "export table of $dll: EntryPoint"
