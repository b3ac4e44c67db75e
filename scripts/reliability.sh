#!/usr/bin/env bash
# The long reliability run behind RELIABILITY.md: every fuzz target for a while, the fault-
# injection sweep failing every call of its scenario (not only the first and last of each
# site, as the test command does), and the stress run under ThreadSanitizer several times;
# then scripts/reliability-report.py writes RELIABILITY.md from what they logged.
#   --fuzz-seconds N     per fuzz target (default 600)
#   --stress-repeats N   stress runs under TSan (default 20)
# Takes about 5 x N seconds plus the builds and a few minutes; exits non-zero when any part
# found something (the report says what).
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=600
stress_repeats=20
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --stress-repeats) stress_repeats=$2; shift 2 ;;
    *) echo "reliability.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

out=build/reliability
rm -rf "$out" build-fuzz/findings build-fuzz/logs
mkdir -p "$out"
failed=0

echo "== fuzzing, ${fuzz_seconds}s per target"
bash scripts/fuzz.sh --seconds "$fuzz_seconds" || failed=1

echo "== fault injection, every call"
bash scripts/build.sh native
start=$(date +%s)
MACKIE_FAULT_FULL=1 MACKIE_FAULT_REPORT="$out/faults.tsv" \
  build/tests/fault_injection/fault_injection_tests >"$out/faults.log" 2>&1 || failed=1
echo "seconds=$(( $(date +%s) - start ))" >"$out/faults.result"

echo "== stress under ThreadSanitizer, $stress_repeats runs"
bash scripts/build.sh tsan
start=$(date +%s)
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" MACKIE_STRESS_REPORT="$out/stress.tsv" \
  build-tsan/tests/engine_concurrency/engine_concurrency_tests --gtest_filter='*Keys*' \
  --gtest_repeat="$stress_repeats" >"$out/stress.log" 2>&1 || failed=1
echo "seconds=$(( $(date +%s) - start )) repeats=$stress_repeats" >"$out/stress.result"

python3 scripts/reliability-report.py >RELIABILITY.md
echo "RELIABILITY.md written"
exit $failed
