#!/usr/bin/env bash
# tessaviro-idle on an X server (Xvfb), end to end, with the X server's idle time:
#   idle for --after seconds -> the player shows the saver over the whole screen;
#   a key -> the player ends by its own rule, the watcher stays;
#   idle again -> the saver shows again;
#   a second tessaviro-idle for the same display (options from the configuration file)
#   exits 1, saying another one runs;
#   SIGTERM to the watcher -> the player is gone and the watcher exits 0;
#   an XScreenSaver daemon on the display (its _SCREENSAVER_VERSION) -> exit 1;
#   a backend that is not there, or no display at all -> exit 1, naming what was tried.
# Exit 77 (skipped) where Xvfb or the X tools are missing.
# Usage: check-x11.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
shots=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
lib="$root/scripts/lib"
say() { echo "check-x11: $*"; }
fail() { echo "check-x11: FAILED: $*" >&2; [ -f "${work:-}/idle.log" ] && sed 's/^/  watcher: /' "$work/idle.log" >&2; exit 1; }

for tool in Xvfb xwd xdotool xprop; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
idle="$build/tools/idle/tessaviro-idle"
[ -x "$idle" ] || { say "skipped: $idle is not built"; exit 77; }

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
# shellcheck source=../../scripts/lib/xvfb.sh
source "$lib/xvfb.sh"
# shellcheck source=../../scripts/lib/bmp.sh
source "$lib/bmp.sh"
# -noreset: a server resets when its last client leaves, and would forget the root
# window's property that stands for an XScreenSaver daemon.
xvfb_start -n 180 1024x576 -noreset || fail "no X server (Xvfb)"
display=$XVFB_DISPLAY

# A private session: its own runtime directory (the session's lock), configuration and home.
mkdir -m 700 "$work/runtime" "$work/home"
session=(env -i PATH="/usr/bin:/bin" HOME="$work/home" DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime"
    XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache")

# A saver of two pictures that ends on a key.
bmp "$work/a.bmp" 320 180 1
bmp "$work/b.bmp" 320 180 3
cat >"$work/saver.json" <<JSON
{"texts": {"Title": "Idle Check", "Effect": [115]},
 "header": {"Seconds": 1, "Stretch": 1, "Mute": true, "ExitKeyboard": true, "ExitMouseButton": true, "ExitESC": true},
 "slides": [{"file": "a.bmp"}, {"file": "b.bmp"}]}
JSON
"$build/tools/pkg/tessaviro-pkg" build "$work/saver.json" -o "$work/check.scr" --bare >/dev/null
mkdir -p "$work/config"
printf 'saver=%s\nafter=2\n' "$work/check.scr" >"$work/config/tessaviro-idle.conf"

# screenshot NAME: the screen as NAME.png (when Pillow is there); prints the share of
# pixels that are not black.
screenshot() {
    "${session[@]}" xwd -root -silent >"$work/$1.xwd"
    /usr/bin/python3 "$lib/xwd.py" "$work/$1.xwd" "$work/$1.png" 2>/dev/null
    if [ -n "$shots" ] && [ -f "$work/$1.png" ]; then cp "$work/$1.png" "$shots/"; fi
}
# refused LABEL TEXT COMMAND...: the command exits 1 and says TEXT; prints what it said.
# A command that would run on is ended (and then fails the check).
refused() {
    local label=$1 text=$2 status=0 out
    shift 2
    out=$(timeout 20 "$@" 2>&1) || status=$?
    [ "$status" = 1 ] || fail "$label: status $status: $out"
    grep -qF -- "$text" <<<"$out" || fail "$label: $out"
    echo "$out"
}
lit() { awk -v a="$1" 'BEGIN { exit !(a > 0.95) }'; }
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:.*Z' "/proc/$1/status"; }
player_of() { pgrep -P "$1" | head -n 1 || true; }
# await_player: the watcher's player once it covers the screen; waits out a slow start.
await_player() {
    local pid="" share=0
    for _ in $(seq 100); do
        running "$watcher" || fail "the watcher ended (status $(wait "$watcher"; echo $?))"
        pid=$(player_of "$watcher")
        if [ -n "$pid" ]; then
            share=$(screenshot "$1")
            lit "$share" && break
        fi
        sleep 0.2
    done
    [ -n "$pid" ] || fail "no player started after the idle time"
    lit "$share" || fail "the saver does not cover the screen (lit share $share)"
    echo "$pid"
}

start=$(date +%s%N)
"${session[@]}" "$idle" --backend x11 --after 2 --saver "$work/check.scr" --verbose 2>"$work/idle.log" &
watcher=$!
player=$(await_player first-showing)
ms=$((($(date +%s%N) - start) / 1000000))
say "the saver covers the screen ${ms} ms after the watcher started (idle time 2 s)"

"${session[@]}" xdotool key x
for _ in $(seq 100); do running "$player" || break; sleep 0.1; done
! running "$player" || fail "the player did not end on a key"
running "$watcher" || fail "the watcher ended with the player"
say "a key ended the player; the watcher stays"

second=$(await_player second-showing)
[ "$second" != "$player" ] || fail "the same player as before"
say "idle again: the saver shows again"

out=$(refused "a second watcher for the display" "another tessaviro-idle (pid $watcher) already runs in this session" \
    "${session[@]}" "$idle")
say "a second watcher refuses: $out"

kill -TERM "$watcher"
status=0
wait "$watcher" || status=$?
watcher=""
[ "$status" = 0 ] || fail "the watcher ended with status $status after SIGTERM"
! running "$second" || fail "the player outlived the watcher's SIGTERM"
say "SIGTERM ended the player and the watcher (status 0)"

"${session[@]}" xprop -root -f _SCREENSAVER_VERSION 8s -set _SCREENSAVER_VERSION "6.06"
out=$(refused "with an XScreenSaver daemon on the display" "XScreenSaver daemon (6.06) already runs on the display $display" \
    "${session[@]}" "$idle" --backend x11 --after 2 --saver "$work/check.scr")
"${session[@]}" xprop -root -remove _SCREENSAVER_VERSION
say "an XScreenSaver daemon on the display keeps it out: $out"

out=$(refused "--backend wayland on X11" "no idle signal in this session (wayland: " "${session[@]}" "$idle" --backend wayland)
say "no idle signal: exit 1 ($out)"
out=$(refused "without a display" "no display" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$idle")
say "no display: exit 1 ($out)"

# The display goes away under a showing saver (the session ended): the watcher ends the
# player and exits 1, saying why.
"${session[@]}" "$idle" --backend x11 --after 2 --saver "$work/check.scr" 2>"$work/lost.log" &
watcher=$!
player=$(await_player lost-display)
xvfb_stop
status=0
wait "$watcher" || status=$?
watcher=""
[ "$status" = 1 ] || fail "the watcher ended with status $status when its display went away"
grep -q "lost the X display" "$work/lost.log" || fail "no word of the lost display: $(cat "$work/lost.log")"
for _ in $(seq 30); do running "$player" || break; sleep 0.1; done
! running "$player" || fail "the player outlived its display and its watcher"
say "the display went away: the watcher ended its player and said so (status 1)"
say "passed"
