#!/usr/bin/env bash
# Fuzzes every parser that reads what a saver file or a user hands us, with libFuzzer
# (ASan + UBSan), each target for SECONDS (default 30), one after the other:
#   package   the package reader and extraction
#   movie     the reading of Flash movies (decompression, header, timeline)
#   emf       the enhanced-metafile renderer
#   manifest  the build manifest of tessaviro-pkg
#   settings  the stored settings file
#   slide     a slide from embedded bytes to the composed slide, through every decoder
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (no TARGET: all of them)
# Builds with clang in build-fuzz/, writes a fresh seed corpus for each target with our
# own writers, and keeps what the fuzzer learns in build-fuzz/corpus/TARGET between
# runs. The regression inputs in fuzz/regressions/TARGET (faults found before) run
# first. Crashes are left as build-fuzz/crash-* and fail the script; the figures of
# each run (executions, coverage) are in build-fuzz/TARGET.log.
set -euo pipefail
seconds=${1:-30}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

# name, fuzzer, how its seeds are written (into the directory given last), options.
# An input may take 10 s; a slide may take its own time ceiling (30 s, also for a
# picture near the pixel limit, which the sanitizers make several times slower).
targets=(
    "package|package_fuzzer|package_fuzz_seeds|-max_len=16384"
    "movie|movie_fuzzer|movie_fuzz_seeds|-max_len=8192"
    "emf|emf_fuzzer|fuzz_seeds emf|-max_len=8192"
    "manifest|manifest_fuzzer|fuzz_seeds manifest|-max_len=4096"
    "settings|settings_fuzzer|fuzz_seeds settings|-max_len=2048"
    "slide|slide_fuzzer|fuzz_seeds slide|-max_len=16384 -timeout=30"
)
wanted=("$@")
chosen=()
for row in "${targets[@]}"; do
    name=${row%%|*}
    if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]]; then
        chosen+=("$row")
    fi
done
if [ ${#chosen[@]} -eq 0 ]; then
    echo "fuzz: no target named ${wanted[*]}; the targets: package movie emf manifest settings slide" >&2
    exit 2
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DTESSAVIRO_FUZZ=ON -DTESSAVIRO_GUI=ON \
    -DTESSAVIRO_FLASH=OFF -DTESSAVIRO_TESTS=OFF -DTESSAVIRO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_targets=()
for row in "${chosen[@]}"; do
    IFS='|' read -r _ fuzzer seeds _ <<<"$row"
    build_targets+=("$fuzzer" "${seeds%% *}")
done
cmake --build "$build" -j "$(nproc)" --target $(printf '%s\n' "${build_targets[@]}" | sort -u)

# Qt's offscreen platform for the targets that paint; the allocator may return null
# (a refused picture must fail, not abort).
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan-suppressions.txt:print_suppressions=0}
cd "$build"
for row in "${chosen[@]}"; do
    IFS='|' read -r name fuzzer seeds options <<<"$row"
    rm -rf "seeds/$name"
    mkdir -p "corpus/$name" "seeds/$name"
    # shellcheck disable=SC2086
    ./fuzz/$seeds "seeds/$name"
    regressions=()
    if [ -d "$root/fuzz/regressions/$name" ]; then
        regressions=("$root/fuzz/regressions/$name")
    fi
    # shellcheck disable=SC2086
    if ! ./fuzz/"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $options \
        -print_final_stats=1 "corpus/$name" "seeds/$name" "${regressions[@]}" >"$name.log" 2>&1; then
        tail -n 80 "$name.log"
        echo "fuzz: the $name fuzzer found a fault (log: $build/$name.log)" >&2
        exit 1
    fi
    echo "fuzz: $name: $(grep -E '^#[0-9]+.*DONE' "$name.log" | tail -n 1 | sed 's/ *$//') in $seconds s, no finding"
done
