#!/usr/bin/env bash
# The speed and memory goals, measured in one run: every figure beside the floor it
# is held to, taken by the same benchmark binary in the same run (one memcpy of the
# frame, djpeg on the same photo), since absolute times drift with the machine's load.
# With a second build (an older one, say), both are measured, one after the other for
# each group of rows, and shown side by side.
# Usage: bench/goals.sh [BUILD_DIR] [BEFORE_DIR]   (default: build-bench)
#   BEFORE_DIR holds trans_bench and pictures_bench, in a build's bench/ layout or flat.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
before=${2:-}

find_bench() { # DIR NAME AREA
    if [ -x "$1/bench/$3/$2" ]; then echo "$1/bench/$3/$2"; elif [ -x "$1/$2" ]; then echo "$1/$2"; fi
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run LABEL DIR: the rows of both benchmarks into $out/LABEL.
run() {
    local trans pictures
    trans=$(find_bench "$2" trans_bench trans)
    pictures=$(find_bench "$2" pictures_bench slideshow)
    [ -n "$trans" ] && [ -n "$pictures" ] || { echo "goals: no benchmarks in $2" >&2; exit 2; }
    "$trans" --benchmark_filter='memcpy_frame|zoom_copies|effect/[0-9x]+/(112|115|116)/' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | grep median >>"$out/$1"
    "$pictures" --benchmark_filter='BM_Djpeg/3|BM_FirstShowing|BM_PreparedShowing|BM_CachedShowing' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep median >>"$out/$1"
    "$pictures" --benchmark_filter='BM_ThreeHundredPhotos' 2>/dev/null | grep '^BM_' >>"$out/$1" || true
}

# value FILE ROW FIELD: a counter (key=value, k and M suffixes) or, for FIELD "time",
# the real time in ms.
value() {
    awk -v row="$2" -v field="$3" '
        function num(s) {
            if (s ~ /k$/) return substr(s, 1, length(s) - 1) * 1e3
            if (s ~ /M$/) return substr(s, 1, length(s) - 1) * 1e6
            if (s ~ /G$/) return substr(s, 1, length(s) - 1) * 1e9
            return s + 0
        }
        index($1, row) == 1 {
            if (field == "time") { t = $2; if ($3 == "us") t /= 1000; if ($3 == "s") t *= 1000; print t; exit }
            for (i = 4; i <= NF; i++) { split($i, kv, "="); if (kv[1] == field) { print num(kv[2]); exit } }
        }' "$1"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "load before: $(load)"
labels=(after)
if [ -n "$before" ]; then
    labels=(before after)
    run before "$(cd "$before" && pwd)"
fi
run after "$build"
echo "load after: $(load)"

# row NAME GOAL FIGURE-ROW FIGURE-FIELD FLOOR-ROW FLOOR-FIELD
ratio_row() {
    local name=$1 goal=$2
    printf "%-52s" "$name"
    for l in "${labels[@]}"; do
        local f g
        f=$(value "$out/$l" "$3" "$4")
        g=$(value "$out/$l" "$5" "$6")
        if [ -n "$f" ] && [ -n "$g" ]; then
            awk -v f="$f" -v g="$g" -v l="$l" 'BEGIN { printf "  %s %9.3f ms / %8.3f ms = %5.2fx", l, f / 1000, g / 1000, f / g }'
        else
            printf "  %s %-36s" "$l" "(no figure)"
        fi
    done
    if [ "$goal" = - ]; then printf "   (the floor of the row above)\n"; else printf "   goal <= %sx\n" "$goal"; fi
}

echo
echo "Goal table (medians of 3; per-frame figures are wall time, the CPU of both threads beside them in the rows)"
ratio_row "Crossfade (115) per frame 1080p / memcpy" 2 "effect/1920x1080/115/" us_per_frame "memcpy_frame/1920x1080" us_per_frame
ratio_row "Zoom 112 per frame 1080p / memcpy" 4 "effect/1920x1080/112/" us_per_frame "memcpy_frame/1920x1080" us_per_frame
ratio_row "  (its scaled copies alone, 1080p / memcpy)" - "zoom_copies/1920x1080/112" us_per_frame "memcpy_frame/1920x1080" us_per_frame
ratio_row "Zoom 112 per frame 4K / memcpy" 4 "effect/3840x2160/112/" us_per_frame "memcpy_frame/3840x2160" us_per_frame
ratio_row "Crossfade (115) per frame 4K / memcpy" 3 "effect/3840x2160/115/" us_per_frame "memcpy_frame/3840x2160" us_per_frame
ratio_row "Fade (116) per frame 4K / memcpy" 3 "effect/3840x2160/116/" us_per_frame "memcpy_frame/3840x2160" us_per_frame
for l in "${labels[@]}"; do
    first=$(value "$out/$l" BM_FirstShowing time)
    djpeg=$(value "$out/$l" BM_Djpeg/3 djpeg_cpu_ms)
    prepared=$(value "$out/$l" BM_PreparedShowing time)
    cached=$(value "$out/$l" BM_CachedShowing time)
    awk -v l="$l" -v f="$first" -v d="$djpeg" 'BEGIN {
        if (f == "" || d == "") exit
        printf "%-52s  %s %7.1f ms / djpeg %7.1f ms CPU = %4.2fx   goal <= 1.2x\n", "First showing, 24 MP JPEG, 1080p", l, f, d, f / d }'
    awk -v l="$l" -v p="$prepared" -v f="$first" -v c="$cached" 'BEGIN {
        if (p != "") printf "%-52s  %s %7.2f ms (a cache hit: %.2f ms)   goal < 5 ms\n", "Slide change, next picture prepared", l, p, c
        else if (f != "") printf "%-52s  %s %7.2f ms (a full decode; cache hit %.2f ms)   goal < 5 ms\n", "Slide change, next picture known", l, f, c }'
done
for arg in 0 1; do
    for l in "${labels[@]}"; do
        peak=$(value "$out/$l" "BM_ThreeHundredPhotos/$arg/" peak_rss_MB)
        [ -n "$peak" ] || continue
        budget=$(value "$out/$l" "BM_ThreeHundredPhotos/$arg/" budget_MB)
        cache=$(value "$out/$l" "BM_ThreeHundredPhotos/$arg/" cache_MB)
        awk -v l="$l" -v p="$peak" -v b="$budget" -v c="$cache" -v arg="$arg" 'BEGIN {
            name = arg == 0 ? "300 photos of 24 MP at 1080p, budget" : "300 photos of 24 MP at 1080p, no limit (as before)"
            if (b > 0) printf "%-52s  %s peak %6.0f MB, cache %5.0f MB, budget %4.0f MB: %+5.0f MB over it   goal <= +150 MB\n", name, l, p, c, b, p - b
            else printf "%-52s  %s peak %6.0f MB, cache %5.0f MB\n", name, l, p, c }'
    done
done
echo
echo "Raw rows:"
for l in "${labels[@]}"; do
    sed "s/^/$l  /" "$out/$l"
done
