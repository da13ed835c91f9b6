#!/usr/bin/env bash
# Runs the demo saver for MINUTES under Xvfb with a display time of one second and
# every effect allowed, so that transitions run back to back, with its melody, its
# clip and its Flash movie. Once a minute it samples the player's resident memory,
# open file descriptors and threads, its helper processes' memory, and the private
# temporary directory, and prints the samples as a table.
# Usage: scripts/soak.sh MINUTES [BUILD_DIR]   (default build dir: build)
#
# It fails when, after the first SOAK_SETTLE minutes (5), a figure grows beyond a small
# noise margin (the floor of the last quarter of the samples over the floor of the
# first quarter from that point, at least three samples each), when the temporary
# directory holds a file that should be gone (anything but one background picture, one
# melody, one clip and one Flash movie, the files kept while they play), when the
# player ends on its own, or when it does not end cleanly on SIGTERM (as XScreenSaver
# stops it).
#
# Environment: SOAK_INTERVAL (seconds between samples, 60), SOAK_SETTLE (minutes, 5),
# SOAK_RSS_MARGIN_MB (24), SOAK_FD_MARGIN (4), SOAK_THREAD_MARGIN (8), SOAK_SIZE
# (the screen, 1024x768), SOAK_FLASH (1; 0 plays without the Flash part, as a default
# install does, so the movie is skipped). Output goes to BUILD_DIR/soak/ (soak-noflash/
# without Flash; the two may run side by side): samples.tsv, player.log, a screenshot
# per sample in shots/ and the kinds of open descriptors per sample in fds/. After the
# end, none of the player's processes (the web engine's helpers) may be left.
set -euo pipefail
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
    echo "usage: scripts/soak.sh MINUTES [BUILD_DIR]" >&2
    exit 2
fi
minutes=$1
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
interval=${SOAK_INTERVAL:-60}
settle=${SOAK_SETTLE:-5}
rss_margin_kb=$((${SOAK_RSS_MARGIN_MB:-24} * 1024))
fd_margin=${SOAK_FD_MARGIN:-4}
thread_margin=${SOAK_THREAD_MARGIN:-8}
size=${SOAK_SIZE:-1024x768}
flash=${SOAK_FLASH:-1}

player="$build/src/app/tessaviro"
tool="$build/tools/pkg/tessaviro-pkg"
for f in "$player" "$tool"; do
    if [ ! -x "$f" ]; then
        echo "soak: $f is missing: build the player and tessaviro-pkg first" >&2
        exit 1
    fi
done

out="$build/soak"
if [ "$flash" = 0 ]; then out="$build/soak-noflash"; fi
rm -rf "$out"
mkdir -p "$out/shots" "$out/fds" "$out/config" "$out/data" "$out/cache" "$out/runtime"
chmod 700 "$out/runtime"
"$root/scripts/make-demo.sh" "$build" --no-run >"$out/make-demo.log"
# A copy of its own: another soak may remake the demo while this one plays.
saver="$out/tessaviro-demo.scr"
cp "$build/demo/tessaviro-demo.scr" "$saver"
if [ "$flash" = 0 ]; then
    export TESSAVIRO_FLASH_MODULE="$out/no-flash-part.so"
fi

# The user's settings override the saver's own: one second a slide, every effect.
title=$("$tool" inspect "$saver" | python3 -c 'import json, sys; print(json.load(sys.stdin)["texts"]["Title"])')
conf="$out/config/Tessaviro/$(printf '%s' "$title" | tr '/\\' '__').conf"
mkdir -p "$(dirname "$conf")"
{
    echo "[General]"
    echo "Seconds=1"
    echo "Loop=true"
    echo "Mute=false"
    echo "PlayOneRandom=false"
    echo "Effect=\"$(seq -s, 1 116)\""
} >"$conf"

