#!/usr/bin/env bash
# Makes the demo saver from pictures generated here and starts it in a window.
# Usage: scripts/make-demo.sh [BUILD_DIR] [--no-run]   (default: build)
# The demo saver is the player with the demo package appended: a file you can also
# start full screen yourself (BUILD_DIR/demo/tessaviro-demo.scr /s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=1
args=()
for a in "$@"; do
    if [ "$a" = --no-run ]; then run=0; else args+=("$a"); fi
done
build=$(cd "${args[0]:-$root/build}" && pwd)
tool="$build/tools/pkg/tessaviro-pkg"
demo="$build/demo"
mkdir -p "$demo"

# shellcheck source=lib/bmp.sh
source "$root/scripts/lib/bmp.sh"
bmp "$demo/sunrise.bmp" 640 480 1
bmp "$demo/meadow.bmp" 640 480 2
bmp "$demo/tiles.bmp" 480 360 3
bmp "$demo/rings.bmp" 640 480 4
bmp "$demo/background.bmp" 320 240 5
bmp "$demo/oval-mask.bmp" 640 480 6
bmp "$demo/preview.bmp" 152 112 1
bmp "$demo/banner.bmp" 400 60 2

# The pictures worth watching: landscapes and an abstract drawn by our own script
# (Python with numpy and Pillow); the test patterns above stand in where it cannot run.
picture_slides='
    {"file": "sunrise.bmp", "Caption": "Sunrise", "CaptionPosition": 5, "CaptionFontSize": 20},
    {"file": "meadow.bmp", "compressed": true, "Caption": "Meadow", "CaptionPosition": 0},'
later_slides='
    {"file": "tiles.bmp", "compressed": true, "SizingMode": 2},
    {"file": "rings.bmp", "compressed": true, "Caption": "Rings", "CaptionShadow": 1, "MaskIndex": 0}'
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)
drawn=() # what the demo shows that our scripts drew, for its About box
if [ -n "$python" ] && "$python" -c 'import numpy, PIL' 2>/dev/null &&
    "$python" "$root/scripts/draw-demo-pictures.py" "$demo"; then
    drawn+=("evening ridges, northern lights, a low sun over the sea, June hills and an abstract")
    picture_slides='
    {"file": "ridges.jpg", "Caption": "Evening light over the Silvertine range", "CaptionPosition": 5,
     "CaptionFontSize": 22, "CaptionShadow": 1},
    {"file": "aurora.jpg", "Caption": "Northern lights above Lake Orva", "CaptionPosition": 1,
     "CaptionFontSize": 20, "CaptionShadow": 1},'
    later_slides='
    {"file": "tide.jpg", "Caption": "Low sun at Calder Bay", "CaptionPosition": 5, "CaptionFontSize": 20,
     "CaptionShadow": 1},
    {"file": "meadow.jpg", "Caption": "Wildflower hills in June", "CaptionPosition": 5, "CaptionFontSize": 20,
     "CaptionShadow": 1},
    {"file": "ember.jpg", "Caption": "Ink and Ember", "CaptionPosition": 4, "CaptionFontSize": 26,
     "CaptionShadow": 1, "MaskIndex": 0}'
else
    echo "make-demo: no Python with numpy and Pillow (scripts/install-deps.sh installs them): test patterns instead"
fi

# midi FILE: a short tune on a vibraphone at full channel volume, as a Standard MIDI
# File written byte by byte (format 0, 96 ticks a quarter note at 120 beats a minute).
midi() {
    LC_ALL=C awk '
        function be(v, n,   i, s) { s = ""; for (i = n - 1; i >= 0; i--) s = s sprintf("%c", int(v / 256 ^ i) % 256); return s }
        BEGIN {
            split("72 76 79 84 83 79 76 79 81 77 72 77 76 72 67 72", notes, " ")
            track = sprintf("%c%c%c%c%c%c%c", 0, 192, 11, 0, 176, 7, 127)
            for (i = 1; i <= 16; i++) {
                track = track sprintf("%c%c%c%c", 0, 144, notes[i], 110) sprintf("%c%c%c%c", 96, 128, notes[i], 0)
            }
            track = track sprintf("%c%c%c%c", 0, 255, 47, 0)
            printf "MThd%s%s%s%s", be(6, 4), be(0, 2), be(1, 2), be(96, 2)
            printf "MTrk%s%s", be(length(track), 4), track
        }' >"$1"
}
midi "$demo/tune.mid"

