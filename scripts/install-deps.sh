#!/usr/bin/env bash
# Installs what Tessaviro needs on Debian 12, and only what is missing.
# Usage: scripts/install-deps.sh [build|test|all]   (default: all)
set -euo pipefail

want=${1:-all}

build_pkgs=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6
  libgl-dev libxcb1-dev libx11-dev libx11-xcb-dev
  libjpeg62-turbo-dev zlib1g-dev libwmf-dev fonts-urw-base35
  fonts-dejavu-core fonts-liberation2 ccache
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  qt6-webengine-dev liblzma-dev
)
# What melodies and clips play through at run time: GStreamer's plugins (the formats
# come from base, good, bad, ugly and libav; MIDI from bad's fluidsynth element), the
# desktop's sound servers, and a General MIDI soundfont for the MIDI synthesiser.
build_pkgs+=(
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa gstreamer1.0-pulseaudio
  timgm6mb-soundfont gstreamer1.0-tools
)
# tessaviro-export encodes through these same plugin packages: x264enc (ugly), vp9enc,
# vp8enc, mp4mux and webmmux (good), h264parse (bad), opusenc (base), avenc_aac (libav);
# its tests read the files back with the discoverer of libgstreamer-plugins-base1.0-dev.
# Ruffle, which plays the Flash slides, comes from the npm registry
# (scripts/fetch-ruffle.sh). Node.js usually brings npm; Debian's npm only without it.
if ! command -v npm >/dev/null 2>&1; then
  build_pkgs+=(npm)
fi
# tessaviro-idle reads the X server's idle time (the SYNC and MIT-SCREEN-SAVER extensions) and
# speaks the Wayland idle protocols, whose descriptions come with these packages.
build_pkgs+=(libxcb-screensaver0-dev libxcb-sync-dev libwayland-dev wayland-protocols plasma-wayland-protocols)
# tessaviro-studio reads a photo's orientation and date taken from its EXIF data, and
# turns sideways JPEG photos upright without recompressing them.
build_pkgs+=(libexif-dev libturbojpeg0-dev)
# Manual pages are made from each program's --help; the demo saver's pictures are drawn
# by a Python script.
build_pkgs+=(help2man python3 python3-numpy python3-pil)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-xserver-utils xdotool x11-utils
  libjpeg-turbo-progs pigz
)
# The desktop checks: the package's desktop entry, the real XScreenSaver daemon and
# xsecurelock, screenshots (xwd), and a headless Wayland compositor.
test_pkgs+=(desktop-file-utils xscreensaver xsecurelock x11-apps weston qt6-wayland)
# tessaviro-idle's checks run real compositors headless: sway (with grim for screenshots
# and wtype for keys) and GNOME's mutter, each on a session bus of its own. KWin brings
# hundreds of KDE packages: tests/idle/check-kwin.sh installs it when asked.
test_pkgs+=(sway grim wtype mutter dbus)

pkgs=()
case "$want" in
  build) pkgs=("${build_pkgs[@]}") ;;
  test|all) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
