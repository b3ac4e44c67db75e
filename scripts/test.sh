#!/usr/bin/env bash
# The test command: native build and tests (the fault-injection sweep, the fuzz corpora and
# the test of surface-sim serve's page in headless Chromium among them), the same tests under
# ASan+UBSan, the concurrency tests under TSan, each fuzz target briefly under libFuzzer, the
# Windows cross-build with its export and import checks, and the Windows test programs under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --browser-tests

echo "== native"
bash scripts/build.sh native
ctest --test-dir build --output-on-failure -j2

echo "== ASan+UBSan"
bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2

echo "== TSan (concurrency tests)"
bash scripts/build.sh tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j2 -L concurrency

echo "== Fuzzing (each target briefly; scripts/reliability.sh runs them long)"
bash scripts/fuzz.sh --seconds 45

echo "== Windows cross-build"
bash scripts/build.sh windows
bash scripts/check-windows-exports.sh build-win/plugins/Mackie/Mackie.kplug
bash scripts/check-windows-imports.sh build-win/plugins/Mackie/Mackie.kplug plugins/Mackie/host-imports.txt
bash scripts/check-windows-imports-selftest.sh build-win/plugins/Mackie/Mackie.kplug plugins/Mackie/host-imports.txt

echo "== Windows tests under Wine"
bash scripts/test-windows.sh --no-build
