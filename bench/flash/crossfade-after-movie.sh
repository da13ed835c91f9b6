#!/usr/bin/env bash
# Whether a Flash movie leaves the saver's window slower to draw: the time of the
# crossfades (effect 115) of a picture saver, beside those of a saver that showed a
# movie first (the crossfades after it), the real player under Xvfb at 1920x1080, with
# the player's CPU over them. A movie's web view drawn through OpenGL can leave the
# whole window composed that way (llvmpipe under Xvfb) long after the movie has gone.
# With SHOTS=DIR it also leaves screenshots there: the movie playing, the picture after.
# Reports figures (best run and spread); asserts nothing.
# Usage: bench/flash/crossfade-after-movie.sh [BUILD_DIR] [RUNS]   (default: build 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
shots=${SHOTS:-}
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start -n $((500 + $$ % 200)) 1920x1080 -br
export DISPLAY=$XVFB_DISPLAY QT_QPA_PLATFORM=xcb
# The web engine refuses root unless its sandbox is off: for measuring only.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export QT_LOGGING_RULES="tessaviro.flash.debug=true;tessaviro.trans.info=true" QT_MESSAGE_PATTERN='%{time boot} %{message}'

bmp "$work/a.bmp" 1920 1080 shade 30
bmp "$work/b.bmp" 1920 1080 shade 90
movie=$(ls "$build"/demo/*.swf 2>/dev/null | head -n 1)
[ -f "$movie" ] || { echo "crossfade-after-movie: no demo movie in $build/demo (scripts/make-demo.sh BUILD --no-run)" >&2; exit 2; }
cp "$movie" "$work/movie.swf"
saver() { # NAME SLIDES
    printf '{"header": {"Seconds": 3, "Mute": true}, "texts": {"Title": "Fade %s", "Effect": [115]}, "slides": [%s]}\n' \
        "$1" "$2" >"$work/$1.json"
    "$tool" build "$work/$1.json" -o "$work/$1.scr" --bare >/dev/null
}
saver picture '{"file": "a.bmp"}, {"file": "b.bmp"}, {"file": "a.bmp"}, {"file": "b.bmp"}'
saver movie '{"file": "a.bmp"}, {"file": "movie.swf", "ItemSeconds": 3}, {"file": "b.bmp"}, {"file": "a.bmp"}, {"file": "b.bmp"}'

ticks() { awk '{ sub(/^.*\) /, ""); split($0, f, " "); print f[12] + f[13] }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)
# effects: the crossfades' times in ms, in order, from the player's log.
effects() { sed -n 's/^ *[0-9.]* effect 115: [0-9]* frames in \([0-9.]*\) ms.*/\1/p' "$work/log"; }
waitlog() { # PATTERN COUNT: until the log has COUNT lines with it (90 s at most)
    for _ in $(seq 1800); do [ "$(grep -c "$1" "$work/log" || true)" -ge "$2" ] && return 0; sleep 0.05; done
    return 1
}
shot() { # NAME
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    xwd -root -silent >"$work/shot.xwd"
    # Our reader writes the PNG with Pillow: the system's Python has it more often.
    local python=/usr/bin/python3
    [ -x "$python" ] || python=python3
    "$python" "$root/scripts/lib/xwd.py" "$work/shot.xwd" "$shots/$1.png" >/dev/null
}
run() { # NAME: the crossfades after the first slide change (for the movie saver: after the movie)
    "$player" --package "$work/$1.scr" /s 2>"$work/log" &
    local pid=$! t0
    t0=$(ticks "$pid")
    if [ "$1" = movie ]; then
        waitlog "movie 1 shows its first frames" 1 || echo "  (the movie never showed)" >&2
        sleep 1
        shot movie-playing
        waitlog "effect 115:" 2 || true
        shot picture-after-movie
    fi
    waitlog "effect 115:" 3 || echo "  (fewer crossfades than asked for)" >&2
    local cpu
    cpu=$(awk -v d="$(($(ticks "$pid") - t0))" -v h="$hz" 'BEGIN { printf "%.1f", d / h }')
    kill -TERM "$pid"
    wait "$pid" || true
    # The movie saver's first effect is the one into the movie: its later ones count.
    if [ "$1" = movie ]; then effects | sed -n '2,3p'; else effects | sed -n '1,2p'; fi | tr '\n' ' '
    echo "| cpu $cpu"
}

declare -A res
echo "crossfade-after-movie: $runs runs, 1920x1080 pictures, $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
    for kind in picture movie; do
        line=$(run "$kind")
        echo "  run $r $kind saver: crossfades (ms) $line s of CPU in all"
        for v in ${line%%|*}; do res[$kind]+="$v "; done
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
row() { # NAME KEY
    echo "${res[$2]:-}" | tr ' ' '\n' | grep . | sort -g | awk -v name="$1" '
        { v[NR] = $1 } END { if (NR == 0) { printf "%-40s (no figure)\n", name; exit }
        printf "%-40s best %8.0f ms   spread %8.0f .. %-8.0f (%d crossfades)\n", name, v[1], v[1], v[NR], NR }'
}
echo
row "Crossfade, picture saver" picture
row "Crossfade after a movie" movie
