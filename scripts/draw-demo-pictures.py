#!/usr/bin/env python3
"""Draws the demo saver's pictures: four landscapes and one abstract, all computed here
from noise and gradients (no picture comes from anywhere else), plus the settings
dialog's banner and the preview picture.

Usage: draw-demo-pictures.py OUT_DIR
Writes OUT_DIR/{ridges,aurora,tide,meadow,ember}.jpg, preview.bmp, banner.bmp and
background.bmp.
"""
import sys

import numpy as np
from PIL import Image, ImageFilter

W, H = 1280, 720
rng = np.random.default_rng(20260101)


def noise(w, h, cell, octaves=4):
    """Smooth value noise in 0..1: random grids scaled up bicubically, summed."""
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        gw, gh = max(2, w // cell + 2), max(2, h // cell + 2)
        grid = rng.random((gh, gw), dtype=np.float32)
        big = Image.fromarray(grid, mode="F").resize((w, h), Image.BICUBIC)
        total += amp * np.asarray(big)
        norm += amp
        amp *= 0.5
        cell = max(1, cell // 2)
    return np.clip(total / norm, 0, 1)


def ridge(w, cell, octaves=5):
    """A 1-D profile in 0..1 along x."""
    return noise(w, 1, cell, octaves)[0]


def blur(values, kind):
    """A blurred copy of a 0..255 array (Pillow filters 8-bit images)."""
    image = Image.fromarray(np.clip(values, 0, 255).astype(np.uint8), "L").filter(kind)
    return np.asarray(image, np.float32)


def mix(a, b, t):
    t = np.asarray(t, np.float32)[..., None]
    return np.asarray(a, np.float32) * (1 - t) + np.asarray(b, np.float32) * t


def vertical(top, bottom, h=H, w=W, curve=1.0):
    t = (np.linspace(0, 1, h, dtype=np.float32) ** curve)[:, None].repeat(w, 1)
    return mix(top, bottom, t)


def glow(cx, cy, radius, w=W, h=H):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.hypot(x - cx * w, y - cy * h) / (radius * w)
    return np.exp(-d * d)


def save(img, path, **kw):
    Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB").save(path, **kw)


def ridges():
    """Evening light over mountain ridges, the far ones lost in haze."""
    img = vertical((28, 30, 84), (250, 150, 96), curve=0.8)
    img = mix(img, (255, 214, 150), 0.85 * glow(0.68, 0.40, 0.22))
    img = mix(img, (255, 246, 220), (glow(0.68, 0.40, 0.035) > 0.5).astype(np.float32))
    haze = np.array((236, 150, 120), np.float32)
    y = np.arange(H, dtype=np.float32)[:, None]
    layers = [(0.50, 0.16, 260, (88, 64, 110)), (0.60, 0.15, 200, (64, 44, 86)),
              (0.70, 0.14, 150, (42, 30, 62)), (0.82, 0.12, 110, (20, 16, 34))]
    for depth, (base, height, cell, colour) in enumerate(layers):
        top = (base - height * ridge(W, cell)) * H
        mask = (y >= top[None, :]).astype(np.float32)
        shade = mix(colour, haze, 0.55 - depth * 0.17)
        # Light falls on the ridge line and fades below it.
        shade = shade * (1.0 - 0.25 * np.clip((y - top[None, :]) / (0.25 * H), 0, 1))[..., None]
        img = img * (1 - mask[..., None]) + shade * mask[..., None]
    return img


def aurora():
    """Northern lights over a still lake, stars, a dark shore of firs."""
    sky_h = int(H * 0.64)
    img = vertical((6, 10, 30), (18, 40, 70), h=sky_h)
    stars = rng.random((sky_h, W)) > 0.9985
    bright = rng.random((sky_h, W)) * 200 + 55
    img += blur(stars * bright, ImageFilter.GaussianBlur(0.7))[..., None] * 2.2
    y, x = np.mgrid[0:sky_h, 0:W].astype(np.float32)
    centre = sky_h * (0.42 + 0.12 * np.sin(x / W * 5.5 + 0.6) + 0.05 * np.sin(x / W * 13.0))
    streaks = noise(W, 1, 12, 3)[0][None, :] ** 1.6
    above = np.clip((centre - y) / (0.30 * sky_h), 0, 1)
    below = np.clip((y - centre) / (0.05 * sky_h), 0, 1)
    curtain = np.exp(-4 * above) * np.exp(-6 * below * below) * (y <= centre + 0.2 * sky_h)
    curtain *= 0.35 + 1.1 * streaks
    colour = mix((60, 255, 150), (190, 80, 220), np.clip(above * 1.6, 0, 1))
    img += colour * curtain[..., None] * 0.95
    # Firs along the shore.
    shore = np.full(W, sky_h - 6, np.float32)
    for _ in range(140):
        cx, hgt, half = rng.integers(0, W), rng.uniform(20, 70), rng.uniform(6, 14)
        xs = np.arange(max(0, int(cx - half)), min(W, int(cx + half)))
        shore[xs] = np.minimum(shore[xs], sky_h - 6 - hgt * (1 - np.abs(xs - cx) / half))
    img[(y >= shore[None, :])] = (4, 8, 12)
    # The lake mirrors the sky, darker, broken by ripples.
    lake_h = H - sky_h
    rows = np.arange(lake_h)
    source = np.clip(sky_h - 1 - rows * 1.0, 0, sky_h - 1).astype(int)
    lake = img[source] * 0.55
    for r in range(lake_h):
        lake[r] = np.roll(lake[r], int(3 * np.sin(r * 0.9) * (1 + r / lake_h * 3)), axis=0)
    return np.concatenate([img, lake], axis=0)


def tide():
    """Low sun over the sea; its glitter runs towards the shore."""
    horizon = int(H * 0.55)
    sky = vertical((70, 52, 110), (250, 170, 130), h=horizon, curve=1.3)
    sky = mix(sky, (255, 226, 170), 0.9 * glow(0.42, 0.93, 0.2, h=horizon))
    sun = glow(0.42, 0.86, 0.03, h=horizon) > 0.4
    sky[sun] = (255, 240, 205)
    clouds = noise(W, horizon, 160, 5)
    band = np.exp(-((np.arange(horizon)[:, None] / horizon - 0.45) / 0.12) ** 2)
    cloud = np.clip((clouds - 0.52) * 4, 0, 1) * band
    sky = mix(sky, (120, 70, 110), cloud * 0.8)
    sea_h = H - horizon
    sea = vertical((50, 50, 90), (18, 24, 50), h=sea_h, curve=0.7)
    y, x = np.mgrid[0:sea_h, 0:W].astype(np.float32)
    spread = 0.02 + 0.14 * (y / sea_h)
    column = np.exp(-((x / W - 0.42) / spread) ** 2)
    sparkle = rng.random((sea_h, W)) < (0.02 + 0.5 * column)
    streak = blur(sparkle * 255.0, ImageFilter.BoxBlur(2))
    sea = mix(sea, (255, 214, 160), np.clip(streak / 90, 0, 1) * (0.3 + 0.7 * column))
    swell = 0.5 + 0.5 * np.sin(y * (0.25 + y / sea_h * 0.4) + 2 * np.sin(x / 90))
    sea *= (0.85 + 0.15 * swell)[..., None]
    return np.concatenate([sky, sea], axis=0)


def meadow():
    """Rolling hills in June: clouds, green slopes, wildflowers in front."""
    img = vertical((70, 130, 210), (190, 220, 240), curve=0.9)
    clouds = noise(W, H, 220, 6)
    fade = np.clip(1 - np.arange(H)[:, None] / (0.6 * H), 0, 1)
    img = mix(img, (252, 252, 255), np.clip((clouds - 0.5) * 3.5, 0, 1) * fade)
    y = np.arange(H, dtype=np.float32)[:, None]
    hills = [(0.58, 0.06, 300, (120, 160, 110)), (0.66, 0.08, 240, (90, 150, 70)),
             (0.78, 0.09, 200, (70, 135, 45))]
    for base, height, cell, colour in hills:
        top = (base - height * ridge(W, cell, 3)) * H
        mask = (y >= top[None, :]).astype(np.float32)
        depth = np.clip((y - top[None, :]) / (0.3 * H), 0, 1)
        shade = mix(np.array(colour) * 1.15, np.array(colour) * 0.75, depth)
        img = img * (1 - mask[..., None]) + shade * mask[..., None]
    grass = noise(W, H, 6, 2)[..., None]
    front = (y > 0.72 * H).astype(np.float32)[..., None]
    img = img * (1 - 0.18 * front * grass)
    colours = np.array([(250, 240, 90), (240, 90, 110), (250, 250, 250), (170, 110, 230)], np.float32)
    for _ in range(2600):
        fy = rng.uniform(0.74, 1.0) * H
        fx = rng.uniform(0, W)
        r = 1 + (fy / H - 0.74) * 9
        c = colours[rng.integers(0, len(colours))]
        y0, y1 = int(max(0, fy - r)), int(min(H, fy + r + 1))
        x0, x1 = int(max(0, fx - r)), int(min(W, fx + r + 1))
        yy, xx = np.mgrid[y0:y1, x0:x1]
        dot = (yy - fy) ** 2 + (xx - fx) ** 2 <= r * r
        img[y0:y1, x0:x1][dot] = c
    return img


def ember():
    """Abstract: ink and ember, bands of colour folded through each other."""
    y, x = np.mgrid[0:H, 0:W].astype(np.float32)
    u, v = x / W * 6.0, y / H * 6.0
    warp = noise(W, H, 420, 3) * 2.5
    t = np.sin(u + 1.7 * np.sin(v * 0.8 + warp) + 0.6 * np.sin(u * 1.9 - v))
    t = 0.5 + 0.5 * t
    stops = np.array([(10, 12, 36), (40, 30, 90), (200, 60, 60), (250, 170, 70), (255, 240, 200)], np.float32)
    pos = t * (len(stops) - 1)
    i = np.clip(pos.astype(int), 0, len(stops) - 2)
    f = (pos - i)[..., None]
    img = stops[i] * (1 - f) + stops[i + 1] * f
    lines = np.abs(np.sin(t * 40)) < 0.06
    img[lines] *= 0.55
    return img


def main():
    out = sys.argv[1]
    pictures = {"ridges": ridges, "aurora": aurora, "tide": tide, "meadow": meadow, "ember": ember}
    drawn = {}
    for name, draw in pictures.items():
        drawn[name] = draw()
        save(drawn[name], f"{out}/{name}.jpg", quality=90)
    # The preview shows in the host's little monitor; the banner tops the settings.
    preview = Image.fromarray(np.clip(drawn["ridges"], 0, 255).astype(np.uint8)).resize((152, 112), Image.LANCZOS)
    preview.save(f"{out}/preview.bmp")
    banner = Image.fromarray(np.clip(drawn["ember"], 0, 255).astype(np.uint8)).crop((0, 300, W, 360))
    banner.resize((400, 60), Image.LANCZOS).save(f"{out}/banner.bmp")
    # The background behind masked and smaller pictures: a quiet night blue.
    background = mix((8, 10, 26), (24, 30, 60), noise(320, 240, 80, 3))
    save(background, f"{out}/background.bmp")


if __name__ == "__main__":
    main()
