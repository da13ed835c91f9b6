#!/usr/bin/env bash
# The saver's start-up under Xvfb at 1920x1080: from the exec of
# `tessaviro --package FILE /s` to its first picture on the screen, for a saver of three
# 24 MP JPEGs (6000x4000, quality 90), beside the floor: djpeg decoding that picture at
# the scale the player decodes it at, plus an empty full-screen Qt widget window from its
# exec to its colour on the screen. The first picture is seen by polling the screen's
# middle pixel (every 2 ms) until it turns the photo's red; the empty window is red and
# timed the same way, so the polling's latency is in both. Best run and spread of RUNS,
# and the medians' ratio beside the best runs'; reports figures, asserts nothing.
# Usage: bench/app/start-up.sh [BUILD_DIR] [RUNS]   (default: build 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
player="$build/src/app/tessaviro"
probe="$build/bench/app/tessaviro-startup-probe"
tool="$build/tools/pkg/tessaviro-pkg"
for p in "$player" "$probe" "$tool"; do
    [ -x "$p" ] || { echo "start-up: $p is not built" >&2; exit 2; }
done
command -v djpeg >/dev/null || { echo "start-up: djpeg is missing (libjpeg-turbo-progs)" >&2; exit 2; }
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start -n $((300 + $$ % 100)) 1920x1080 -br
export DISPLAY=$XVFB_DISPLAY QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

w=6000 h=4000
"$probe" photo "$work/photo.jpg" $w $h
for n in 1 2 3; do cp "$work/photo.jpg" "$work/photo$n.jpg"; done
cat >"$work/saver.json" <<'JSON'
{"texts": {"Title": "Start-up", "Effect": []}, "header": {"Seconds": 60, "Mute": true, "Stretch": 0},
 "slides": [{"file": "photo1.jpg", "SizingMode": 0}, {"file": "photo2.jpg", "SizingMode": 0},
            {"file": "photo3.jpg", "SizingMode": 0}]}
JSON
"$tool" build "$work/saver.json" -o "$work/saver.scr" --bare >/dev/null
scale=$("$probe" scale $w $h 1920 1080)

# best_and_spread: "best (best-worst)" of the numbers on stdin.
best_and_spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.0f ms (%.0f-%.0f)", v[1], v[1], v[NR] }'; }
ms_of() { # COMMAND...: wall milliseconds of one run, exec included
    local a b
    a=$EPOCHREALTIME
    "$@" >/dev/null
    b=$EPOCHREALTIME
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

for f in player window djpeg; do : >"$work/$f"; done
for _ in $(seq "$runs"); do
    # Interleaved, so that a change in the machine's load touches every row alike.
    "$probe" run -- "$player" --package "$work/saver.scr" /s >>"$work/player"
    "$probe" run -- "$probe" window >>"$work/window"
    ms_of djpeg -dct int -scale "$scale/8" -outfile /dev/null "$work/photo.jpg" >>"$work/djpeg"
    sleep 0.5
done
best() { sort -g "$1" | head -n 1; }
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
floor=$(awk -v a="$(best "$work/window")" -v b="$(best "$work/djpeg")" 'BEGIN { printf "%.0f", a + b }')
printf "%-58s %s\n" "exec to first picture, 24 MP JPEG at 1920x1080" "$(best_and_spread <"$work/player")"
printf "%-58s %s\n" "  floor: empty full-screen Qt window, exec to shown" "$(best_and_spread <"$work/window")"
printf "%-58s %s\n" "  floor: djpeg -scale $scale/8 of the photo" "$(best_and_spread <"$work/djpeg")"
awk -v p="$(best "$work/player")" -v f="$floor" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "%-58s %.0f ms: %.2fx   goal <= 1.3x   (load %s, %d runs)\n", "  floor (window + djpeg), best against best", f, p / f, l, '"$runs"' }'
awk -v p="$(median "$work/player")" -v a="$(median "$work/window")" -v b="$(median "$work/djpeg")" 'BEGIN {
    printf "%-58s %.0f ms against %.0f ms: %.2fx\n", "  median against median", p, a + b, p / (a + b) }'
