#!/usr/bin/env bash
# The saver on a wlroots compositor: sway on its headless backend, run as the
# unprivileged test user (sway refuses root) with outputs side by side.
#   - `tessaviro --package S /s` under Qt's Wayland platform puts a window full screen
#     on each of two outputs: the first slide (a picture centred over the saver's
#     background) on both, the next on the second output; an output that joins while
#     it runs gets a black window of its own; a key (wtype) ends it.
#   - On an output at scale 2 a one-pixel checkerboard slide reaches the screen whole:
#     the slide is composed at the output's own pixels, not at its logical size.
#   - Given an X11 host window in a Wayland session (XScreenSaver's -root under
#     Xwayland; Xvfb stands in for it here), the saver draws into it through X11.
#   - Once the build has tessaviro-idle: `tessaviro-idle --backend wayland --after 2
#     --saver S` starts the saver after about 2 s without input, a key ends it and the
#     watcher runs on.
# Screenshots (grim) are kept in SCREENSHOT_DIR when given.
# Exit 77 (skipped) where sway, grim, wtype, Xvfb or Qt's Wayland plugin is missing, or
# without root to run sway as the test user.
# Usage: check-sway.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
shots=${2:-}
if [ -n "$shots" ]; then mkdir -p "$shots"; fi
lib=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)
user=tessaviro-test
player=$build/src/app/tessaviro
idle=$build/tools/idle/tessaviro-idle
say() { echo "check-sway: $*"; }
fail() { echo "check-sway: FAILED: $*" >&2; exit 1; }

for tool in sway swaymsg grim wtype setpriv Xvfb xwd; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    { say "skipped: Qt's Wayland platform (qt6-wayland) is missing"; exit 77; }
if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root to run sway as the test user $user"
    exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        id "$user" >/dev/null 2>&1 || fail "cannot create the test user $user"
fi
setpriv --reuid="$user" --regid="$user" --init-groups -- test -x "$player" ||
    { say "skipped: $user cannot run $player"; exit 77; }

# shellcheck source=../../scripts/lib/sway.sh
source "$lib/sway.sh"
# shellcheck source=../../scripts/lib/xvfb.sh
source "$lib/xvfb.sh"
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sway_stop
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

# Test pictures: solid colours and a one-pixel checkerboard, as 24-bit bitmaps.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
def bmp(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + row * h, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 2835, 2835, 0, 0))
        for y in range(h - 1, -1, -1):
            line = bytearray()
            for x in range(w):
                r, g, b = pixel(x, y)
                line += bytes((b, g, r))
            f.write(bytes(line) + b"\0" * (row - w * 3))
d = sys.argv[1]
bmp(d + "/red.bmp", 160, 120, lambda x, y: (230, 20, 20))
bmp(d + "/blue.bmp", 160, 120, lambda x, y: (20, 20, 230))
bmp(d + "/checker.bmp", 1024, 768, lambda x, y: (255, 255, 255) if (x + y) % 2 else (0, 0, 0))
PY

# saver NAME JSON: a package of the work directory's pictures, readable by the user.
saver() {
    echo "$2" >"$work/$1.json"
    "$build/tools/pkg/tessaviro-pkg" build "$work/$1.json" -o "$work/$1.scr" --bare >/dev/null
    chmod 644 "$work/$1.scr"
}
# Two pictures centred over a green background, a new one every two seconds, no
# transitions: what each output shows at a moment is one slide or the other.
saver two '{"texts": {"Title": "Sway Check", "Effect": []},
 "header": {"Seconds": 2, "StartColor": "0x0000B000", "EndColor": "0x0000B000", "BackgroundStyle": 1},
 "slides": [{"file": "red.bmp", "SizingMode": 2}, {"file": "blue.bmp", "SizingMode": 2}]}'
saver checker '{"texts": {"Title": "Checker", "Effect": []}, "header": {"Seconds": 60, "Stretch": 1},
 "slides": [{"file": "checker.bmp"}]}'

