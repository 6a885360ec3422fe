#!/usr/bin/env python3
"""Wraps the DDS images of tests/data/texture/dds/ in texture streams ("d3dtx"), written into
tests/data/texture/d3dtx/.

A texture stream is a plain object stream (tools/make_stream_fixtures.py: magic, class version
table, member-wise body with length blocks) whose body holds the texture's members, then an
int32 byte count and the DDS image, then the blocks its mTextureDataFormats bits announce
(0x04 JPEG bytes, 0x08 and 0x20 embedded textures, 0x10 a normal-map texture, 0x40 raw RGB
pixels). An enciphered image has its first min(N - N % 8, 2048) bytes passed through the
engine's cipher, modelled in tools/make_blowfish_golden.py. The class version CRCs are computed
here from the member lists written below.

Usage: make_d3dtx_fixtures.py [dds folder] [output folder]
       (defaults tests/data/texture/dds and tests/data/texture/d3dtx)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_stream_fixtures as ms  # noqa: E402

DXT1, DXT3, DXT5 = (struct.unpack("<I", code)[0] for code in (b"DXT1", b"DXT3", b"DXT5"))

CRC_SAMPLER = ms.version_crc(True, [("mData", ms.CRC_NUMBER)])
CRC_TOOLPROPS = ms.version_crc(False, [("mbHasProps", ms.CRC_NUMBER)])
CRC_FLAGS = ms.version_crc(False, [("mFlags", ms.CRC_NUMBER)])
TEXTURE_MEMBERS = [
    ("mSamplerState", CRC_SAMPLER), ("mName", ms.CRC_STRING), ("mImportName", ms.CRC_STRING),
    ("mToolProps", CRC_TOOLPROPS), ("mbHasTextureData", ms.CRC_NUMBER), ("mbIsMipMapped", ms.CRC_NUMBER),
    ("mbEmbedMipMaps", ms.CRC_NUMBER), ("mNumMipLevels", ms.CRC_NUMBER), ("mD3DFormat", ms.CRC_NUMBER),
    ("mWidth", ms.CRC_NUMBER), ("mHeight", ms.CRC_NUMBER), ("mWiiForceWidth", ms.CRC_NUMBER),
    ("mWiiForceHeight", ms.CRC_NUMBER), ("mbWiiForceUncompressed", ms.CRC_NUMBER), ("mType", ms.CRC_NUMBER),
    ("mTextureDataFormats", CRC_FLAGS), ("mTplTexutreDataSize", ms.CRC_NUMBER),
    ("mTplAlphaDataSize", ms.CRC_NUMBER), ("mJPEGTextureDataSize", ms.CRC_NUMBER), ("mAlphaMode", ms.CRC_NUMBER),
    ("mWiiTextureFormat", ms.CRC_NUMBER), ("mbAlphaHDR", ms.CRC_NUMBER), ("mbEncrypted", ms.CRC_NUMBER),
    ("mDetailMapBrightness", ms.CRC_NUMBER), ("mNormalMapFmt", ms.CRC_NUMBER),
]
CRC_TEXTURE = ms.version_crc(True, TEXTURE_MEMBERS)
TABLE = ms.table_v3([(ms.name_hash("ZqTexture"), CRC_TEXTURE), (ms.name_hash("ZqSamplerStateBlock"), CRC_SAMPLER),
                     (ms.name_hash("Flags"), CRC_FLAGS)])


def f32(v):
    return struct.pack("<f", v)


def dds_size(dds):
    return struct.unpack_from("<I", dds, 16)[0], struct.unpack_from("<I", dds, 12)[0]


def texture(name, dds=b"", d3d=0, mips=1, mipmapped=True, has_data=True, encrypted=False, formats=0,
            jpeg=b"", embedded=(b"", b""), normal=b"", detail=0.0, raw=b"", size=None, count=None):
    """The body of one texture (no stream header): members, image, blocks."""
    width, height = size if size else (dds_size(dds) if dds else (0, 0))
    body = ms.block(ms.u32(0x111)) + ms.block(ms.string(name)) + ms.block(ms.string("")) + b"0"
    body += ms.boolean(has_data) + ms.boolean(mipmapped) + ms.boolean(False)
    body += ms.u32(mips) + ms.i32(d3d) + ms.u32(width) + ms.u32(height) + ms.u32(0) + ms.u32(0)
    body += ms.boolean(False) + ms.i32(0)
    body += ms.i32(formats) + ms.i32(0) + ms.i32(0) + ms.i32(len(jpeg)) + ms.i32(-1) + ms.i32(0)
    body += ms.boolean(False) + ms.boolean(encrypted) + f32(detail) + ms.u32(0)
    if has_data:
        image = dds
        if encrypted:
            head = min(len(image) - len(image) % 8, 2048)
            image = ms.cipher().encrypt(image[:head]) + image[head:]
        body += ms.i32(len(image) if count is None else count) + image
    if formats & 0x04:
        body += jpeg
    if formats & 0x08:
        body += embedded[0]
    if formats & 0x20:
        body += embedded[1]
    if formats & 0x10:
        body += normal
    if formats & 0x40:
        body += raw
    return body


def stream(body):
    return b"ERTM" + TABLE + body


def raw_pixels(width, height):
    return bytes((7 * x + 31 * y + 3 * c) % 256 for y in range(height) for x in range(width) for c in range(3))


def fixtures(dds):
    f = {}
    plain = [
        ("dxt1_mips", DXT1, 6), ("dxt3_mips", DXT3, 4), ("dxt5_mips", DXT5, 6), ("dxt5_256x128", DXT5, 9),
        ("bgr24", 20, 1), ("rgba32", 32, 1), ("rgb565", 23, 1), ("argb1555", 25, 1), ("argb4444", 26, 1),
        ("rgb332", 27, 1), ("a8", 28, 1), ("l8", 50, 1), ("a8l8", 51, 1), ("a2b10g10r10", 31, 1),
        ("a2r10g10b10", 35, 1),
    ]
    for name, d3d, mips in plain:
        f[name] = stream(texture(name, dds[name], d3d, mips))
    # One level stored, eight wanted: OpenGL makes the rest.
    f["bgra32_generated"] = stream(texture("bgra32_generated", dds["bgra32"], 21, 8))
    # A compressed image in a texture that says it is not: the red texture.
    f["dxt5_as_argb"] = stream(texture("dxt5_as_argb", dds["dxt5_mips"], 21, 6))
    f["unknown_masks"] = stream(texture("unknown_masks", dds["unknown_masks"], 21, 1))
    # Enciphered heads of 1,000 and 5,000 bytes.
    f["l8_1000_enciphered"] = stream(texture("l8_1000_enciphered", dds["l8_1000"], 50, 1, encrypted=True))
    f["l8_5000_enciphered"] = stream(texture("l8_5000_enciphered", dds["l8_5000"], 50, 1, encrypted=True))
    # As the engine writes them: no image, raw RGB pixels.
    f["raw_rgb"] = stream(texture("raw_rgb", formats=0x40, size=(5, 3), raw=raw_pixels(5, 3)))
    f["no_texture_data"] = stream(texture("no_texture_data", has_data=False, size=(4, 4)))
    # Every block: JPEG bytes, the second embedded texture, a normal map, then raw pixels.
    inner = texture("inner", dds["l8"], 50, 1)
    normal = texture("normal", dds["a8"], 28, 1)
    f["blocks"] = stream(texture("blocks", dds["rgb565"], 23, 1, formats=0x01 | 0x04 | 0x20 | 0x10 | 0x40,
                                 jpeg=bytes(range(37)), embedded=(b"", inner), normal=normal, detail=0.5,
                                 raw=raw_pixels(15, 6)))
    # Textures embedded in textures six deep.
    nested = texture("nested6", dds["a8"], 28, 1)
    for depth in range(5, 0, -1):
        nested = texture("nested%d" % depth, dds["a8"], 28, 1, formats=0x08, embedded=(nested, b""))
    f["embedded_too_deep"] = stream(nested)
    # Damaged images that still read: a block shorter than a DDS header, mip levels past the data.
    f["short_dds"] = stream(texture("short_dds", dds["l8"][:100], 50, 1, size=(13, 3)))
    too_many = bytearray(dds["dxt1_mips"])
    too_many[28:32] = struct.pack("<I", 7)
    f["mips_past_data"] = stream(texture("mips_past_data", bytes(too_many), DXT1, 7))
    # An image count beyond the stream's end.
    f["count_past_end"] = stream(texture("count_past_end", dds["l8"], 50, 1, count=len(dds["l8"]) + 1))
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "texture", "dds")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests", "data", "texture", "d3dtx")
    dds = {}
    for entry in os.listdir(source):
        if entry.endswith(".dds"):
            with open(os.path.join(source, entry), "rb") as fh:
                dds[entry[:-4]] = fh.read()
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(fixtures(dds).items()):
        with open(os.path.join(out, name + ".d3dtx"), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
