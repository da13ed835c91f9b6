#!/usr/bin/env bash
# Adding a folder of 24-megapixel photos to the maker: the time until every thumbnail has
# arrived, beside djpeg decoding the same files at 1/8 scale on the same cores (two jobs
# at once), and the longest the main thread stalled while the thumbnails arrived.
# Goals: thumbnails within 1.5 x djpeg's time; no stall of 50 ms or more.
# Usage: bench/studio/thumbnails-bench.sh [BUILD_DIR] [COUNT] [RUNS]
#   (defaults: build, 500 photos, 3 runs of each, the median shown)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-500}
runs=${3:-3}
bench="$build/bench/studio/thumbnails_bench"
[ -x "$bench" ] || { echo "thumbnails-bench: build the thumbnails_bench target in $build first" >&2; exit 2; }
command -v djpeg >/dev/null || { echo "thumbnails-bench: djpeg missing (libjpeg-turbo-progs)" >&2; exit 2; }

work=$(mktemp -d "$build/thumbnails-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" generate "$work/photos" "$count"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

djpeg_runs=() thumb1=() thumb2=() gap1=() gap2=() busy=()
for ((run = 0; run < runs; run++)); do
    start=$(now_ms)
    find "$work/photos" -name '*.jpg' -print0 |
        xargs -0 -P 2 -I{} djpeg -scale 1/8 -outfile /dev/null {}
    djpeg_runs+=($(($(now_ms) - start)))
    for ratio in 1 2; do
        line=$("$bench" load "$work/photos" "$ratio")
        total=$(sed -n 's/.*total_ms=\([0-9.]*\).*/\1/p' <<<"$line")
        gap=$(sed -n 's/.*longest_gap_ms=\([0-9.]*\).*/\1/p' <<<"$line")
        busy+=("$(sed -n 's/.*requests_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
            "$(sed -n 's/.*longest_batch_ms=\([0-9.]*\).*/\1/p' <<<"$line")")
        if [ "$ratio" = 1 ]; then thumb1+=("$total") gap1+=("$gap"); else thumb2+=("$total") gap2+=("$gap"); fi
    done
done

djpeg_ms=$(printf '%s\n' "${djpeg_runs[@]}" | median)
goal_ms=$(awk -v d="$djpeg_ms" 'BEGIN { printf "%.0f", d * 1.5 }')
t1=$(printf '%s\n' "${thumb1[@]}" | median)
t2=$(printf '%s\n' "${thumb2[@]}" | median)
g1=$(printf '%s\n' "${gap1[@]}" | sort -n | tail -1)
g2=$(printf '%s\n' "${gap2[@]}" | sort -n | tail -1)
# The main thread's own work, apart from the time the system gave other threads: the
# longest of adding every file and of handling one batch.
own=$(printf '%s\n' "${busy[@]}" | sort -n | tail -1)
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v + 0 < goal + 0) ? "met" : "MISSED" }'; }

printf '%d photos of 6000x4000, %d cores, median of %d runs (stall: worst run)\n' "$count" "$(nproc)" "$runs"
printf '%-40s %12s %12s %8s\n' "what" "time (ms)" "goal (ms)" ""
printf '%-40s %12s %12s %8s\n' "djpeg -scale 1/8, 2 jobs" "$djpeg_ms" "" ""
printf '%-40s %12s %12s %8s\n' "thumbnails 160x90, ratio 1" "$t1" "$goal_ms" "$(verdict "$t1" "$goal_ms")"
printf '%-40s %12s %12s %8s\n' "thumbnails 160x90, ratio 2" "$t2" "$goal_ms" "$(verdict "$t2" "$goal_ms")"
printf '%-40s %12s %12s %8s\n' "longest main-thread stall, ratio 1" "$g1" "50" "$(verdict "$g1" 50)"
printf '%-40s %12s %12s %8s\n' "longest main-thread stall, ratio 2" "$g2" "50" "$(verdict "$g2" 50)"
printf '%-40s %12s %12s %8s\n' "  of it the main thread's own work" "$own" "" ""
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
