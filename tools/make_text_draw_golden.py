#!/usr/bin/env python3
"""Writes the expected pictures of tests/text/GLTextDrawTest.cpp: drawn texts composited by numpy.

A model of the text drawing written from the drawing rules alone, sharing no code with the
engine. The screen is the test window, 1280 x 1024, and each text's reference size equals it, so
a font unit is a pixel. The view camera sits at the origin looking along +z with a vertical
field of view of 90 degrees, so a world point (x, y, z) lands at pixel column 640 - 512 x / z
and row 512 + 512 y / z (rows counted from the bottom). The glyphs come from the font fixtures
of tests/data/font: the rectangles from <font>.glyphs.txt, the page pixels from the 32-bit DDS
images inside <font>.font.

Drawing, per case, onto the backdrop colour (cleared black and transparent, or a backdrop quad):
the panel (a white texture tinted by the panel colour over the octagon with cut corners), then
the shadow of every font page, then the text of every page. Each draw tints the texel by its
colour and blends every channel as source * source alpha + destination * (1 - source alpha),
rounded to 8 bits per draw. A pixel belongs to a rectangle when its centre lies inside; texels
are read at the pixel centre (nearest).

Layout, for texts without word wrap: lines end at line ends (at most two lines), the block's
height is (breaks - 1) line heights, the first baseline is one line below the anchor for top
alignment, the block height plus one line for bottom alignment and half the block height
otherwise; each line starts at 0 (left), minus half its width (centred) or minus its width.
Confinement keeps the anchor within 0.025 and 0.975 of the screen, less the text's width in
thousandths.

Writes <folder>/cases.txt (one line per case: the settings the test applies) and per case
<name>.rgba.z: the RGBA bytes, raw deflate, of the case's crop, rows from the bottom.

Usage: make_text_draw_golden.py [output folder]   (default tests/data/text_draw)
"""

import os
import struct
import sys
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "..", "tests", "data", "font")
SCREEN_W, SCREEN_H = 1280, 1024
LEFT, CENTRED, RIGHT, TOP, MIDDLE, BOTTOM = 1, 2, 4, 8, 16, 32
SHADOW, PANEL, CONFINE = 0x40, 0x80, 0x200
AGENT_Z = 512.0


class Font:
    def __init__(self, name):
        self.glyphs = {}
        with open(os.path.join(FONTS, name + ".glyphs.txt")) as f:
            for line in f:
                if line.startswith("#"):
                    continue
                code, page, left, right, top, bottom, width, height = (int(v) for v in line.split())
                self.glyphs[code] = (page, left, right, top, bottom, width, height)
        self.height = next(iter(self.glyphs.values()))[6]
        data = open(os.path.join(FONTS, name + ".font"), "rb").read()
        self.pages = []
        at = data.find(b"DDS ")
        while at >= 0:
            height, width = struct.unpack_from("<II", data, at + 12)
            pixels = np.frombuffer(data, np.uint8, width * height * 4, at + 128).reshape(height, width, 4)
            self.pages.append(pixels[..., [2, 1, 0, 3]].astype(np.float64) / 255.0)  # BGRA to RGBA
            at = data.find(b"DDS ", at + 128 + width * height * 4)

    def width(self, c):
        return self.glyphs[c][5] if c in self.glyphs else 0


class Case:
    def __init__(self, name, text, flags, font="dejavu16", color=(1, 1, 1, 1), shadow=(0, 0, 0, 1),
                 panel=(0.5, 0, 0, 1), shadow_height=2.0, min_size=(0, 0), extrude=(20, 10), percent=1.0,
                 speed=0.0, agent=(0, 0, AGENT_Z), box=None, world_z=0, backdrop=(0, 0, 0, 0)):
        self.name, self.text, self.flags, self.font = name, text.encode("latin-1"), flags, font
        self.color, self.shadow, self.panel = color, shadow, panel
        self.shadow_height, self.min_size, self.extrude = shadow_height, min_size, extrude
        self.percent, self.speed, self.agent, self.box = percent, speed, agent, box
        # world_z: 0 off; 1 on with a backdrop behind the anchor's depth; -1 on with one in front.
        self.world_z, self.backdrop = world_z, backdrop


