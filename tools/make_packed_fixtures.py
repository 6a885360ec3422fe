#!/usr/bin/env python3
"""Writes the packed vertex and index streams and the triangle octrees of tests/data/packed/.

Each <name>.stream is a plain object stream (tools/make_stream_fixtures.py) holding one object as
a mesh file holds it: a vertex buffer's members (mNumVerts, mVertSize, mType, mFlags) and its
packed block, an index buffer's members (mbLocked, mFormat, mNumIndicies, mFlags) and its packed
indices, or a triangle octree. The packed blocks are encoded here field by field from runs
written out below; <name>.expect holds what they decode to, computed by a single-precision model
(numpy float32, each operation rounded as single-precision arithmetic rounds it): float32
values for vertices, uint16 or uint32 values for indices. Normal streams also have <name>.pred,
the predicted spherical angles (two float32 per vertex) the reader is given.

Bit blocks: fields least significant bit first, byte after byte. Vertex runs: 1 flag bit (1: R
bits g, the range DecompressBounds(g); 0: a 32-bit float), Bu bits ku, Bv bits kv, Bn bits n, then
n entries: normals 1 mode bit + ku + kv bits, weights 1 repeat bit (+ ka + kb bits when 0), UVs
ku + kv bits. A delta d of k bits is d / (2^k - 1) x 2r - r. Index runs: 4 bits B, 7 bits n, then
n times 1 sign bit and B bits.

Usage: make_packed_fixtures.py [output folder]   (default tests/data/packed)
Needs python3-numpy.
"""

import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_stream_fixtures as ms  # noqa: E402

F = np.float32

CRC_FLAGS = ms.version_crc(False, [("mFlags", ms.CRC_NUMBER)])
CRC_VERTEX = ms.version_crc(True, [("mNumVerts", ms.CRC_NUMBER), ("mVertSize", ms.CRC_NUMBER),
                                   ("mType", ms.CRC_NUMBER), ("mFlags", CRC_FLAGS)])
CRC_INDEX = ms.version_crc(True, [("mbLocked", ms.CRC_NUMBER), ("mFormat", ms.CRC_NUMBER),
                                  ("mNumIndicies", ms.CRC_NUMBER), ("mFlags", CRC_FLAGS)])
CRC_VECTOR3 = ms.version_crc(False, [("x", ms.CRC_NUMBER), ("y", ms.CRC_NUMBER), ("z", ms.CRC_NUMBER)])
CRC_BOX = ms.version_crc(True, [("mMin", CRC_VECTOR3), ("mMax", CRC_VECTOR3)])
CRC_NODE = ms.version_crc(True, [
    ("mBoundingBox", CRC_BOX), ("mbHasIndexBuffer", ms.CRC_NUMBER), ("mbHasChildren", ms.CRC_NUMBER),
    ("mNumDuplicatedTrianges", ms.CRC_NUMBER), ("mPercentageDuplicatedTriangles", ms.CRC_NUMBER),
    ("mBeginIndex", ms.CRC_NUMBER), ("mNumPrimitives", ms.CRC_NUMBER), ("mIndexBufferID", ms.CRC_NUMBER)])
CRC_SWBUFFER = ms.version_crc(True, [("mNumIndex", ms.CRC_NUMBER)])
CRC_OCTREE = ms.version_crc(True, [("mNumIndexBuffers", ms.CRC_NUMBER)])

TABLE = ms.table_v3([
    (ms.name_hash("ZqVertexBuffer"), CRC_VERTEX), (ms.name_hash("ZqIndexBuffer"), CRC_INDEX),
    (ms.name_hash("Flags"), CRC_FLAGS), (ms.name_hash("Octree_Triangles"), CRC_OCTREE),
    (ms.name_hash("Octree_Triangles::OTNode"), CRC_NODE), (ms.name_hash("Octree_Triangles::SWIndexBuffer"),
                                                           CRC_SWBUFFER),
    (ms.name_hash("BoundingBox"), CRC_BOX)])


def stream(body):
    return b"ERTM" + TABLE + body


