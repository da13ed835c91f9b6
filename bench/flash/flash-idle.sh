#!/usr/bin/env bash
# What a saver that holds a Flash movie costs while no movie shows, and how soon a movie
# shows when its slide comes, the real player under Xvfb at 1920x1080:
#   idle rows   the CPU of the whole process tree (player, web engine and its helpers)
#               over 20 s, in percent of one core, beside a picture saver holding its
#               slide (the bar); each split by process so that it shows who costs what
#   first frame from the slide change (the view taking the movie) to Ruffle's first
#               frame, after a long picture slide; and from exec to the first frame for
#               a saver that starts on its movie
# Ruffle's first frame is the page's own time of it, as the player logs it; exec is the
# process's start time as the kernel keeps it (to 10 ms). Reports
# figures (best run and spread); asserts nothing.
# Usage: bench/flash/flash-idle.sh [BUILD_DIR] [RUNS]   (default: build 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
# shellcheck source=../../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start -n $((400 + $$ % 200)) 1920x1080 -br
export DISPLAY=$XVFB_DISPLAY QT_QPA_PLATFORM=xcb
# The web engine refuses root unless its sandbox is off: for measuring only.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export XDG_CONFIG_HOME="$work/config"
export QT_LOGGING_RULES="tessaviro.flash.debug=true" QT_MESSAGE_PATTERN='%{time boot} %{message}'
window=20 # seconds each idle row is measured over

