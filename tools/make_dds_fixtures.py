#!/usr/bin/env python3
"""Writes the DDS images of tests/data/texture/dds/ and the pixels each mip level should show.

Two sources, so the engine's reader is checked against files it had no part in:
  - ImageMagick's convert (Debian imagemagick) writes DXT1, DXT5, 32-bit BGRA and 24-bit BGR
    images from raw RGBA pictures made here;
  - the published DDS layout, written here, for what convert does not write: DXT3, 32-bit RGBA,
    the 16-bit, 8-bit, luminance, alpha and 10-10-10-2 layouts.

<name>.dds is the image; <name>.L<k>.rgba holds width x height RGBA bytes of level k, rows in
file order, as the engine's pixel test should read them back when it draws that level 1:1 with
a white vertex colour (an alpha-only texture therefore shows white). Compressed levels are
decoded by Pillow (python3-pil), each level cut out into a DDS of its own (level 0 also by
convert, and the two must agree); the other layouts are expanded here from the bits written:
an n-bit channel shows as round(v x 255 / (2^n - 1)). Internal formats that keep fewer bits
than the layout (R5G6B5 goes to RGB5) are given values those bits hold exactly (even greens).

Usage: make_dds_fixtures.py [output folder]   (default tests/data/texture/dds)
Needs /usr/bin/convert (ImageMagick 6), python3-pil and python3-numpy.
"""

import io
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

CONVERT = "/usr/bin/convert"

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x1000
DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE, DDSD_PITCH = 0x20000, 0x80000, 0x8
DDPF_ALPHAPIXELS, DDPF_ALPHA, DDPF_FOURCC, DDPF_RGB, DDPF_LUMINANCE = 0x1, 0x2, 0x4, 0x40, 0x20000
DDSCAPS_TEXTURE, DDSCAPS_MIPMAP, DDSCAPS_COMPLEX = 0x1000, 0x400000, 0x8


class Lcg:
    """A small deterministic generator (the numbers of the classic ANSI C rand)."""

    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % bound


def header(width, height, mips, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), linear=0):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    flags |= DDSD_LINEARSIZE if pf_flags & DDPF_FOURCC else DDSD_PITCH
    caps = DDSCAPS_TEXTURE
    if mips > 1:
        flags |= DDSD_MIPMAPCOUNT
        caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX
    pitch = linear if pf_flags & DDPF_FOURCC else (width * bits + 7) // 8
    out = b"DDS " + struct.pack("<7I", 124, flags, height, width, pitch, 0, mips)
    out += b"\0" * 44
    out += struct.pack("<2I", 32, pf_flags) + fourcc + struct.pack("<5I", bits, *masks)
    out += struct.pack("<5I", caps, 0, 0, 0, 0)
    assert len(out) == 128
    return out


