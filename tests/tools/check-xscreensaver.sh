#!/usr/bin/env bash
# The real XScreenSaver daemon plays a saver that install-saver put into its list.
# The daemon does not run savers for root, so everything runs as an unprivileged test
# user (created once, with no home and no login shell), with a home directory and an
# X server (Xvfb) of its own:
#   install-saver puts the saver into the user's ~/.xscreensaver;
#   xscreensaver-command -select N starts our player, which shows the slides;
#   -deactivate ends it, and the package's exit link is not opened (the host ended
#   the saver, not the user). A stand-in xdg-open records any link that opens; the
#   same player ended by a key in a window does open it, which shows the stand-in works.
# The saver holds a Flash movie too: when either host ends it, the player's web engine
# helpers have ended and been reaped with it, none left behind as a zombie or orphan.
# The same saver under xsecurelock, through the wrapper docs/usage.md describes.
# Exit 77 (skipped) where the daemon or root is missing.
# Usage: check-xscreensaver.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
lib=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)
shots=${2:-}
user=tessaviro-test
say() { echo "check-xscreensaver: $*"; }
fail() { echo "check-xscreensaver: FAILED: $*" >&2; exit 1; }

for tool in xscreensaver xscreensaver-command Xvfb xwd xdotool setpriv; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root to run the daemon as the test user $user"
    exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        id "$user" >/dev/null 2>&1 || fail "cannot create the test user $user"
fi
# The user must reach the programs of the build tree.
setpriv --reuid="$user" --regid="$user" --init-groups -- test -x "$build/src/app/tessaviro" || { say "skipped: $user cannot run $build/src/app/tessaviro"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
home="$work/home"
mkdir -p "$home" "$work/bin"
chown "$user:" "$home"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The user's own X server.
# shellcheck source=../../scripts/lib/xvfb.sh
source "$lib/xvfb.sh"
xvfb_start -n 170 -u "$user" 1024x576 || fail "no X server (Xvfb) for $user"
pids+=("$XVFB_PID")
display=$XVFB_DISPLAY

# A stand-in for the desktop's link opener: it records what it was asked to open.
cat >"$work/bin/xdg-open" <<STANDIN
#!/bin/sh
echo "\$*" >>"$home/opened-links"
STANDIN
chmod 755 "$work/bin/xdg-open"

# setpriv runs the program itself (no process in between), and a command started in
# the background from this array is that process: its pid is the one to end.
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups -- env -i PATH="$work/bin:/usr/bin:/bin"
    HOME="$home" DISPLAY="$display" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config"
    XDG_CACHE_HOME="$home/cache")

# screenshot NAME: the root window as a PNG; prints the share of pixels that are not black.
screenshot() {
    "${as_user[@]}" xwd -root -silent >"$work/$1.xwd"
    /usr/bin/python3 "$lib/xwd.py" "$work/$1.xwd" "$work/$1.png" 2>/dev/null
    if [ -n "$shots" ] && [ -f "$work/$1.png" ]; then cp "$work/$1.png" "$shots/"; fi
}

# A process of ours that ended stays a zombie until it is waited for: that is not running.
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:.*Z' "/proc/$1/status"; }

player_pid() { pgrep -u "$user" -f "tessaviro --package $home/" | head -n 1 || true; }

# tree_of PID: the process and all of its descendants.
tree_of() {
    local p=$1 c
    echo "$p"
    for c in $(pgrep -P "$p" || true); do tree_of "$c"; done
}
# with_helpers PID: waits until the player has started the web engine's helpers (it
# warms the engine up behind its first slide) and a while more, so that the movie plays;
# prints the whole tree then.
with_helpers() {
    local tree=""
    for _ in $(seq 150); do
        tree=$(tree_of "$1")
        [ "$(echo "$tree" | wc -l)" -ge 3 ] && break
        sleep 0.2
    done
    [ "$(echo "$tree" | wc -l)" -ge 3 ] || fail "the player started no web engine for its movie"
    sleep 3
    tree_of "$1"
}
# left_of PIDS...: the ones still in the process table, zombies included.
left_of() {
    local p
    for p in "$@"; do [ -e "/proc/$p" ] && echo "$p $(cat "/proc/$p/comm" 2>/dev/null) $(grep '^State' "/proc/$p/status" 2>/dev/null)"; done
    true
}