def f32(v):
    return struct.pack("<f", float(v))


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, width, value):
        assert 0 <= value < (1 << width) or width == 0 and value == 0
        self.value |= value << self.count
        self.count += width
        return self

    def put_float(self, value):
        return self.put(32, struct.unpack("<I", f32(value))[0])

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


# --- the model ---------------------------------------------------------------------------------


def decompress_bounds(g, bits, low, high):
    full = (1 << bits) - 1 if bits < 32 else 0xFFFFFFFF
    if g == full:
        return F(high)
    if g == 0:
        return F(low)
    value = F(F(F(high) - F(low)) * F(g)) / F(full) + F(low)
    return F(min(max(value, min(F(low), F(high))), max(F(low), F(high))))


def delta(d, k, r):
    if k == 0:
        return F(0)
    return F(F(F(d) / F((1 << k) - 1)) * F(F(2) * r)) - r


def spherical_to_normal(u, v):
    s = math.sin(float(v))
    return [F(math.cos(float(u)) * s), F(math.sin(float(u)) * s), F(math.cos(float(v)))]


# --- vertex blocks -----------------------------------------------------------------------------

NORMALS, WEIGHTS, UVS = "normals", "weights", "uvs"


def vertex_block(kind, header, runs, predictions=None, count=None, raw_bits=None):
    """header: (R, Bu, Bv, Bn, minimum, maximum, start u, start v). runs: (range, ku, kv,
    entries) with range ("g", value) or ("f", value); entries (mode or repeat flag, du, dv) for
    normals and weights, (du, dv) for UVs. Returns the block's bytes and the decoded floats."""
    R, Bu, Bv, Bn, low, high, su, sv = header
    u, v = F(su), F(sv)
    values = []

    def emit():
        if kind == NORMALS:
            values.append(spherical_to_normal(u, v))
        elif kind == WEIGHTS:
            values.append([u, v, F(F(F(1) - u) - v)])
        else:
            values.append([u, v])

    emit()
    bits = Bits()
    for rng, ku, kv, entries in runs:
        if rng[0] == "g":
            bits.put(1, 1).put(R, rng[1])
            r = decompress_bounds(rng[1], R, low, high)
        else:
            bits.put(1, 0).put_float(rng[1])
            r = F(rng[1])
        bits.put(Bu, ku).put(Bv, kv).put(Bn, len(entries))
        for entry in entries:
            if kind == UVS:
                du, dv = entry
            else:
                flag, du, dv = entry
                bits.put(1, flag)
                if kind == WEIGHTS and flag:
                    values.append(list(values[-1]))
                    continue
            bits.put(ku, du).put(kv, dv)
            ddu, ddv = delta(du, ku, r), delta(dv, kv, r)
            if kind == NORMALS and not flag:
                p = predictions[len(values)]
                u, v = F(F(p[0]) + ddu), F(F(p[1]) + ddv)
            else:
                u, v = F(u + ddu), F(v + ddv)
            emit()
    data = raw_bits if raw_bits is not None else bits.bytes()
    block = struct.pack("<4B", R, Bu, Bv, Bn) + f32(low) + f32(high) + f32(su) + f32(sv)
    block += ms.u32(len(data) if count is None else count) + data
    return block, values


def vertex_stream(num_verts, vert_size, vb_type, block):
    return stream(ms.i32(num_verts) + ms.i32(vert_size) + ms.i32(vb_type) + ms.i32(1) + block)


def floats(values):
    return b"".join(f32(x) for vertex in values for x in vertex)


# --- index blocks ------------------------------------------------------------------------------


def index_block(first, runs, count=None):
    """runs: (width, [(sign, magnitude), ...]). Returns the block and the decoded indices."""
    bits, out, previous = Bits(), [first], first
    for width, pairs in runs:
        bits.put(4, width).put(7, len(pairs))
        for sign, magnitude in pairs:
            bits.put(1, sign).put(width, magnitude)
            previous = (previous - magnitude if sign else previous + magnitude) & 0xFFFF
            out.append(previous)
    data = bits.bytes()
    return struct.pack("<H", first) + ms.u32(len(data) if count is None else count) + data, out


def index_stream(fmt, count, block, packed=True):
    return stream(b"0" + ms.i32(fmt) + ms.i32(count) + ms.i32(1 if packed else 0) + block)


