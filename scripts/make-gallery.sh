#!/usr/bin/env bash
# Makes the README's gallery from the demo saver, so that it can be remade whenever the
# demo or the player changes: the saver full screen (two of its pictures), the settings dialog,
# the maker with the demo open, and the effect sheet, all under a private Xvfb.
# Usage: scripts/make-gallery.sh [BUILD_DIR] [OUT_DIR]   (default: build docs/gallery)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/gallery}
mkdir -p "$out"
out=$(cd "$out" && pwd)
demo="$build/demo/tessaviro-demo.scr"
player="$build/src/app/tessaviro"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in Xvfb xwd xdotool xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "make-gallery: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
"$python" -c 'import PIL' 2>/dev/null || { echo "make-gallery: $python has no Pillow (scripts/install-deps.sh)" >&2; exit 1; }
[ -f "$demo" ] || "$root/scripts/make-demo.sh" "$build" --no-run >/dev/null

# shellcheck source=lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
xvfb_start -n 120 1280x720
export DISPLAY=$XVFB_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset WAYLAND_DISPLAY
# The demo's Flash slide needs the web engine, which refuses root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# keep PICTURE FILE: moves a finished picture into the gallery, unless more than a
# quarter of its pixels are near black (under 6% grey): that is a blank or cut-off
# capture, and the gallery must never show one.
keep() {
    "$python" - "$1" "$(basename "$2")" <<'PY' || exit 1
import sys
from PIL import Image
h = Image.open(sys.argv[1]).convert("L").histogram()
dark = 100 * sum(h[:16]) / sum(h)
if dark > 25:
    sys.exit(f"make-gallery: refusing {sys.argv[2]}: {dark:.1f}% of its pixels are near black, "
             "more than a quarter (a blank or cut-off capture)")
PY
    mv "$1" "$2"
    echo "make-gallery: $2"
}

# box WINDOW: the window's place on the screen, "X Y W H".
box() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# shot WINDOW FILE: an X window (or "root") as a PNG, cut from the whole screen so that
# child windows of other visuals show as they do on screen.
shot() {
    xwd -root -silent >"$work/shot.xwd"
    local where=""
    if [ "$1" != root ]; then
        where=$(box "$1")
    fi
    # shellcheck disable=SC2086 # the box is four numbers, or none
    "$python" "$root/scripts/lib/xwd.py" "$work/shot.xwd" "$2" $where >/dev/null
}

# settled PID: the largest visible window of the program, once it has kept its size
# and place for a second (a dialog is mapped first and laid out after); none after 20 s.
settled() {
    local last="" now="" id
    for _ in $(seq 1 40); do
        sleep 0.5
        now=$(for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
                  echo "$id $(box "$id")"
              done | awk '{print $4 * $5, $0}' | sort -n | tail -n 1 | cut -d' ' -f2-)
        if [ -n "$now" ] && [ "$now" = "$last" ] && [ "$(echo "$now" | awk '{print $4 * $5}')" -gt 10000 ]; then
            echo "${now%% *}"
            return 0
        fi
        last=$now
    done
    return 1
}

# The saver full screen: the first slide, then a later one.
"$player" --package "$demo" /s >/dev/null 2>&1 &
saver=$!
pids+=("$saver")
# A shot a second for half a minute; the gallery keeps the two most colourful
# different ones (the pictures rather than the clip or the Flash movie).
for i in $(seq -w 1 30); do
    sleep 1
    shot root "$work/run-$i.png"
done
"$python" - "$work" "$out" <<'PY'
import glob, sys
from PIL import Image, ImageChops
shots = sorted(glob.glob(sys.argv[1] + "/run-*.png"))
def colours(path):
    return len(Image.open(path).convert("RGB").resize((320, 180)).getcolors(1 << 16) or [])
ranked = sorted(shots, key=colours, reverse=True)
first = ranked[0]
def far(a, b):
    diff = ImageChops.difference(Image.open(a).convert("L").resize((160, 90)), Image.open(b).convert("L").resize((160, 90)))
    return sum(diff.getdata()) / (160 * 90) > 20
second = next((s for s in ranked[1:] if far(first, s)), ranked[1])
for name, path in (("saver-first-slide", min(first, second)), ("saver-later-slide", max(first, second))):
    Image.open(path).convert("RGB").save(f"{sys.argv[1]}/{name}.jpg", quality=85, optimize=True)
PY
keep "$work/saver-first-slide.jpg" "$out/saver-first-slide.jpg"
keep "$work/saver-later-slide.jpg" "$out/saver-later-slide.jpg"
kill "$saver"; wait "$saver" 2>/dev/null || true

# The settings dialog.
"$player" --package "$demo" /c >/dev/null 2>&1 &
dialog=$!
pids+=("$dialog")
window=$(settled "$dialog") || { echo "make-gallery: the settings dialog never showed" >&2; exit 1; }
read -r x y w h < <(box "$window")
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1280 ] || [ $((y + h)) -gt 720 ]; then
    echo "make-gallery: the settings dialog (${w}x${h}+${x}+${y}) does not fit on the screen" >&2
    exit 1
fi
sleep 1 # its banner and preview draw after the layout
shot "$window" "$work/settings-dialog.png"
keep "$work/settings-dialog.png" "$out/settings-dialog.png"
kill "$dialog"; wait "$dialog" 2>/dev/null || true

# The maker, with the demo opened as a project: the show playing above the slides, and
# an effect played on the demo's own pictures as the pointer rests on it.
"$build/tools/studio/ui/tessaviro-studio" "$demo" >/dev/null 2>&1 &
studio=$!
pids+=("$studio")
window=$(settled "$studio") || { echo "make-gallery: the studio never showed" >&2; exit 1; }
read -r x y w h < <(box "$window")
xdotool windowfocus --sync "$window"
xdotool mousemove $((x + w / 3)) $((y + h - 8)) key ctrl+space
sleep 1
xdotool key alt+e
sleep 1
# The pointer rests on an effect of the list, a little under the effect preview.
xdotool mousemove $((x + w - 220)) $((y + h / 2 + 40))
sleep 0.5
xdotool mousemove $((x + w - 218)) $((y + h / 2 + 42))
sleep 2.5
shot "$window" "$work/studio.png"
keep "$work/studio.png" "$out/studio.png"
kill "$studio"; wait "$studio" 2>/dev/null || true

# The effect sheet.
"$build/tools/effects/tessaviro-effects" sheet --size 128x80 --step 16 --out "$work/effect-sheet.png" >/dev/null
keep "$work/effect-sheet.png" "$out/effect-sheet.png"