# The clip: moonlight on the sea, drawn frame by frame by our own script (numpy) with
# the surf for its sound, and encoded by GStreamer. Where numpy is missing, five seconds
# of GStreamer's test sources with a quiet tick stand in.
clip_slide=""
if ! command -v gst-launch-1.0 >/dev/null 2>&1; then
    echo "make-demo: no gst-launch-1.0 (scripts/install-deps.sh installs it): the demo has no clip"
elif [ -n "$python" ] && "$python" -c 'import numpy' 2>/dev/null &&
    "$python" "$root/scripts/draw-demo-clip.py" "$demo/moonlight.avi"; then
    clip_slide='{"file": "moonlight.avi", "SizingMode": 0},'
    drawn+=("a moonlit sea in the clip")
elif gst-launch-1.0 -q videotestsrc num-buffers=125 pattern=ball motion=sweep background-color=0xff203050 \
        ! video/x-raw,width=480,height=270,framerate=25/1 ! jpegenc quality=70 ! avimux name=mux \
        ! filesink location="$demo/clip.avi" \
        audiotestsrc num-buffers=108 samplesperbuffer=1024 wave=ticks volume=0.3 \
        ! audio/x-raw,rate=22050,channels=1 ! mux. >/dev/null 2>&1; then
    clip_slide='{"file": "clip.avi", "SizingMode": 0},'
    echo "make-demo: no Python with numpy (scripts/install-deps.sh installs it): a test-pattern clip instead"
else
    echo "make-demo: GStreamer could not make the clip: the demo has no clip"
fi

# swf FILE: the stand-in Flash movie where there is no Python: 480 x 270 at 16 frames a
# second, written bit by bit: a yellow square flies across in an arc and stops after
# three seconds.
swf() {
    LC_ALL=C awk '
        function le(v, n,   s, i) { s = ""; for (i = 0; i < n; i++) { s = s sprintf("%c", v % 256); v = int(v / 256) } return s }
        function bits(v, n,   i) { for (i = n - 1; i >= 0; i--) B = B (int(v / 2 ^ i) % 2) }
        function sbits(v, n) { if (v < 0) v += 2 ^ n; bits(v, n) }
        function flush(   s, i, j, byte) {
            while (length(B) % 8) B = B "0"
            s = ""
            for (i = 1; i <= length(B); i += 8) { byte = 0; for (j = 0; j < 8; j++) byte = byte * 2 + substr(B, i + j, 1); s = s sprintf("%c", byte) }
            B = ""
            return s
        }
        function nb(v,   n) { n = 1; while (v < -(2 ^ (n - 1)) || v >= 2 ^ (n - 1)) n++; return n }
        function tag(code, body) {
            if (length(body) < 63) return le(code * 64 + length(body), 2) body
            return le(code * 64 + 63, 2) le(length(body), 4) body
        }
        function rect(x1, y1,   n) { n = nb(x1); if (nb(y1) > n) n = nb(y1); bits(n, 5); sbits(0, n); sbits(x1, n); sbits(0, n); sbits(y1, n); return flush() }
        function edge(dx, dy,   d, n) { d = dx ? dx : dy; n = nb(d); if (n < 2) n = 2; bits(3, 2); bits(n - 2, 4); bits(0, 1); bits(dx ? 0 : 1, 1); sbits(d, n) }
        function square(id, s, r, g, b,   body) {
            body = le(id, 2) rect(s, s) sprintf("%c%c%c%c%c%c", 1, 0, r, g, b, 0)
            bits(1, 4); bits(0, 4)
            bits(5, 6); bits(1, 5); sbits(0, 1); sbits(0, 1); bits(1, 1)
            edge(s, 0); edge(0, s); edge(-s, 0); edge(0, -s); bits(0, 6)
            return tag(2, body flush())
        }
        function place(first, x, y,   n, m) {
            n = nb(x); if (nb(y) > n) n = nb(y)
            bits(0, 2); bits(n, 5); sbits(x, n); sbits(y, n); m = flush()
            return first ? tag(26, sprintf("%c", 6) le(1, 2) le(1, 2) m) : tag(26, sprintf("%c", 5) le(1, 2) m)
        }
        BEGIN {
            W = 480 * 20; H = 270 * 20; S = 60 * 20; frames = 48
            tags = tag(9, sprintf("%c%c%c", 16, 48, 64)) square(1, S, 250, 200, 40)
            for (f = 0; f < frames; f++) {
                t = f / (frames - 1)
                tags = tags place(f == 0, int((W - S) * t), int((H - S) * (2 * t - 1) ^ 2))
                if (f == frames - 1) tags = tags tag(12, sprintf("%c%c", 7, 0))
                tags = tags tag(1, "")
            }
            body = rect(W, H) le(16 * 256, 2) le(frames, 2) tags tag(0, "")
            printf "FWS%c%s%s", 6, le(8 + length(body), 4), body
        }' >"$1"
}