# A display of our own; the first free number from 90 on.
# shellcheck source=lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
player_pid=""
cleanup() {
    if [ -n "$player_pid" ] && kill -0 "$player_pid" 2>/dev/null; then
        kill -KILL "$player_pid" 2>/dev/null || true
    fi
    xvfb_stop
}
trap cleanup EXIT
xvfb_start -n 90 -l "$out/xvfb.log" "$size"
xvfb=$XVFB_PID
display=${XVFB_DISPLAY#:}

export DISPLAY=":$display" XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" \
    XDG_CACHE_HOME="$out/cache" XDG_RUNTIME_DIR="$out/runtime" XDG_CURRENT_DESKTOP=soak
unset WAYLAND_DISPLAY
# The web engine's sandbox cannot run as root; this is a test run, not the product.
if [ "$(id -u)" = 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# A small quarantine, so that a sanitizer build's memory tells growth from churn.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:quarantine_size_mb=16}
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-tessaviro.*.info=true}
"$saver" /s >"$out/player.log" 2>&1 &
player_pid=$!
temp="$out/runtime/tessaviro"

# The process tree under the player (the web engine's processes), as one RSS in kB.
tree_rss() {
    local pids=($1) all=() p
    while [ ${#pids[@]} -gt 0 ]; do
        all+=("${pids[@]}")
        local next=()
        for p in "${pids[@]}"; do
            next+=($(cat "/proc/$p/task/"*/children 2>/dev/null || true))
        done
        pids=("${next[@]}")
    done
    local sum=0
    for p in "${all[@]}"; do
        sum=$((sum + $(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
    done
    echo "$sum"
}

# Files in the temporary directory that are there by design: the background picture,
# the melody, a clip and a Flash movie while they play; a picture only for the moment
# between its extraction and its decoding. More than one of a kind is a leak.
check_temp() {
    local files kinds=() name bad=""
    files=$(ls -A "$temp" 2>/dev/null || true)
    for name in $files; do
        case "$name" in
        SSBG.*) kinds+=(background) ;;
        SSSND.*) kinds+=(melody) ;;
        SSIMG.[sS][wW][fF]) kinds+=(movie) ;;
        SSIMG.[aA][vV][iI] | SSIMG.[mM][pP][gG] | SSIMG.[mM][pP][eE][gG]) kinds+=(clip) ;;
        SSIMG.* | SSMASK.*) kinds+=(picture) ;;
        *) bad+=" $name" ;;
        esac
    done
    local dup
    dup=$(printf '%s\n' "${kinds[@]:-}" | sort | uniq -d | tr '\n' ' ')
    if [ -n "$bad" ] || [ -n "${dup// /}" ]; then
        echo "unexpected:$bad${dup:+ more than one: $dup}"
    fi
}

printf 'minute\trss_kb\ttree_rss_kb\tfds\tthreads\tcpu_s\ttemp_files\ttemp_kb\tscreen\n' >"$out/samples.tsv"
failures=()
ticks=$(getconf CLK_TCK)
start=$(date +%s)
for ((sample = 1; sample <= minutes * 60 / interval; sample++)); do
    sleep $((start + sample * interval - $(date +%s) > 0 ? start + sample * interval - $(date +%s) : 0))
    if ! kill -0 "$xvfb" 2>/dev/null; then
        failures+=("the X server ended under the player after sample $((sample - 1))")
        break
    fi
    if ! kill -0 "$player_pid" 2>/dev/null; then
        failures+=("the player ended on its own after sample $((sample - 1))")
        break
    fi
    minute=$(awk -v s=$((sample * interval)) 'BEGIN { printf "%g", s / 60 }')
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$player_pid/status")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$player_pid/status")
    fds=$(ls "/proc/$player_pid/fd" | wc -l)
    # What the descriptors are, for finding a leak's source.
    for fd in "/proc/$player_pid/fd/"*; do readlink "$fd" 2>/dev/null; done | sed 's/[0-9]\+/N/g' |
        sort | uniq -c | sort -rn >"$out/fds/$(printf '%03d' "$sample").txt" || true
    cpu=$(awk -v t="$ticks" '{ printf "%d", ($14 + $15) / t }' "/proc/$player_pid/stat")
    tree=$(tree_rss "$player_pid")
    temp_files=$(ls -A "$temp" 2>/dev/null | wc -l)
    temp_kb=$(du -sk "$temp" 2>/dev/null | cut -f1)
    shot="$out/shots/$(printf '%03d' "$sample").png"
    screen=-
    if gst-launch-1.0 -q ximagesrc display-name=":$display" num-buffers=1 use-damage=false \
        ! videoconvert ! pngenc ! filesink location="$shot" >/dev/null 2>&1; then
        screen=$(md5sum <"$shot" | cut -c1-8)
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$minute" "$rss" "$tree" "$fds" "$threads" "$cpu" \
        "$temp_files" "$temp_kb" "$screen" | tee -a "$out/samples.tsv"
    if problem=$(check_temp) && [ -n "$problem" ]; then
        failures+=("minute $minute: temporary files: $problem")
    fi
