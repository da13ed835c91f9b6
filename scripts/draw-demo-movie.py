#!/usr/bin/env python3
"""Draws the demo saver's Flash movie: dusk over the hills. The sun sinks behind the
hills while the sky darkens, a crescent moon rises, stars come out, a light goes on in
a cottage and a few birds fly home. Every shape is a vector drawing of our own, written
tag by tag; the last frame stops the movie, so that its slide ends with it.

Usage: draw-demo-movie.py OUT.swf
Pure Python (no packages): a zlib-compressed SWF 8 movie of 480 x 270 at 24 frames a
second, six seconds long.
"""
import math
import struct
import sys
import zlib

W, H = 480, 270
FPS = 24
FRAMES = 6 * FPS
TWIPS = 20


# --- The file format: bit fields, records and tags ---------------------------------

def signed_bits(*values):
    """Bits a signed field needs to hold every value."""
    n = 1
    for v in values:
        while not -(1 << (n - 1)) <= v < (1 << (n - 1)):
            n += 1
    return n


class Bits:
    """A bit field written from the most significant bit on, padded to whole bytes."""

    def __init__(self):
        self.bits = []

    def u(self, value, n):
        if value < 0 or value >= 1 << n:
            raise ValueError(f"{value} does not fit in {n} unsigned bits")
        self.bits += [(value >> i) & 1 for i in range(n - 1, -1, -1)]

    def s(self, value, n):
        if not -(1 << (n - 1)) <= value < (1 << (n - 1)):
            raise ValueError(f"{value} does not fit in {n} signed bits")
        self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def rect(x0, x1, y0, y1):
    b = Bits()
    n = signed_bits(x0, x1, y0, y1)
    b.u(n, 5)
    for v in (x0, x1, y0, y1):
        b.s(v, n)
    return b.bytes()


def matrix(x=0.0, y=0.0, scale_x=1.0, scale_y=1.0, skew0=0.0, skew1=0.0):
    """A MATRIX record; x and y in pixels. Scale and skew are 16.16 fixed point."""
    b = Bits()

    def pair(first, second):
        n = signed_bits(first, second)
        b.u(n, 5)
        b.s(first, n)
        b.s(second, n)

    # Scale and skew are each there only when they differ from none (a flag bit first).
    for first, second, neutral in ((scale_x, scale_y, 1.0), (skew0, skew1, 0.0)):
        present = (first, second) != (neutral, neutral)
        b.u(1 if present else 0, 1)
        if present:
            pair(round(first * 65536), round(second * 65536))
    pair(round(x * TWIPS), round(y * TWIPS))
    return b.bytes()


def colour_transform(mult=(1.0, 1.0, 1.0, 1.0), add=(0, 0, 0, 0)):
    """A CXFORMWITHALPHA record: multipliers in 8.8 fixed point, then additions."""
    m = [round(v * 256) for v in mult]
    a = [round(v) for v in add]
    b = Bits()
    b.u(1, 1)  # has additions
    b.u(1, 1)  # has multipliers
    n = signed_bits(*m, *a)
    b.u(n, 4)
    for v in m + a:
        b.s(v, n)
    return b.bytes()


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def rgba(c):
    return bytes(c) if len(c) == 4 else bytes(c) + b"\xff"


def solid(c):
    return b"\x00" + rgba(c)


def gradient(kind, stops, gradient_matrix):
    """A linear (0x10) or radial (0x12) gradient; stops are (0..255, RGBA) pairs.
    The gradient's square runs from -16384 to 16384 twips before its matrix."""
    if not 1 <= len(stops) <= 8:
        raise ValueError("a shape's gradient has one to eight stops")
    body = bytes([kind]) + gradient_matrix + bytes([len(stops)])  # pad and interpolate 0
    for ratio, c in stops:
        body += bytes([ratio]) + rgba(c)
    return body


def vertical(top, bottom, stops):
    """A linear gradient running down from y = top to y = bottom (pixels)."""
    scale = (bottom - top) * TWIPS / 32768
    return gradient(0x10, stops, matrix(W / 2, (top + bottom) / 2, 0.0, 0.0, scale, -scale))