CASES = [
    Case("left_top", "Hello, world!", LEFT | TOP, color=(1, 0.8, 0.2, 1)),
    Case("centred_middle", "Centred {text}", CENTRED | MIDDLE, color=(0.2, 1, 0.4, 0.8), agent=(0, 0.5, AGENT_Z)),
    Case("right_bottom_two_lines", "Right\nand more", RIGHT | BOTTOM, agent=(-40, -30, AGENT_Z)),
    Case("three_pages_shadow", "Page ABC xyz 123", LEFT | MIDDLE | SHADOW, font="dejavu24_3pages",
         color=(1, 1, 0.5, 1), shadow=(0, 0, 1, 0.75), backdrop=(0.25, 0.25, 0.25, 1), agent=(200, 0.5, AGENT_Z)),
    Case("panel_centred_minimum", "Hi", CENTRED | MIDDLE | PANEL, panel=(0.1, 0.3, 0.6, 0.9), min_size=(120, 0),
         color=(1, 1, 1, 0.9), agent=(0, 0.5, AGENT_Z)),
    Case("panel_empty_text", "", LEFT | TOP | PANEL, panel=(0.6, 0.2, 0.1, 1), min_size=(90, 30), extrude=(12, 6)),
    Case("half_revealed", "abcd efgh", LEFT | MIDDLE, percent=0.5, speed=1.0, agent=(0, 0.5, AGENT_Z)),
    Case("confined_left", "Kept on screen", LEFT | MIDDLE | CONFINE, agent=(900, 0.5, AGENT_Z)),
    Case("selection_box_top", "Above the box", CENTRED | TOP, agent=(0.5, 0, AGENT_Z),
         box=((-30, -20, -5), (30, 60, 5))),
    Case("world_z_in_front", "In front", LEFT | MIDDLE | PANEL, world_z=1, backdrop=(0, 0.5, 0, 1),
         agent=(0, 0.5, AGENT_Z)),
    Case("world_z_hidden", "Hidden", LEFT | MIDDLE | PANEL, world_z=-1, backdrop=(0, 0.5, 0, 1),
         agent=(0, 0.5, AGENT_Z)),
]


def white(c):
    return c in (32, 9, 10, 13)


def line_end(c):
    return c in (10, 13)


def layout(case, font):
    """The glyph quads: (x, y, code), with the block's bounds, in font units about the anchor."""
    t = case.text
    lines = t.split(b"\n")[:2]
    h = float(font.height)
    ydim = (len(lines) - 2) * h
    if case.flags & TOP:
        y = -h
    elif case.flags & BOTTOM:
        y = ydim + h
    else:
        y = ydim * 0.5
    quads, bounds = [], [0.0, 0.0, 0.0, 0.0]
    for line in lines:
        w = float(sum(font.width(c) for c in line))
        x = 0.0 if case.flags & LEFT else (-w * 0.5 if case.flags & CENTRED else -w)
        for c in line:
            gw = font.width(c)
            if gw <= 0:
                continue
            if c != 32:
                quads.append((x, y, c))
            bounds[0] = min(bounds[0], x)
            x += gw
            bounds[1] = max(bounds[1], x)
            bounds[2] = min(bounds[2], y)
            bounds[3] = max(bounds[3], y + font.glyphs[c][6])
        y -= h
    return quads, bounds, lines


def revealed(case, font):
    """How many characters of the text show."""
    n = len(case.text)
    if case.percent >= 1:
        return n
    return int(min(n * case.percent * case.speed, n)) if case.percent >= 0 else 0


