#!/usr/bin/env python3
"""Writes the pixels of the textures the render device makes in code, computed here in single
precision (numpy float32, every operation rounded as the engine's float arithmetic rounds it),
into tests/data/texture/made/:

  env_<size>_<level>.grey     the diffuse environment disc, one grey byte per texel, rows first
  gradient_<w>_<steps>.row    one row (RGBA bytes) of a horizontal gradient from (0.7, 0.7, 0.7)
                              to white; every row of the texture is the same
  bump_<w>.row                one row (RGBA bytes) of the bump lookup ramp

The disc: lo = 127 - level, range = 2 level; texel (i, j) has u = 2i / (size - 1) - 1,
v = 2j / (size - 1) - 1, d = u^2 + v^2 and grey trunc(clamp((1 - d) 255, 0, 255) / 255 range + lo)
inside the unit circle, lo outside. The gradient: bands of ceil(w / steps) pixels, the colour
stepping by (to - from) / (steps - 1) after each band, channels x 255 truncated. The bump ramp:
angle = max(0.7853, j (pi / 2) / (w 1.15)), the texel (127, trunc((cos + 1) 127),
trunc((sin + 1) 127), 255), cos and sin of the single-precision angle rounded to single.

Usage: make_texture_golden.py [output folder]   (default tests/data/texture/made)
Needs python3-numpy.
"""

import math
import os
import sys

import numpy as np

F = np.float32


def trunc_bytes(values):
    return np.clip(np.trunc(values), 0, 255).astype(np.uint8)


def env_disc(size, level):
    lo, span, last = F(127 - level), F(2 * level), F(size - 1)
    j, i = np.mgrid[0:size, 0:size]
    u = (2 * i).astype(F) / last - F(1)
    v = (2 * j).astype(F) / last - F(1)
    d = u * u + v * v
    inside = np.clip((F(1) - d) * F(255), F(0), F(255)) / F(255) * span + lo
    return trunc_bytes(np.where(d < F(1), inside, lo).astype(F))


def gradient_row(width, steps, start=(0.7, 0.7, 0.7), end=(1.0, 1.0, 1.0)):
    bands = max(steps, 1)
    run = (width + bands - 1) // bands
    colour = [F(c) for c in start]
    delta = [F(0)] * 3 if bands < 2 else [(F(e) - F(s)) / F(bands - 1) for s, e in zip(start, end)]
    row = bytearray()
    for x in range(width):
        if x > 0 and x % run == 0:
            colour = [F(c + dc) for c, dc in zip(colour, delta)]
        row += bytes(int(min(max(math.trunc(float(F(c * F(255)))), 0), 255)) for c in colour) + b"\xff"
    return bytes(row)


def bump_row(width):
    step = (F(3.14159265) / F(2)) / (F(width) * F(1.15))
    row = bytearray()
    for j in range(width):
        angle = max(F(0.7853), F(j) * step)
        c, s = F(math.cos(float(angle))), F(math.sin(float(angle)))
        row += bytes((127, math.trunc(float(F((c + F(1)) * F(127)))), math.trunc(float(F((s + F(1)) * F(127)))), 255))
    return bytes(row)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "texture", "made")
    os.makedirs(out, exist_ok=True)
    files = {}
    for level in (127, 40):
        files["env_128_%d.grey" % level] = env_disc(128, level).tobytes()
    for steps in range(2, 8):
        files["gradient_64_%d.row" % steps] = gradient_row(64, steps)
    files["gradient_10_4.row"] = gradient_row(10, 4)
    files["bump_256.row"] = bump_row(256)
    # Checks against the values the device's text gives for these textures.
    disc = env_disc(128, 127)
    assert disc[63, 63] == 253 and disc[0, 0] == 0 and disc.max() == 253
    disc = env_disc(128, 40)
    assert disc.max() == 166 and disc.min() == 87
    assert files["gradient_64_3.row"][0::4] == bytes([178] * 22 + [216] * 22 + [255] * 20)
    assert files["gradient_64_5.row"][0::4] == bytes([178] * 13 + [197] * 13 + [216] * 13 + [235] * 13 + [254] * 12)
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
