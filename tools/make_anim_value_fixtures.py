#!/usr/bin/env python3
"""Writes the animated-value stream fixtures of tests/data/anim_values/.

Keyframe tracks, single values and packed key tracks in plain object streams, built
straight from their stored layouts with the primitives and checksums of
make_stream_fixtures.py (Python's zlib CRC-32 and a CRC-64 of its own). The class
version checksums are computed here over the member names the classes are documented
with, never taken from the engine, so a reader that takes its compact path on these
files proves that its class schema matches them.

Files (T one of the value types below, by its short name):
  track_<T>.ertm            a 3-key track, length blocks
  track_<T>_noblocks.ertm   the same without length blocks (read with blocking off)
  track_<T>_remap.ertm      the same whose version entry differs: the generic walk
  single_<T>.ertm           a single value: the value alone
  packed_<T>_<N>.ertm       a packed track of N keys (float, String, Vector3: 0, 4, 5)

Usage: make_anim_value_fixtures.py [output folder]   (default tests/data/anim_values)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stream_fixtures import (block, boolean, i32, name_hash, string,  # noqa: E402
                                  table_v3, u32, u64, version_crc)

# --- class version checksums over the documented members ------------------------

N = version_crc(False, [])  # numbers and bool: flag 0x2, no members
STRING = version_crc(True, [])
SYMBOL = version_crc(False, [("mCrc64", N)])
VEC3 = version_crc(False, [("x", N), ("y", N), ("z", N)])
QUAT = version_crc(False, [("x", N), ("y", N), ("z", N), ("w", N)])
COLOR = version_crc(False, [("r", N), ("g", N), ("b", N), ("a", N)])
TRANSFORM = version_crc(True, [("mRot", QUAT), ("mTrans", VEC3)])
SCRIPTENUM = version_crc(True, [("mCurValue", STRING)])
HANDLE = version_crc(True, [("Baseclass_HandleBase", version_crc(True, []))])
AVI_BASE = version_crc(True, [("mName", SYMBOL), ("mFlags", N)])
AVI = version_crc(True, [("Baseclass_AnimationValueInterfaceBase", AVI_BASE)])
DCARRAY = version_crc(True, [("Baseclass_ContainerInterface", version_crc(True, [])),
                             ("mSize", N), ("mCapacity", N)])


def keyframed_crc(value_crc):
    # "Baseclass_KeyframedValueInterface" (class flag 0x1) contributes nothing.
    return version_crc(True, [("Baseclass_AnimatedValueInterface<T>", AVI), ("mMinVal", value_crc),
                              ("mMaxVal", value_crc), ("mSamples", DCARRAY)])


def f32(v):
    return struct.pack("<f", v)


def floats(*v):
    return b"".join(f32(x) for x in v)


# --- value types: class name, checksum, blocked (no flag 0x2), encoder, 3 key values ----

def enum_value(s, blocks):
    # ScriptEnum streams by the member walk: its one member "mCurValue" in a block.
    return block(string(s)) if blocks else string(s)


TYPES = {
    "bool": ("bool", N, False, lambda v, b: boolean(v), [True, False, True]),
    "int": ("int", N, False, lambda v, b: i32(v), [7, -3, 2147483647]),
    "float": ("float", N, False, lambda v, b: f32(v), [1.5, -2.25, 1e30]),
    "String": ("String", STRING, True, lambda v, b: string(v), ["alpha", "", "gamma"]),
    "ScriptEnum": ("ScriptEnum", SCRIPTENUM, True, enum_value, ["eOne", "eTwo", ""]),
    "Color": ("Color", COLOR, False, lambda v, b: floats(*v),
              [(0.25, 0.5, 0.75, 1.0), (1.0, 0.0, 0.0, 0.5), (0.0, 0.0, 0.0, 0.0)]),
    "Vector3": ("Vector3", VEC3, False, lambda v, b: floats(*v),
                [(1.0, 2.0, 3.0), (-4.0, 0.5, 0.0), (0.0, 0.0, -1.0)]),
    "Quaternion": ("Quaternion", QUAT, False, lambda v, b: floats(*v),
                   [(0.0, 0.0, 0.0, 1.0), (0.0, 1.0, 0.0, 0.0), (0.5, 0.5, 0.5, 0.5)]),
    "Transform": ("Transform", TRANSFORM, True, lambda v, b: floats(*v),
                  [(0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 3.0), (0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0),
                   (0.5, 0.5, 0.5, 0.5, -1.0, -2.0, -3.0)]),
    "Handle": ("Handle<ZqTexture>", HANDLE, True, lambda v, b: string(v),
               ["wall.d3dtx", "", "floor.d3dtx"]),
}

# Entries a reader may look up besides the track: the value classes streamed by the walk.
VALUE_ENTRIES = [("ScriptEnum", SCRIPTENUM), ("Color", COLOR), ("Transform", TRANSFORM),
                 ("Quaternion", QUAT), ("Vector3", VEC3), ("String", STRING)]

TRACK_NAME = "lantern"
TRACK_FLAGS = (65 << 24) | 0x20
KEY_TIMES = [0.0, 0.5, 0.50005]     # reciprocals 2, 0 (span <= 0.0001) and 1
KEY_INTERP = [b"1", b"0", b"2"]     # '2' reads as false
KEY_MODES = [0, 3, 4]


def symbol(name):
    # the hash, then the (empty) debug string the engine writes after it
    return u64(name_hash(name)) + u32(0)


def track_body(short, blocks=True):
    _, _, value_blocked, enc, values = TYPES[short]
    wrap = block if blocks else (lambda content: content)
    vwrap = wrap if value_blocked else (lambda content: content)
    head = wrap(wrap(symbol(TRACK_NAME) + i32(TRACK_FLAGS)))
    keys = i32(len(values))
    for t, interp, mode, v in zip(KEY_TIMES, KEY_INTERP, KEY_MODES, values):
        keys += f32(t) + interp + i32(mode) + vwrap(enc(v, blocks))
    return (head + vwrap(enc(values[0], blocks)) + vwrap(enc(values[-1], blocks)) + wrap(keys))


def table(short, crc_xor=0):
    cls, crc, _, _, _ = TYPES[short]
    entries = [(name_hash("KeyframedValue<%s>" % cls), keyframed_crc(crc) ^ crc_xor)]
    entries += [(name_hash(n), c) for n, c in VALUE_ENTRIES]
    return table_v3(entries)


PACKED_VALUES = {
    "float": [0.0, 1.0, -1.0, 2.5, 1e-3],
    "String": ["one", "", "three", "four", "five"],
    "Vector3": [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (1.0, 1.0, 1.0), (-1.0, -1.0, -1.0)],
}
# codes 0..3 for five keys: key 4's code sits in the low bits of the second byte
PACKED_CODES = [1, 2, 3, 0, 2]


def packed_body(short, n):
    _, _, _, enc, _ = TYPES[short]
    out = struct.pack("<H", n)
    for i in range(n):
        out += enc(PACKED_VALUES[short][i], True) + f32(0.25 * i)
    modes = bytearray((n + 3) // 4)
    for i in range(n):
        modes[i // 4] |= PACKED_CODES[i] << (2 * (i % 4))
    return out + bytes(modes)


def fixtures():
    f = {}
    for short, (cls, crc, _, enc, values) in TYPES.items():
        f["track_%s.ertm" % short] = b"ERTM" + table(short) + track_body(short)
        f["track_%s_noblocks.ertm" % short] = b"ERTM" + table(short) + track_body(short, blocks=False)
        f["track_%s_remap.ertm" % short] = b"ERTM" + table(short, crc_xor=1) + track_body(short)
        f["single_%s.ertm" % short] = b"ERTM" + table(short) + enc(values[0], True)
    for short in PACKED_VALUES:
        for n in (0, 4, 5):
            f["packed_%s_%d.ertm" % (short, n)] = b"ERTM" + table(short) + packed_body(short, n)
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "anim_values")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(fixtures().items()):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