bmp "$work/a.bmp" 480 270 shade 30
bmp "$work/b.bmp" 480 270 shade 90
movie=$(ls "$build"/demo/*.swf 2>/dev/null | head -n 1)
[ -f "$movie" ] || { echo "flash-idle: no demo movie in $build/demo (scripts/make-demo.sh BUILD --no-run)" >&2; exit 2; }
cp "$movie" "$work/movie.swf"
saver() { # NAME SLIDES
    printf '{"header": {"Seconds": 60, "Mute": true}, "texts": {"Title": "Idle %s", "Effect": [115]}, "slides": [%s]}\n' \
        "$1" "$2" >"$work/$1.json"
    "$tool" build "$work/$1.json" -o "$work/$1.scr" --bare >/dev/null
}
saver picture '{"file": "a.bmp", "ItemSeconds": 3}, {"file": "b.bmp", "ItemSeconds": 120}'
saver before '{"file": "a.bmp", "ItemSeconds": 120}, {"file": "movie.swf", "ItemSeconds": 5}, {"file": "b.bmp"}'
saver after '{"file": "a.bmp", "ItemSeconds": 3}, {"file": "movie.swf", "ItemSeconds": 2}, {"file": "b.bmp", "ItemSeconds": 120}'
saver change '{"file": "a.bmp", "ItemSeconds": 15}, {"file": "movie.swf", "ItemSeconds": 5}, {"file": "b.bmp"}'
saver cold '{"file": "movie.swf", "ItemSeconds": 5}, {"file": "b.bmp"}'

tree_of() { local c; echo "$1"; for c in $(pgrep -P "$1" || true); do tree_of "$c"; done; }
# kind PID: the player, or the engine process's --type.
kind() {
    local t parent
    t=$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | sed -n 's/^--type=//p' | head -n 1)
    parent=$(awk '{ sub(/^.*\) /, ""); split($0, f, " "); print f[2] }' "/proc/$1/stat" 2>/dev/null || echo 0)
    # The zygote forks the renderers: they keep its command line.
    if [ "$t" = zygote ] && tr '\0' '\n' <"/proc/$parent/cmdline" 2>/dev/null | grep -q '^--type=zygote'; then
        t=renderer
    fi
    [ -n "$t" ] && echo "$t" || basename "$(readlink "/proc/$1/exe" 2>/dev/null || echo "?")"
}
# threads PID: the player's busiest threads over the window (the engine's GPU and
# compositor threads run inside it), from the two samples in $work/threads.PID.*.
sample_threads() { # PID OUT
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(ticks "$1/task/${t##*/}")" "$(tr ' ' _ <"$t/comm" 2>/dev/null)"
    done >"$2"
}
ticks() { awk '{ sub(/^.*\) /, ""); split($0, f, " "); print f[12] + f[13] }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# waitlog PATTERN: until the player's log has a line with it (60 s at most).
waitlog() { for _ in $(seq 1200); do grep -q "$1" "$work/log" && return 0; sleep 0.05; done; return 1; }
start() { # NAME
    "$player" --package "$work/$1.scr" /s 2>"$work/log" &
    pid=$!
    # When the process began, in seconds since boot, as the log's times count.
    began=$(awk -v h="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); split($0, f, " "); printf "%.2f", f[20] / h }' "/proc/$pid/stat")
    timeout 30 xdotool search --sync --onlyvisible --name "Idle $1" >/dev/null
}
finish() { kill -TERM "$pid"; wait "$pid" || true; }
hz=$(getconf CLK_TCK)

# idle NAME: after the wait the caller did, the tree's CPU over the window.
idle() {
    local tree p
    tree=$(tree_of "$pid")
    declare -A t0
    for p in $tree; do t0[$p]=$(ticks "$p"); done
    sample_threads "$pid" "$work/threads.0"
    sleep "$window"
    sample_threads "$pid" "$work/threads.1"
    local total=0 split=""
    for p in $tree; do
        local d=$(($(ticks "$p") - ${t0[$p]}))
        total=$((total + d))
        split+=$(printf ' %s %.1f%%' "$(kind "$p")" "$(awk -v d="$d" -v h="$hz" -v w="$window" 'BEGIN { print 100 * d / h / w }')")
    done
    awk -v d="$total" -v h="$hz" -v w="$window" 'BEGIN { printf "%.2f", 100 * d / h / w }'
    local busy
    busy=$(awk -v h="$hz" -v w="$window" 'NR == FNR { t[$1] = $2; next }
        ($1 in t) && $2 > t[$1] { printf "%s %.1f%%\n", $3, 100 * ($2 - t[$1]) / h / w }' \
        "$work/threads.0" "$work/threads.1" | sort -k2 -gr | head -n 4 | tr '\n' ' ')
    echo " |$split | player's threads: $busy"
}

# frame_at: the process time (s) of movie 1's first frame, from the log; handed_at: of the
# view taking it.
frame_at() {
    sed -n 's/^ *\([0-9.]*\) movie 1 shows its first frames (\([0-9]*\) ms ago).*/\1 \2/p' "$work/log" |
        awk 'NR == 1 { printf "%.3f", $1 - $2 / 1000 }'
}
handed_at() { awk '/movie 1 handed over/ { print $1; exit }' "$work/log"; }
ms_between() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
first_frame() { ms_between "$(handed_at)" "$(frame_at)"; }
cold_frame() { ms_between "$began" "$(frame_at)"; }

# settle: waits until the player's slide is still (a second in which the player used
# under 2% of a core, 60 s at most) and says how many seconds that took: the movie's end
# and the transition to the picture after it.
settle() {
    local n=0 a b
    b=$(ticks "$pid")
    while [ $n -lt 60 ]; do
        sleep 1
        n=$((n + 1))
        a=$b
        b=$(ticks "$pid")
        [ $(((b - a) * 100)) -lt $((2 * hz)) ] && break
    done
    echo "$n"
}

declare -A res
add() { res[$1]+="$2 "; }
echo "flash-idle: $runs runs, ${window} s windows, 1920x1080, $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
    start picture
    sleep 4
    settled=$(settle)
    add psettle "$settled"
    line=$(idle)
    add picture "${line%% |*}"
    echo "  run $r picture saver:          $line (still after ${settled} s)"
    finish

    start before
    waitlog "Ruffle is ready" || echo "  (Ruffle never said it was ready)"
    sleep 2
    line=$(idle)
    add before "${line%% |*}"
    echo "  run $r before the first movie: $line"
    finish

    start after
    waitlog "movie 1 shows its first frames" || echo "  (the movie never showed)"
    sleep 2
    settled=$(settle)
    add settle "$settled"
    line=$(idle)
    add after "${line%% |*}"
    echo "  run $r after the movie:        $line (still after ${settled} s)"
    finish

    start change
    waitlog "movie 1 shows its first frames" || true
    add change "$(first_frame)"
    echo "  run $r first frame after 15 s of picture: $(first_frame) ms"
    finish

    start cold
    waitlog "movie 1 shows its first frames" || true
    add cold "$(cold_frame)"
    echo "  run $r first frame from exec:  $(cold_frame) ms"
    finish
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# row NAME KEY UNIT GOAL: the best run, and the spread.
row() {
    { echo "${res[$2]}" | tr ' ' '\n' | grep . | sort -g | awk -v name="$1" -v unit="$3" -v goal="$4" '
        { v[NR] = $1 } END { if (NR == 0) { printf "%-46s (no figure)\n", name; exit }
        printf "%-46s best %8.2f %-3s spread %8.2f .. %-8.2f goal %s\n", name, v[1], unit, v[1], v[NR], goal }'; } || true
}
echo
echo "Goal table (best of $runs runs; the whole process tree)"
row "Picture saver, still slide (CPU, % of a core)" picture "%" "0 (the bar)"
row "  (seconds until its second slide was still)" psettle s "-"
row "Movie saver before its first movie (CPU)" before "%" "<= 0.5"
row "Movie saver after a movie, picture (CPU)" after "%" "<= 0.5"
row "  (seconds until the slide after it was still)" settle s "-"
row "First frame after a picture slide" change ms "<= 300"
row "First frame from exec, saver starts on it" cold ms "<= 1500"
