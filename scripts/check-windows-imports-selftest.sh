#!/usr/bin/env bash
# Shows that check-windows-imports.sh catches what it is for, on the DLL already built: it
# passes with the real list, and fails, naming the symbol, when the list lacks an import or
# allows it only from the other library; a file it cannot read never passes.
set -euo pipefail
cd "$(dirname "$0")/.."
dll=${1:-build-win/plugins/Mackie/Mackie.kplug}
list=${2:-plugins/Mackie/host-imports.txt}
check=scripts/check-windows-imports.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "check-windows-imports self-test: $*"; exit 1; }

bash "$check" "$dll" "$list" >"$tmp/out" || { cat "$tmp/out"; fail "the real list does not pass"; }

# The first symbol of a group: the line after its [dll] header and any comments.
first_of() { awk -v header="[$1]" '$0 == header { on = 1; next } on && !/^[ \t]*(#|$)/ { print; exit }' "$list"; }

# Expects the check to fail with this list and to name the symbol.
expect_unlisted() {
  local label=$1 symbol=$2 rc=0
  bash "$check" "$dll" "$tmp/list" >"$tmp/out" || rc=$?
  [ "$rc" -eq 1 ] || { cat "$tmp/out"; fail "$label: exit $rc, expected 1"; }
  grep -qF -- "$symbol" "$tmp/out" || { cat "$tmp/out"; fail "$label: the output does not name $symbol"; }
}

core=$(first_of vekcore.dll)
ui=$(first_of vekui.dll)
[ -n "$core" ] && [ -n "$ui" ] || fail "$list has no symbol under [vekcore.dll] or [vekui.dll]"

grep -vxF -- "$ui" "$list" >"$tmp/list"
expect_unlisted "a vekui import missing from the list" "$ui"

# Moved from its own group to the end of the file, under the other library.
{ grep -vxF -- "$core" "$list"; printf '[vekui.dll]\n%s\n' "$core"; } >"$tmp/list"
expect_unlisted "a vekcore import listed under vekui.dll" "$core"

if bash "$check" "$list" "$list" >"$tmp/out" 2>&1; then fail "a file that is not a DLL passes"; fi

echo "check-windows-imports self-test: OK"
