#!/usr/bin/env python3
"""Writes the container stream fixtures of tests/data/container/.

Every fixture is a plain version-3 object stream: "ERTM", a signed 32-bit count of class
version entries (64-bit name hash, 32-bit version CRC each), then the body. The bodies are laid
out by hand from the documented container forms, with Python's zlib CRC-32 for class versions
and a CRC-64/ECMA-182 written here for name hashes; nothing comes from the engine.

  container        form
  DCArray, DArray  int32 count, then the elements in index order
  SArray<T, N>     the N elements, no count
  Map              int32 count, then per entry in ascending key order: key, value
  Set              int32 count, then the elements in ascending order
  List             int32 count, then the elements front to back
No length block surrounds a container or its elements; an element's own members get theirs.
Counted pointers stream nothing: an array of them is its count alone.

Test classes (tests/meta/ContainerMetaOpsTest.cpp):
  ContainerTestPoint   mX int (no block), mTag String (block)
  ContainerTestHolder  every member in a length block:
    mInts DCArray<int>, mScores Map<String,int>, mIds Set<int>, mTriple SArray<float,3>,
    mPoints DCArray<ContainerTestPoint>, mNames List<String>, mRefs DCArray<Ptr<ContainerTestPoint>>

Usage: make_container_fixtures.py [output folder]   (default tests/data/container)
"""

import os
import struct
import sys

# The checksums are the stream generator's, itself independent of the engine's code.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stream_fixtures import name_hash as symbol, version_crc  # noqa: E402


CRC_NUMBER = version_crc(False, [])  # int, float: class flag 0x2, no members
CRC_BLOCKED_EMPTY = version_crc(True, [])  # String, ContainerInterface, SArray, List
assert CRC_NUMBER == 0x2144DF1C and CRC_BLOCKED_EMPTY == 0xFFFFFFFF
CRC_DCARRAY = version_crc(True, [("Baseclass_ContainerInterface", CRC_BLOCKED_EMPTY),
                                 ("mSize", CRC_NUMBER), ("mCapacity", CRC_NUMBER)])
CRC_MAP_OR_SET = version_crc(True, [("Baseclass_ContainerInterface", CRC_BLOCKED_EMPTY)])
CRC_POINT = version_crc(True, [("mX", CRC_NUMBER), ("mTag", CRC_BLOCKED_EMPTY)])
CRC_HOLDER = version_crc(True, [
    ("mInts", CRC_DCARRAY), ("mScores", CRC_MAP_OR_SET), ("mIds", CRC_MAP_OR_SET),
    ("mTriple", CRC_BLOCKED_EMPTY), ("mPoints", CRC_DCARRAY), ("mNames", CRC_BLOCKED_EMPTY),
    ("mRefs", CRC_DCARRAY)])


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    return struct.pack("<I", len(s)) + s.encode()


def sym(s):
    return struct.pack("<Q", symbol(s)) + text("")  # hash, then an empty debug string


def block(data):
    return struct.pack("<i", len(data) + 4) + data


def point(x, tag):
    return i32(x) + block(text(tag))


def stream(body, classes=()):
    head = b"ERTM" + i32(len(classes))
    for name, crc in classes:
        head += struct.pack("<QI", symbol(name), crc)
    return head + body


POINT_CLASS = [("ContainerTestPoint", CRC_POINT)]
# Symbol: class flag 0x2, one member mCrc64 (unsigned long long, like int: flag 0x2, no members)
SYMBOL_CLASS = [("Symbol", version_crc(False, [("mCrc64", CRC_NUMBER)]))]
assert SYMBOL_CLASS[0][1] == 0x8472F3D3

scores = {"b": 2, "a": 1, "B": 3}
floats_by_symbol = {"x": 1.5, "y": 2.5, "z": -1.0}

