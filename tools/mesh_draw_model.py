#!/usr/bin/env python3
"""Writes tests/data/mesh_draw/expected.txt: the pixels the mesh drawing tests must read back.

The scene, as the tests set it up: a 1280 x 1024 back buffer cleared to (0, 0, 0, 0); an
orthographic camera without an agent over x 0..1280, y 0..1024 (rows counted from the bottom);
tests/data/mesh/two_sets.d3dmesh on an agent at (X, 100, 0) with global scale 100 and the given
axis scale. Set 0 is the unit quad doubled (0..2) with opaque.d3dtx, a 2 x 2 image whose first
uploaded row is v = 0 (the bottom of the quad): red, green / blue, yellow; set 1 is the same quad
moved by (1, 1, -0.5) with glass.d3dtx, one texel (0, 255, 0, 128), alpha blended (source alpha,
one minus source alpha) after the opaque pass. Texels are sampled nearest at pixel centres. Colour
writes leave alpha alone, so alpha stays 0 everywhere.

This model rasterises the quads itself: a pixel (x, y) is inside a quad when its centre
(x + 0.5, y + 0.5) lies in [x0, x1) x [y0, y1); the texel is floor(u * 2), floor(v * 2) with u, v
measured from the quad's own corner (mirrored scales measure u from the other side).

Lines: case x y r g b a
"""

import os
import sys

OPAQUE = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 0)}
OVERRIDE = (255, 0, 255)  # other.d3dtx, one texel
GLASS = (0, 255, 0)
GLASS_ALPHA = 128
SCALE = 100.0


def blend(src, dst, a):
    f = a / 255.0
    return tuple(int(s * f + d * (1.0 - f) + 0.5) for s, d in zip(src, dst))


def quads(case):
    """(x0, x1, y0, y1, mirrored, texture, translucent) in drawing order."""
    ax = 700.0 if case == "mirrored" else 100.0
    sx = -1.0 if case == "mirrored" else 1.0
    out = []
    for offset, texture, translucent in ((0.0, "opaque", False), (1.0, "glass", True)):
        if case == "hidden" and texture == "glass":
            continue
        if case == "override" and texture == "opaque":
            texture = "override"
        xa = ax + sx * SCALE * offset
        xb = ax + sx * SCALE * (offset + 2.0)
        out.append((min(xa, xb), max(xa, xb), 100.0 + SCALE * offset, 100.0 + SCALE * (offset + 2.0), sx < 0,
                    texture, translucent))
    # The opaque pass draws before the translucent one.
    return sorted(out, key=lambda q: q[6])


def pixel(case, x, y):
    colour = (0, 0, 0)
    cx, cy = x + 0.5, y + 0.5
    for x0, x1, y0, y1, mirrored, texture, translucent in quads(case):
        if not (x0 <= cx < x1 and y0 <= cy < y1):
            continue
        u = (x1 - cx if mirrored else cx - x0) / (x1 - x0)
        v = (cy - y0) / (y1 - y0)
        if texture == "opaque":
            colour = OPAQUE[(min(int(u * 2), 1), min(int(v * 2), 1))]
        elif texture == "override":
            colour = OVERRIDE
        else:
            colour = blend(GLASS, colour, GLASS_ALPHA)
    return colour + (0,)


PROBES = [(150, 150), (250, 150), (150, 250), (250, 250), (350, 350), (299, 299), (300, 300), (99, 150),
          (150, 99), (399, 399), (400, 400), (650, 150), (750, 150), (550, 250), (650, 250), (750, 250),
          (850, 250), (550, 350), (850, 150), (499, 250), (500, 250), (699, 150), (700, 150)]
CASES = ["placement", "hidden", "override", "mirrored"]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                "tests", "data", "mesh_draw")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "expected.txt"), "w", newline="\n") as f:
        f.write("# case x y r g b a (tools/mesh_draw_model.py)\n")
        for case in CASES:
            for x, y in PROBES:
                f.write("%s %d %d %d %d %d %d\n" % ((case, x, y) + pixel(case, x, y)))


if __name__ == "__main__":
    main()