# A saver of two pictures that changes every second and has an exit link, and a movie
# where the Flash part is built.
movie=""
if [ -f "$build/src/app/libtessaviro-flash.so" ]; then
    movie=', {"file": "flight.swf", "ItemSeconds": 3}'
fi
cat >"$work/saver.json" <<JSON
{"texts": {"Title": "Daemon Test", "Exitlink": "https://example.org/exit", "Effect": [115]},
 "header": {"Seconds": 1, "ExitKeyboard": true, "ExitMouseButton": true, "ExitESC": true},
 "slides": [{"file": "sunrise.bmp", "Caption": "Sunrise"}, {"file": "meadow.bmp", "Caption": "Meadow"}$movie]}
JSON
pictures="$build/demo"
[ -f "$pictures/sunrise.bmp" ] || fail "the demo's pictures are missing: run scripts/make-demo.sh first"
cp "$pictures/sunrise.bmp" "$pictures/meadow.bmp" "$work/"
if [ -n "$movie" ]; then cp "$(ls "$pictures"/*.swf | head -n 1)" "$work/flight.swf"; fi
"$build/tools/pkg/tessaviro-pkg" build "$work/saver.json" -o "$work/daemon-test.scr" --bare >/dev/null
chmod 644 "$work/daemon-test.scr"

out=$("${as_user[@]}" "$build/tools/pkg/tessaviro-pkg" install-saver "$work/daemon-test.scr" --player "$build/src/app/tessaviro") ||
    fail "install-saver: $out"
index=$(echo "$out" | sed -n 's/.*-select \([0-9]*\).*/\1/p')
[ -n "$index" ] || fail "install-saver did not say the entry's number: $out"
grep -q '"Daemon Test"' "$home/.xscreensaver" || fail "no entry in ~/.xscreensaver"
say "installed as entry $index of ~/.xscreensaver"

"${as_user[@]}" xscreensaver --no-splash >"$work/xscreensaver.log" 2>&1 &
pids+=($!)
# A loaded machine may take many seconds to bring the daemon up.
for _ in $(seq 150); do "${as_user[@]}" xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.2; done
"${as_user[@]}" xscreensaver-command -version >/dev/null 2>&1 ||
    { cat "$work/xscreensaver.log" >&2; fail "the XScreenSaver daemon did not come up within 30 s"; }
"${as_user[@]}" xscreensaver-command -select "$index" >/dev/null || fail "xscreensaver-command -select $index"
pid=""
for _ in $(seq 50); do pid=$(player_pid); [ -n "$pid" ] && break; sleep 0.2; done
[ -n "$pid" ] || { cat "$work/xscreensaver.log" >&2; fail "the daemon did not start our player"; }
# The first slide, then another: polled, since the daemon and the player take their
# time to start on a busy machine.
lit() { awk -v a="$1" 'BEGIN { exit !(a > 0.5) }'; }
first=0
for _ in $(seq 40); do
    first=$(screenshot daemon-slide-a)
    lit "$first" && break
    sleep 0.5
done
lit "$first" || fail "no slide fills the screen (lit share $first)"
second=0
for _ in $(seq 40); do
    sleep 0.5
    second=$(screenshot daemon-slide-b)
    lit "$second" && ! cmp -s "$work/daemon-slide-a.xwd" "$work/daemon-slide-b.xwd" && break
done
cmp -s "$work/daemon-slide-a.xwd" "$work/daemon-slide-b.xwd" && fail "the screen did not change from one slide to the next"
lit "$second" || fail "the next slide does not fill the screen (lit share $second)"
say "the daemon plays the saver (lit share $first, then $second)"