def radial(cx, cy, radius, stops):
    scale = radius * TWIPS / 16384
    return gradient(0x12, stops, matrix(cx, cy, scale, scale))


# --- Shapes ------------------------------------------------------------------------

class Path:
    """A closed outline in pixels: a start, then straight and curved (quadratic) edges."""

    def __init__(self, x, y):
        self.start = (x, y)
        self.edges = []  # ("line", x, y) or ("curve", cx, cy, x, y)

    def line(self, x, y):
        self.edges.append(("line", x, y))
        return self

    def curve(self, cx, cy, x, y):
        self.edges.append(("curve", cx, cy, x, y))
        return self

    def close(self):
        if self.edges and self.edges[-1][-2:] != self.start:
            self.line(*self.start)
        return self

    def points(self):
        """Every point: the start, then each edge's control point (curves) and end."""
        yield self.start
        for e in self.edges:
            yield from zip(e[1::2], e[2::2])

    def anchor_indices(self):
        """Where the edges' end points are in points()."""
        i = 0
        for e in self.edges:
            i += len(e) // 2
            yield i


def circle(cx, cy, r):
    """A circle of eight quadratic curves (control points on the tangents' meeting)."""
    k = r / math.cos(math.pi / 8)
    path = Path(cx + r, cy)
    for i in range(1, 9):
        a, m = i * math.pi / 4, (i - 0.5) * math.pi / 4
        path.curve(cx + k * math.cos(m), cy + k * math.sin(m), cx + r * math.cos(a), cy + r * math.sin(a))
    return path


def smooth(points):
    """A smooth outline through the midpoints between points, each point pulling it as
    a control point."""
    mids = [((points[i][0] + points[(i + 1) % len(points)][0]) / 2,
             (points[i][1] + points[(i + 1) % len(points)][1]) / 2) for i in range(len(points))]
    path = Path(*mids[-1])
    for p, m in zip(points, mids):
        path.curve(p[0], p[1], m[0], m[1])
    return path


def define_shape(shape_id, fills, paths):
    """DefineShape3: `paths` pairs each Path with its 1-based fill style, drawn with
    that fill on the inside (the right hand of a clockwise outline on screen)."""
    twips = [[(round(x * TWIPS), round(y * TWIPS)) for x, y in p.points()] for p, _ in paths]
    xs = [x for pts in twips for x, _ in pts]
    ys = [y for pts in twips for _, y in pts]
    body = struct.pack("<H", shape_id) + rect(min(xs) - 20, max(xs) + 20, min(ys) - 20, max(ys) + 20)
    body += bytes([len(fills)]) + b"".join(fills) + b"\x00"  # fills, no lines
    fill_bits = max(1, len(fills).bit_length())
    b = Bits()
    b.u(fill_bits, 4)
    b.u(0, 4)
    for (path, fill), pts in zip(paths, twips):
        anchors = [pts[0]] + [pts[i] for i in path.anchor_indices()]
        area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(anchors, anchors[1:]))
        b.u(0, 1)  # a style change
        b.u(0, 1)  # no new styles
        b.u(0, 1)  # no line style
        b.u(1, 1)  # fill style 1 (on the right hand of the edges)
        b.u(1, 1)  # fill style 0 (on the left hand)
        b.u(1, 1)  # move
        sx, sy = pts[0]
        n = signed_bits(sx, sy)
        b.u(n, 5)
        b.s(sx, n)
        b.s(sy, n)
        # With y growing downwards, a positive area is a clockwise outline, whose inside
        # is on the right hand.
        b.u(0 if area > 0 else fill, fill_bits)
        b.u(fill if area > 0 else 0, fill_bits)
        # Edges are deltas between rounded points, so every outline closes exactly.
        x, y = sx, sy
        i = 1
        for e in path.edges:
            if e[0] == "line":
                nx, ny = pts[i]
                i += 1
                dx, dy = nx - x, ny - y
                if dx or dy:
                    n = max(2, signed_bits(dx, dy))
                    b.u(1, 1)  # an edge
                    b.u(1, 1)  # straight
                    b.u(n - 2, 4)
                    b.u(1, 1)  # general line
                    b.s(dx, n)
                    b.s(dy, n)
                x, y = nx, ny
            else:
                (cx, cy), (nx, ny) = pts[i], pts[i + 1]
                i += 2
                d = (cx - x, cy - y, nx - cx, ny - cy)
                n = max(2, signed_bits(*d))
                b.u(1, 1)  # an edge
                b.u(0, 1)  # curved
                b.u(n - 2, 4)
                for v in d:
                    b.s(v, n)
                x, y = nx, ny
    b.u(0, 6)  # end of the shape
    return tag(32, body + b.bytes())


