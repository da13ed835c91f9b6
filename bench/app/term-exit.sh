#!/usr/bin/env bash
# How long the saver takes to end after SIGTERM, as XScreenSaver and xsecurelock end it
# (the host may start the next saver or the locker at once): from the signal to the
# process being gone, for a picture saver holding its slide and for a saver whose Flash
# movie plays (the web engine and its helpers running). Also counts the processes of
# the player still there after it has gone (zombies included): there should be none.
# Reports figures; asserts nothing.
# Usage: bench/app/term-exit.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start -n $((300 + $$ % 300)) 1920x1080 -br
export DISPLAY=$XVFB_DISPLAY QT_QPA_PLATFORM=xcb
# The web engine refuses root unless its sandbox is off: for measuring only.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

bmp "$work/a.bmp" 480 270 shade 30
movie=$(ls "$build"/demo/*.swf 2>/dev/null | head -n 1)
[ -f "$movie" ] || { echo "term-exit: no demo movie in $build/demo (build the demo first)" >&2; exit 2; }
cp "$movie" "$work/movie.swf"
saver() { # NAME SLIDES
    printf '{"header": {"Seconds": 30, "Mute": true}, "texts": {"Title": "Term %s"}, "slides": [%s]}\n' \
        "$1" "$2" >"$work/$1.json"
    "$tool" build "$work/$1.json" -o "$work/$1.scr" --bare >/dev/null
}
saver picture '{"file": "a.bmp"}'
saver movie '{"file": "movie.swf", "ItemSeconds": 60}'

tree_of() { local c; echo "$1"; for c in $(pgrep -P "$1" || true); do tree_of "$c"; done; }

measure() { # NAME READY-PATTERN LABEL
    local total=0 worst=0 left=0 helpers=0
    for _ in $(seq "$runs"); do
        QT_LOGGING_RULES="tessaviro.flash.debug=true" "$player" --package "$work/$1.scr" /s 2>"$work/log" &
        local pid=$!
        timeout 30 xdotool search --sync --onlyvisible --name "Term $1" >/dev/null
        if [ -n "$2" ]; then
            for _ in $(seq 600); do grep -q "$2" "$work/log" && break; sleep 0.05; done
        fi
        sleep 1
        local tree
        tree=$(tree_of "$pid")
        helpers=$(($(echo "$tree" | wc -l) - 1))
        local t0 t1
        t0=$(date +%s%N)
        kill -TERM "$pid"
        wait "$pid" || true
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000000))
        total=$((total + ms))
        [ "$ms" -gt "$worst" ] && worst=$ms
        for p in $tree; do [ -e "/proc/$p" ] && left=$((left + 1)); done
    done
    printf '%-34s mean %5d ms   worst %5d ms   helpers %d   left behind %d\n' "$3" $((total / runs)) "$worst" \
        "$helpers" "$left"
}

echo "SIGTERM to exit, $runs runs each, 1920x1080:"
measure picture "" "picture saver, still slide"
measure movie "shows its first frames" "saver with its movie playing"
