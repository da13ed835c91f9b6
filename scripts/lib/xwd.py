"""Reads a dump of a true-colour X screen, as `xwd -root` writes it.

Usage: python3 xwd.py DUMP.xwd [OUT.png [X Y W H]]

Prints the share of the screen's pixels that are not black (every seventh pixel
looked at), so a check can tell a lit screen from a blank one. With OUT.png it also
writes the screen, or the box X Y W H of it, as a PNG; that needs Pillow, and
without it only the share is printed (and a note on stderr).

xwd writes 32 bits a pixel, or 24 when the screen's windows use more than one visual
(a dialog beside the root window, say): both are read.
"""
import struct
import sys


def main(args):
    if len(args) not in (1, 2, 6):
        sys.exit(__doc__)
    data = open(args[0], 'rb').read()
    h = struct.unpack('>25I', data[:100])
    size, width, height, order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        sys.exit(f"xwd.py: {args[0]}: {bpp} bits a pixel, not a true-colour screen")
    step = bpp // 8
    start = size + ncolors * 12
    pixels = data[start:start + bpl * height]
    if len(pixels) < bpl * height:
        sys.exit(f"xwd.py: {args[0]}: the dump is cut short")
    samples = range(0, width * height, 7)
    lit = 0
    for i in samples:
        offset = (i // width) * bpl + (i % width) * step
        if pixels[offset:offset + 3] != b'\0\0\0':
            lit += 1
    print(f"{lit / len(samples):.3f}")
    if len(args) == 1:
        return
    try:
        from PIL import Image
    except ImportError:
        print(f"xwd.py: no Pillow: {args[1]} is not written", file=sys.stderr)
        return
    # Pixels are stored least significant byte first (order 0) or most.
    if step == 4:
        image = Image.frombuffer('RGBX', (width, height), pixels, 'raw', 'BGRX' if order == 0 else 'XRGB', bpl, 1)
    else:
        image = Image.frombuffer('RGB', (width, height), pixels, 'raw', 'BGR' if order == 0 else 'RGB', bpl, 1)
    if len(args) == 6:
        x, y, w, h = map(int, args[2:6])
        image = image.crop((x, y, x + w, y + h))
    image.convert('RGB').save(args[1], optimize=True)


if __name__ == '__main__':
    main(sys.argv[1:])
