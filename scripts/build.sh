#!/usr/bin/env bash
# Configures and builds one flavour: native (default), asan, tsan or windows. Further
# arguments name the native targets to build instead of all (scripts/main.sh builds only the
# simulator, which brings the plug-in and the libraries it loads).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-native}
shift || true
jobs=${JOBS:-2}
case "$flavour" in
  native)  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACKIE_WERROR=ON >/dev/null
           if [ $# -gt 0 ]; then cmake --build build -j"$jobs" --target "$@"
           else cmake --build build -j"$jobs"; fi ;;
  asan)    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMACKIE_WERROR=ON \
                 -DMACKIE_SANITIZE=address,undefined >/dev/null
           cmake --build build-asan -j"$jobs" ;;
  tsan)    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACKIE_WERROR=ON \
                 -DMACKIE_SANITIZE=thread >/dev/null
           # Only the concurrency tests run under TSan: build just them (and what they load).
           targets=$(cmake --build build-tsan --target help | awk '/concurrency/ {print $2}' | tr '\n' ' ')
           cmake --build build-tsan -j"$jobs" --target Mackie $targets ;;
  windows) cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release -DMACKIE_WERROR=ON \
                 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
           cmake --build build-win -j"$jobs" ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