# probe FILE X Y W H: the average colour of a rectangle of a picture as "R G B", then
# the share of its pixels that differ strongly from their right-hand neighbour (1 for a
# one-pixel checkerboard).
probe() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:6])
image = Image.open(path).convert("RGB")
get = image.load()
total, alternating, sums = 0, 0, [0, 0, 0]
for y in range(y0, y0 + h):
    for x in range(x0, x0 + w):
        p, q = get[x, y], get[x + 1, y]
        sums = [s + c for s, c in zip(sums, p)]
        alternating += abs(p[0] - q[0]) > 200
        total += 1
print(*(s // total for s in sums), "%.3f" % (alternating / total))
PY
}
# near "R G B ..." R G B: each channel within 40.
near() {
    awk -v got="$1" -v want="$2 $3 $4" 'BEGIN {
        split(got, g, " "); split(want, w, " ")
        for (i = 1; i <= 3; i++) { d = g[i] - w[i]; if (d > 40 || d < -40) exit 1 }
    }'
}
keep() { if [ -n "$shots" ]; then cp "$1" "$shots/"; fi; }
shot() { # OUTPUT NAME: a screenshot of the output in the work directory; its path
    sway_shot "$1" "$work/$2.png"
    echo "$work/$2.png"
}
# wait_for SECONDS COMMAND...: polls the command every 0.2 s.
wait_for() {
    local limit=$(($1 * 5))
    shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.2; done
    return 1
}
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:.*Z' "/proc/$1/status"; }
gone() { ! running "$1"; }
# The full-screen windows of the tree, as "OUTPUT WIDTHxHEIGHT NAME" lines.
# The focused window's output and name.
focused() {
    sway_msg -t get_tree -r | /usr/bin/python3 -c '
import json, sys
def walk(n, output):
    if n.get("type") == "output":
        output = n["name"]
    if n.get("focused"):
        print(output, n.get("type"), n.get("name"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c, output)
walk(json.load(sys.stdin), "")'
}
fullscreen_windows() {
    sway_msg -t get_tree -r | /usr/bin/python3 -c '
import json, sys
def walk(n, output):
    if n.get("type") == "output":
        output = n["name"]
    if n.get("type") == "con" and n.get("fullscreen_mode") == 1 and n.get("pid"):
        print(output, "%dx%d" % (n["rect"]["width"], n["rect"]["height"]), n.get("name"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c, output)
walk(json.load(sys.stdin), "")'
}
# shows OUTPUT R G B: the output's centre has that colour and its corner the green background.
shows() {
    local f
    f=$(shot "$1" "now-$1")
    near "$(probe "$f" 300 220 40 40)" "$2" "$3" "$4" && near "$(probe "$f" 10 10 40 40)" 0 176 0
}

# 1. Two outputs, the player run directly.
sway_start -u "$user" -n 2 -m 640x480 -l "$work/sway.log" "$work/two" || fail "sway did not start"
sway_spawn env QT_QPA_PLATFORM=wayland "$player" --package "$work/two.scr" /s >"$work/player.log" 2>&1
p=$SWAY_SPAWNED
pids+=("$p")
wait_for 30 shows HEADLESS-1 230 20 20 || fail "HEADLESS-1 does not show the first slide over the background: $(probe "$work/now-HEADLESS-1.png" 300 220 40 40)"
wait_for 10 shows HEADLESS-2 230 20 20 || wait_for 10 shows HEADLESS-2 20 20 230 ||
    fail "HEADLESS-2 shows no slide over the background: $(probe "$work/now-HEADLESS-2.png" 300 220 40 40)"
windows=$(fullscreen_windows)
for output in HEADLESS-1 HEADLESS-2; do
    [ "$(echo "$windows" | grep -c "^$output 640x480 Sway Check")" = 1 ] ||
        fail "not one full-screen window on each output: $windows"
done
# The next slide goes to the second output; the first keeps its own.
wait_for 10 shows HEADLESS-2 20 20 230 || fail "the second slide did not come to HEADLESS-2"
shows HEADLESS-1 230 20 20 || fail "HEADLESS-1 lost its slide to the second output's"
cp "$work/now-HEADLESS-1.png" "$work/two-outputs-1.png"
cp "$work/now-HEADLESS-2.png" "$work/two-outputs-2.png"
keep "$work/two-outputs-1.png"
keep "$work/two-outputs-2.png"
say "a window full screen on each output: the first slide on HEADLESS-1, the next on HEADLESS-2"

# An output that joins gets its own window, black.
sway_msg create_output >/dev/null
sway_msg output HEADLESS-3 mode 640x480 position 1280 0 >/dev/null
has_window() { fullscreen_windows | grep -q "^$1 "; }
wait_for 10 has_window HEADLESS-3 ||
    fail "no window on the output that joined: $(fullscreen_windows)"
black() { near "$(probe "$(shot HEADLESS-3 joined-HEADLESS-3)" 100 100 400 200)" 0 0 0; }
wait_for 10 black || fail "the joined output is not black: $(probe "$work/joined-HEADLESS-3.png" 100 100 400 200)"
keep "$work/joined-HEADLESS-3.png"
say "the output that joined got a black window of its own"

sway_key Escape
wait_for 10 gone "$p" || fail "the player still runs after a key (focus: $(focused))"
status=0
wait "$p" || status=$?
[ "$status" = 0 ] || fail "the player ended with status $status: $(tail -5 "$work/player.log")"
say "a key ended the player"
sway_stop

# 2. Scale 2: 1024 x 768 pixels showing 512 x 384 logical ones.
sway_start -u "$user" -n 1 -m 1024x768 -s 2 -l "$work/sway-scaled.log" "$work/scaled" || fail "sway did not start at scale 2"
sway_spawn env QT_QPA_PLATFORM=wayland "$player" --package "$work/checker.scr" /s >"$work/player-scaled.log" 2>&1
p=$SWAY_SPAWNED
pids+=("$p")
whole() {
    local f
    f=$(shot HEADLESS-1 scaled)
    for area in "0 0 64 48" "480 360 64 48" "958 718 64 48"; do
        # shellcheck disable=SC2086
        awk -v share="$(probe "$f" $area | cut -d' ' -f4)" 'BEGIN { exit !(share > 0.99) }' || return 1
    done
}
wait_for 30 whole || fail "the checkerboard did not reach the scaled output whole: $(probe "$work/scaled.png" 480 360 64 48)"
keep "$work/scaled.png"
say "at scale 2 the one-pixel checkerboard reaches all 1024 x 768 pixels"
sway_key Escape
wait_for 10 gone "$p" || fail "the scaled player still runs after a key"

# 3. An X11 host in a Wayland session: Qt would pick Wayland for the session; the
# saver, told to draw into an X11 window, runs on X11 (Xvfb stands in for Xwayland; its
# numbers start apart from those of the X11 check, which runs at the same time).
xvfb_start -n 260 -u "$user" 640x480 || fail "no X server (Xvfb)"
# The server answers the test user before the saver starts: on a loaded machine it may
# take a while, and a saver that finds no display ends at once.
x11_ready() { sway_run xwd -display "$XVFB_DISPLAY" -root -silent >/dev/null 2>&1; }
wait_for 30 x11_ready || fail "the X server never answered the test user"
sway_spawn env XDG_SESSION_TYPE=wayland DISPLAY="$XVFB_DISPLAY" "$player" --package "$work/two.scr" -root \
    >"$work/player-x11.log" 2>&1
p=$SWAY_SPAWNED
pids+=("$p")
on_x11() {
    sway_run xwd -display "$XVFB_DISPLAY" -root -silent >"$work/x11.xwd" &&
        /usr/bin/python3 "$lib/xwd.py" "$work/x11.xwd" "$work/x11-root.png" >/dev/null || return 1
    near "$(probe "$work/x11-root.png" 300 220 40 40)" 230 20 20 || near "$(probe "$work/x11-root.png" 300 220 40 40)" 20 20 230
}
wait_for 30 on_x11 || fail "the saver did not draw into the X11 root window: $(cat "$work/player-x11.log")"
keep "$work/x11-root.png"
kill -TERM "$p"
status=0
wait "$p" || status=$?
[ "$status" = 0 ] || fail "the X11-hosted saver ended with status $status"
xvfb_stop
say "given an X11 host window in a Wayland session, the saver draws into it through X11"

# 4. The idle watcher.
if [ ! -x "$idle" ]; then
    say "note: $idle is not built yet: the watcher's part is left out"
    say "passed"
    exit 0
fi
sway_stop
sway_start -u "$user" -n 1 -m 640x480 -l "$work/sway-idle.log" "$work/idle" || fail "sway did not start for the watcher"
sway_spawn "$idle" --backend wayland --after 2 --saver "$work/two.scr" --player "$player" >"$work/idle.log" 2>&1
watcher=$SWAY_SPAWNED
pids+=("$watcher")
start=$(date +%s%N)
# The player's own process (not the watcher, whose command line names it too).
saver_pid() { pgrep -u "$user" -x tessaviro | head -n 1 || true; }
saver_runs() { [ -n "$(saver_pid)" ]; }
wait_for 30 saver_runs ||
    fail "the watcher did not start the saver: $(tail -5 "$work/idle.log")"
shown() { shows HEADLESS-1 230 20 20 || shows HEADLESS-1 20 20 230; }
wait_for 20 shown || fail "the saver the watcher started shows no slide"
say "the watcher started the saver; its slide was on screen $((($(date +%s%N) - start) / 1000000)) ms after the watcher"
saver=$(saver_pid)
sway_key Escape
wait_for 10 gone "$saver" || fail "a key did not end the saver"
running "$watcher" || fail "the watcher ended with the saver: $(tail -5 "$work/idle.log")"
say "a key ended the saver ($saver); the watcher runs on"
# The next idle period brings the saver back; the watcher's own end takes it along.
wait_for 20 saver_runs || fail "the watcher did not start the saver again after the next idle period"
saver=$(saver_pid)
kill -TERM "$watcher"
status=0
wait "$watcher" || status=$?
[ "$status" = 0 ] || fail "the watcher ended with status $status on SIGTERM"
wait_for 10 gone "$saver" || fail "the saver outlived the watcher"
say "the saver came back after the next idle period and ended with the watcher"

# 5. An application's inhibitor over D-Bus: a wlroots session has no owner of
# org.freedesktop.ScreenSaver, so the watcher owns it; while a (stand-in) film holds an
# inhibitor nothing starts, and once it has gone the saver starts within the idle time.
probe="$build/tools/idle/dbus/tessaviro-idle-dbus-probe"
if [ -x "$probe" ] && command -v dbus-daemon >/dev/null 2>&1; then
    "${SWAY_AS_USER[@]}" dbus-daemon --session --nofork --print-address=3 3>"$work/bus-address" &
    bus=$!
    pids+=("$bus")
    for _ in $(seq 50); do [ -s "$work/bus-address" ] && break; sleep 0.1; done
    address=$(head -n 1 "$work/bus-address")
    [ -n "$address" ] || fail "no session bus for the inhibitor check"
    sway_spawn env DBUS_SESSION_BUS_ADDRESS="$address" "$idle" --backend wayland --after 4 --saver "$work/two.scr" \
        --player "$player" --verbose >"$work/idle-bus.log" 2>&1
    watcher=$SWAY_SPAWNED
    pids+=("$watcher")
    owns() { grep -q "screensaver-bridge" "$work/idle-bus.log"; }
    wait_for 10 owns || fail "the watcher did not take org.freedesktop.ScreenSaver: $(cat "$work/idle-bus.log")"
    sway_spawn env DBUS_SESSION_BUS_ADDRESS="$address" "$probe" --inhibit >"$work/film.log" 2>&1
    film=$SWAY_SPAWNED
    pids+=("$film")
    holds() { grep -q "^inhibited" "$work/film.log"; }
    wait_for 10 holds || fail "the film could not inhibit: $(cat "$work/film.log")"
    sleep 7
    ! saver_runs || fail "the saver started while the film held its inhibitor"
    say "an inhibitor held over D-Bus kept the saver away past its idle time"
    kill -TERM "$film"
    wait "$film" 2>/dev/null || true
    released=$(date +%s%N)
    wait_for 10 saver_runs || fail "the saver did not start after the inhibitor went: $(tail -5 "$work/idle-bus.log")"
    say "the film left the bus: the saver started $((($(date +%s%N) - released) / 1000000)) ms later"
    kill -TERM "$watcher"
    wait "$watcher" 2>/dev/null || true
    kill -TERM "$bus" 2>/dev/null || true
    wait "$bus" 2>/dev/null || true
else
    say "note: no dbus-daemon or no $probe: the inhibitor's part is left out"
fi
say "passed"
