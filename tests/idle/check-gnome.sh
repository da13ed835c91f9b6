#!/usr/bin/env bash
# GNOME's idle monitor for real: Mutter runs headless in a session bus of its own, and
# the GNOME backend, through the D-Bus probe, hears an idle watch of 2 s fire, then the
# user come back (Mutter's test hook ResetIdletime stands in for a key). Mutter alone
# owns no org.freedesktop.ScreenSaver, so the probe finds our own bridge as the session's
# inhibition source, and no logind. Then the watcher itself, `tessaviro-idle --backend
# gnome --after 2`, starts the saver on Mutter's Wayland display after 2 s without input,
# and SIGTERM ends both. Exit 77 (skipped) where Mutter or the probe is missing.
# Usage: check-gnome.sh BUILD_DIR
set -euo pipefail
say() { echo "check-gnome: $*"; }
fail() { echo "check-gnome: FAILED: $*" >&2; exit 1; }

if [ "${1:-}" = "--in-session" ]; then
    # The part that runs inside dbus-run-session: its bus is this session's bus.
    probe=$2 work=$3 build=$4
    mutter_pid="" probe_pid="" watcher_pid=""
    cleanup() {
        if [ -n "$watcher_pid" ]; then kill "$watcher_pid" 2>/dev/null || true; fi
        if [ -n "$probe_pid" ]; then kill "$probe_pid" 2>/dev/null || true; fi
        if [ -n "$mutter_pid" ]; then kill "$mutter_pid" 2>/dev/null || true; fi
        wait 2>/dev/null || true
    }
    trap cleanup EXIT
    # No Xwayland: it would take X display numbers other checks use.
    MUTTER_DEBUG_RESET_IDLETIME=1 XDG_RUNTIME_DIR="$work" mutter --headless --wayland --no-x11 \
        --wayland-display=wayland-gnome-check --virtual-monitor 1280x720 >"$work/mutter.log" 2>&1 &
    mutter_pid=$!
    monitor=(--session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core)
    for _ in $(seq 150); do
        gdbus introspect "${monitor[@]}" >/dev/null 2>&1 && break
        kill -0 "$mutter_pid" 2>/dev/null || { tail -20 "$work/mutter.log" >&2; fail "mutter ended by itself"; }
        sleep 0.2
    done
    gdbus introspect "${monitor[@]}" >/dev/null 2>&1 || { tail -20 "$work/mutter.log" >&2; fail "no org.gnome.Mutter.IdleMonitor"; }

    "$probe" --after-ms 2000 --until active >"$work/probe.log" 2>&1 &
    probe_pid=$!
    # waits_for LINE: polled, since a loaded machine is slow (the watch itself takes 2 s).
    waits_for() {
        for _ in $(seq 150); do
            grep -qx "$1" "$work/probe.log" && return 0
            kill -0 "$probe_pid" 2>/dev/null || break
            sleep 0.2
        done
        grep -qx "$1" "$work/probe.log"
    }
    waits_for "started gnome" || { cat "$work/probe.log" >&2; fail "the GNOME backend did not start"; }
    grep -qx "inhibitors: screensaver-bridge" "$work/probe.log" ||
        { cat "$work/probe.log" >&2; fail "the bridge is not the session's inhibition source"; }
    grep -q "^session: no system bus" "$work/probe.log" ||
        { cat "$work/probe.log" >&2; fail "logind's absence is not said"; }
    waits_for "idle" || { cat "$work/probe.log" >&2; fail "the idle watch of 2000 ms did not fire"; }
    gdbus call "${monitor[@]}" --method org.gnome.Mutter.IdleMonitor.ResetIdletime >/dev/null ||
        fail "ResetIdletime failed"
    waits_for "active" || { cat "$work/probe.log" >&2; fail "the user-active watch did not fire"; }
    status=0
    wait "$probe_pid" || status=$?
    probe_pid=""
    [ "$status" = 0 ] || fail "the probe ended with status $status"
    say "the GNOME backend: idle after 2 s, active on input, the bridge and no logind found"

    WAYLAND_DISPLAY=wayland-gnome-check XDG_RUNTIME_DIR="$work" "$build/tools/idle/tessaviro-idle" --backend gnome \
        --after 2 --saver "$work/g.scr" --player "$build/src/app/tessaviro" --verbose >"$work/idle.log" 2>&1 &
    watcher_pid=$!
    saver=""
    for _ in $(seq 150); do
        saver=$(pgrep -P "$watcher_pid" -x tessaviro || true)
        [ -n "$saver" ] && break
        kill -0 "$watcher_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$saver" ] || { cat "$work/idle.log" >&2; fail "the watcher did not start the saver on GNOME's idle signal"; }
    grep -q "idle signal from gnome" "$work/idle.log" || { cat "$work/idle.log" >&2; fail "not GNOME's idle monitor"; }
    sleep 1
    kill -0 "$saver" 2>/dev/null || { cat "$work/idle.log" >&2; fail "the saver did not keep running on Mutter"; }
    kill -TERM "$watcher_pid"
    status=0
    wait "$watcher_pid" || status=$?
    watcher_pid=""
    [ "$status" = 0 ] || fail "the watcher ended with status $status on SIGTERM"
    ! kill -0 "$saver" 2>/dev/null || fail "the saver outlived the watcher"
    say "passed: the watcher started the saver on GNOME's idle signal, and SIGTERM ended both"
    exit 0
fi

build=$(cd "$1" && pwd)
for tool in mutter dbus-run-session gdbus; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is missing"; exit 77; }
done
probe="$build/tools/idle/dbus/tessaviro-idle-dbus-probe"
[ -x "$probe" ] || { say "skipped: $probe is not built"; exit 77; }
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/bmp.sh
source "$(dirname "$0")/../../scripts/lib/bmp.sh"
bmp "$work/g.bmp" 320 240 4
printf '{"header": {"Seconds": 5, "Mute": true}, "texts": {"Title": "GNOME Check"}, "slides": [{"file": "g.bmp"}]}\n' \
    >"$work/g.json"
"$build/tools/pkg/tessaviro-pkg" build "$work/g.json" -o "$work/g.scr" --bare >/dev/null
# Mutter's own session bus; nothing of the caller's session leaks in, and no system bus
# (none, whether or not the machine has one: the check sees the same on every machine).
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
    XDG_RUNTIME_DIR="$work" HOME="$work" dbus-run-session -- "$0" --in-session "$probe" "$work" "$build"
