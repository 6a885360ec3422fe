#!/usr/bin/env python3
"""Writes the font resources of tests/data/font/ ("font" streams) and a table of their glyphs.

Glyphs come from DejaVu Sans (Debian fonts-dejavu-core) rendered by Pillow (python3-pil): each
printable ASCII code (32 to 126) gets a cell as wide as its advance rounded to whole pixels and
as tall as the font's ascent plus descent, drawn white with the coverage in alpha; every other
code of the 256 records is absent (a zero-wide rectangle, width 0). Pages are written as 32-bit
DDS images by ImageMagick's convert and wrapped into textures by tools/make_d3dtx_fixtures.py;
the font stream around them is laid out here from the file form, on the primitives of
tools/make_stream_fixtures.py:

  "ERTM", the class version table, then Font's members: mName (String, length block),
  mbFiltered (bool), mHeight, mWiiScale, mFontScale (floats), mGlyphInfo (DCArray, length block:
  count, then per record mTexturePage int, mGlyph left/right/top/bottom floats without a block,
  mWidth, mHeight floats), mTexturePages (DCArray, length block: count, then each page as a
  complete texture body).

Fonts:
  dejavu16          16 px, every glyph on one 256x128 page
  dejavu24_3pages   24 px, codes 32-63, 64-95 and 96-126 on three 256x128 pages
and damaged ones for the readers and the text object:
  short_table       67 records (codes 0 to 66): higher codes are beyond the table
  five_pages        five 8x8 pages, glyph 'A'..'E' on pages 0..4
  page_out_of_range glyph 'A' names page 7 of a one-page font
  huge_count        a glyph count of 0x7FFFFFFF and a few records
  page_count_huge   a page count of 0x10000000

<name>.glyphs.txt lists, per present code: code, page, left, right, top, bottom, width, height
(the pixels the rectangles stand for: left/right/top/bottom in whole pixels of the page).

Usage: make_font_fixtures.py [output folder]   (default tests/data/font)
Needs /usr/bin/convert (ImageMagick 6), python3-pil, python3-numpy, fonts-dejavu-core.
"""

import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_d3dtx_fixtures as tx  # noqa: E402
import make_stream_fixtures as ms  # noqa: E402

CONVERT = "/usr/bin/convert"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
D3DFMT_A8R8G8B8 = 21
PAGE_W, PAGE_H = 256, 128
GAP = 3  # empty pixels between cells, so overhanging strokes stay outside their neighbours

vc, N, BLOCKED = ms.version_crc, ms.CRC_NUMBER, ms.CRC_STRING
DCARRAY = vc(True, [("Baseclass_ContainerInterface", BLOCKED), ("mSize", N), ("mCapacity", N)])
TRECT = vc(False, [("left", N), ("right", N), ("top", N), ("bottom", N)])
GLYPH = vc(True, [("mTexturePage", N), ("mGlyph", TRECT), ("mWidth", N), ("mHeight", N)])
FONT = vc(True, [("mName", BLOCKED), ("mbFiltered", N), ("mHeight", N), ("mWiiScale", N), ("mFontScale", N),
                 ("mGlyphInfo", DCARRAY), ("mTexturePages", DCARRAY)])
TABLE = ms.table_v3([(ms.name_hash("Font"), FONT), (ms.name_hash("Font::GlyphInfo"), GLYPH),
                     (ms.name_hash("TRect<float>"), TRECT), (ms.name_hash("ZqTexture"), tx.CRC_TEXTURE),
                     (ms.name_hash("ZqSamplerStateBlock"), tx.CRC_SAMPLER), (ms.name_hash("Flags"), tx.CRC_FLAGS)])

i32, f32 = ms.i32, tx.f32


def dds_bgra(rgba):
    height, width = rgba.shape[:2]
    args = [CONVERT, "-size", "%dx%d" % (width, height), "-depth", "8", "rgba:-",
            "-define", "dds:compression=none", "-define", "dds:mipmaps=0", "dds:-"]
    return subprocess.run(args, input=rgba.tobytes(), capture_output=True, check=True).stdout


def glyph_record(page, rect, width, height):
    return i32(page) + b"".join(f32(v) for v in rect) + f32(width) + f32(height)


