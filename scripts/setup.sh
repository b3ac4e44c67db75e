#!/usr/bin/env bash
# Installs what the builds need and is missing on this machine (Debian; run as root).
#   --windows-tests  also Wine, to run the Windows test programs (scripts/test-windows.sh);
#                    without Wine's recommendations (fonts, graphics and sound drivers), which
#                    those headless programs do not use.
#   --fuzz           also clang with its libFuzzer and sanitizer runtimes (scripts/fuzz.sh).
#   --browser-tests  also Debian's chromium (headless) and Node.js with npm when there is no
#                    node, then playwright-core into tests/browser (npm ci, from its lock
#                    file), for the test of surface-sim serve's page. A chromium that cannot be
#                    installed is reported and left out: that test then says it is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make python3 libgtest-dev libgmock-dev googletest libbenchmark-dev libboost-dev
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64)
lean_packages=()
browser_tests=false
for arg in "$@"; do
  case "$arg" in
    --windows-tests) lean_packages+=(wine64) ;;
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --browser-tests) browser_tests=true ;;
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

if $browser_tests; then
  browser_packages=()
  command -v chromium >/dev/null || browser_packages+=(chromium)
  # The page's text needs a font; node and npm may come from elsewhere than Debian.
  [ -n "$(fc-list 2>/dev/null | head -1)" ] || browser_packages+=(fonts-dejavu-core)
  command -v node >/dev/null || browser_packages+=(nodejs)
  command -v npm >/dev/null || browser_packages+=(npm)
  if [ ${#browser_packages[@]} -gt 0 ]; then
    echo "installing: ${browser_packages[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    if ! apt-get install -y -qq --no-install-recommends "${browser_packages[@]}" >/dev/null; then
      echo "setup.sh: could not install ${browser_packages[*]}; the browser test will say it is skipped" >&2
    fi
  fi
  if command -v npm >/dev/null && [ ! -f tests/browser/node_modules/playwright-core/package.json ]; then
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error) ||
      echo "setup.sh: could not install playwright-core; the browser test will say it is skipped" >&2
  fi
fi