# --- octrees -----------------------------------------------------------------------------------


def node(box, begin, children=None, has_buffer=False, primitives=0, buffer_id=0):
    body = ms.block(b"".join(f32(x) for x in box[0] + box[1]))
    body += ms.boolean(has_buffer) + ms.boolean(children is not None) + ms.i32(begin % 3)
    body += f32(begin / 8.0) + ms.i32(begin) + ms.i32(primitives) + ms.i32(buffer_id)
    for child in children or []:
        body += child
    return body


def octant(box, i):
    lo, hi = box
    c = [(a + b) / 2 for a, b in zip(lo, hi)]
    nlo, nhi = [], []
    for axis, bit in enumerate((4, 2, 1)):
        if i & bit:
            nlo.append(lo[axis]), nhi.append(c[axis])
        else:
            nlo.append(c[axis]), nhi.append(hi[axis])
    return (nlo, nhi)


def tree(box, depth, counter):
    """A full tree: every inner node has children, nodes numbered depth first."""
    number = counter[0]
    counter[0] += 1
    if depth == 0:
        return node(box, number, has_buffer=True, primitives=number % 5, buffer_id=number % 2)
    return node(box, number, [tree(octant(box, i), depth - 1, counter) for i in range(8)])


def sw_buffer(indices):
    return ms.i32(len(indices)) + b"".join(struct.pack("<H", i) for i in indices)


def octree(nodes_body, buffers, count=None):
    return stream(ms.i32(len(buffers) if count is None else count) + nodes_body + b"".join(buffers))


