#!/usr/bin/env bash
# Builds the native tree, runs every benchmark (repeated), plays the simulator's
# demo with its wire report, and writes BENCHMARKS.md from both. Raw results stay in
# build/bench-results/. Arguments go to engine_bench (for example --benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native

results=build/bench-results
mkdir -p "$results"

echo "== benchmarks"
# Repetitions in random order, so that a tick and its floor see the same load on a shared
# machine; the report compares their fastest runs and their medians.
build/bench/engine_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true \
  --benchmark_out="$results/engine_bench.json" --benchmark_out_format=json "$@"

echo "== the demo's wire report"
sim=build/tools/surface-sim/surface-sim
"$sim" demo --fast --wire-report="$results/wire.json" >/dev/null
wire=(--wire "$results/wire.json")

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/CMakeCache.txt)
# The figures of the engine before each unit had a picture of its own (bench/before, kept as
# they were measured) stand beside today's.
python3 scripts/bench-report.py --bench "$results/engine_bench.json" "${wire[@]}" \
  --before-bench bench/before/engine_bench.json --before-wire bench/before/wire.json \
  --before-what "the engine before each unit had a picture of its own (commit b8bba86: every change sent at once, repeats included, from whichever thread made it)." \
  --compiler "$("${compiler:-c++}" --version | head -n1)" --out BENCHMARKS.md
echo "BENCHMARKS.md written"
