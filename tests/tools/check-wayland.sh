#!/usr/bin/env bash
# The windowed mode under Qt's Wayland platform, in a headless Weston compositor: the
# player opens a top-level window, attaches its pictures to the surface, keeps playing,
# and ends cleanly when told to. Exit 77 (skipped) where Weston or Qt's Wayland plugin
# is missing.
# Usage: check-wayland.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
say() { echo "check-wayland: $*"; }
fail() { echo "check-wayland: FAILED: $*" >&2; exit 1; }
command -v weston >/dev/null 2>&1 || { say "skipped: weston is missing"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    { say "skipped: Qt's Wayland platform (qt6-wayland) is missing"; exit 77; }

work=$(mktemp -d)
chmod 700 "$work"
weston_pid=""
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$work" weston --backend=headless-backend.so --socket=wayland-check --idle-time=0 \
    --width=1024 --height=576 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 200); do [ -S "$work/wayland-check" ] && break; sleep 0.1; done
[ -S "$work/wayland-check" ] || { cat "$work/weston.log" >&2; fail "weston did not start"; }

cp "$build/demo/sunrise.bmp" "$build/demo/meadow.bmp" "$work/"
cat >"$work/saver.json" <<JSON
{"texts": {"Title": "Wayland Check", "Effect": [115]}, "header": {"Seconds": 1},
 "slides": [{"file": "sunrise.bmp", "Caption": "Sunrise"}, {"file": "meadow.bmp", "Caption": "Meadow"}]}
JSON
"$build/tools/pkg/tessaviro-pkg" build "$work/saver.json" -o "$work/check.scr" --bare >/dev/null

env -u DISPLAY XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=wayland-check QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    "$build/src/app/tessaviro" --package "$work/check.scr" --windowed >"$work/player.log" 2>&1 &
player=$!
# Pictures attached to the window's surface, waited for: a loaded machine starts slowly.
attached=0
for _ in $(seq 60); do
    sleep 0.5
    kill -0 "$player" 2>/dev/null || { tail -20 "$work/player.log" >&2; fail "the player stopped by itself"; }
    attached=$(grep -c "wl_surface@[0-9]*.attach(wl_buffer" "$work/player.log" || true)
    [ "$attached" -ge 2 ] && break
done
grep -q "xdg_wm_base@[0-9]*.get_xdg_surface" "$work/player.log" || fail "no top-level window"
[ "$attached" -ge 2 ] || fail "the window's surface got $attached pictures"
kill -TERM "$player"
status=0
wait "$player" || status=$?
player=""
[ "$status" = 0 ] || fail "the player ended with status $status"
say "passed: a top-level window, $attached pictures attached, a clean end"
