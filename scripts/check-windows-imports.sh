#!/usr/bin/env bash
# The shipped DLL may import from the host's libraries (vekcore.dll, vekui.dll) only what the
# real libraries export: their documented API, listed in LISTFILE. Our stand-ins export more,
# so a call into one of their extras links fine here and fails to load in the host.
#
# LISTFILE: a "[vekcore.dll]" or "[vekui.dll]" line starts a group; every other non-blank line
# that does not start with "#" is one demangled symbol that the DLL of its group may provide.
# Exit 1 (naming each one) when the DLL imports a symbol of those libraries that is not listed.
set -euo pipefail
if [ $# -ne 2 ]; then echo "usage: $0 DLL LISTFILE" >&2; exit 2; fi
dll=$1
list=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
cxxfilt=${CXXFILT:-x86_64-w64-mingw32-c++filt}

# "dll<TAB>mangled name" for each import from the host's libraries. In `objdump -p` a block
# starts with "DLL Name: X", then one line per import: address, hint, name.
imports=$("$objdump" -p "$dll" | awk '
  /^[ \t]*DLL Name:/      { dll = tolower($3); next }
  /^[ \t]*$/              { dll = ""; next }
  (dll == "vekcore.dll" || dll == "vekui.dll") && /^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+[^ \t]+$/ {
    print dll "\t" $3
  }')
if ! grep -q '^vekcore\.dll' <<<"$imports"; then
  echo "no imports from vekcore.dll found in $dll: is it the plug-in, and does objdump read it?"; exit 1
fi

# The names demangled in the same order, then "dll<TAB>demangled" lines.
demangled=$(paste <(cut -f1 <<<"$imports") <(cut -f2 <<<"$imports" | "$cxxfilt"))

allowed=$(awk -v list="$list" '
  /^[ \t]*(#|$)/          { next }
  /^\[[^]]+\][ \t]*$/     { group = tolower(substr($0, 2, index($0, "]") - 2)); next }
  group == ""             { print list ": symbol before any [dll] line: " $0 > "/dev/stderr"; exit 2 }
                          { sub(/[ \t]+$/, ""); print group "\t" $0 }' "$list")

unlisted=$(grep -vxF -f <(printf '%s\n' "$allowed") <<<"$demangled" || true)
if [ -n "$unlisted" ]; then
  echo "$dll imports from the host libraries what $list does not allow:"
  sed 's/^\([^\t]*\)\t/  \1: /' <<<"$unlisted"
  exit 1
fi
echo "imports of $dll from vekcore.dll and vekui.dll: $(wc -l <<<"$demangled") symbols, all in $list"