# The Flash movie: dusk over the hills, vector shapes written by our own script (plain
# Python). Its last frame stops it, and its slide's own time (10 s) is longer than the
# movie (6 s), so that the slide ends with the movie rather than with its display time.
if [ -n "$python" ] && "$python" "$root/scripts/draw-demo-movie.py" "$demo/dusk.swf"; then
    movie=dusk.swf
    drawn+=("dusk over the hills in the Flash movie")
else
    echo "make-demo: no Python: a stand-in Flash movie instead"
    swf "$demo/flight.swf"
    movie=flight.swf
fi

# The About box tells what of the demo is drawn by code, and only that: the stand-ins
# above are not told.
about="Tessaviro's demo saver."
if [ ${#drawn[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${drawn[@]}")
    list=${list%, }
    about="${list^}: drawn by code."
    if [ ${#drawn[@]} -eq 3 ]; then
        about="${list^}: everything this demo shows is drawn by code."
    fi
fi

# A few effects of different families: slide, unfold, box, ellipse, propeller, zoom,
# crossfade.
effects=5,23,69,71,81,103,115
cat >"$demo/demo.json" <<JSON
{
  "header": {"Seconds": 4, "DisplayOrder": 0, "StartColor": "0x00402010", "EndColor": "0x00000000",
             "BackgroundStyle": 1, "BackgroundPictureMode": 0, "Stretch": 0, "EffectSpeed": 6,
             "Loop": true, "Mute": false, "ExitMouseMove": false, "ExitMouseButton": true,
             "ExitKeyboard": true, "ExitESC": true},
  "texts": {"Title": "Tessaviro Demo", "AboutText": "$about",
            "Effect": [$effects]},
  "preview": "preview.bmp",
  "banner": "banner.bmp",
  "background": "background.bmp",
  "masks": [{"file": "oval-mask.bmp", "compressed": true}],
  "slides": [
    $picture_slides
    $clip_slide
    {"file": "$movie", "SizingMode": 0, "ItemSeconds": 10},
    $later_slides
  ],
  "melodies": [{"file": "tune.mid"}]
}
JSON

saver="$demo/tessaviro-demo.scr"
player="$build/src/app/tessaviro"
if [ -x "$player" ]; then
    "$tool" build "$demo/demo.json" -o "$saver" --player "$player"
else
    "$tool" build "$demo/demo.json" -o "$saver" --bare
    echo "make-demo: no player built yet; the package is written on its own and inspected"
fi
"$tool" verify "$saver"
echo "make-demo: $saver"
if [ "$run" = 1 ] && [ -x "$player" ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "make-demo: no display to show the demo on; start it later with: $saver --windowed"
        exit 0
    fi
    echo "make-demo: starting the demo in a window (a key or a click ends it)"
    exec "$saver" --windowed
fi
