#!/usr/bin/env bash
# Builds a saver of STUDIO_BENCH_PHOTOS (default 500) 24 MP photos and compares it with
# copying their bytes; prints both times, the ratio (goal: at most 1.2) and the peak
# memory of each.
# Usage: bench/studio/build-bench.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: build-bench.sh BUILD_DIR}
cmake --build "$build" --target studio_build_bench >/dev/null
"$build/bench/studio/studio_build_bench" --benchmark_format=json >"$build/studio-build-bench.json"
/usr/bin/python3 - "$build/studio-build-bench.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
build, copy = runs["BM_BuildSaver"], runs["BM_CopyBytes"]
ratio = build["real_time"] / copy["real_time"]
print(f"build {build['real_time']:.2f} s, copy {copy['real_time']:.2f} s, ratio {ratio:.2f} (goal <= 1.2)")
print(f"peak memory: build {build['peak_rss_mib']:.0f} MiB, copy {copy['peak_rss_mib']:.0f} MiB")
PY
