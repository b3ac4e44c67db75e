#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer fuzzers (Debian's clang, ASan+UBSan, every library
# instrumented) into build-fuzz/ and runs each for a while, from its checked-in seed corpus
# (fuzz/corpus/<target>, read only) and a working corpus that grows in build-fuzz/corpus/.
#   --seconds N   run time per target (default 60)
#   --no-build    use build-fuzz/ as it is
#   TARGET...     only these (midi_stream settings_text time_text assignments config_dialog)
# Each run's log is build-fuzz/logs/<target>.log; an input that fails an oracle, crashes or
# runs longer than 10 s is kept as build-fuzz/findings/<target>-crash-... (or -timeout-...)
# and fails the script. Replay one with: build-fuzz/fuzz/fuzz_<target> FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
build=true
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --no-build) build=false; shift ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(midi_stream settings_text time_text assignments config_dialog)

bash scripts/setup.sh --fuzz
if $build; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACKIE_WERROR=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DMACKIE_SANITIZE=address,undefined -DMACKIE_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"${JOBS:-2}"
fi

mkdir -p build-fuzz/logs build-fuzz/findings
# Leaks are checked by the oracles (host strings, acquisitions, open devices), not at exit:
# the rig stays loaded for the whole process on purpose.
# The sanitizer runtime is a shared library (the plug-in is loaded at run time and must find the
# same one); libFuzzer puts the C++ library before it in the program's list, which is harmless.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz $target for ${seconds}s"
  status=0
  build-fuzz/fuzz/fuzz_$target "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
      >"build-fuzz/logs/$target.log" 2>&1 || status=$?
  # For scripts/reliability-report.py: how long it was asked to run and how it ended.
  echo "seconds=$seconds status=$status" >"build-fuzz/logs/$target.result"
  if [ $status -ne 0 ]; then
    echo "fuzz.sh: $target found something; see build-fuzz/logs/$target.log and build-fuzz/findings/" >&2
    grep -m3 -E "mackie fuzz oracle|ERROR: |runtime error|ALARM" "build-fuzz/logs/$target.log" >&2 || true
    failed=1
  fi
  grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec" "build-fuzz/logs/$target.log" || true
done
exit $failed
