#!/usr/bin/env python3
"""Writes the plain binary object stream fixtures of tests/data/stream/.

The bytes are built straight from the file layout (magic, class version table,
member-wise body with length blocks), with Python's own zlib CRC-32 and a
CRC-64/ECMA-182 written here, so the fixtures do not share a line of code with
the engine's stream reader or writer.

The test classes (declared the same way in tests/support/StreamTestHelpers.h):

  StreamTestItem          member     class            stream form
    mId                   int        flag 0x2         4 bytes, no block
    mLabel                String     flag 0x4         length block
    mCache                int        member flag 0x1  not streamed

  StreamTestRecord
    mCount                int                         4 bytes, no block
    mName                 String                      length block
    mTemp                 float      member flag 0x1  not streamed
    mItem                 StreamTestItem              length block
    mEnabled              bool                        '1' / '0', no block
    mInline               StreamTestItem member flag 0x2, no block

Scrambled fixtures pass everything after the magic through the block layout
below, with the engine's cipher taken from tools/make_blowfish_golden.py (a
Python model of the cipher checked against a reference library there).

Usage: make_stream_fixtures.py [output folder]   (default tests/data/stream)
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_blowfish_golden as bf  # noqa: E402

# --- checksums -------------------------------------------------------------

CRC64_POLY = 0x42F0E1EBA9EA3693


def crc64_ecma(data, crc=0):
    """CRC-64/ECMA-182: MSB first, init 0, no reflection, no final xor."""
    for b in data:
        crc ^= b << 56
        for _ in range(8):
            if crc & (1 << 63):
                crc = ((crc << 1) ^ CRC64_POLY) & 0xFFFFFFFFFFFFFFFF
            else:
                crc = (crc << 1) & 0xFFFFFFFFFFFFFFFF
    return crc


def name_hash(name):
    """Class name hash: CRC-64 of the name with only A-Z folded."""
    folded = bytes(c + 32 if 0x41 <= c <= 0x5A else c for c in name.encode())
    return crc64_ecma(folded)


assert crc64_ecma(b"123456789") == 0x6C40DF5F0B497347  # catalogued check value
assert name_hash("ABC") == 0x66501A349A0E0855


def version_crc(blocked, members):
    """Class version CRC: CRC-32 of the start word, then name + member CRC."""
    crc = zlib.crc32(b"\xff\xff\xff\xff" if blocked else b"\x00\x00\x00\x00")
    for name, member_crc in members:
        crc = zlib.crc32(name.encode(), crc)
        crc = zlib.crc32(struct.pack("<I", member_crc), crc)
    return crc


CRC_NUMBER = version_crc(False, [])  # int, float, bool: class flag 0x2, no members
CRC_STRING = version_crc(True, [])   # String: no flag 0x2, no members
assert CRC_NUMBER == 0x2144DF1C and CRC_STRING == 0xFFFFFFFF
assert version_crc(True, [("mVal", CRC_NUMBER)]) == 0x2F18D0DE

CRC_ITEM = version_crc(True, [("mId", CRC_NUMBER), ("mLabel", CRC_STRING)])
CRC_RECORD = version_crc(True, [
    ("mCount", CRC_NUMBER), ("mName", CRC_STRING), ("mItem", CRC_ITEM),
    ("mEnabled", CRC_NUMBER), ("mInline", CRC_ITEM)])

ITEM = "StreamTestItem"
RECORD = "StreamTestRecord"

# --- scrambler -----------------------------------------------------------------
# (block size, cipher period, plain period) per stream version; mirrors
# GameEngine/meta/stream/MetaStreamScrambler.cpp.
LAYOUTS = {1: (64, 64, 100), 2: (128, 32, 80), 3: (128, 16, 40)}
SCRAMBLED_MAGIC = {1: b"SEBM", 2: struct.pack("<I", 0xEB794091), 3: struct.pack("<I", 0x64AFDEAA)}
_CIPHER = []


def cipher():
    if not _CIPHER:
        _CIPHER.append(bf.Cipher(bf.ENGINE_KEY, engine_entry=True))
    return _CIPHER[0]


def scramble(version, data):
    """Whole blocks: index % cipher period == 0 enciphered, else index % plain
    period != 0 inverted, else plain. A short last block stays plain."""
    size, cipher_period, plain_period = LAYOUTS[version]
    out = b""
    for index, off in enumerate(range(0, len(data), size)):
        chunk = data[off:off + size]
        if len(chunk) < size:
            out += chunk
        elif index % cipher_period == 0:
            out += cipher().encrypt(chunk)
        elif index % plain_period != 0:
            out += bytes(b ^ 0xFF for b in chunk)
        else:
            out += chunk
    return out


# --- primitives --------------------------------------------------------------


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def u64(v):
    return struct.pack("<Q", v)


def string(s):
    b = s.encode() if isinstance(s, str) else s
    return u32(len(b)) + b


def block(content):
    """A length block: a signed 32-bit length that counts itself."""
    return i32(4 + len(content)) + content


def boolean(v):
    return b"1" if v else b"0"


def table_v3(entries):
    out = i32(len(entries))
    for h, crc in entries:
        out += u64(h) + u32(crc)
    return out


def table_v1(entries):
    out = i32(len(entries))
    for name, crc in entries:
        out += string(name) + u32(crc)
    return out


def item_body(ident, label, tail=b"", blocks=True):
    # tail: bytes a newer writer appended inside the item, unknown to the reader
    wrap = block if blocks else (lambda content: content)
    return i32(ident) + wrap(string(label)) + tail


def record_body(count=7, name="lantern", item=(42, "brass"), enabled=True,
                inline=(-3, "wick"), item_tail=b"", blocks=True):
    """blocks=False: as stored in a file that carries no length blocks."""
    wrap = block if blocks else (lambda content: content)
    return (i32(count)
            + wrap(string(name))
            + wrap(item_body(item[0], item[1], item_tail, blocks))
            + boolean(enabled)
            + item_body(inline[0], inline[1], blocks=blocks))


V3_TABLE = [(name_hash(RECORD), CRC_RECORD), (name_hash(ITEM), CRC_ITEM)]
V1_TABLE = [(RECORD, CRC_RECORD), (ITEM, CRC_ITEM)]


def fixtures():
    f = {}
    f["empty.ertm"] = b"ERTM" + i32(0)
    f["record.ertm"] = b"ERTM" + table_v3(V3_TABLE) + record_body()
    f["record.nibm"] = b"NIBM" + table_v1(V1_TABLE) + record_body()
    f["record_noblocks.ertm"] = b"ERTM" + table_v3(V3_TABLE) + record_body(blocks=False)
    # Old streams name classes as the demangler printed them, or by retired names.
    f["record_names.nibm"] = (b"NIBM" + table_v1([("class StreamTestRecord", CRC_RECORD),
                                                  ("struct StreamTestItem", CRC_ITEM),
                                                  ("D3DTexture", 0x5151)])
                              + record_body())
    f["record_false.ertm"] = (b"ERTM" + table_v3(V3_TABLE)
                              + record_body(count=-1, name="", item=(0, "x"),
                                            enabled=False, inline=(2147483647, "")))
    # An entry for a class nobody registered: a warning, then an entry no class matches.
    f["record_ghost.nibm"] = (b"NIBM" + table_v1(V1_TABLE + [("StreamTestGhost", 0x1234)])
                              + record_body())
    # The record's item block holds 6 bytes the reader's item does not know.
    f["item_tail.ertm"] = (b"ERTM" + table_v3(V3_TABLE)
                           + record_body(item_tail=b"\x01\x02\x03\x04\x05\x06"))
    # The record's CRC differs from the reader's: "Need to remap".
    f["remap.ertm"] = (b"ERTM" + table_v3([(name_hash(RECORD), CRC_RECORD ^ 1),
                                           (name_hash(ITEM), CRC_ITEM)])
                       + record_body())
    # The record has no entry at all: "Version information ... not found".
    f["missing_class.ertm"] = (b"ERTM" + table_v3([(name_hash(ITEM), CRC_ITEM)])
                               + record_body())
    # Version table limits.
    f["versions_1000.ertm"] = b"ERTM" + table_v3(
        [(0x1000 + i, i) for i in range(1000)])
    f["versions_1001.ertm"] = b"ERTM" + table_v3(
        [(0x1000 + i, i) for i in range(1001)])
    f["versions_negative.ertm"] = b"ERTM" + i32(-1) + u64(1) + u32(1)
    f["bad_magic.ertm"] = b"ERTX" + i32(0)
    # A string length far beyond the data.
    body = record_body()
    huge = i32(7) + i32(4 + 4 + 7) + u32(0x7FFFFFF0) + b"lantern" + body[4 + 4 + 4 + 7:]
    assert len(huge) == len(body)
    f["huge_string.ertm"] = b"ERTM" + table_v3(V3_TABLE) + huge
    # A length block that claims less than its own length word.
    short_block = i32(7) + i32(2) + body[8:]
    f["short_block.ertm"] = b"ERTM" + table_v3(V3_TABLE) + short_block

    # Scrambled: a long record whose 6000-byte name spans every kind of block
    # and ends in a partial block (what the engine writes, byte for byte), the
    # same in the two read-only layouts, and a short one that is all tail.
    v3 = table_v3(V3_TABLE)
    long_name = "".join(chr(0x61 + (i * 7) % 26) for i in range(6000))
    long_body = v3 + record_body(name=long_name)
    size, _, plain_period = LAYOUTS[3]
    assert len(long_body) > size * (plain_period + 1) and len(long_body) % size != 0
    f["record_long.ertm"] = b"ERTM" + long_body
    f["record_long.scrambled"] = SCRAMBLED_MAGIC[3] + scramble(3, long_body)
    v1_long = table_v1(V1_TABLE) + record_body(name=long_name)
    f["record_long_v1.scrambled"] = SCRAMBLED_MAGIC[1] + scramble(1, v1_long)
    f["record_long_v2.scrambled"] = SCRAMBLED_MAGIC[2] + scramble(2, v1_long)
    f["record.scrambled"] = SCRAMBLED_MAGIC[3] + scramble(3, v3 + record_body())
    # Unknown bytes at the end of the item block, across a block boundary.
    tail = bytes(range(150))
    f["item_tail_long.scrambled"] = SCRAMBLED_MAGIC[3] + scramble(
        3, v3 + record_body(name="n" * 200, item_tail=tail))
    f["item_tail_long.ertm"] = b"ERTM" + v3 + record_body(name="n" * 200, item_tail=tail)
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "stream")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(fixtures().items()):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)
    with open(os.path.join(out, "constants.txt"), "w") as fh:
        fh.write("# written by tools/make_stream_fixtures.py\n")
        fh.write("hash %s 0x%016X\n" % (RECORD, name_hash(RECORD)))
        fh.write("hash %s 0x%016X\n" % (ITEM, name_hash(ITEM)))
        fh.write("crc %s 0x%08X\n" % (RECORD, CRC_RECORD))
        fh.write("crc %s 0x%08X\n" % (ITEM, CRC_ITEM))


if __name__ == "__main__":
    main()
