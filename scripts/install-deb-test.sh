#!/usr/bin/env bash
# The packaging check: builds the Debian package from a build tree, installs it on this
# machine, runs the installed programs (tessaviro --version, a thumbnail, the demo
# saver under Xvfb for a few seconds) and removes the package again, so the machine
# is left as it was. Needs root (or sudo) for dpkg.
# Usage: scripts/install-deb-test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
say() { echo "install-deb-test: $*"; }
fail() { echo "install-deb-test: FAILED: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' tessaviro 2>/dev/null | grep -q "install ok installed"; then
    fail "a tessaviro package is already installed; remove it first (this check removes what it installs)"
fi
# shellcheck source=lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
chmod 755 "$work"
installed=0
cleanup() {
    xvfb_stop
    if [ "$installed" = 1 ]; then
        $sudo apt-get remove -y -qq --purge -o DPkg::Lock::Timeout=300 tessaviro >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

say "making the package"
(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/deb/tessaviro_*.deb)
say "installing $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
installed=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }

[ -x /usr/bin/tessaviro ] || fail "/usr/bin/tessaviro is missing"
version=$(/usr/bin/tessaviro --version) || fail "tessaviro --version"
say "$version"
man -w tessaviro-pkg >/dev/null 2>&1 || fail "no manual page for tessaviro-pkg"
[ -f /usr/share/mime/application/x-tessaviro-saver.xml ] || fail "the MIME database does not know *.scr savers"
demo=/usr/share/tessaviro/demo/tessaviro-demo.scr
/usr/bin/tessaviro-pkg thumbnail "$demo" -o "$work/thumb.png" --size 256 >/dev/null || fail "thumbnail of the demo"

# The installed demo under Xvfb for a few seconds; it must still be playing, then end
# cleanly when asked. Its own private directories, not the user's.
xvfb_start -n 140 1280x720 || fail "no X server (Xvfb) for the demo"
display=$XVFB_DISPLAY
# The web engine of the Flash slide refuses root unless its sandbox is off: for this
# check only, never in the product.
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" QTWEBENGINE_DISABLE_SANDBOX=1 \
    /usr/bin/tessaviro --package "$demo" --windowed >"$work/player.log" 2>&1 &
player=$!
sleep 6
kill -0 "$player" 2>/dev/null || { cat "$work/player.log" >&2; fail "the installed demo saver stopped by itself"; }
kill -TERM "$player"
status=0
wait "$player" || status=$?
[ "$status" = 0 ] || { cat "$work/player.log" >&2; fail "the demo saver ended with status $status"; }
say "the installed demo saver played for 6 s and ended cleanly"

say "removing the package"
$sudo apt-get remove -y -qq --purge -o DPkg::Lock::Timeout=300 tessaviro >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get remove"; }
installed=0
[ ! -e /usr/bin/tessaviro ] || fail "/usr/bin/tessaviro is still there after removal"
[ ! -e /usr/share/tessaviro ] || fail "/usr/share/tessaviro is still there after removal"
[ ! -e /usr/share/mime/application/x-tessaviro-saver.xml ] || fail "the MIME type is still registered"
say "passed"
