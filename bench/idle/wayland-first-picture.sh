#!/usr/bin/env bash
# On sway (headless, run as the test user): the time from the compositor's idle
# notification to the saver's first picture on the screen (the goal is under 500 ms
# for a picture saver), and from a key to the saver's picture leaving the screen.
# Reports figures; asserts nothing.
#
# The watcher is tessaviro-idle --backend wayland when the build has it, else swayidle
# (the same compositor notification; it starts the player through sh) standing in.
# The notification comes AFTER seconds after the last input: every run begins with a
# key pressed through wtype, and that key's time plus AFTER is taken as the
# notification's time (sway's idle timer has millisecond precision; the key's own
# time is known to within wtype's run, a few ms; tessaviro-idle's --verbose line says
# when it heard the notification, printed beside: a few ms "early" is that margin,
# the key's time being taken when wtype returns). The first picture is the moment the
# output's centre turns the slide's red, polled with grim (one poll takes ~20 ms,
# which bounds the resolution; the polling itself costs some processor time).
# Usage: bench/idle/wayland-first-picture.sh [BUILD_DIR] [RUNS] [AFTER]   (run as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
after=${3:-2}
user=tessaviro-test
player=$build/src/app/tessaviro
idle=$build/tools/idle/tessaviro-idle
# shellcheck source=../../scripts/lib/sway.sh
source "$root/scripts/lib/sway.sh"
work=$(mktemp -d)
chmod 755 "$work"
watcher=""
cleanup() {
    if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi
    pkill -u "$user" -x tessaviro 2>/dev/null || true
    sway_stop
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 - "$work/red.bmp" <<'PY'
import struct, sys
w, h = 800, 600
row = (w * 3 + 3) & ~3
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + row * h, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 2835, 2835, 0, 0))
    f.write((bytes((20, 20, 230)) * w + b"\0" * (row - w * 3)) * h)
PY
cat >"$work/red.json" <<'JSON'
{"texts": {"Title": "First Picture", "Effect": []}, "header": {"Seconds": 60, "Stretch": 1},
 "slides": [{"file": "red.bmp"}]}
JSON
"$build/tools/pkg/tessaviro-pkg" build "$work/red.json" -o "$work/red.scr" --bare >/dev/null
chmod 644 "$work/red.scr"

sway_start -u "$user" -n 1 -m 1024x768 -l "$work/sway.log" "$work/sway" || exit 1
# Every line of the watcher's output, stamped with the time it came (microseconds).
stamp() { while IFS= read -r line; do echo "${EPOCHREALTIME/./} $line"; done >>"$work/watcher.log"; }
if [ -x "$idle" ]; then
    how="tessaviro-idle"
    sway_spawn "$idle" --backend wayland --after "$after" --saver "$work/red.scr" --player "$player" --verbose \
        > >(stamp) 2>&1
elif command -v swayidle >/dev/null 2>&1; then
    how="swayidle standing in for tessaviro-idle (not built yet)"
    sway_spawn swayidle timeout "$after" "QT_QPA_PLATFORM=wayland $player --package $work/red.scr /s &" \
        >"$work/watcher.log" 2>&1
else
    echo "wayland-first-picture: neither $idle nor swayidle: nothing to start the saver" >&2
    exit 2
fi
watcher=$SWAY_SPAWNED

now() { date +%s%N; }
red() { # true while the output's centre shows the slide's red
    sway_run grim -g "512,384 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tu1 |
        awk '{ exit !($1 > 180 && $2 < 80 && $3 < 80) }'
}
# wait_until TEST LIMIT-SECONDS: polls as fast as grim goes; the time it held, or "".
wait_until() {
    local end=$(($(now) + $2 * 1000000000))
    while [ "$(now)" -lt "$end" ]; do
        if "$1"; then now; return; fi
    done
}
not_red() { ! red; }

firsts=() gones=() lates=()
echo "watcher: $how; idle after $after s; $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
sleep 1
for run in $(seq "$runs"); do
    # The period starts at this key; the notification comes AFTER seconds later.
    sway_key Shift_L
    key=$(now)
    shown=$(wait_until red $((after + 15)))
    [ -n "$shown" ] || { echo "run $run: no picture within $((after + 15)) s" >&2; tail -5 "$work/watcher.log" >&2; exit 1; }
    first=$(((shown - key) / 1000000 - after * 1000))
    # When the watcher heard it, where it says so.
    heard=$(awk '/the session is idle/ { t = $1 } END { print t }' "$work/watcher.log")
    if [ -n "$heard" ] && [ "$heard" -gt $((key / 1000)) ]; then
        late=$((heard / 1000 - key / 1000000 - after * 1000))
        hearing="; the watcher heard it $late ms after it fell due, the picture came $(((shown / 1000 - heard) / 1000)) ms later"
        lates+=("$late")
    else
        hearing=""
    fi
    sleep 1
    pressed=$(now)
    sway_key Escape
    typed=$(now)
    hidden=$(wait_until not_red 10)
    gone=$(((hidden - pressed) / 1000000))
    echo "run $run: first picture $first ms after the notification$hearing;" \
        "picture gone $gone ms after the key (wtype itself took $(((typed - pressed) / 1000000)) ms)"
    firsts+=("$first")
    gones+=("$gone")
    # Let the player finish and the next period begin from a key of its own.
    for _ in $(seq 50); do pgrep -u "$user" -x tessaviro >/dev/null || break; sleep 0.1; done
done
summary() { # LABEL VALUES...
    local label=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v label="$label" '
        { v[NR] = $1; s += $1 }
        END { printf "%s: median %d ms, mean %d ms, best %d ms, worst %d ms (%d runs)\n",
              label, v[int((NR + 1) / 2)], s / NR, v[1], v[NR], NR }'
}
summary "idle notification -> first picture" "${firsts[@]}"
if [ ${#lates[@]} -gt 0 ]; then summary "  of which the watcher hearing it" "${lates[@]}"; fi
summary "key -> picture gone" "${gones[@]}"