tree=$pid
if [ -n "$movie" ]; then tree=$(with_helpers "$pid"); fi
"${as_user[@]}" xscreensaver-command -deactivate >"$work/deactivate.log" 2>&1 || fail "xscreensaver-command -deactivate: $(cat "$work/deactivate.log")"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
! kill -0 "$pid" 2>/dev/null || { ps -u "$user" -o pid,stat,args >&2; tail "$work/xscreensaver.log" >&2; fail "our player still runs 20 s after -deactivate"; }
# shellcheck disable=SC2086
left=$(left_of $tree)
[ -z "$left" ] || fail "processes of the player are left after the daemon ended it: $left"
if [ -n "$movie" ]; then say "the daemon ended the player with its $(($(echo "$tree" | wc -l) - 1)) web engine helpers; none is left"; fi
sleep 0.5
[ ! -e "$home/opened-links" ] || fail "a link opened when the daemon ended the saver: $(cat "$home/opened-links")"
say "-deactivate ended the player; no link opened"

# The stand-in works: the same saver ended by a key in a window opens its exit link.
"${as_user[@]}" xscreensaver-command -exit >/dev/null 2>&1 || true
"${as_user[@]}" "$build/src/app/tessaviro" --package "$work/daemon-test.scr" --windowed >/dev/null 2>&1 &
windowed=$!
pids+=($windowed)
# Its window first (a loaded machine starts slowly), then the key, again while it plays.
window=$(timeout 30 "${as_user[@]}" xdotool search --sync --onlyvisible --pid "$windowed" 2>/dev/null | tail -n 1 || true)
[ -n "$window" ] || fail "the windowed player showed no window"
sleep 1
for _ in $(seq 10); do
    "${as_user[@]}" xdotool windowfocus --sync "$window" key Escape >/dev/null 2>&1 || true
    for _ in $(seq 10); do running "$windowed" || break; sleep 0.2; done
    running "$windowed" || break
done
for _ in $(seq 50); do [ -e "$home/opened-links" ] && break; sleep 0.2; done
grep -q "https://example.org/exit" "$home/opened-links" 2>/dev/null ||
    fail "the stand-in link opener saw nothing when the user ended the saver"

"${as_user[@]}" "$build/tools/pkg/tessaviro-pkg" uninstall-saver "Daemon Test" >/dev/null || fail "uninstall-saver"
! grep -q '"Daemon Test"' "$home/.xscreensaver" || fail "the entry stayed after uninstall-saver"

# xsecurelock runs its saver program with $XSCREENSAVER_WINDOW set, as docs/usage.md
# sets it up: a two-line script that plays the saver with -root.
if command -v xsecurelock >/dev/null 2>&1; then
    printf '#!/bin/sh\nexec %s --package %s -root\n' "$build/src/app/tessaviro" "$work/daemon-test.scr" >"$work/bin/saver"
    chmod 755 "$work/bin/saver"
    "${as_user[@]}" XSECURELOCK_SAVER="$work/bin/saver" XSECURELOCK_NO_COMPOSITE=1 xsecurelock >"$work/xsecurelock.log" 2>&1 &
    locker=$!
    pids+=($locker)
    pid=""
    for _ in $(seq 50); do pid=$(pgrep -u "$user" -f "tessaviro --package $work/" | head -n 1 || true); [ -n "$pid" ] && break; sleep 0.2; done
    [ -n "$pid" ] || { cat "$work/xsecurelock.log" >&2; fail "xsecurelock did not start our player"; }
    shown=0
    for _ in $(seq 40); do
        shown=$(screenshot xsecurelock-slide)
        lit "$shown" && break
        sleep 0.5
    done
    lit "$shown" || fail "no slide under xsecurelock (lit share $shown)"
    tree=$pid
    if [ -n "$movie" ]; then tree=$(with_helpers "$pid"); fi
    kill "$locker"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    ! kill -0 "$pid" 2>/dev/null || fail "our player outlived xsecurelock"
    # shellcheck disable=SC2086
    left=$(left_of $tree)
    [ -z "$left" ] || fail "processes of the player are left after xsecurelock ended it: $left"
    say "xsecurelock plays the saver (lit share $shown)"
fi
say "passed"
