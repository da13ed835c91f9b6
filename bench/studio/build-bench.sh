#!/usr/bin/env bash
# Builds a saver of STUDIO_BENCH_PHOTOS (default 500) 24 MP photos and compares it with
# copying their bytes; prints both times and the ratio (goal: at most 1.2).
# Usage: bench/studio/build-bench.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: build-bench.sh BUILD_DIR}
cmake --build "$build" --target studio_build_bench >/dev/null
"$build/bench/studio/studio_build_bench" --benchmark_format=json >"$build/studio-build-bench.json"
/usr/bin/python3 - "$build/studio-build-bench.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
build, copy = runs["BM_BuildSaver"], runs["BM_CopyBytes"]
print(f"build {build:.2f} s, copy {copy:.2f} s, ratio {build / copy:.2f} (goal <= 1.2)")
PY
