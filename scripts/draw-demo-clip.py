#!/usr/bin/env python3
"""Draws the demo saver's video clip: moonlight on a night sea. The moon climbs a little,
clouds drift across it, stars twinkle, waves roll under a shimmering path of light and
a lighthouse on the headland flashes; the sound is the surf. Every frame and sample is
computed here (numpy), and GStreamer encodes them: Motion JPEG pictures and PCM sound
in an AVI.

Usage: draw-demo-clip.py OUT.avi
Needs numpy and gst-launch-1.0 (rawparse, jpeg and avi plugins). Exits non-zero, with
OUT.avi removed, when either is missing or the encoder fails.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

W, H = 480, 270
FPS = 25
SECONDS = 6
FRAMES = FPS * SECONDS
RATE = 16000  # sound samples a second, mono
QUALITY = 62  # JPEG quality: the clip is shipped in the package, so it stays small

HORIZON = int(H * 0.57)
rng = np.random.default_rng(20260214)


def smoothstep(t):
    t = np.clip(t, 0, 1)
    return t * t * (3 - 2 * t)


def noise(w, h, cell, octaves=4):
    """Smooth value noise in 0..1: random grids blended up with smoothstep, summed."""
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        grid = rng.random((h // cell + 2, w // cell + 2)).astype(np.float32)
        ys, xs = np.arange(h) / cell, np.arange(w) / cell
        y0, x0 = ys.astype(int), xs.astype(int)
        fy, fx = smoothstep(ys - y0)[:, None], smoothstep(xs - x0)[None, :]
        a, b = grid[y0][:, x0], grid[y0][:, x0 + 1]
        c, d = grid[y0 + 1][:, x0], grid[y0 + 1][:, x0 + 1]
        total += amp * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy)
        norm += amp
        amp *= 0.5
        cell = max(1, cell // 2)
    return total / norm


def mix(a, b, t):
    t = np.asarray(t, np.float32)[..., None]
    return np.asarray(a, np.float32) * (1 - t) + np.asarray(b, np.float32) * t


class Scene:
    """What stays put from frame to frame, computed once."""

    def __init__(self):
        y = np.arange(HORIZON, dtype=np.float32)[:, None] / HORIZON
        self.sky = mix((6, 10, 30), (44, 66, 108), np.repeat(y ** 1.6, W, 1))
        self.sky_y, self.sky_x = np.mgrid[0:HORIZON, 0:W].astype(np.float32)
        # Stars, thinning towards the hazy horizon; each twinkles at its own pace.
        count = 150
        self.star_x = rng.uniform(0, W - 1, count)
        self.star_y = HORIZON * (1 - np.sqrt(rng.uniform(0.08, 1, count)))
        self.star_light = rng.uniform(50, 230, count) * (1 - self.star_y / HORIZON) ** 0.5
        self.star_speed = rng.uniform(1.5, 5.0, count)
        self.star_phase = rng.uniform(0, 2 * np.pi, count)
        # Clouds: a noise field wider than the frame that slides past, in a band above
        # the horizon and across the moon.
        self.cloud_field = noise(W + 120, HORIZON, 80, 5)
        band = np.exp(-((np.arange(HORIZON) / HORIZON - 0.42) / 0.3) ** 2)[:, None]
        self.cloud_band = band.astype(np.float32)
        # The moon's face: soft grey seas on a pale disc.
        self.moon_face = noise(40, 40, 9, 3)
        # The headland on the left, with its lighthouse near the top.
        ridge = noise(W, 1, 60, 3)[0]
        x = np.arange(W, dtype=np.float32)
        height = (16 + 10 * ridge) * smoothstep((0.34 * W - x) / (0.22 * W))
        self.land_top = HORIZON - height
        self.light_x, self.light_y = 0.075 * W, HORIZON - height[int(0.075 * W)] - 9
        # The sea: each row lies further off towards the horizon.
        rows = np.arange(H - HORIZON, dtype=np.float32) + 1
        self.depth = (H - HORIZON) / rows  # 1 at the bottom, large at the horizon
        sea_y, sea_x = np.mgrid[0:H - HORIZON, 0:W].astype(np.float32)
        self.sea_x, self.sea_rows = sea_x, sea_y
        self.world_x = (sea_x - W / 2) / W * 6 * self.depth[:, None]
        self.world_z = np.repeat(self.depth[:, None] * 4, W, 1)
        # Glitter: far off, each pixel holds many facets of water, and the moon's path
        # breaks into short sideways dashes that come and go. Two random rows of dashes
        # slide past each other; where both are high, a glint shows. Dashes grow nearer.
        self.dash_rows = (self.world_z * 12).astype(int)
        self.dash_cell = 3 + 14 * (sea_y / (H - HORIZON))
        self.dash_grids = [rng.random((int(self.dash_rows.max()) + 1, W)).astype(np.float32) for _ in range(2)]
        # Waves of a few lengths and headings; deep water's speed goes with the square
        # root of the wave length. A wave shorter than a pixel's patch of water would
        # only flicker: it fades out with the distance, so the far sea is smooth and
        # only its long swell is seen.
        self.waves = []
        patch = np.maximum(6 * self.depth / W, 4 * self.depth ** 2 / (H - HORIZON))[:, None]
        for length, heading, amp in ((3.1, 0.2, 1.0), (1.7, -0.5, 0.6), (0.9, 0.7, 0.4),
                                     (0.55, -0.2, 0.3), (0.33, 1.1, 0.22), (0.21, -0.8, 0.16),
                                     (0.13, 0.4, 0.1)):
            k = 2 * np.pi / length
            seen = np.exp(-(k * patch / 2) ** 2).astype(np.float32)
            self.waves.append((k * np.sin(heading), k * np.cos(heading), np.sqrt(9.8 * k) * 0.35,
                               amp / k, seen, rng.uniform(0, 2 * np.pi)))

    def moon(self, t):
        """Where the moon is at t seconds, in pixels: it climbs slowly to the right."""
        return 0.68 * W + 3.0 * t, 0.30 * H - 2.2 * t

    def frame(self, t):
        mx, my = self.moon(t)
        img = self.sky.copy()
        # The glow round the moon lights the sky and the clouds' edges.
        d = np.hypot(self.sky_x - mx, self.sky_y - my)
        halo = np.exp(-(d / 70) ** 2) * 0.55 + np.exp(-(d / 22) ** 2) * 0.35
        img = mix(img, (170, 190, 225), np.clip(halo, 0, 1))
        for x, y, light, speed, phase in zip(self.star_x, self.star_y, self.star_light,
                                             self.star_speed, self.star_phase):
            twinkle = 0.55 + 0.45 * np.sin(speed * t + phase)
            xi, yi = int(x), int(y)
            fx, fy = x - xi, y - yi
            v = light * twinkle
            for dy, wy in ((0, 1 - fy), (1, fy)):
                for dx, wx in ((0, 1 - fx), (1, fx)):
                    if yi + dy < HORIZON and xi + dx < W:
                        img[yi + dy, xi + dx] += v * wy * wx
        disc = np.clip(16.5 - d, 0, 1)
        # The face moves with the moon; outside the disc it is not seen.
        fy = np.clip(self.sky_y - int(my) + 20, 0, 39).astype(int)
        fx = np.clip(self.sky_x - int(mx) + 20, 0, 39).astype(int)
        face = self.moon_face[fy, fx]
        moon = mix((250, 248, 232), (196, 200, 206), np.clip((face - 0.45) * 2.5, 0, 1))
        img = img * (1 - disc[..., None]) + moon * disc[..., None]
        # Clouds slide left at 9 pixels a second, in front of the stars and the moon.
        shift = 9.0 * t
        s0 = int(shift)
        f = shift - s0
        field = self.cloud_field[:, s0:s0 + W] * (1 - f) + self.cloud_field[:, s0 + 1:s0 + 1 + W] * f
        cover = np.clip((field - 0.46) * 3.5, 0, 1) * self.cloud_band
        lit = np.clip(np.exp(-(d / 55) ** 2) * 1.1 + np.exp(-(d / 140) ** 2) * 0.35, 0, 1)
        cloud = mix((16, 20, 38), (190, 198, 216), lit * (1 - 0.65 * cover))
        img = mix(img, cloud, cover * 0.92)
        # The headland and the lighthouse, whose light turns: a flash every 2.5 seconds.
        land = self.sky_y >= self.land_top[None, :] - 0.5
        edge = np.clip(self.sky_y - self.land_top[None, :] + 0.5, 0, 1)
        img = mix(img, (5, 8, 16), np.where(land, edge, 0))
        img[int(self.light_y) + 1:HORIZON - 1, int(self.light_x) - 1:int(self.light_x) + 2] = (30, 32, 40)
        flash = np.exp(-(((t + 0.8) % 2.5 - 1.25) / 0.22) ** 2)
        lamp = np.hypot(self.sky_x - self.light_x, self.sky_y - self.light_y)
        img += ((255, 230, 170) * (np.exp(-(lamp / 2.2) ** 2) * (0.5 + 0.5 * flash)
                                   + np.exp(-(lamp / 18) ** 2) * 0.45 * flash)[..., None])
        return np.concatenate([img, self.sea(t, mx, flash)], axis=0)

    def sea(self, t, mx, flash):
        # How steeply the water rises away from us: the waves' heights' slope.
        slope = np.zeros_like(self.world_x)
        for kx, kz, omega, amp, seen, phase in self.waves:
            slope += amp * seen * kz * np.cos(kx * self.world_x + kz * self.world_z - omega * t + phase)
        rows = self.sea_rows / (H - HORIZON)
        # Water mirrors the sky above it: lighter where a wave faces up the sky.
        base = mix((34, 52, 86), (5, 9, 24), np.clip(rows ** 0.6, 0, 1))
        img = base * (0.8 + 0.35 * np.clip(slope, -1, 1))[..., None]
        # The moon's path: a column under the moon that widens towards us, broken into
        # glints where the waves tilt its light our way.
        spread = 4 + 34 * rows ** 1.2
        column = np.exp(-((self.sea_x - mx) / spread) ** 2)
        sparkle = np.ones_like(slope)
        for grid, speed in zip(self.dash_grids, (1.3, -0.9)):
            u = self.sea_x / self.dash_cell + speed * t + 40
            u0 = u.astype(int)
            f = smoothstep(u - u0)
            sparkle *= grid[self.dash_rows, u0 % W] * (1 - f) + grid[self.dash_rows, (u0 + 1) % W] * f
        glint = smoothstep((sparkle + 0.25 * slope - 0.42) * 5) * column
        img = mix(img, (236, 234, 214), np.clip(glint * 1.4, 0, 1))
        img = mix(img, (120, 136, 172), column * 0.22)
        # The lighthouse's flash lies on the water too, as a short broken streak.
        near = np.exp(-((self.sea_x - self.light_x) / (2 + 10 * rows)) ** 2) * np.exp(-rows * 5)
        img = mix(img, (250, 220, 160), np.clip(near * flash * smoothstep(slope * 3 + 0.5), 0, 1) * 0.8)
        # Haze where the sea meets the sky.
        haze = np.exp(-self.sea_rows / 5)
        return mix(img, (44, 66, 108), haze * 0.7)


def surf():
    """The sound: the sea's roar, with two waves that rise, break and wash back."""
    n = SECONDS * RATE
    t = np.arange(n) / RATE
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    low = np.fft.irfft(spectrum * (1 / (1 + (f / 350) ** 2)) * (f > 40), n)
    hiss = np.fft.irfft(spectrum * np.exp(-((f - 2500) / 1800) ** 2), n)
    swell = np.zeros(n)
    for at in (0.9, 3.9):
        rise = smoothstep((t - at + 1.0) / 1.0)
        swell += rise * np.exp(-np.clip(t - at, 0, None) / 1.3)
    low /= np.abs(low).max()
    hiss /= np.abs(hiss).max()
    sound = low * (0.45 + 0.55 * swell) + hiss * 0.5 * swell
    fade = smoothstep(t / 0.5) * smoothstep((SECONDS - t) / 0.6)
    sound *= fade * 0.3 / np.abs(sound).max()
    return (sound * 32767).astype("<i2")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    with tempfile.NamedTemporaryFile(dir=os.path.dirname(os.path.abspath(out)), suffix=".pcm") as pcm:
        pcm.write(surf().tobytes())
        pcm.flush()
        try:
            encoder = subprocess.Popen(
                ["gst-launch-1.0", "-q",
                 "fdsrc", "fd=0", "!",
                 "rawvideoparse", "format=rgb", f"width={W}", f"height={H}", f"framerate={FPS}/1", "!",
                 "videoconvert", "!", "video/x-raw,format=I420", "!", "jpegenc", f"quality={QUALITY}", "!",
                 "avimux", "name=mux", "!", "filesink", f"location={out}",
                 "filesrc", f"location={pcm.name}", "!",
                 "rawaudioparse", "format=pcm", "pcm-format=s16le", f"sample-rate={RATE}", "num-channels=1",
                 "!", "mux."],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        except OSError as e:
            sys.exit(f"draw-demo-clip.py: no encoder: {e}")
        drawn = False
        try:
            scene = Scene()
            for i in range(FRAMES):
                frame = np.clip(scene.frame(i / FPS), 0, 255).astype(np.uint8)
                encoder.stdin.write(frame.tobytes())
            drawn = True
        except BrokenPipeError:
            pass
        finally:
            # A clip cut short by a failure here would still be a valid file: it goes.
            try:
                encoder.stdin.close()
            except BrokenPipeError:
                pass
            code = encoder.wait()
            if (not drawn or code != 0) and os.path.exists(out):
                os.remove(out)
    if code != 0:
        sys.exit(f"draw-demo-clip.py: the encoder failed ({code})")
    if not drawn:
        sys.exit("draw-demo-clip.py: the encoder stopped taking frames")

if __name__ == "__main__":
    main()