def place(depth, shape_id=None, at=None, cx=None, first=False):
    """PlaceObject2: puts a character at a depth (first=True) or changes the one there:
    a new character, a matrix, a colour transform."""
    flags = 0 if first else 0x01
    body = b""
    if shape_id is not None:
        flags |= 0x02
        body += struct.pack("<H", shape_id)
    if at is not None:
        flags |= 0x04
        body += at
    if cx is not None:
        flags |= 0x08
        body += cx
    return tag(26, bytes([flags]) + struct.pack("<H", depth) + body)


# --- The scene ---------------------------------------------------------------------

def ease(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def hill(points, base=H + 4):
    """A hill's outline: a smooth crest through points, then down to below the frame."""
    path = Path(points[0][0], points[0][1])
    for i in range(1, len(points) - 1):
        mx, my = (points[i][0] + points[i + 1][0]) / 2, (points[i][1] + points[i + 1][1]) / 2
        if i == len(points) - 2:
            mx, my = points[-1]
        path.curve(points[i][0], points[i][1], mx, my)
    path.line(points[-1][0], base).line(points[0][0], base)
    return path.close()


def bird(wing):
    """A bird seen from behind, wings at `wing` (-1 down to 1 up), centred on its body."""
    tip_y = -9 * wing
    elbow_y = -4 * wing - 2
    return (Path(0, 1)
            .curve(-4, elbow_y, -14, tip_y)
            .curve(-7, elbow_y + 3, -1, -1)
            .curve(0, -2.5, 1, -1)
            .curve(7, elbow_y + 3, 14, tip_y)
            .curve(4, elbow_y, 0, 1)
            .close())


def stars(seed, count):
    """Small four-pointed sparkles scattered over the upper sky."""
    state = seed
    paths = []
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        x = 8 + (state % 4640) / 10
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        y = 6 + (state % 1300) / 10
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        r = 0.6 + ((state % 100) / 100) ** 2 * 1.4
        paths.append(Path(x, y - r * 1.8)
                     .curve(x + r * 0.25, y - r * 0.25, x + r * 1.8, y)
                     .curve(x + r * 0.25, y + r * 0.25, x, y + r * 1.8)
                     .curve(x - r * 0.25, y + r * 0.25, x - r * 1.8, y)
                     .curve(x - r * 0.25, y - r * 0.25, x, y - r * 1.8)
                     .close())
    return paths


def movie():
    tags = tag(69, b"\x00\x00\x00\x00")  # FileAttributes: ActionScript 1 and 2, no network
    tags += tag(9, bytes((20, 14, 40)))  # SetBackgroundColor
    sky = Path(0, 0).line(W, 0).line(W, H).line(0, H).close()
    tags += define_shape(1, [vertical(0, 190, [(0, (58, 40, 110)), (110, (170, 80, 128)),
                                               (190, (246, 146, 96)), (255, (255, 210, 140))])],
                         [(sky, 1)])
    tags += define_shape(2, [vertical(0, 200, [(0, (8, 10, 34)), (150, (30, 34, 82)),
                                               (255, (70, 62, 118))])], [(sky, 1)])
    tags += define_shape(3, [solid((255, 250, 235))], [(p, 1) for p in stars(7, 26)])
    tags += define_shape(4, [solid((220, 230, 255))], [(p, 1) for p in stars(91, 26)])
    # The sun: a disc with a hard rim inside a glow that fades to nothing.
    tags += define_shape(5, [radial(0, 0, 70, [(0, (255, 250, 220)), (64, (255, 228, 150)),
                                               (69, (255, 190, 110, 170)), (140, (255, 150, 90, 70)),
                                               (255, (255, 120, 90, 0))])], [(circle(0, 0, 70), 1)])
    # The moon: a crescent between two arcs, and its faint glow.
    tags += define_shape(6, [radial(0, 0, 40, [(0, (230, 230, 255, 90)), (255, (200, 200, 255, 0))])],
                         [(circle(0, 0, 40), 1)])
    crescent = Path(0, -13).curve(-26, 0, 0, 13).curve(-12, 0, 0, -13).close()
    tags += define_shape(7, [solid((250, 244, 210))], [(crescent, 1)])
    # Clouds lit from below by the low sun.
    for shape_id, pts in ((8, [(0, 0), (30, -14), (62, -10), (90, -20), (130, -6), (150, 4), (70, 8)]),
                          (9, [(0, 0), (24, -8), (60, -12), (96, -4), (110, 4), (50, 7)])):
        tags += define_shape(shape_id, [vertical(-20, 8, [(0, (255, 190, 170, 150)), (255, (150, 80, 120, 210))])],
                             [(smooth(pts), 1)])
    # Three ranges of hills, lighter and hazier further off.
    tags += define_shape(10, [vertical(150, 260, [(0, (120, 80, 130)), (255, (80, 54, 104))])],
                         [(hill([(-10, 196), (40, 176), (110, 170), (170, 188), (240, 196), (300, 172),
                                 (360, 160), (420, 178), (490, 186)]), 1)])
    tags += define_shape(11, [vertical(170, 270, [(0, (76, 50, 92)), (255, (46, 30, 66))])],
                         [(hill([(-10, 214), (60, 206), (130, 192), (200, 212), (270, 222), (340, 204),
                                 (410, 198), (490, 214)]), 1)])
    tags += define_shape(12, [vertical(190, 270, [(0, (40, 26, 56)), (255, (20, 12, 32))])],
                         [(hill([(-10, 240), (70, 232), (150, 222), (230, 230), (300, 246), (380, 238),
                                 (440, 226), (490, 232)]), 1)])
    # A cottage on the near hill, and its window.
    cottage = Path(-12, 0).line(-12, -12).line(-15, -12).line(0, -24).line(5, -20).line(5, -26) \
        .line(8, -26).line(8, -17).line(15, -12).line(12, -12).line(12, 0).close()
    tags += define_shape(13, [solid((18, 11, 28))], [(cottage, 1)])
    window = Path(-3, -10).line(3, -10).line(3, -4).line(-3, -4).close()
    tags += define_shape(14, [solid((255, 214, 120))], [(window, 1)])
    tags += define_shape(15, [radial(0, 0, 16, [(0, (255, 200, 110, 130)), (255, (255, 180, 90, 0))])],
                         [(circle(0, 0, 16), 1)])
    wings = [1.0, 0.4, -0.3, -0.8, -0.3, 0.4]  # a wing beat, frame by frame
    for i, w in enumerate(wings):
        tags += define_shape(20 + i, [solid((24, 16, 36))], [(bird(w), 1)])

    # Depths, back to front.
    SKY, NIGHT, STARS_A, STARS_B, MOON_GLOW, MOON, SUN, CLOUD_A, CLOUD_B = range(1, 10)
    FAR, MID, NEAR, COTTAGE, GLOW, WINDOW = range(10, 16)
    BIRDS = 16
    flock = [  # start frame, start height, size, flight bob phase
        (10, 92, 1.3, 0.0), (16, 80, 1.05, 1.3), (22, 104, 0.9, 2.1), (60, 60, 0.7, 0.7)]
    cottage_at = (352, 241)

    for f in range(FRAMES):
        t = f / (FRAMES - 1)  # 0 .. 1 over the movie
        first = f == 0
        dusk = ease(t * 1.25)  # how far night has come
        if first:
            tags += place(SKY, 1, matrix(), first=True)
        tags += place(NIGHT, 2 if first else None, None,
                      colour_transform((1, 1, 1, lerp(0.0, 0.88, dusk))), first=first)
        for depth, shape_id, phase in ((STARS_A, 3, 0.0), (STARS_B, 4, 2.0)):
            twinkle = 0.75 + 0.25 * math.sin(f / 5 + phase)
            alpha = ease((t - 0.3) / 0.5) * twinkle
            tags += place(depth, shape_id if first else None, None,
                          colour_transform((1, 1, 1, alpha)), first=first)
        rise = ease(t * 1.1)
        tags += place(MOON_GLOW, 6 if first else None, matrix(lerp(96, 120, rise), lerp(215, 64, rise)),
                      colour_transform((1, 1, 1, ease((t - 0.2) / 0.6))), first=first)
        tags += place(MOON, 7 if first else None, matrix(lerp(96, 120, rise), lerp(215, 64, rise)), first=first)
        sink = ease(t * 1.15)
        tags += place(SUN, 5 if first else None, matrix(lerp(300, 318, sink), lerp(146, 232, sink)),
                      colour_transform((1, lerp(1, 0.8, sink), lerp(1, 0.7, sink), 1)), first=first)
        fade = (lerp(1, 0.35, dusk), lerp(1, 0.35, dusk), lerp(1, 0.5, dusk), 1)
        tags += place(CLOUD_A, 8 if first else None, matrix(lerp(250, 214, t), 70), colour_transform(fade),
                      first=first)
        tags += place(CLOUD_B, 9 if first else None, matrix(lerp(20, -4, t), 112, 0.9, 0.9),
                      colour_transform(fade), first=first)
        for depth, shape_id, dim in ((FAR, 10, 0.45), (MID, 11, 0.5), (NEAR, 12, 0.6)):
            m = lerp(1, 1 - dim, dusk)
            tags += place(depth, shape_id if first else None, matrix() if first else None,
                          colour_transform((m, m, lerp(1, 1 - dim * 0.6, dusk), 1)), first=first)
        # The cottage darkens with the near hill it stands on.
        m = lerp(1, 0.4, dusk)
        tags += place(COTTAGE, 13 if first else None, matrix(*cottage_at) if first else None,
                      colour_transform((m, m, lerp(1, 0.64, dusk), 1)), first=first)
        light = ease((t - 0.45) / 0.08)
        if f == round(0.45 * (FRAMES - 1)):
            tags += place(GLOW, 15, matrix(cottage_at[0], cottage_at[1] - 7),
                          colour_transform((1, 1, 1, 0)), first=True)
            tags += place(WINDOW, 14, matrix(*cottage_at), colour_transform((1, 1, 1, 0)), first=True)
        elif f > round(0.45 * (FRAMES - 1)):
            tags += place(GLOW, None, None, colour_transform((1, 1, 1, light)))
            tags += place(WINDOW, None, None, colour_transform((1, 1, 1, light)))
        for i, (start, height, size, bob) in enumerate(flock):
            age = f - start
            if age < 0:
                continue
            # Right to left along a gentle wave, slowly climbing, a beat every six frames.
            x = W + 20 - age * 4.2 * size ** 0.5
            y = height - age * 0.18 + 7 * math.sin(age / 9 + bob)
            if x < -30:
                if x + 4.2 * size ** 0.5 >= -30:
                    tags += tag(28, struct.pack("<H", BIRDS + i))  # RemoveObject2: flown off
                continue
            beat = 20 + (age + i * 2) % len(wings)
            tags += place(BIRDS + i, beat, matrix(x, y, size, size), first=age == 0)
        if f == FRAMES - 1:
            tags += tag(12, b"\x07\x00")  # DoAction: stop, so the slide ends with the movie
        tags += tag(1)  # ShowFrame
    tags += tag(0)  # End

    body = rect(0, W * TWIPS, 0, H * TWIPS) + struct.pack("<HH", FPS * 256, FRAMES) + tags
    return b"CWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + zlib.compress(body, 9)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(movie())


if __name__ == "__main__":
    main()
