#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine, headless, in a fresh Wine prefix that is
# removed afterwards. Installs Wine when missing and builds build-win/ first (--no-build: use
# it as it is, as scripts/test.sh does right after building it).
#
# Two runs, each from a folder holding the program with Mackie.kplug and the host libraries
# (vekcore.dll, vekui.dll) beside it, as a host's installation has them:
#   windows_tests              over the virtual MIDI devices of our winmm.dll, put beside it
#                              and chosen with WINEDLLOVERRIDES="winmm=n" for that process;
#   windows_system_midi_tests  over Wine's own winmm, which finds no MIDI devices here.
# Exits non-zero when Wine does not start or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=true
for arg in "$@"; do
  case "$arg" in
    --no-build) build=false ;;
    *) echo "test-windows.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh --windows-tests
if $build; then bash scripts/build.sh windows; fi

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for program in "$wine" "$wineserver"; do
  [ -x "$program" ] || { echo "test-windows.sh: $program is missing (Debian package wine64)" >&2; exit 1; }
done
out=build-win
for file in plugins/Mackie/Mackie.kplug host/vekcore/vekcore.dll host/vekui/vekui.dll platform/win32/winmm.dll \
            tests/windows/windows_tests.exe tests/windows/windows_system_midi_tests.exe; do
  [ -f "$out/$file" ] || { echo "test-windows.sh: $out/$file is missing: build with scripts/build.sh windows" >&2; exit 1; }
done

# Our winmm.dll must offer every WinMM function the plug-in imports, or the plug-in does not load.
exports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}'; }
winmm_imports() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {inside = tolower($3) == "winmm.dll"; next}
                  inside && /^\s+[0-9a-f]+\s+[0-9]+\s+[A-Za-z_]/ {print $3}'; }
missing=$(comm -23 <(winmm_imports "$out/plugins/Mackie/Mackie.kplug" | sort -u) <(exports "$out/platform/win32/winmm.dll" | sort -u))
if [ -n "$missing" ]; then
  echo "test-windows.sh: the plug-in imports WinMM functions our winmm.dll lacks:" $missing >&2
  exit 1
fi

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# Headless: the programs need no display (message-only windows), so none is offered.
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

stage() {
  local folder=$1; shift
  mkdir -p "$folder"
  cp "$out/plugins/Mackie/Mackie.kplug" "$out/host/vekcore/vekcore.dll" "$out/host/vekui/vekui.dll" "$@" "$folder/"
}
stage "$work/devices" "$out/tests/windows/windows_tests.exe" "$out/platform/win32/winmm.dll"
stage "$work/system" "$out/tests/windows/windows_system_midi_tests.exe"

echo "creating a Wine prefix"
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  echo "test-windows.sh: Wine does not start:" >&2
  cat "$work/wineboot.log" >&2
  exit 1
fi

failed=0
run() {
  local title=$1 folder=$2 overrides=$3 program=$4
  echo "== $title"
  # A hung program fails the run instead of holding it up.
  # Wine's own winmm probes ALSA, which has no sound card to find here and says so.
  if ! (cd "$folder" && WINEDLLOVERRIDES="$overrides" timeout 600 "$wine" "$program" 2> >(grep -v '^ALSA lib' >&2)); then
    echo "test-windows.sh: $title failed" >&2
    failed=1
  fi
}
run "Windows tests over the virtual MIDI devices (our winmm.dll)" "$work/devices" "winmm=n" windows_tests.exe
run "Windows tests over Wine's own winmm, no MIDI devices" "$work/system" "winmm=b" windows_system_midi_tests.exe
exit $failed
