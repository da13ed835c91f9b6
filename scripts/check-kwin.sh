#!/usr/bin/env bash
# Opt-in: tessaviro-idle under KDE's compositor. KWin brings over a hundred KDE
# packages, so it is not in the default test set: this script installs kwin-wayland
# when it is missing (apt), starts `kwin_wayland --virtual` headless on a session bus of
# its own as the unprivileged test user, and checks that
#   - the watcher takes its idle signal from KWin's Wayland idle protocol and starts
#     the saver after about 2 s without input;
#   - SIGTERM to the watcher ends the saver and the watcher (status 0).
# Exit 77 (skipped) where KWin cannot start here (it is said why).
# Usage: scripts/check-kwin.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
user=tessaviro-test
say() { echo "check-kwin: $*"; }
fail() { echo "check-kwin: FAILED: $*" >&2; exit 1; }
idle=$build/tools/idle/tessaviro-idle
player=$build/src/app/tessaviro
tool=$build/tools/pkg/tessaviro-pkg
for f in "$idle" "$player" "$tool"; do [ -x "$f" ] || fail "$f is missing: build first"; done
if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root to install KWin and to run it as the test user $user"
    exit 77
fi
if ! command -v kwin_wayland >/dev/null 2>&1; then
    say "installing kwin-wayland (about 130 packages)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends kwin-wayland >/dev/null
fi
if ! id "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        id "$user" >/dev/null 2>&1 || fail "cannot create the test user $user"
fi
# shellcheck source=lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$work/rt" "$work/home" "$work/out"
chmod 700 "$work/rt"
chown "$user:" "$work/rt" "$work/home" "$work/out"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

bmp "$work/a.bmp" 320 240 4
printf '{"header": {"Seconds": 5, "Mute": true}, "texts": {"Title": "KWin Check"}, "slides": [{"file": "a.bmp"}]}\n' \
    >"$work/k.json"
"$tool" build "$work/k.json" -o "$work/k.scr" --bare >/dev/null
chmod 644 "$work/k.scr"

as_user=(setpriv --reuid="$user" --regid="$user" --init-groups -- env -i PATH=/usr/bin:/bin HOME="$work/home"
    XDG_RUNTIME_DIR="$work/rt")
# One session bus for KWin and the watcher: the script below runs both inside it.
cat >"$work/session.sh" <<SESSION
#!/bin/sh
kwin_wayland --virtual --no-lockscreen --socket kwin-check --width 1024 --height 768 >"$work/out/kwin.log" 2>&1 &
kwin=\$!
for i in \$(seq 100); do [ -S "$work/rt/kwin-check" ] && break; sleep 0.1; done
[ -S "$work/rt/kwin-check" ] || { echo "no-compositor" >"$work/out/state"; exit 0; }
WAYLAND_DISPLAY=kwin-check "$idle" --backend wayland --after 2 --saver "$work/k.scr" --player "$player" \\
    --verbose >"$work/out/idle.log" 2>&1 &
echo \$! >"$work/out/watcher.pid"
wait \$!
echo "watcher-exit \$?" >"$work/out/state"
kill \$kwin
SESSION
chmod 755 "$work/session.sh"
"${as_user[@]}" dbus-run-session -- "$work/session.sh" &
pids+=($!)

for _ in $(seq 150); do [ -e "$work/out/state" ] || [ -e "$work/out/watcher.pid" ] && break; sleep 0.1; done
if grep -q no-compositor "$work/out/state" 2>/dev/null || [ ! -e "$work/out/watcher.pid" ]; then
    say "skipped: kwin_wayland did not start here: $(tail -n 3 "$work/out/kwin.log" 2>/dev/null | tr '\n' ' ')"
    exit 77
fi
watcher=$(cat "$work/out/watcher.pid")
saver=""
for _ in $(seq 150); do saver=$(pgrep -u "$user" -x tessaviro | head -n 1 || true); [ -n "$saver" ] && break; sleep 0.1; done
[ -n "$saver" ] || fail "the watcher did not start the saver under KWin: $(tail -n 5 "$work/out/idle.log")"
grep -q "idle signal from wayland" "$work/out/idle.log" || fail "not KWin's idle protocol: $(cat "$work/out/idle.log")"
say "KWin's idle protocol started the saver ($(grep -o 'idle signal from [^,]*' "$work/out/idle.log"))"
kill -TERM "$watcher"
for _ in $(seq 50); do [ -e "$work/out/state" ] && break; sleep 0.1; done
grep -q "watcher-exit 0" "$work/out/state" || fail "the watcher did not end cleanly: $(cat "$work/out/state" 2>/dev/null)"
! kill -0 "$saver" 2>/dev/null || fail "the saver outlived the watcher"
say "SIGTERM ended the saver and the watcher"
say "passed"
