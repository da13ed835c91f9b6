#!/usr/bin/env bash
# The packaging check: builds the Debian packages from a build tree, installs them on
# this machine in two steps, runs the installed programs and removes the packages
# again, so the machine is left as it was. Needs root (or sudo) for dpkg.
#   1. tessaviro alone: no web engine comes with it and the player links none; the
#      programs run (--version, a thumbnail); a picture saver plays under Xvfb and ends
#      cleanly; a saver with a movie skips it with one line naming tessaviro-flash.
#   2. tessaviro-flash added: the same movie plays.
# Usage: scripts/install-deb-test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
say() { echo "install-deb-test: $*"; }
fail() { echo "install-deb-test: FAILED: $*" >&2; exit 1; }

for p in tessaviro tessaviro-flash; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        fail "the package $p is already installed; remove it first (this check removes what it installs)"
    fi
done
# shellcheck source=lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck source=lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
work=$(mktemp -d)
chmod 755 "$work"
installed=0
apt_quiet=(-y -qq -o DPkg::Lock::Timeout=300)
cleanup() {
    xvfb_stop
    if [ "$installed" = 1 ]; then
        $sudo apt-get remove "${apt_quiet[@]}" --purge tessaviro-flash tessaviro >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

install_debs() {
    installed=1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install "${apt_quiet[@]}" --no-install-recommends "$@" \
        >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install $*"; }
}

say "making the packages"
(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
main_deb=$(ls "$work"/deb/tessaviro_*.deb)
flash_deb=$(ls "$work"/deb/tessaviro-flash_*.deb 2>/dev/null || true)

say "installing $(basename "$main_deb") ($(du -k "$main_deb" | cut -f1) KiB) alone"
install_debs "$main_deb"
[ -x /usr/bin/tessaviro ] || fail "/usr/bin/tessaviro is missing"
version=$(/usr/bin/tessaviro --version) || fail "tessaviro --version"
say "$version"
man -w tessaviro-pkg >/dev/null 2>&1 || fail "no manual page for tessaviro-pkg"
/usr/bin/tessaviro-idle --version >/dev/null || fail "tessaviro-idle --version"
[ -f /usr/lib/systemd/user/tessaviro-idle.service ] || fail "no user unit for tessaviro-idle"
[ -f /usr/share/mime/application/x-tessaviro-saver.xml ] || fail "the MIME database does not know *.scr savers"
demo=/usr/share/tessaviro/demo/tessaviro-demo.scr
/usr/bin/tessaviro-pkg thumbnail "$demo" -o "$work/thumb.png" --size 256 >/dev/null || fail "thumbnail of the demo"

# The lean install: nothing it depends on, however far down, is Qt's web engine (this
# machine may have the engine for other reasons, so what apt pulled in would not tell).
if ldd /usr/bin/tessaviro | grep -qi webengine; then
    fail "the installed player links Qt WebEngine"
fi
if apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances tessaviro 2>/dev/null | grep -qi webengine; then
    fail "tessaviro depends on Qt WebEngine"
fi
say "tessaviro depends on no web engine, and the player links none"

# Two savers made with the installed tool: pictures only, and a movie between pictures.
bmp "$work/rings.bmp" 320 240 4
bmp "$work/tiles.bmp" 320 240 3
demo_movie=$(ls "$build"/demo/*.swf 2>/dev/null | head -n 1)
cp "$demo_movie" "$work/movie.swf" || fail "no demo movie in $build/demo (build the demo first)"
saver_json() { # NAME SLIDES
    printf '{"header": {"Seconds": 2, "DisplayOrder": 0, "Loop": true, "Mute": true},\n' >"$work/$1.json"
    printf ' "texts": {"Title": "Package Check"}, "slides": [%s]}\n' "$2" >>"$work/$1.json"
    /usr/bin/tessaviro-pkg build "$work/$1.json" -o "$work/$1.scr" --player /usr/bin/tessaviro >/dev/null ||
        fail "tessaviro-pkg build $1"
}
saver_json pictures '{"file": "rings.bmp"}, {"file": "tiles.bmp"}'
saver_json movie '{"file": "movie.swf", "ItemSeconds": 20}, {"file": "rings.bmp"}'

xvfb_start -n 140 1280x720 || fail "no X server (Xvfb) for the savers"
display=$XVFB_DISPLAY
# play NAME SECONDS [ENV...]: runs the saver in a window for SECONDS with its own private
# directories, checks it is still playing, ends it as XScreenSaver does and checks that
# it ended cleanly. Its stderr is in $work/NAME.log. The web engine refuses root unless
# its sandbox is off: for this check only, never in the product.
play() {
    local name=$1 seconds=$2 status=0 pid
    shift 2
    env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" QTWEBENGINE_DISABLE_SANDBOX=1 "$@" \
        "$work/$name.scr" --windowed >"$work/$name.log" 2>&1 &
    pid=$!
    local waited=0
    while [ "$waited" -lt "$seconds" ]; do
        sleep 1
        waited=$((waited + 1))
        kill -0 "$pid" 2>/dev/null || { cat "$work/$name.log" >&2; fail "the $name saver stopped by itself"; }
        if [ -n "${PLAY_UNTIL:-}" ] && grep -q "$PLAY_UNTIL" "$work/$name.log"; then break; fi
    done
    kill -TERM "$pid"
    wait "$pid" || status=$?
    [ "$status" = 0 ] || { cat "$work/$name.log" >&2; fail "the $name saver ended with status $status"; }
}

play pictures 5
say "a picture saver played for 5 s and ended cleanly"
play movie 6
skips=$(grep -c "Flash slides are skipped" "$work/movie.log" || true)
[ "$skips" = 1 ] && grep -q "install the package tessaviro-flash" "$work/movie.log" ||
    { cat "$work/movie.log" >&2; fail "without tessaviro-flash the movie is not skipped with one line naming it"; }
say "without tessaviro-flash the movie was skipped: $(grep "Flash slides are skipped" "$work/movie.log")"

if [ -n "$flash_deb" ]; then
    say "adding $(basename "$flash_deb") ($(du -k "$flash_deb" | cut -f1) KiB)"
    install_debs "$flash_deb"
    # The engine's first start takes seconds: the saver plays until its movie shows.
    PLAY_UNTIL="shows its first frames" play movie 90 QT_LOGGING_RULES="tessaviro.flash.debug=true"
    grep -q "shows its first frames" "$work/movie.log" ||
        { cat "$work/movie.log" >&2; fail "with tessaviro-flash the movie did not play"; }
    ! grep -q "Flash slides are skipped" "$work/movie.log" ||
        { cat "$work/movie.log" >&2; fail "with tessaviro-flash the movie was still skipped"; }
    say "with tessaviro-flash the movie played, and the saver ended cleanly"
else
    say "this build has no Flash part (no Qt WebEngine when it was configured): its step is left out"
fi

say "removing the packages"
$sudo apt-get remove "${apt_quiet[@]}" --purge tessaviro-flash tessaviro >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get remove"; }
installed=0
[ ! -e /usr/bin/tessaviro ] || fail "/usr/bin/tessaviro is still there after removal"
[ ! -e /usr/share/tessaviro ] || fail "/usr/share/tessaviro is still there after removal"
[ ! -e /usr/lib/x86_64-linux-gnu/tessaviro ] || fail "the Flash part is still there after removal"
[ ! -e /usr/share/mime/application/x-tessaviro-saver.xml ] || fail "the MIME type is still registered"

# An upgrade from 0.1, when one package held Ruffle too: a stand-in for that package,
# holding the files that have moved, is replaced cleanly by the two packages together.
if [ -n "$flash_deb" ]; then
    old="$work/old"
    dpkg-deb -x "$flash_deb" "$old"
    rm -rf "$old/usr/lib"
    mkdir -p "$old/DEBIAN" "$old/usr/bin"
    printf '#!/bin/sh\n' >"$old/usr/bin/tessaviro"
    chmod 755 "$old/usr/bin/tessaviro"
    printf 'Package: tessaviro\nVersion: 0.1.0\nArchitecture: all\nMaintainer: check <check@localhost>\nDescription: the one package of 0.1\n' \
        >"$old/DEBIAN/control"
    dpkg-deb --build --root-owner-group "$old" "$work/tessaviro_0.1.0_all.deb" >/dev/null || fail "the 0.1 stand-in"
    install_debs "$work/tessaviro_0.1.0_all.deb"
    install_debs "$main_deb" "$flash_deb"
    owner=$(dpkg-query -S /usr/share/tessaviro/ruffle/ruffle.js | cut -d: -f1)
    [ "$owner" = tessaviro-flash ] || fail "after the upgrade Ruffle belongs to $owner"
    $sudo apt-get remove "${apt_quiet[@]}" --purge tessaviro-flash tessaviro >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt-get remove after the upgrade"; }
    installed=0
    [ ! -e /usr/share/tessaviro ] || fail "/usr/share/tessaviro is still there after the upgrade's removal"
    say "an upgrade from the one package of 0.1 installs cleanly"
fi
say "passed"