def anchor(case, font, lines):
    ox, oy, oz = 0.0, 0.0, 0.0
    if case.box:
        lo, hi = case.box
        if case.flags & (TOP | MIDDLE | BOTTOM):
            oy += (lo[1] + hi[1]) / 2
            if case.flags & TOP:
                oy += (hi[1] - lo[1]) / 2
            elif case.flags & BOTTOM:
                oy -= (hi[1] - lo[1]) / 2
    x, y, z = case.agent[0] + ox, case.agent[1] + oy, case.agent[2] + oz
    sx = (SCREEN_W / 2 - (SCREEN_H / 2) * x / z) / SCREEN_W
    sy = 1 - (SCREEN_H / 2 - (SCREEN_H / 2) * y / z) / SCREEN_H
    if case.flags & CONFINE:
        w = sum(font.width(c) for c in lines[0]) * 0.001
        h = (len(lines) - 2) * font.height * 0.001 * 0.5
        if case.flags & LEFT:
            sx = min(max(sx, 0.025), 0.975 - w)
        elif case.flags & CENTRED:
            sx = min(max(sx, 0.5 * w + 0.025), 0.975 - 0.5 * w)
        else:
            sx = min(max(sx, w + 0.025), 0.975)
        sy = min(max(sy, h + 0.025), 0.975 - h)
    return sx * SCREEN_W, sy * SCREEN_H


def whole(*values):
    # Edges on whole pixels: no pixel centre lies on an edge and texels are read at their centres.
    for v in values:
        assert abs(v - round(v)) < 0.01, "an edge off the pixel grid: %r" % v


def blend(canvas, mask, src):
    a = src[..., 3:4]
    out = src * a + canvas * (1 - a)
    canvas[mask] = np.round(np.clip(out[mask], 0, 1) * 255) / 255


def draw_rect(canvas, x0, y0, x1, y1, texels):
    """Fills the pixels whose centres lie in [x0, x1) x [y0, y1) from texels(cols, rows)."""
    cols = np.arange(SCREEN_W) + 0.5
    rows = np.arange(SCREEN_H) + 0.5
    c = np.nonzero((cols >= x0) & (cols < x1))[0]
    r = np.nonzero((rows >= y0) & (rows < y1))[0]
    if len(c) == 0 or len(r) == 0:
        return
    src = texels(cols[c], rows[r])  # rows x cols x 4
    mask = np.zeros(canvas.shape[:2], bool)
    mask[r[0]:r[-1] + 1, c[0]:c[-1] + 1] = True
    full = np.zeros(canvas.shape)
    full[r[0]:r[-1] + 1, c[0]:c[-1] + 1] = src
    blend(canvas, mask, full)


def draw_panel(canvas, ax, ay, bounds, case):
    lo_x, hi_x, lo_y, hi_y = bounds
    mw, mh = case.min_size
    if mw > hi_x - lo_x:
        if case.flags & LEFT:
            hi_x = mw
        elif case.flags & CENTRED:
            lo_x, hi_x = -mw / 2, mw / 2
        else:
            lo_x = hi_x - mw
    if mh > hi_y - lo_y:
        if case.flags & TOP:
            lo_y = hi_y - mh
        elif case.flags & BOTTOM:
            hi_y = mh
        else:
            grow = (mh - (hi_y - lo_y)) * 0.5
            lo_y, hi_y = lo_y - grow, hi_y + grow
    ex, ey = case.extrude
    L, R, B, T = ax + lo_x, ax + hi_x, ay + lo_y, ay + hi_y
    whole(L, R, B, T)
    x = (np.arange(SCREEN_W) + 0.5)[None, :]
    y = (np.arange(SCREEN_H) + 0.5)[:, None]
    inside = (x > L - ex) & (x < R + ex) & (y > B - ey) & (y < T + ey)
    # The four cut corners: the diagonals from (L - ex, T) to (L, T + ey) and so on.
    inside &= (y - T) * ex < (x - (L - ex)) * ey  # top left
    inside &= (y - T) * ex < ((R + ex) - x) * ey  # top right
    inside &= (B - y) * ex < (x - (L - ex)) * ey  # bottom left
    inside &= (B - y) * ex < ((R + ex) - x) * ey  # bottom right
    src = np.zeros(canvas.shape)
    src[...] = case.panel
    blend(canvas, inside, src)
    return L - ex, R + ex, B - ey, T + ey


def draw_glyphs(canvas, font, quads, ax, ay, color, page):
    for x, y, c in quads:
        p, left, right, top, bottom, gw, gh = font.glyphs[c]
        if p != page:
            continue
        X0, Y0 = ax + x, ay + y
        whole(X0, Y0)
        pixels = font.pages[p]

        def texels(cols, rows, X0=X0, Y0=Y0, left=left, bottom=bottom, gh=gh, pixels=pixels):
            u = np.floor(left + (cols - X0)).astype(int)
            v = np.floor(bottom - (rows - Y0)).astype(int)  # the glyph's top row at its top edge
            return pixels[v[:, None], u[None, :]] * np.array(color)

        draw_rect(canvas, X0, Y0, X0 + gw, Y0 + gh, texels)


