#!/usr/bin/env bash
# Fuzzes the package reader and extraction with libFuzzer for SECONDS (default 60), then
# the reading of Flash movies for a third of that.
# Usage: scripts/fuzz.sh [SECONDS]
# Builds with clang in build-fuzz/, writes a fresh seed corpus with the package
# writer, and keeps what the fuzzer learns in build-fuzz/corpus between runs.
# Crashes are left as build-fuzz/crash-* and fail the script.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DTESSAVIRO_FUZZ=ON -DTESSAVIRO_GUI=OFF \
    -DTESSAVIRO_TESTS=OFF -DTESSAVIRO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target package_fuzzer package_fuzz_seeds movie_fuzzer movie_fuzz_seeds

mkdir -p "$build/corpus" "$build/seeds"
"$build/fuzz/package_fuzz_seeds" "$build/seeds"

cd "$build"
if ! ./fuzz/package_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus seeds >fuzz.log 2>&1; then
    tail -n 80 fuzz.log
    echo "fuzz: the fuzzer found a fault (log: $build/fuzz.log)" >&2
    exit 1
fi
grep -E '^(Done|stat::)' fuzz.log || true
echo "fuzz: ran for $seconds seconds without a finding"

# The reading of Flash movies, for a third of that time.
movie_seconds=$(( seconds / 3 > 5 ? seconds / 3 : 5 ))
mkdir -p "$build/movie-corpus" "$build/movie-seeds"
"$build/fuzz/movie_fuzz_seeds" "$build/movie-seeds"
if ! ./fuzz/movie_fuzzer -max_total_time="$movie_seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 movie-corpus movie-seeds >movie-fuzz.log 2>&1; then
    tail -n 80 movie-fuzz.log
    echo "fuzz: the movie fuzzer found a fault (log: $build/movie-fuzz.log)" >&2
    exit 1
fi
grep -E '^(Done|stat::)' movie-fuzz.log || true
echo "fuzz: movies for $movie_seconds seconds without a finding"
