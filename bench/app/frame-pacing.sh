#!/usr/bin/env bash
# Frame pacing of the running saver under Xvfb, at 1920x1080 and 3840x2160: one effect
# of every family, each transition's real length against its nominal one (its frames
# times the 9 ms frame time; the engine logs both under tessaviro.trans). Before that,
# the paint to the screen by rectangle size (paint_bench), with MIT-SHM and without.
# Reports figures; asserts nothing.
# Usage: [EFFECTS="N ..."] bench/app/frame-pacing.sh [BUILD_DIR] [TRANSITIONS] [SIZES...]
#   BUILD_DIR  a build with the player, the package tool and the benchmarks
#              (default: build-bench, else build)
#   TRANSITIONS per effect and size (default 3); SIZES default 1920x1080 3840x2160
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
default_build="$root/build-bench"
[ -d "$default_build" ] || default_build="$root/build"
build=$(cd "${1:-$default_build}" && pwd)
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)
player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
paint="$build/bench/app/paint_bench"
for f in "$player" "$tool"; do
    [ -x "$f" ] || { echo "frame-pacing: $f is missing (build it first)" >&2; exit 2; }
done
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null || true
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

# One effect per family: slide, unfold, line drop, box and ellipse, diagonal and
# clock, random shapes, inside-out sweep, zoom, crossfade and fade to black
# (EFFECTS="115 116" picks others).
read -r -a effects <<<"${EFFECTS:-5 23 65 71 83 98 101 112 115 116}"

bmp "$work/a.bmp" 480 270 shade 30
bmp "$work/b.bmp" 480 270 shade 200

load() { cut -d' ' -f1-3 /proc/loadavg; }

# pace SIZE EFFECT: starts the saver with EFFECT between two stretched slides, waits
# for RUNS transitions and prints one line of figures.
pace() {
    local size=$1 effect=$2
    cat >"$work/m.json" <<JSON
{"header": {"Seconds": 1, "Stretch": 1, "EffectSpeed": 10, "Mute": true},
 "texts": {"Title": "Pacing", "Effect": [$effect]},
 "slides": [{"file": "a.bmp"}, {"file": "b.bmp"}]}
JSON
    "$tool" build "$work/m.json" -o "$work/m.scr" --bare >/dev/null
    : >"$work/log"
    QT_LOGGING_RULES="tessaviro.trans.info=true" "$player" --package "$work/m.scr" /s 2>"$work/log" &
    saver=$!
    local waited=0
    while [ "$(grep -c 'frames in' "$work/log" || true)" -lt "$runs" ] && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -TERM "$saver" 2>/dev/null || true
    wait "$saver" 2>/dev/null || true
    saver=""
    # "effect N: F frames in T ms, at least 9 ms a frame"
    # (A player that does not log its transitions gives no lines: reported as such.)
    { grep -o 'effect [0-9]*: [0-9]* frames in [0-9.]* ms, at least [0-9]* ms' "$work/log" || true; } |
        head -n "$runs" |
        awk -v size="$size" -v effect="$effect" '
            { frames = $3; ms = $6; per = $10; nominal = frames * per
              r = nominal > 0 ? ms / nominal : 0; ratios[NR] = r; sum += r; if (r > worst) worst = r
              line = line sprintf(" %.0f/%.0f", ms, nominal) }
            END {
                if (NR == 0) { printf "%-10s effect %3d: no transition finished\n", size, effect; exit }
                for (i = 2; i <= NR; i++) { v = ratios[i]; for (j = i - 1; j > 0 && ratios[j] > v; j--) ratios[j + 1] = ratios[j]; ratios[j + 1] = v }
                median = ratios[int((NR + 1) / 2)]
                printf "%-10s effect %3d: %4d frames, real/nominal median %.3f worst %.3f  (ms:%s)\n",
                       size, effect, frames, median, worst, line }'
}

echo "frame pacing, $runs transitions per effect; load before: $(load)"
for size in "${sizes[@]}"; do
    xvfb_start -n $((300 + ($$ + ${size%%x*}) % 300)) "$size" -br
    export DISPLAY=$XVFB_DISPLAY
    if [ -x "$paint" ]; then
        echo "-- the paint to the screen at $size (us per paint; MIT-SHM, then without) --"
        "$paint" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep median || true
        QT_XCB_NO_MITSHM=1 "$paint" --benchmark_filter='full' --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=true 2>/dev/null | grep median | sed 's/^/no-shm /' || true
    fi
    echo "-- transitions at $size (load: $(load)) --"
    for effect in "${effects[@]}"; do
        pace "$size" "$effect"
    done
    xvfb_stop
done
echo "load after: $(load)"