def picture(width, height, alpha=True):
    """A test picture: ramps and a checker in the colour channels, a ramp in alpha."""
    y, x = np.mgrid[0:height, 0:width]
    img = np.zeros((height, width, 4), np.uint8)
    img[..., 0] = (x * 255) // max(width - 1, 1)
    img[..., 1] = (y * 255) // max(height - 1, 1)
    img[..., 2] = np.where(((x // 4) + (y // 4)) % 2 == 0, 230, 40)
    img[..., 3] = (255 - (x * 200) // max(width - 1, 1)) if alpha else 255
    return img


def convert(img, compression, mips):
    """DDS bytes from ImageMagick for an RGBA picture."""
    height, width = img.shape[:2]
    args = [CONVERT, "-size", "%dx%d" % (width, height), "-depth", "8", "rgba:-"]
    if (img[..., 3] == 255).all():
        args += ["-alpha", "off"]
    args += ["-define", "dds:compression=" + compression, "-define", "dds:mipmaps=%d" % mips, "dds:-"]
    return subprocess.run(args, input=img.tobytes(), capture_output=True, check=True).stdout


def convert_decode(dds, width, height):
    out = subprocess.run([CONVERT, "dds:-", "-depth", "8", "rgba:-"], input=dds, capture_output=True,
                         check=True).stdout
    return np.frombuffer(out[:width * height * 4], np.uint8).reshape(height, width, 4)


def pillow_decode(dds):
    return np.array(Image.open(io.BytesIO(dds)).convert("RGBA"))


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def compressed_levels(dds):
    """Each level of a DXT image, decoded by Pillow from a DDS of its own."""
    height, width, mips = u32(dds, 12), u32(dds, 16), max(1, u32(dds, 28))
    block = 8 if dds[84:88] == b"DXT1" else 16
    levels, offset = [], 128
    for _ in range(mips):
        size = max(1, width // 4) * max(1, height // 4) * block
        single = header(width, height, 1, DDPF_FOURCC, dds[84:88], linear=size) + dds[offset:offset + size]
        levels.append(pillow_decode(single)[:height, :width])
        offset += size
        width, height = max(1, width // 2), max(1, height // 2)
    assert offset == len(dds), "levels do not fill the image"
    return levels


def expand(value, bits):
    return (value * 255 + ((1 << bits) - 1) // 2) // ((1 << bits) - 1)


# --- layouts written here ------------------------------------------------------------------------


def packed_layout(width, height, bits, masks, channel_bits, pf_flags=DDPF_RGB, seed=1, even_green=False):
    """An uncompressed image of pseudo-random channel values in the masks' fields, and what it
    shows. channel_bits: widths of R, G, B, A (0 for none); luminance layouts put L in R."""
    rng = Lcg(seed)
    data, shown = bytearray(), np.zeros((height, width, 4), np.uint8)
    shifts = [(m & -m).bit_length() - 1 if m else 0 for m in masks]
    for y in range(height):
        for x in range(width):
            word, px = 0, [0, 0, 0, 255]
            for c in range(4):
                n = channel_bits[c]
                if not n:
                    continue
                v = rng.next(1 << n)
                if c == 1 and even_green:
                    v &= ~1
                word |= v << shifts[c]
                px[c] = expand(v >> 1, n - 1) if (c == 1 and even_green) else expand(v, n)
            if pf_flags & DDPF_LUMINANCE:
                px[1] = px[2] = px[0]
            elif pf_flags == DDPF_ALPHA:
                px[0] = px[1] = px[2] = 255
            data += word.to_bytes(bits // 8, "little")
            shown[y, x] = px
    return header(width, height, 1, pf_flags, bits=bits, masks=masks) + bytes(data), [shown]


def dxt3_image(width, height, mips, seed):
    """DXT3 blocks of pseudo-random colours, indices and explicit alpha."""
    rng = Lcg(seed)
    data, w, h = b"", width, height
    for _ in range(mips):
        for _ in range(max(1, w // 4) * max(1, h // 4)):
            alpha = bytes(rng.next(256) for _ in range(8))
            c0, c1 = sorted((rng.next(0x10000), rng.next(0x10000)), reverse=True)
            if c0 == c1:
                c0, c1 = 0xFFFF, 0
            indices = sum(rng.next(4) << (2 * i) for i in range(16))
            data += alpha + struct.pack("<HHI", c0, c1, indices)
        w, h = max(1, w // 2), max(1, h // 2)
    return header(width, height, mips, DDPF_FOURCC, b"DXT3", linear=len(data)) + data


def fixtures():
    f = {}
    # ImageMagick: compressed with mip chains, and plain 32- and 24-bit images.
    dxt1 = convert(picture(32, 16, alpha=False), "dxt1", 5)
    dxt5 = convert(picture(32, 16), "dxt5", 5)
    for name, dds in (("dxt1_mips", dxt1), ("dxt5_mips", dxt5)):
        levels = compressed_levels(dds)
        assert (levels[0] == convert_decode(dds, 32, 16)).all(), name + ": Pillow and convert disagree"
        f[name] = (dds, levels)
    bgra = convert(picture(20, 12), "none", 0)
    bgr = convert(picture(13, 7, alpha=False), "none", 0)
    assert bgra[80:92] == struct.pack("<3I", DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32), "convert wrote no BGRA"
    assert bgr[80:92] == struct.pack("<3I", DDPF_RGB, 0, 24), "convert wrote no BGR"
    f["bgra32"] = (bgra, [convert_decode(bgra, 20, 12)])
    f["bgr24"] = (bgr, [convert_decode(bgr, 13, 7)])
    assert (f["bgra32"][1][0] == picture(20, 12)).all() and (f["bgr24"][1][0] == picture(13, 7, alpha=False)).all()

    # Written here.
    dxt3 = dxt3_image(16, 8, 4, seed=3)
    f["dxt3_mips"] = (dxt3, compressed_levels(dxt3))
    # The DXT5 image of 256 x 128 with 9 levels: its sizes matter, not its (zero) blocks.
    sizes = [max(1, (256 >> k) // 4) * max(1, (128 >> k) // 4) * 16 for k in range(9)]
    f["dxt5_256x128"] = (header(256, 128, 9, DDPF_FOURCC, b"DXT5", linear=sizes[0]) + bytes(sum(sizes)), [])
    f["rgba32"] = packed_layout(9, 5, 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), (8, 8, 8, 8),
                                DDPF_RGB | DDPF_ALPHAPIXELS, seed=5)
    f["rgb565"] = packed_layout(15, 6, 16, (0xF800, 0x7E0, 0x1F, 0), (5, 6, 5, 0), seed=6, even_green=True)
    f["argb1555"] = packed_layout(7, 4, 16, (0x7C00, 0x3E0, 0x1F, 0x8000), (5, 5, 5, 1),
                                  DDPF_RGB | DDPF_ALPHAPIXELS, seed=7)
    f["argb4444"] = packed_layout(8, 6, 16, (0xF00, 0xF0, 0xF, 0xF000), (4, 4, 4, 4),
                                  DDPF_RGB | DDPF_ALPHAPIXELS, seed=8)
    f["rgb332"] = packed_layout(11, 3, 8, (0xE0, 0x1C, 0x3, 0), (3, 3, 2, 0), seed=9)
    f["a8"] = packed_layout(5, 5, 8, (0, 0, 0, 0xFF), (0, 0, 0, 8), DDPF_ALPHA, seed=10)
    f["l8"] = packed_layout(13, 3, 8, (0xFF, 0, 0, 0), (8, 0, 0, 0), DDPF_LUMINANCE, seed=11)
    f["a8l8"] = packed_layout(6, 4, 16, (0xFF, 0, 0, 0xFF00), (8, 0, 0, 8), DDPF_LUMINANCE | DDPF_ALPHAPIXELS,
                              seed=12)
    f["a2b10g10r10"] = packed_layout(6, 3, 32, (0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), (10, 10, 10, 2),
                                     DDPF_RGB | DDPF_ALPHAPIXELS, seed=13)
    f["a2r10g10b10"] = packed_layout(6, 3, 32, (0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), (10, 10, 10, 2),
                                     DDPF_RGB | DDPF_ALPHAPIXELS, seed=14)
    # Luminance images of exactly 1,000 and 5,000 bytes, for enciphered heads.
    f["l8_1000"] = packed_layout(109, 8, 8, (0xFF, 0, 0, 0), (8, 0, 0, 0), DDPF_LUMINANCE, seed=15)
    f["l8_5000"] = packed_layout(203, 24, 8, (0xFF, 0, 0, 0), (8, 0, 0, 0), DDPF_LUMINANCE, seed=16)
    assert len(f["l8_1000"][0]) == 1000 and len(f["l8_5000"][0]) == 5000
    # 32 bits with masks no row of the table has.
    f["unknown_masks"] = (header(4, 4, 1, DDPF_RGB, bits=32, masks=(0xFF00, 0xFF, 0xFF0000, 0)) + bytes(64), [])
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "texture", "dds")
    os.makedirs(out, exist_ok=True)
    for name, (dds, levels) in sorted(fixtures().items()):
        with open(os.path.join(out, name + ".dds"), "wb") as fh:
            fh.write(dds)
        for k, level in enumerate(levels):
            with open(os.path.join(out, "%s.L%d.rgba" % (name, k)), "wb") as fh:
                fh.write(np.ascontiguousarray(level, np.uint8).tobytes())


if __name__ == "__main__":
    main()