def font_stream(name, height, records, pages, glyph_count=None, page_count=None):
    body = ms.block(ms.string(name)) + ms.boolean(True) + f32(height) + f32(0.5) + f32(1.0)
    body += ms.block(i32(len(records) if glyph_count is None else glyph_count) + b"".join(records))
    body += ms.block(i32(len(pages) if page_count is None else page_count) + b"".join(pages))
    return b"ERTM" + TABLE + body


def page_texture(name, rgba):
    return tx.texture(name, dds_bgra(rgba), D3DFMT_A8R8G8B8, 1)


def render_font(name, size, groups):
    """groups: per page, the codes drawn on it."""
    font = ImageFont.truetype(DEJAVU, size)
    ascent, descent = font.getmetrics()
    cell_h = ascent + descent
    records = [glyph_record(0, (0, 0, 0, 0), 0, 0)] * 256
    table = []
    pages = []
    for page, codes in enumerate(groups):
        alpha = Image.new("L", (PAGE_W, PAGE_H), 0)
        draw = ImageDraw.Draw(alpha)
        x, y = GAP, GAP
        for code in codes:
            ch = chr(code)
            advance = int(round(font.getlength(ch)))
            if x + advance + GAP > PAGE_W:
                x, y = GAP, y + cell_h + GAP
            assert y + cell_h + GAP <= PAGE_H, "page full"
            draw.text((x, y), ch, font=font, fill=255)
            rect = (x / PAGE_W, (x + advance) / PAGE_W, y / PAGE_H, (y + cell_h) / PAGE_H)
            records[code] = glyph_record(page, rect, advance, cell_h)
            table.append((code, page, x, x + advance, y, y + cell_h, advance, cell_h))
            x += advance + GAP
        rgba = np.zeros((PAGE_H, PAGE_W, 4), np.uint8)
        rgba[..., :3] = 255
        rgba[..., 3] = np.array(alpha)
        pages.append(page_texture("%s_page%d" % (name, page), rgba))
    return font_stream(name, cell_h, records, pages), table


def tiny_page(name):
    rgba = np.full((8, 8, 4), 255, np.uint8)
    return page_texture(name, rgba)


def fixtures():
    f = {}
    printable = list(range(32, 127))
    f["dejavu16"] = render_font("dejavu16", 16, [printable])
    f["dejavu24_3pages"] = render_font("dejavu24_3pages", 24, [printable[:32], printable[32:64], printable[64:]])
    whole = glyph_record(0, (0.0, 1.0, 0.0, 1.0), 8, 8)
    empty = glyph_record(0, (0, 0, 0, 0), 0, 0)
    f["short_table"] = (font_stream("short_table", 8, [empty] * 65 + [whole, whole], [tiny_page("s0")]), None)
    five = [empty] * 256
    for page in range(5):
        five[65 + page] = glyph_record(page, (0.0, 1.0, 0.0, 1.0), 8, 8)
    f["five_pages"] = (font_stream("five_pages", 8, five, [tiny_page("p%d" % p) for p in range(5)]), None)
    wrong = [empty] * 256
    wrong[65] = glyph_record(7, (0.0, 1.0, 0.0, 1.0), 8, 8)
    wrong[66] = whole
    f["page_out_of_range"] = (font_stream("page_out_of_range", 8, wrong, [tiny_page("w0")]), None)
    f["huge_count"] = (font_stream("huge_count", 8, [whole] * 3, [], glyph_count=0x7FFFFFFF), None)
    f["page_count_huge"] = (font_stream("page_count_huge", 8, [whole], [tiny_page("h0")], page_count=0x10000000),
                            None)
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "font")
    os.makedirs(out, exist_ok=True)
    for name, (data, table) in sorted(fixtures().items()):
        with open(os.path.join(out, name + ".font"), "wb") as fh:
            fh.write(data)
        if table:
            with open(os.path.join(out, name + ".glyphs.txt"), "w", newline="\n") as fh:
                fh.write("# code page left right top bottom width height (pixels; tools/make_font_fixtures.py)\n")
                for row in table:
                    fh.write(" ".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
