#!/usr/bin/env bash
# How long the saver takes to end after a key press in the middle of a transition
# (the target is under 100 ms), and after one between transitions: from the key
# reaching the window to the window leaving the screen (tessaviro-exit-watch, as the X
# server delivers both), and to the process being gone. Reports figures; asserts
# nothing. Usage: bench/app/exit-latency.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
watch=${WATCH:-$build/bench/app/tessaviro-exit-watch}
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start -n $((300 + $$ % 300)) 1920x1080 -br
export DISPLAY=$XVFB_DISPLAY

# Two full-screen photos-sized bitmaps; a slow effect keeps the transition running.
bmp "$work/a.bmp" 480 270 shade 30
bmp "$work/b.bmp" 480 270 shade 200

measure() { # effect speed settle-seconds label [slide-seconds]
    cat >"$work/m.json" <<JSON
{"header": {"Seconds": ${5:-1}, "Stretch": 1, "EffectSpeed": $2, "Mute": true},
 "texts": {"Title": "Latency", "Effect": [$1]},
 "slides": [{"file": "a.bmp"}, {"file": "b.bmp"}]}
JSON
    "$tool" build "$work/m.json" -o "$work/m.scr" --bare >/dev/null
    local total=0 worst=0 hidden=""
    for _ in $(seq "$runs"); do
        "$player" --package "$work/m.scr" /s 2>/dev/null &
        local pid=$!
        # The key must reach a window that is already there.
        timeout 30 xdotool search --sync --onlyvisible --name Latency >/dev/null
        sleep "$3"
        local start end ms
        "$watch" Latency >"$work/watch" &
        local watcher=$!
        while ! grep -q ready "$work/watch" 2>/dev/null; do sleep 0.01; done
        start=$(date +%s%N)
        xdotool key x
        # A saver that does not end is stopped after ten seconds (and shows as such).
        (sleep 10 && kill "$pid" 2>/dev/null) &
        local killer=$!
        wait "$pid" || true
        end=$(date +%s%N)
        kill "$killer" 2>/dev/null || true
        wait "$watcher" || true
        ms=$(tail -n 1 "$work/watch")
        hidden="$hidden $ms"
        ms=$(( (end - start) / 1000000 ))
        total=$((total + ms))
        [ "$ms" -gt "$worst" ] && worst=$ms
    done
    echo "$4 ($runs runs): window gone after [$hidden ] ms; process gone $((total / runs)) ms after xdotool started (worst $worst ms)"
}

measure 115 1 3 "key during a crossfade at 1920x1080"
measure 5 1 3 "key during Slide From Left at 1920x1080"
measure 5 5 2 "key while a slide is shown (no transition)" 10
