#!/usr/bin/env bash
# Installs what the builds need and is missing on this machine (Debian; run as root).
#   --windows-tests  also Wine, to run the Windows test programs (scripts/test-windows.sh);
#                    without Wine's recommendations (fonts, graphics and sound drivers), which
#                    those headless programs do not use.
#   --fuzz           also clang with its libFuzzer and sanitizer runtimes (scripts/fuzz.sh).
set -euo pipefail
packages=(cmake g++ make python3 libgtest-dev libgmock-dev googletest libbenchmark-dev libboost-dev
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64)
lean_packages=()
for arg in "$@"; do
  case "$arg" in
    --windows-tests) lean_packages+=(wine64) ;;
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing_from() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_from "${packages[@]}")
mapfile -t missing_lean < <(missing_from "${lean_packages[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_lean[@]} -gt 0 ]; then
  echo "installing: ${missing[*]} ${missing_lean[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then apt-get install -y -qq "${missing[@]}" >/dev/null; fi
  if [ ${#missing_lean[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing_lean[@]}" >/dev/null
  fi
fi