def fixtures():
    f = {}

    def vertices(name, kind, num, size, header, runs, predictions=None, vb_type=2):
        block, values = vertex_block(kind, header, runs, predictions)
        assert len(values) == num
        f[name + ".stream"] = vertex_stream(num, size, vb_type, block)
        f[name + ".expect"] = floats(values)
        if predictions is not None:
            f[name + ".pred"] = floats(predictions)

    # Normals: a mode-1 run that accumulates (one component 0 bits wide), a mode-0 run that starts
    # from each prediction, ranges from all-ones and zero fields and a float.
    predictions = [[F(0), F(0)]] + [[F(0.1 * i), F(1.5 - 0.05 * i)] for i in range(1, 9)]
    vertices("normals", NORMALS, 9, 12, (8, 5, 5, 3, -0.25, 0.25, 0.7, 1.1), [
        (("g", 255), 6, 0, [(1, 5, 0), (1, 63, 0), (1, 17, 0)]),
        (("g", 0), 4, 4, [(0, 3, 12), (0, 15, 0), (1, 8, 8)]),
        (("f", 0.125), 3, 5, [(0, 7, 31), (1, 0, 16)]),
    ], predictions)
    # Weights: repeats copy the previous vertex, including right after the first.
    vertices("weights", WEIGHTS, 8, 16, (4, 4, 4, 3, 0.0, 0.5, 0.4, 0.35), [
        (("g", 15), 3, 2, [(1, 0, 0), (0, 7, 1), (0, 0, 3), (1, 0, 0)]),
        (("g", 6), 5, 5, [(0, 31, 0), (1, 0, 0), (0, 16, 16)]),
    ], vb_type=4)
    # UVs in a record wider than their two floats, a 32-bit delta and a run past two words.
    vertices("uvs", UVS, 7, 20, (6, 6, 6, 2, -2.0, 2.0, 0.5, -0.5), [
        (("g", 63), 32, 1, [(0xFFFFFFFF, 1), (0x80000000, 0), (12345, 1)]),
        (("f", 0.75), 0, 7, [(0, 100), (0, 3), (0, 127)]),
    ], vb_type=3)
    # A single vertex: no runs, an empty bit block.
    vertices("uv_single", UVS, 1, 8, (1, 1, 1, 1, 0.0, 1.0, 0.25, 0.75), [], vb_type=3)

    # Positions: the mesh's decoder reads them; here the bits are plain floats, three per vertex.
    points = [[F(1.5 * i), F(-0.25 * i), F(100 + i)] for i in range(4)]
    f["positions.stream"] = stream(ms.i32(4) + ms.i32(16) + ms.i32(1) + ms.i32(1) + ms.u32(48) + floats(points))
    f["positions.expect"] = floats(points)

    # Damaged vertex blocks (each read fails).
    good = vertex_block(UVS, (6, 6, 6, 2, -2.0, 2.0, 0.5, -0.5), [(("g", 1), 4, 4, [(1, 2), (3, 4)])])[0]
    f["bad_header_width.stream"] = vertex_stream(3, 8, 3, vertex_block(
        UVS, (33, 6, 6, 2, -2.0, 2.0, 0.5, -0.5), [], raw_bits=b"\0" * 8)[0])
    f["bad_run_width.stream"] = vertex_stream(3, 8, 3, vertex_block(
        UVS, (6, 6, 6, 2, -2.0, 2.0, 0.5, -0.5), [(("g", 1), 40, 4, [])],
        raw_bits=Bits().put(1, 1).put(6, 1).put(6, 40).put(6, 4).put(2, 2).put(64, 0).bytes())[0])
    f["bad_run_past_end.stream"] = vertex_stream(2, 8, 3, good)
    f["bad_bits_run_out.stream"] = vertex_stream(3, 8, 3, vertex_block(
        UVS, (6, 6, 6, 2, -2.0, 2.0, 0.5, -0.5), [], raw_bits=good[-3:-1])[0])
    f["bad_record_too_small.stream"] = vertex_stream(3, 4, 3, good)
    f["bad_count_past_end.stream"] = vertex_stream(3, 8, 3, good[:20] + ms.u32(1000) + good[24:])

    # Indices: 10, 12, 11, 11; a single index; 16-bit wrapping both ways; a 32-bit buffer.
    def indices(name, fmt, first, runs):
        block, values = index_block(first, runs)
        f[name + ".stream"] = index_stream(fmt, len(values), block)
        f[name + ".expect"] = b"".join(struct.pack("<H" if fmt == 101 else "<I", v) for v in values)

    indices("indices", 101, 10, [(2, [(0, 2), (1, 1), (0, 0)])])
    indices("index_single", 101, 7, [])
    indices("index_wrap", 101, 5, [(4, [(1, 10), (0, 12)]), (15, [(0, 32767), (0, 32767), (1, 1)]),
                                   (0, [(0, 0)] * 127)])
    indices("index_wide", 102, 65530, [(3, [(0, 7), (0, 5), (1, 6)])])
    block = index_block(1, [(2, [(0, 1), (0, 1)])])[0]
    f["bad_index_run_past_end.stream"] = index_stream(101, 2, block)
    f["bad_index_bits_run_out.stream"] = index_stream(101, 5, block)
    f["bad_index_count_past_end.stream"] = index_stream(101, 3, block[:2] + ms.u32(4096) + block[6:])
    raw = b"".join(struct.pack("<H", v) for v in (3, 1, 4, 1, 5, 9))
    f["index_raw.stream"] = index_stream(101, 6, raw, packed=False)

    # Octrees: the root alone; 1 + 8 + 64 nodes with two index buffers, one of them empty.
    unit = ([0.0, 0.0, 0.0], [2.0, 2.0, 2.0])
    f["octree_root.stream"] = octree(node(unit, 0), [])
    counter = [0]
    f["octree_full.stream"] = octree(tree(unit, 2, counter), [sw_buffer([5, 4, 3, 2, 1, 0xFFFF]), sw_buffer([])])
    assert counter[0] == 73
    # Damaged octrees.
    f["bad_octree_buffers.stream"] = octree(node(unit, 0), [sw_buffer([])] * 11)
    f["bad_octree_negative.stream"] = octree(node(unit, 0), [], count=-1)
    f["bad_octree_index_count.stream"] = octree(node(unit, 0), [ms.i32(100000) + b"\0\0"])
    f["bad_octree_children.stream"] = octree(node(unit, 0, [node(unit, 1)] * 3), [])
    deep = node(unit, 40)
    for depth in range(39, -1, -1):
        deep = node(unit, depth, [deep] + [node(unit, 100)] * 7)
    f["bad_octree_deep.stream"] = octree(deep, [])
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "packed")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(fixtures().items()):
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