LAYOUTS = {
    # DCArray<int>: [], [5, 6]
    "ints_empty": stream(i32(0)),
    "ints": stream(i32(2) + i32(5) + i32(6)),
    # DCArray<String>: ["a", "bc"]
    "strings": stream(i32(2) + text("a") + text("bc")),
    # Map<String, int>: {"b": 2, "a": 1, "B": 3}, bytewise key order
    "scores": stream(i32(3) + b"".join(text(k) + i32(scores[k]) for k in sorted(scores))),
    # Map<Symbol, float>: in the order of the 64-bit hashes; Symbol records its own version
    "symbol_floats": stream(i32(3) + b"".join(
        sym(k) + f32(floats_by_symbol[k]) for k in sorted(floats_by_symbol, key=symbol)), SYMBOL_CLASS),
    # Set<int>: {3, 1, 2}
    "id_set": stream(i32(3) + i32(1) + i32(2) + i32(3)),
    # SArray<float, 3>: {1, 2, 3}
    "triple": stream(f32(1.0) + f32(2.0) + f32(3.0)),
    # List<String>: ["z", "y"]
    "names": stream(i32(2) + text("z") + text("y")),
    # DCArray<Ptr<ContainerTestPoint>>: three null pointers
    "refs": stream(i32(3)),
    # DCArray<DCArray<String>>: [["a"], []]
    "nested": stream(i32(2) + i32(1) + text("a") + i32(0)),
    # DCArray<ContainerTestPoint>: [{7, "p"}, {-1, ""}]
    "points": stream(i32(2) + point(7, "p") + point(-1, ""), POINT_CLASS),
    # DArray<int>: [9]
    "plain_ints": stream(i32(1) + i32(9)),
}

HOLDER_BODY = (
    block(i32(2) + i32(5) + i32(6))
    + block(i32(3) + b"".join(text(k) + i32(scores[k]) for k in sorted(scores)))
    + block(i32(3) + i32(1) + i32(2) + i32(3))
    + block(f32(1.0) + f32(2.0) + f32(3.0))
    + block(i32(2) + point(7, "p") + point(-1, ""))
    + block(i32(2) + text("z") + text("y"))
    + block(i32(3)))
LAYOUTS["holder"] = stream(HOLDER_BODY, [("ContainerTestHolder", CRC_HOLDER)] + POINT_CLASS)

# Damaged streams (and one whose count below 1 reads nothing); each is read into the container named.
DAMAGED = {
    # DCArray<int> claiming 0x7FFFFFFF elements, holding two
    "ints_count_huge": stream(i32(0x7FFFFFFF) + i32(5) + i32(6)),
    # DCArray<int> with a negative count: read as no elements
    "ints_count_negative": stream(i32(-1) + i32(5)),
    # DCArray<int> claiming one element more than it holds
    "ints_count_one_over": stream(i32(3) + i32(5) + i32(6)),
    # DCArray<Ptr<...>>: pointers take no bytes, so only a cap can refuse this count
    "refs_count_huge": stream(i32(0x7FFFFFFF)),
    # Map<String, int> whose second entry's key runs past the end (the count itself fits)
    "scores_truncated": stream(i32(2) + text("a") + i32(1) + struct.pack("<I", 50) + b"xyzxyzxy"),
    # Map<String, int> with a key met twice: the value read last stays
    "scores_repeated_key": stream(i32(3) + text("a") + i32(1) + text("b") + i32(2) + text("a") + i32(9)),
    # the holder with mInts's count damaged inside its length block
    "holder_ints_huge": stream(block(i32(0x10000000) + i32(5) + i32(6)) + HOLDER_BODY[16:],
                               [("ContainerTestHolder", CRC_HOLDER)] + POINT_CLASS),
}
assert HOLDER_BODY[:16] == block(i32(2) + i32(5) + i32(6))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "container")
    os.makedirs(out, exist_ok=True)
    for name, data in list(LAYOUTS.items()) + list(DAMAGED.items()):
        with open(os.path.join(out, name + ".ertm"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