def render(case):
    font = Font(case.font)
    quads, bounds, lines = layout(case, font)
    shown = revealed(case, font)
    # The revealed glyphs of each page are the first quads of its run: drop the rest per page.
    counts = {}
    for c in case.text[:shown]:
        if not white(c) and c in font.glyphs:
            counts[font.glyphs[c][0]] = counts.get(font.glyphs[c][0], 0) + 1
    by_page = {}
    for q in quads:
        by_page.setdefault(font.glyphs[q[2]][0], []).append(q)
    drawn = {p: qs[:counts.get(p, 0)] for p, qs in by_page.items()}

    canvas = np.zeros((SCREEN_H, SCREEN_W, 4))
    canvas[...] = case.backdrop
    ax, ay = anchor(case, font, lines)
    extent = [ax, ax, ay, ay]
    hidden = case.world_z < 0
    if case.flags & PANEL and not hidden:
        extent = draw_panel(canvas, ax, ay, bounds, case)
    if case.text and not hidden:
        passes = [True, False] if case.flags & SHADOW else [False]
        for shadow in passes:
            color = list(case.shadow) if shadow else list(case.color)
            dx, dy = (case.shadow_height, -case.shadow_height) if shadow else (0, 0)
            if shadow:
                color[3] *= case.color[3]
            for page in range(4):
                draw_glyphs(canvas, font, drawn.get(page, []), ax + dx, ay + dy, color, page)
        for x, y, c in quads:
            gw, gh = font.glyphs[c][5], font.glyphs[c][6]
            extent = [min(extent[0], ax + x), max(extent[1], ax + x + gw + case.shadow_height),
                      min(extent[2], ay + y - case.shadow_height), max(extent[3], ay + y + gh)]
    if hidden:
        extent = [ax - 80, ax + 120, ay - 40, ay + 40]
    margin = 4
    x0 = max(int(np.floor(extent[0])) - margin, 0)
    x1 = min(int(np.ceil(extent[1])) + margin, SCREEN_W)
    y0 = max(int(np.floor(extent[2])) - margin, 0)
    y1 = min(int(np.ceil(extent[3])) + margin, SCREEN_H)
    crop = np.round(canvas[y0:y1, x0:x1] * 255).astype(np.uint8)
    return (x0, y0, x1 - x0, y1 - y0), crop


def fmt(v):
    return repr(float(v))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "data", "text_draw")
    os.makedirs(out, exist_ok=True)
    lines = ["# name font text(hex, - when empty) flags color(4) shadow(4) panel(4) shadow_height min_w min_h "
             "extrude_x extrude_y percent speed agent(3) box(6, or 0 0 0 0 0 0 for none) has_box world_z "
             "backdrop(4) crop_x crop_y crop_w crop_h"]
    for case in CASES:
        (x, y, w, h), crop = render(case)
        box = case.box or ((0, 0, 0), (0, 0, 0))
        fields = [case.name, case.font, case.text.hex() or "-", "0x%X" % case.flags]
        fields += [fmt(v) for v in case.color + case.shadow + case.panel]
        fields += [fmt(case.shadow_height), fmt(case.min_size[0]), fmt(case.min_size[1])]
        fields += [fmt(case.extrude[0]), fmt(case.extrude[1]), fmt(case.percent), fmt(case.speed)]
        fields += [fmt(v) for v in case.agent] + [fmt(v) for v in box[0] + box[1]]
        fields += ["1" if case.box else "0", str(case.world_z)]
        fields += [fmt(v) for v in case.backdrop] + [str(x), str(y), str(w), str(h)]
        lines.append(" ".join(fields))
        with open(os.path.join(out, case.name + ".rgba.z"), "wb") as f:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # raw deflate, as the engine's inflater reads
            f.write(packer.compress(crop.tobytes()) + packer.flush())
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
