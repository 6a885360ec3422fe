#!/usr/bin/env python3
"""Writes the input map fixtures of tests/data/imap/.

An input map file ("imap") is a binary object stream of version 3 ("ERTM" plain, or scrambled as
the engine writes every stream), laid out by hand from the documented form with the checksums
and the scrambler of make_stream_fixtures.py; nothing comes from the engine.

Body of an input map (a member in a length block unless its class has flag 0x2):
  mName           length block: the map's resource name as a string
  mMappedEvents   length block: int32 count, then per mapping, with no block around it:
                    mInputCode               int32, no block
                    mEvent                   int32, no block (an int member listing its values)
                    mScriptFunction          length block: the function's name as a string
                    mControllerIndexOverride int32, no block

Version table in the order a writer meets the classes: InputMapper, then
InputMapper::EventMapping when there is a mapping. The array, the string and the numbers have no
entry.

Usage: make_imap_fixtures.py [output folder]   (default tests/data/imap)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stream_fixtures import (block, i32, name_hash, scramble, string, u32,  # noqa: E402
                                  version_crc, SCRAMBLED_MAGIC)

CRC_NUMBER = version_crc(False, [])  # int: class flag 0x2, no members
CRC_STRING = version_crc(True, [])   # String: blocked, no members
CRC_DCARRAY = version_crc(True, [("Baseclass_ContainerInterface", CRC_STRING), ("mSize", CRC_NUMBER),
                                 ("mCapacity", CRC_NUMBER)])
CRC_MAPPING = version_crc(True, [("mInputCode", CRC_NUMBER), ("mEvent", CRC_NUMBER),
                                 ("mScriptFunction", CRC_STRING), ("mControllerIndexOverride", CRC_NUMBER)])
CRC_MAP = version_crc(True, [("mName", CRC_STRING), ("mMappedEvents", CRC_DCARRAY)])

MAP_CLASS = ("InputMapper", CRC_MAP)
MAPPING_CLASS = ("InputMapper::EventMapping", CRC_MAPPING)


def table(classes):
    out = i32(len(classes))
    for name, crc in classes:
        out += struct.pack("<Q", name_hash(name)) + u32(crc)
    return out


def mapping(code, event, function, controller=-1):
    return i32(code) + i32(event) + block(string(function)) + i32(controller)


def map_body(name, mappings, count=None):
    """count: the mapping count to write in place of the real one."""
    n = len(mappings) if count is None else count
    return block(string(name)) + block(i32(n) + b"".join(mapping(*m) for m in mappings))


def classes_for(mappings):
    return [MAP_CLASS, MAPPING_CLASS] if mappings else [MAP_CLASS]


def plain(name, mappings, **kw):
    return b"ERTM" + table(classes_for(mappings)) + map_body(name, mappings, **kw)


def scrambled(name, mappings):
    return SCRAMBLED_MAGIC[3] + scramble(3, table(classes_for(mappings)) + map_body(name, mappings))


# "A" down and up, the mouse entering an agent (800 begin) with the agent's name in the function,
# Return with controller 2 forced, a left button release.
KEYS = [(65, 0, "OnA"), (65, 1, "OnAUp"), (800, 0, "Hover_<AGENT>"), (13, 0, "OnReturn", 2), (768, 1, "OnClick")]

# Codes no window sends and an event type that is neither begin nor end.
ODD = [(12345, 0, "OnOdd"), (-1, 1, "OnNegative"), (65, 7, "OnSeven"), (65, 0, "OnA")]

# Long enough that the scrambled file has whole blocks (the first enciphered, the next inverted)
# and a short plain tail.
ROUNDTRIP = [(65 + i, i % 2, "OnRoundTripMappingNumber%02d" % i, i - 1) for i in range(9)]

FIXTURES = {
    "keys.imap": plain("keys.imap", KEYS),
    "empty.imap": plain("empty.imap", []),
    "odd_codes.imap": plain("odd_codes.imap", ODD),
    "roundtrip.imap": scrambled("roundtrip.imap", ROUNDTRIP),
}
assert len(FIXTURES["roundtrip.imap"]) > 2 * 128 + 4 and (len(FIXTURES["roundtrip.imap"]) - 4) % 128 != 0

# Damaged files: each must fail to load, with a console line and no map.
KEYS_BYTES = FIXTURES["keys.imap"]
HEAD = b"ERTM" + table(classes_for(KEYS))
NAME_BLOCK = block(string("keys.imap"))
assert KEYS_BYTES.startswith(HEAD + NAME_BLOCK)
DAMAGED = {
    # cut inside the third mapping's function name
    "truncated.imap": KEYS_BYTES[:len(HEAD + NAME_BLOCK) + 4 + 4 + len(mapping(*KEYS[0]) + mapping(*KEYS[1])) + 12],
    # a mapping count of 0x7FFFFFFF over one mapping
    "huge_count.imap": plain("huge_count.imap", KEYS[:1], count=0x7FFFFFFF),
    # a function name claiming 0x7FFFFFF0 bytes inside a block that holds 3
    "huge_string.imap": HEAD + NAME_BLOCK + block(i32(1) + i32(65) + i32(0) + block(u32(0x7FFFFFF0) + b"OnA")
                                                  + i32(-1)),
    # the name's length block claims less than its own length word
    "short_block.imap": HEAD + i32(2) + string("keys.imap") + KEYS_BYTES[len(HEAD + NAME_BLOCK):],
    # a version table claiming two entries and holding one
    "cut_table.imap": b"ERTM" + i32(2) + struct.pack("<Q", name_hash(MAP_CLASS[0])) + u32(CRC_MAP),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "imap")
    os.makedirs(out, exist_ok=True)
    for name, data in list(FIXTURES.items()) + list(DAMAGED.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
