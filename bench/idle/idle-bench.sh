#!/usr/bin/env bash
# tessaviro-idle's figures under Xvfb (X11 backend), beside the goals they are held to:
#   waiting: the watcher's memory (RSS) and its context switches (wake-ups) over 20 s
#     with nothing happening (goals: under 20 MB, none);
#   idle signal -> first picture on screen, for a saver of pictures (goal under 500 ms):
#     the X server's idle alarm falls due a set time after the last input; the figure
#     runs from the moment the watcher hears it (its --verbose line) to the screen no
#     longer black, as screenshots see it (their interval is printed: the resolution);
#     how late the watcher heard the alarm is printed beside it;
#   key -> saver gone (goal under 100 ms): from the key reaching the saver's window to
#     the window leaving the screen, as the X server delivers both
#     (tessaviro-exit-watch, from bench/app), and to the player's process gone.
# Reports figures; asserts nothing.
# Usage: bench/idle/idle-bench.sh [BUILD_DIR] [RUNS]   (default: build, 5 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
idle="$build/tools/idle/tessaviro-idle"
watch="$build/bench/app/tessaviro-exit-watch"
for tool in Xvfb xwd xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "idle-bench: $tool is missing" >&2; exit 2; }
done
[ -x "$idle" ] || { echo "idle-bench: build tessaviro-idle first ($idle)" >&2; exit 2; }
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
watcher=""
cleanup() {
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null && wait "$watcher" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (a test's time limit), it still ends what it started.
trap 'exit 1' INT TERM
# A black root window, so that the screen without a saver is black.
xvfb_start -n $((300 + $$ % 300)) 1920x1080 -br -noreset
mkdir -m 700 "$work/runtime"
export DISPLAY=$XVFB_DISPLAY XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work"
unset WAYLAND_DISPLAY

bmp "$work/a.bmp" 480 270 shade 60
bmp "$work/b.bmp" 480 270 shade 200
cat >"$work/s.json" <<JSON
{"header": {"Seconds": 5, "Stretch": 1, "Mute": true, "ExitKeyboard": true},
 "texts": {"Title": "Idle Bench", "Effect": [115]},
 "slides": [{"file": "a.bmp"}, {"file": "b.bmp"}]}
JSON
"$build/tools/pkg/tessaviro-pkg" build "$work/s.json" -o "$work/s.scr" --bare >/dev/null

now_us() { echo "${EPOCHREALTIME/./}"; }
# status_sum PID FIELD: FIELD of /proc/PID/status summed over the process's threads.
status_sum() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk -v f="$2:" '$1 == f { s += $2 } END { print s + 0 }'
}
# The watcher's player (the line-stamping reader of its output is a child of it too).
player_of() { pgrep -P "$1" -f 'tessaviro --package' | head -n 1 || true; }
field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- Waiting: nothing happens for 20 s.
"$idle" --backend x11 --after 600 --saver "$work/s.scr" 2>"$work/wait.log" &
watcher=$!
sleep 2
v0=$(status_sum "$watcher" voluntary_ctxt_switches)
n0=$(status_sum "$watcher" nonvoluntary_ctxt_switches)
sleep 20
v1=$(status_sum "$watcher" voluntary_ctxt_switches)
n1=$(status_sum "$watcher" nonvoluntary_ctxt_switches)
printf "%-52s %s kB (peak %s kB), %s threads   goal < 20 MB\n" "waiting: RSS" \
    "$(field "$watcher" VmRSS)" "$(field "$watcher" VmHWM)" "$(field "$watcher" Threads)"
printf "%-52s %s voluntary, %s involuntary   goal 0\n" "waiting: context switches in 20 s" \
    $((v1 - v0)) $((n1 - n0))
kill -TERM "$watcher"
wait "$watcher" || true
watcher=""

# --- Start and end, RUNS times, with the shortest idle time.
# The screen's first lit moment: screenshots in a loop, each sampled sparsely.
cat >"$work/first-light.py" <<'PY'
import struct, subprocess, sys, time
deadline = time.time() + 30
shots = 0
start = time.time()
while time.time() < deadline:
    data = subprocess.run(['xwd', '-root', '-silent'], capture_output=True).stdout
    shots += 1
    h = struct.unpack('>25I', data[:100])
    size, width, height, bpp, bpl, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
    pixels = data[size + ncolors * 12:]
    step = bpp // 8
    lit = total = 0
    for i in range(0, width * height, 997):
        o = (i // width) * bpl + (i % width) * step
        total += 1
        lit += pixels[o:o + 3] != b'\0\0\0'
    if lit > total / 2:
        print(int(time.time() * 1e6), int((time.time() - start) * 1000 / shots))
        sys.exit(0)
sys.exit(1)
PY
after_s=1
# Input first: the server has been idle through the wait above, and the new watcher
# would hear its alarm at once.
xdotool mousemove 50 50
"$idle" --backend x11 --after "$after_s" --saver "$work/s.scr" --verbose 2> >(
    while IFS= read -r line; do echo "${EPOCHREALTIME/./} $line"; done >"$work/idle.log") &
watcher=$!
late_sum=0 light_sum=0 light_worst=0 hide_list="" gone_sum=0 gone_worst=0 interval=0
for run in $(seq "$runs"); do
    # The input that starts this idle period; the server's alarm falls due `after` later.
    xdotool mousemove $((100 + run)) 100
    input=$(now_us)
    read -r lit interval < <(/usr/bin/python3 "$work/first-light.py") || { echo "idle-bench: no saver on the screen" >&2; exit 1; }
    heard=$(awk '/the session is idle/ { t = $1 } END { print t }' "$work/idle.log")
    late=$(((heard - input) / 1000 - after_s * 1000))
    light=$(((lit - heard) / 1000))
    late_sum=$((late_sum + late))
    light_sum=$((light_sum + light))
    [ "$light" -gt "$light_worst" ] && light_worst=$light
    player=$(player_of "$watcher")
    sleep 1
    if [ -x "$watch" ]; then
        "$watch" "Idle Bench" >"$work/watch" &
        w=$!
        while ! grep -q ready "$work/watch" 2>/dev/null; do sleep 0.01; done
    fi
    start=$(now_us)
    xdotool key x
    while [ -e "/proc/$player" ] && ! grep -q '^State:.*Z' "/proc/$player/status" 2>/dev/null; do sleep 0.005; done
    gone=$((($(now_us) - start) / 1000))
    gone_sum=$((gone_sum + gone))
    [ "$gone" -gt "$gone_worst" ] && gone_worst=$gone
    if [ -x "$watch" ]; then
        wait "$w" || true
        hide_list="$hide_list $(tail -n 1 "$work/watch")"
    fi
    # The watcher has reaped it and waits for the next idle period.
    for _ in $(seq 100); do [ -z "$(player_of "$watcher")" ] && break; sleep 0.02; done
done
printf "%-52s %d ms (worst %d ms; screenshots every ~%d ms)   goal < 500 ms\n" \
    "idle signal -> first picture ($runs runs, 1920x1080)" $((light_sum / runs)) "$light_worst" "$interval"
printf "%-52s %d ms after it fell due\n" "  the watcher heard the X server's idle alarm" $((late_sum / runs))
if [ -n "$hide_list" ]; then
    printf "%-52s [%s ] ms   goal < 100 ms\n" "key -> saver window off the screen" "$hide_list"
else
    printf "%-52s (build bench/app's tessaviro-exit-watch for this figure)\n" "key -> saver window off the screen"
fi
printf "%-52s %d ms (worst %d ms, after xdotool started)\n" "key -> player's process gone" $((gone_sum / runs)) "$gone_worst"
printf "%-52s %s kB (peak %s kB)\n" "the watcher's RSS after $runs savers" "$(field "$watcher" VmRSS)" "$(field "$watcher" VmHWM)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