done

# Growth after the settling minutes. A clip that plays holds a few more descriptors and
# threads for its seconds, memory breathes, and the Flash view's helpers rise and fall
# as it hands its movies to a new page every few minutes: the floor of the last quarter
# of the samples (at least three) is compared with the floor of the first quarter from
# the settling point, and only a raised floor counts as growth.
if growth=$(awk -F'\t' -v settle="$settle" -v rss="$rss_margin_kb" -v fd="$fd_margin" -v th="$thread_margin" '
    function low(k, from, to,   i, m) { m = v[from, k]; for (i = from + 1; i <= to; i++) if (v[i, k] < m) m = v[i, k]; return m }
    NR == 1 || $1 + 0 < settle { next }
    { n++; for (k = 2; k <= 5; k++) v[n, k] = $k; m[n] = $1 }
    END {
        if (n < 6) exit
        w = int(n / 4); if (w < 3) w = 3
        split("player memory (kB)|memory with the helpers (kB)|open descriptors|threads", what, "|")
        margin[2] = rss; margin[3] = 2 * rss; margin[4] = fd; margin[5] = th
        for (k = 2; k <= 5; k++) {
            first = low(k, 1, w)
            last = low(k, n - w + 1, n)
            if (last > first + margin[k])
                printf "%s: at least %d in minutes %s-%s, at most %d in minutes %s-%s\n", what[k - 1], last,
                    m[n - w + 1], m[n], first, m[1], m[w]
        }
    }' "$out/samples.tsv") && [ -n "$growth" ]; then
    while IFS= read -r line; do failures+=("grows: $line"); done <<<"$growth"
fi

# Stopped as XScreenSaver stops it: the player must end by itself, cleanly, and take
# every process it started with it.
status=0
tree_of() { local c; echo "$1"; for c in $(cat "/proc/$1/task/"*/children 2>/dev/null || true); do tree_of "$c"; done; }
tree=""
if kill -0 "$player_pid" 2>/dev/null; then
    tree=$(tree_of "$player_pid")
    kill -TERM "$player_pid"
    for _ in $(seq 100); do
        kill -0 "$player_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$player_pid" 2>/dev/null; then
        failures+=("the player did not end within 10 s of SIGTERM")
    else
        wait "$player_pid" || status=$?
        if [ "$status" != 0 ]; then
            failures+=("the player ended with status $status on SIGTERM")
        fi
    fi
    player_pid=""
fi
for p in $tree; do
    if [ -e "/proc/$p" ]; then
        failures+=("after the end: process $p ($(cat "/proc/$p/comm" 2>/dev/null)) of the player is left")
    fi
done
if problem=$(check_temp) && [ -n "$problem" ]; then
    failures+=("after the end: temporary files: $problem")
fi
left=$(ls -A "$temp" 2>/dev/null | tr '\n' ' ')
if grep -q "ERROR: AddressSanitizer\|runtime error:" "$out/player.log"; then
    failures+=("the sanitizers reported a fault (see $out/player.log)")
fi

echo "soak: $(ls "$out/shots" | wc -l) screenshots in $out/shots;" \
    "$(cut -f9 "$out/samples.tsv" | tail -n +2 | sort -u | wc -l) different screens;" \
    "left in the temporary directory after the end: ${left:-nothing}"
if [ ${#failures[@]} -gt 0 ]; then
    printf 'soak: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "soak: $minutes minutes without growth or stray temporary files"
