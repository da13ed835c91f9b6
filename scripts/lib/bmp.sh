# shellcheck shell=bash
# Sourced by the scripts that make test pictures without an image library (the demo,
# the app benchmarks): one writer of 24-bit Windows bitmaps, in awk.
#
# bmp FILE WIDTH HEIGHT STYLE [SHADE]: a bitmap of a generated pattern.
#   1  red across, green down, over blue       4  rings around the centre
#   2  a diagonal green over a blue fade       5  a dark blue that lightens downwards
#   3  tiles of 40 pixels in two colours       6  a white oval on black (a mask)
#   shade  blue rising across and green rising upwards, in steps of one a pixel,
#          over a red of SHADE (0-255); the blue starts at SHADE too
bmp() {
    LC_ALL=C awk -v w="$2" -v h="$3" -v style="$4" -v shade="${5:-0}" '
        function le(v, n,   i) { for (i = 0; i < n; i++) { printf "%c", v % 256; v = int(v / 256) } }
        BEGIN {
            row = w * 3; pad = (4 - row % 4) % 4; size = (row + pad) * h
            printf "BM"; le(54 + size, 4); le(0, 4); le(54, 4)
            le(40, 4); le(w, 4); le(h, 4); le(1, 2); le(24, 2); le(0, 4); le(size, 4)
            le(2835, 4); le(2835, 4); le(0, 4); le(0, 4)
            # The rows go bottom first; y counts from the top of the picture.
            for (y = h - 1; y >= 0; y--) {
                for (x = 0; x < w; x++) {
                    if (style == "shade")  { r = shade; g = (h - 1 - y) % 256; b = (x + shade) % 256 }
                    else if (style == 1) { r = int(255 * x / w); g = int(255 * y / h); b = 160 }
                    else if (style == 2) { r = 40; g = int(255 * (x + y) / (w + h)); b = int(255 * (w - x) / w) }
                    else if (style == 3) { c = (int(x / 40) + int(y / 40)) % 2; r = c ? 240 : 30; g = c ? 200 : 60; b = c ? 60 : 120 }
                    else if (style == 4) { dx = x - w / 2; dy = y - h / 2; d = int(sqrt(dx * dx + dy * dy)); r = d * 3 % 256; g = 90; b = 255 - d % 256 }
                    else if (style == 6) { dx = (x - w / 2) / w; dy = (y - h / 2) / h; d = sqrt(dx * dx + dy * dy); v = d < 0.35 ? 255 : (d < 0.45 ? int(255 * (0.45 - d) / 0.1) : 0); r = v; g = v; b = v }
                    else                 { r = 20; g = 20 + int(60 * y / h); b = 60 + int(120 * y / h) }
                    printf "%c%c%c", b, g, r
                }
                for (p = 0; p < pad; p++) printf "%c", 0
            }
        }' >"$1"
}
