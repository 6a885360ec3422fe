#!/usr/bin/env python3
"""Writes the mesh fixtures of tests/data/mesh/ from the OBJ files in tools/mesh_sources/.

Each <name>.d3dmesh is a plain version-3 object stream ("ERTM", the class version table, the
body) laid out here field by field: the mesh's 30 described members in file order, then the
stream blocks its mask selects, in the fixed block order (indices, positions, normals, weights,
bone indices, UV sets 0 to 3, tangents, per-vertex alpha gated by mbVertexAlphaSupport, smooth
normals gated by mbMeshHasSmoothNormalsSupport). Checksums come from tools/make_stream_fixtures.py,
packed blocks from tools/make_packed_fixtures.py; nothing comes from the engine.

Packed normals and tangents are decoded against predicted directions. The predictions are
computed here in float32, one operation at a time in the order the format fixes, with explicit
loops (numpy.sum would reorder the additions) and glibc's acosf called through ctypes (numpy's
float32 arccos differs from it on some machines, and a double acos rounded to float differs in
about one input of thirteen). With zero-bit deltas every packed direction decodes to its
prediction, so <name>.normals and <name>.tangents (three float32 per vertex) are what a correct
reader puts in its buffers, bit for bit; <name>.npred and <name>.tpred hold the predictions.

Usage: make_mesh_fixtures.py [output folder]   (default tests/data/mesh)
Needs python3-numpy.
"""

import ctypes
import ctypes.util
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_packed_fixtures as mp  # noqa: E402
import make_stream_fixtures as ms  # noqa: E402

F = np.float32
_libm = ctypes.CDLL(ctypes.util.find_library("m"))
_libm.acosf.restype = ctypes.c_float
_libm.acosf.argtypes = [ctypes.c_float]

# --- class versions ------------------------------------------------------------------------------

vc = ms.version_crc
N = ms.CRC_NUMBER
BLOCKED = ms.CRC_STRING  # a blocked class without members: String, SArray, HandleBase
DCARRAY = vc(True, [("Baseclass_ContainerInterface", BLOCKED), ("mSize", N), ("mCapacity", N)])
DARRAY = vc(True, [("mSize", N), ("mCapacity", N)])
MAP = vc(True, [("Baseclass_ContainerInterface", BLOCKED)])
SYMBOL = vc(False, [("mCrc64", N)])
VEC2 = vc(False, [("x", N), ("y", N)])
VEC3 = vc(False, [("x", N), ("y", N), ("z", N)])
QUAT = vc(False, [("x", N), ("y", N), ("z", N), ("w", N)])
COLOR = vc(False, [("r", N), ("g", N), ("b", N), ("a", N)])
TRANSFORM = vc(True, [("mRot", QUAT), ("mTrans", VEC3)])
BOX = vc(True, [("mMin", VEC3), ("mMax", VEC3)])
SPHERE = vc(True, [("mCenter", VEC3), ("mRadius", N)])
FLAGS = vc(False, [("mFlags", N)])
HANDLE = vc(True, [("Baseclass_HandleBase", BLOCKED)])

SET_MEMBERS = [
    ("mVertexShaderName", SYMBOL), ("mPixelShaderName", SYMBOL), ("mBonePaletteIndex", N), ("mBoneMatrixIndex", N),
    ("mGeometryFormat", N), ("mMinVertIndex", N), ("mMaxVertIndex", N), ("mStartIndex", N), ("mNumPrimitives", N),
    ("mLightingGroup", SYMBOL), ("mBoundingBox", BOX), ("mBoundingSphere", SPHERE), ("mDiffuseTextureIndex", N),
    ("mLightMapTextureIndex", N), ("mhDiffuseMap", HANDLE), ("mhSpecularColorMap", HANDLE), ("mhDetailMap", HANDLE),
    ("mhLightMap", HANDLE), ("mhBumpMap", HANDLE), ("mhAmbientMap", HANDLE), ("mhOutlineDiscontinuityMap", HANDLE),
    ("mhToonLightQuantized", HANDLE), ("mbHasPixelShader_RemoveMe", N), ("mTriStrips", DCARRAY),
    ("mNumTotalIndices", N), ("mbDoubleSided", N), ("mbBumpEffectsSpecular", N), ("mfBumpHeight", N),
    ("mbBumpAsNormalMap", N), ("mhEnvMap", HANDLE), ("mfEccentricity", N), ("mSpecularColor", COLOR),
    ("mAmbientColor", COLOR), ("mbSelfIlluminated", N), ("mToonMaterialColor", COLOR), ("mToonOutlineColor", COLOR),
    ("mToonOutlineSize", N), ("mToonOffset", VEC2), ("mToonEnvLighting", N), ("mToonNoNormalDeform", N),
    ("mNeedSWSkinning", N), ("mNeedComputeOutline", N), ("mNeedRenderOutline", N), ("mToonMaxZConstOutlineSize", N),
    ("mToonMinZConstOutlineSize", N), ("mGlowIntensity", N), ("mReceiveShadowIntensity", N), ("mReceiveShadows", N),
    ("mCastShadows", N), ("mAlphaMode", N), ("mfReflectivity", N), ("mToonNumShades", N), ("mbToonRendering", N),
    ("mbVertexAnimation", N), ("mUVGenMode", N), ("mUVScreenSpaceScaling", N), ("mUVScreenSpaceZoom", N),
    ("mbHasOctree", N), ("mSpecularOnAlpha", N), ("mToonSphericalNormals", N), ("mToonSphericalNormalBoneName", BLOCKED),
    ("mbVertexAlpha", N), ("mbCameraFacing", N), ("mCameraFacingType", N), ("mLocalTransform", TRANSFORM)]
assert len(SET_MEMBERS) == 65
MESH_MEMBERS = [
    ("mName", BLOCKED), ("mVersion", N), ("mbDeformable", N), ("mBoundingBox", BOX), ("mBoundingSphere", SPHERE),
    ("mTriangleSets", DCARRAY), ("mVertexAnimations", DCARRAY), ("mBonePalettes", DCARRAY), ("mSkinningData", DCARRAY),
    ("mBoneData", DCARRAY), ("mbLightmaps", N), ("mbLowQualityRender", N), ("mbVertexAlphaSupport", N),
    ("mbMeshHasVertexAlpha", N), ("mTriangleStripState", N), ("mbMeshHasSmoothNormalsSupport", N),
    ("mAnimatedVertexCount", N), ("mFlags", FLAGS), ("mDiffuseTextureNames", DCARRAY), ("mDetailTextureNames", DCARRAY),
    ("mLightmapTextureNames", DCARRAY), ("mBumpmapTextureNames", DCARRAY), ("mEnvironmentTextureNames", DCARRAY),
    ("mbToonRendering", N), ("mbToonLighting", N), ("mToonOutlineSize", N), ("mToonMaxZConstOutlineSize", N),
    ("mToonMinZConstOutlineSize", N), ("mToolAnimatedVertexEntries", DCARRAY),
    ("mToolAnimatedVertexGroupEntries", MAP)]
assert len(MESH_MEMBERS) == 30

CLASSES = [
    ("D3DMesh", vc(True, MESH_MEMBERS)), ("D3DMesh::TriangleSet", vc(True, SET_MEMBERS)),
    ("D3DMesh::PaletteEntry", vc(True, [("mBoneName", SYMBOL)])),
    ("D3DMesh::SkinningEntry", vc(True, [("mNumVerts", N), ("mBoneCount", N), ("mBoneIndex", BLOCKED)])),
    ("D3DMesh::BoneEntry", vc(True, [("mBoneName", SYMBOL), ("mTextureIndex", N)])),
    ("D3DMesh::VertexAnimation", vc(True, [("mName", SYMBOL), ("mResourceGroupMembership", MAP),
                                           ("mStartIndex", N), ("mNumVertices", N)])),
    ("D3DMesh::AnimatedVertexEntry", vc(True, [("mGroupName", SYMBOL), ("mSubGroupName", SYMBOL),
                                               ("mBufferIndices", DARRAY), ("mResourceGroupMembership", MAP),
                                               ("mBufferOffset", N)])),
    ("Symbol", SYMBOL), ("Vector2", VEC2), ("Color", COLOR), ("Transform", TRANSFORM), ("BoundingBox", BOX),
    ("Sphere", SPHERE), ("Flags", FLAGS), ("ZqVertexBuffer", mp.CRC_VERTEX), ("ZqIndexBuffer", mp.CRC_INDEX),
    ("Octree_Triangles", mp.CRC_OCTREE), ("Octree_Triangles::OTNode", mp.CRC_NODE),
    ("Octree_Triangles::SWIndexBuffer", mp.CRC_SWBUFFER)]

# --- encodings -----------------------------------------------------------------------------------

i32, u32, block, boolean, string = ms.i32, ms.u32, ms.block, ms.boolean, ms.string


def f32(v):
    return struct.pack("<f", float(v))


def floats(*values):
    return b"".join(f32(v) for v in values)


def sym(name):
    return ms.u64(ms.name_hash(name) if name else 0) + string("")


def dcarray(items):
    return i32(len(items)) + b"".join(items)


def symbol_floats(pairs):
    return i32(len(pairs)) + b"".join(sym(k) + f32(v) for k, v in sorted(pairs.items(), key=lambda p: ms.name_hash(p[0])))


def triangle_set(start, prims, min_vert=0, max_vert=0, palette=-1, matrix=-1, diffuse=-1, lightmap=-1,
                 pixel_shader=False, octree=None, toon=False, toon_light="", alpha_mode=3, diffuse_map="",
                 reflectivity=0.0, specular=(0, 0, 0, 1)):
    body = sym("vs_main") + sym("") + i32(palette) + i32(matrix) + i32(0) + i32(min_vert) + i32(max_vert)
    body += i32(start) + i32(prims) + sym("default") + block(floats(0, 0, 0, 1, 1, 1)) + block(floats(0.5, 0.5, 0.5, 1))
    body += i32(diffuse) + i32(lightmap)
    body += block(string(diffuse_map)) + b"".join(block(string("")) for _ in range(6)) + block(string(toon_light))
    body += boolean(pixel_shader) + block(dcarray([struct.pack("<H", 7), struct.pack("<H", 9)])) + i32(3 * prims)
    body += boolean(True) + boolean(True) + f32(1.0) + boolean(False) + block(string(""))  # ..mhEnvMap
    body += f32(0.5) + floats(*specular) + floats(0.1, 0.1, 0.1, 1) + boolean(False)
    body += floats(0, 0, 0, 1) + floats(1, 0, 0, 1) + f32(3.0) + floats(0.25, -0.25) + boolean(False) * 1
    body += boolean(False) + boolean(False) + boolean(False) + boolean(False) + f32(5.0) + f32(2.0) + f32(0.0)
    body += f32(-1.0) + boolean(True) + boolean(True) + i32(alpha_mode) + f32(reflectivity) + i32(3)
    body += boolean(toon) + boolean(False) + i32(0) + f32(0.5) + boolean(True) + boolean(octree is not None)
    body += f32(0.0) + boolean(False) + block(string("")) + boolean(False) + boolean(False) + i32(0)
    body += block(floats(0, 0, 0, 1) + floats(0, 0, 0))
    body += string("")
    if pixel_shader:
        body += string("")
    if octree is not None:
        body += octree
    return body


def small_octree():
    box = ([0.0, 0.0, 0.0], [1.0, 1.0, 1.0])
    return i32(1) + mp.node(box, 0, has_buffer=True, primitives=1) + mp.sw_buffer([0, 1, 2])


def mesh_body(name, sets, flags, vertex_count, extras=None, animated=0, alpha_support=False, smooth_support=False,
              deformable=False):
    e = extras or {}
    body = block(string(name)) + i32(1) + boolean(deformable)
    body += block(floats(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5)) + block(floats(0, 0, 0, 0.8660254))
    body += block(dcarray(sets))
    body += block(dcarray([sym(n) + block(symbol_floats({"body": 1.0})) + i32(s) + i32(c)
                           for n, s, c in e.get("animations", [])]))
    body += block(dcarray([dcarray([sym(b) for b in palette]) for palette in e.get("palettes", [])]))
    body += block(dcarray([u32(v) + u32(b) + block(struct.pack("<3H", 0, 1, 2)) for v, b in e.get("skinning", [])]))
    body += block(dcarray([sym(b) + u32(t) for b, t in e.get("bones", [])]))
    body += boolean(False) + boolean(True) + boolean(alpha_support) + boolean(False) + i32(1) + boolean(smooth_support)
    body += i32(animated) + i32(flags)
    body += block(dcarray([string(t) for t in e.get("diffuse", [])]))
    body += b"".join(block(dcarray([])) for _ in range(3))
    body += block(dcarray([string(t) for t in e.get("environment", [])]))
    body += boolean(False) + boolean(False) + floats(0, 0, 0)
    body += block(dcarray([sym("g") + sym("s") + block(i32(1) + i32(4)) + block(symbol_floats({})) + i32(-1)
                           for _ in range(e.get("tool_entries", 0))]))
    body += block(i32(0))
    return body


def vertex_header(count, size, vb_type, packed=False):
    return i32(count) + i32(size) + i32(vb_type) + i32(1 if packed else 0)


def raw_vertices(values, size, vb_type=0):
    data = b"".join(floats(*v) for v in values)
    return vertex_header(len(values), size, vb_type) + data


def raw_indices(indices):
    return b"0" + i32(101) + i32(len(indices)) + i32(0) + b"".join(struct.pack("<H", i) for i in indices)


def stream(body):
    return b"ERTM" + ms.table_v3([(ms.name_hash(n), c) for n, c in CLASSES]) + body


# --- OBJ sources -------------------------------------------------------------------------------


def read_obj(name, shared=False):
    """Vertices (position, uv, normal) and triangle indices. shared: vertex k is the k-th v, vt and
    vn line; otherwise one vertex per distinct v/vt/vn triple, in order of first use. A name
    without a folder is a file of tools/mesh_sources/."""
    v, vt, vn, faces = [], [], [], []
    path = name if os.sep in name else os.path.join(os.path.dirname(os.path.abspath(__file__)), "mesh_sources", name)
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            if parts[0] == "v":
                v.append([F(x) for x in parts[1:4]])
            elif parts[0] == "vt":
                vt.append([F(x) for x in parts[1:3]])
            elif parts[0] == "vn":
                vn.append([F(x) for x in parts[1:4]])
            elif parts[0] == "f":
                faces.append([tuple(int(i) - 1 for i in p.split("/")) for p in parts[1:4]])
    if shared:
        verts = [(v[k], vt[k], vn[k]) for k in range(len(v))]
        return verts, [c[0] for face in faces for c in face]
    seen, verts, indices = {}, [], []
    for face in faces:
        for corner in face:
            if corner not in seen:
                seen[corner] = len(verts)
                verts.append((v[corner[0]], vt[corner[1]], vn[corner[2]]))
            indices.append(seen[corner])
    return verts, indices


# --- predictions (float32, in the format's order) -----------------------------------------------


def normalize(x, y, z):
    length = np.sqrt(F(F(x * x + y * y) + z * z))
    if length < F(1e-20):
        return x, y, z
    k = F(F(1.0) / length)
    return F(x * k), F(y * k), F(z * k)


def to_spherical(x, y, z):
    if math.isnan(x) or math.isnan(y) or math.isnan(z):
        return F(0), F(0)
    theta = F(0) if x == 0 and y == 0 else F(math.atan2(float(y), float(x)))
    if z >= 1:
        phi = F(0)
    elif z <= -1:
        phi = F(3.14159274)
    else:
        phi = F(_libm.acosf(float(z)))
    return theta, phi


def predict_normals(positions, sets, indices):
    n = len(positions)
    sums = [[F(0), F(0), F(0)] for _ in range(n)]
    counts = [0] * n
    for start, prims in sets:
        for k in range(prims):
            i0, i1, i2 = indices[start + 3 * k:start + 3 * k + 3]
            p0, p1, p2 = positions[i0], positions[i1], positions[i2]
            a = [F(p0[c] - p1[c]) for c in range(3)]
            b = [F(p0[c] - p2[c]) for c in range(3)]
            f = normalize(F(a[1] * b[2] - a[2] * b[1]), F(a[2] * b[0] - a[0] * b[2]), F(a[0] * b[1] - a[1] * b[0]))
            for i in (i0, i1, i2):
                for c in range(3):
                    sums[i][c] = F(sums[i][c] + f[c])
                counts[i] += 1
    out = []
    for v in range(n):
        if counts[v] > 0:
            k = F(F(1.0) / F(counts[v]))
            out.append(to_spherical(*normalize(*[F(s * k) for s in sums[v]])))
        else:
            out.append(out[-1] if v > 0 else (F(0), F(0)))
    return out


def predict_tangents(positions, normals, uvs, sets, indices):
    n = len(positions)
    sums = [[F(0), F(0), F(0)] for _ in range(n)]
    for start, prims in sets:
        for k in range(prims):
            i0, i1, i2 = indices[start + 3 * k:start + 3 * k + 3]
            p0, p1, p2 = positions[i0], positions[i1], positions[i2]
            (s0, t0), (s1, t1), (s2, t2) = uvs[i0], uvs[i1], uvs[i2]
            d = F(F(F(s1 - s0) * F(t2 - t0)) - F(F(s2 - s0) * F(t1 - t0)))
            r = F(1) if d == 0 else F(F(1) / d)
            dt1, dt2 = F(t1 - t0), F(t2 - t0)
            t = [F(F(F(F(p1[c] - p0[c]) * dt2) - F(F(p2[c] - p0[c]) * dt1)) * r) for c in range(3)]
            for i in (i0, i1, i2):
                for c in range(3):
                    sums[i][c] = F(sums[i][c] + t[c])
    out = []
    for v in range(n):
        nx, ny, nz = normals[v]
        sx, sy, sz = sums[v]
        dot = F(F(F(nx * sx) + F(ny * sy)) + F(nz * sz))
        out.append(to_spherical(*normalize(F(sx - F(dot * nx)), F(sy - F(dot * ny)), F(sz - F(dot * nz)))))
    return out


def packed_directions(predictions):
    """A packed normal block whose every vertex decodes to its prediction (zero-bit deltas), and the
    directions it decodes to."""
    first = predictions[0]
    runs = []
    rest = list(range(1, len(predictions)))
    while rest:
        chunk, rest = rest[:127], rest[127:]
        runs.append((("f", 0.0), 0, 0, [(0, 0, 0)] * len(chunk)))
    blk, values = mp.vertex_block(mp.NORMALS, (4, 2, 2, 7, 0.0, 1.0, first[0], first[1]), runs,
                                  predictions=predictions)
    return blk, values


def packed_index_block(indices):
    runs, previous = [], indices[0]
    pairs = []
    for i in indices[1:]:
        d = i - previous
        pairs.append((1 if d < 0 else 0, abs(d)))
        previous = i
    width = max(1, max(m for _, m in pairs).bit_length())
    while pairs:
        chunk, pairs = pairs[:127], pairs[127:]
        runs.append((width, chunk))
    blk, out = mp.index_block(indices[0], runs)
    assert out == indices
    return blk


def float_bytes(rows):
    return b"".join(f32(x) for row in rows for x in row)


# --- fixtures ------------------------------------------------------------------------------------

IDX, POS, NRM, SMOOTH, WGT, BONE, UV0, UV1, UV2, UV3, TAN, ALPHA = (1 << b for b in range(12))
ONE_BONE = 0x20000


def cube_raw():
    verts, indices = read_obj("cube.obj")
    pos = [p for p, _, _ in verts]
    nrm = [n for _, _, n in verts]
    uv = [t for _, t, _ in verts]
    extras = {"animations": [("blink", 0, 2), ("wave", 1, 3), ("blink", 2, 2)], "palettes": [["root", "hand"]],
              "skinning": [(24, 2)], "bones": [("root", 0), ("hand", 1)], "diffuse": ["cube_d.d3dtx"],
              "environment": ["sky.d3dtx"], "tool_entries": 1}
    sets = [triangle_set(0, 6, 0, 23, palette=0, matrix=1, diffuse=0, pixel_shader=True, diffuse_map="cube_d.d3dtx"),
            triangle_set(18, 6, 0, 23, octree=small_octree(), alpha_mode=2)]
    body = mesh_body("cube_raw.d3dmesh", sets, IDX | POS | NRM | UV0 | ONE_BONE, len(pos), extras, animated=4)
    body += raw_indices(indices) + raw_vertices(pos, 12, 1) + raw_vertices(nrm, 12, 2) + raw_vertices(uv, 8, 3)
    return body


def grid_packed():
    verts, indices = read_obj("grid6.obj", shared=True)
    pos = [p for p, _, _ in verts]
    nrm_raw = [n for _, _, n in verts]
    uv = [t for _, t, _ in verts]
    sets_geo = [(0, 30), (90, 20)]
    npred = predict_normals(pos, sets_geo, indices)
    nblock, normals = packed_directions(npred)
    tpred = predict_tangents(pos, normals, uv, sets_geo, indices)
    tblock, tangents = packed_directions(tpred)
    sets = [triangle_set(0, 30, 1, 36), triangle_set(90, 20, 1, 36)]
    body = mesh_body("grid_packed.d3dmesh", sets, IDX | POS | NRM | UV0 | TAN, len(pos))
    body += b"0" + i32(101) + i32(len(indices)) + i32(1) + packed_index_block(indices)
    body += raw_vertices(pos, 12, 1) + vertex_header(len(pos), 12, 2, True) + nblock + raw_vertices(uv, 8, 3)
    body += vertex_header(len(pos), 12, 2, True) + tblock
    del nrm_raw
    return body, {"normals": float_bytes(normals), "tangents": float_bytes(tangents),
                  "npred": float_bytes(npred), "tpred": float_bytes(tpred)}


def quad(flags, alpha_support=False, smooth_support=False, normal_type=2, blocks=None):
    verts, indices = read_obj("quad.obj")
    pos = [p for p, _, _ in verts]
    body = mesh_body("quad.d3dmesh", [triangle_set(0, 2, 0, 3)], flags, 4, alpha_support=alpha_support,
                     smooth_support=smooth_support)
    body += raw_indices(indices) + raw_vertices(pos, 12, 0)
    if flags & NRM:
        body += raw_vertices([n for _, _, n in verts], 12, normal_type)
    for extra in blocks or []:
        body += extra
    return body


def two_sets():
    """The drawing tests' mesh: quad.obj twice, doubled in size. Set 0 (texture 0, opaque) covers
    0..2 x 0..2 at z 0, set 1 (texture 1, alpha blended) covers 1..3 x 1..3 at z -0.5."""
    verts, indices = read_obj("quad.obj")
    pos, uv = [], []
    for offset, z in ((0.0, 0.0), (1.0, -0.5)):
        for p, t, _ in verts:
            pos.append([2 * p[0] + offset, 2 * p[1] + offset, z])
            uv.append(list(t))
    sets = [triangle_set(0, 2, 0, 3, diffuse=0, alpha_mode=0), triangle_set(6, 2, 4, 7, diffuse=1, alpha_mode=1)]
    body = mesh_body("two_sets.d3dmesh", sets, IDX | POS | UV0, 8, {"diffuse": ["opaque.d3dtx", "glass.d3dtx"]})
    return body + raw_indices(indices + [i + 4 for i in indices]) + raw_vertices(pos, 12, 1) + raw_vertices(uv, 8, 3)


def plain_triangle_set(prims, max_vert, box, sphere, diffuse_map):
    """One set with every member at the value a new set has, drawing prims triangles from index 0
    with the first diffuse texture."""
    body = sym("") + sym("") + i32(-1) + i32(-1) + i32(0) + i32(0) + i32(max_vert) + i32(0) + i32(prims)
    body += sym("default") + block(floats(*box)) + block(floats(*sphere)) + i32(0) + i32(-1)
    body += block(string(diffuse_map)) + b"".join(block(string("")) for _ in range(7))
    body += boolean(False) + block(dcarray([])) + i32(3 * prims)
    body += boolean(False) + boolean(True) + f32(1.0) + boolean(False) + block(string(""))  # ..mhEnvMap
    body += f32(0.0) + floats(0, 0, 0, 1) + floats(0, 0, 0, 1) + boolean(False)
    body += floats(0, 0, 0, 1) + floats(1, 0, 0, 1) + f32(3.0) + floats(0, 0) + boolean(False)
    body += boolean(False) + boolean(False) + boolean(False) + boolean(False) + f32(5.0) + f32(2.0) + f32(0.0)
    body += f32(-1.0) + boolean(True) + boolean(True) + i32(3) + f32(0.0) + i32(3)
    body += boolean(False) + boolean(False) + i32(0) + f32(0.5) + boolean(True) + boolean(False)
    body += f32(0.0) + boolean(False) + block(string("")) + boolean(False) + boolean(False) + i32(0)
    body += block(floats(0, 0, 0, 1) + floats(0, 0, 0))
    body += string("")
    return body


def plain_mesh(obj_path, name, diffuse_map):
    """A textured mesh as the sample game's builder makes it from an OBJ file: one triangle set,
    raw indices, positions, normals and UVs, the box around the positions and the sphere around
    the box (centre and half diagonal, in float32 one operation at a time)."""
    verts, indices = read_obj(obj_path)
    pos = [p for p, _, _ in verts]
    low = [min(p[i] for p in pos) for i in range(3)]
    high = [max(p[i] for p in pos) for i in range(3)]
    half = [(F(high[i]) - F(low[i])) * F(0.5) for i in range(3)]
    squared = half[0] * half[0] + half[1] * half[1]
    squared = squared + half[2] * half[2]
    centre = [(F(low[i]) + F(high[i])) * F(0.5) for i in range(3)]
    box = low + high
    sphere = centre + [np.sqrt(F(squared))]
    sets = [plain_triangle_set(len(indices) // 3, len(verts) - 1, box, sphere, diffuse_map)]
    body = block(string(name)) + i32(1) + boolean(False) + block(floats(*box)) + block(floats(*sphere))
    body += block(dcarray(sets)) + b"".join(block(dcarray([])) for _ in range(4))
    body += boolean(False) + boolean(False) + boolean(False) + boolean(False) + i32(1) + boolean(False)
    body += i32(0) + i32(IDX | POS | NRM | UV0)
    body += block(dcarray([string(diffuse_map)])) + b"".join(block(dcarray([])) for _ in range(4))
    body += boolean(False) + boolean(False) + floats(0, 0, 0) + block(dcarray([])) + block(i32(0))
    body += raw_indices(indices) + raw_vertices(pos, 12, 1) + raw_vertices([n for _, _, n in verts], 12, 2)
    body += raw_vertices([t for _, t, _ in verts], 8, 3)
    # A writer lists the classes it meets, at their first use in file order: the mesh, its box and
    # sphere, the triangle set and, inside it, the symbol, colour, vector and transform members,
    # then the mesh's flags and the buffers.
    met = ["D3DMesh", "BoundingBox", "Sphere", "D3DMesh::TriangleSet", "Symbol", "Color", "Vector2", "Transform",
           "Flags", "ZqIndexBuffer", "ZqVertexBuffer"]
    versions = dict(CLASSES)
    return b"ERTM" + ms.table_v3([(ms.name_hash(n), versions[n]) for n in met]) + body


def fixtures():
    f = {}
    f["two_sets.d3dmesh"] = stream(two_sets())
    f["cube_raw.d3dmesh"] = stream(cube_raw())
    body, expect = grid_packed()
    f["grid_packed.d3dmesh"] = stream(body)
    for kind, data in expect.items():
        f["grid_packed." + kind] = data
    # Indices and positions only; a normals header that says type 1.
    f["quad_min.d3dmesh"] = stream(quad(IDX | POS))
    f["quad_normals_type1.d3dmesh"] = stream(quad(IDX | POS | NRM, normal_type=1))
    # 0x800 and 0x8 set without their gates: no blocks follow. With the gates, both blocks.
    f["quad_gates_off.d3dmesh"] = stream(quad(IDX | POS | ALPHA | SMOOTH))
    f["quad_gates_on.d3dmesh"] = stream(quad(IDX | POS | ALPHA | SMOOTH, True, True, blocks=[
        raw_vertices([[0.25], [0.5], [0.75], [1.0]], 4, 6), raw_vertices([[0, 0, 1]] * 4, 12, 2)]))

    # Damaged and inconsistent files: each must fail to load, with a console line.
    cube = f["cube_raw.d3dmesh"]
    bad = {}
    bad["truncated"] = cube[:len(cube) * 2 // 3]
    bad["truncated_members"] = cube[:200]
    verts, indices = read_obj("quad.obj")
    pos = [p for p, _, _ in verts]
    q = mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS, 4)
    bad["index_past_vertices"] = stream(q + raw_indices([0, 1, 2, 0, 2, 4]) + raw_vertices(pos, 12))
    bad["set_past_indices"] = stream(mesh_body("q.d3dmesh", [triangle_set(3, 2)], IDX | POS, 4)
                                     + raw_indices(indices) + raw_vertices(pos, 12))
    bad["palette_missing"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2, palette=0, matrix=0)], IDX | POS, 4)
                                    + raw_indices(indices) + raw_vertices(pos, 12))
    bad["palette_entry_missing"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2, palette=0, matrix=2)],
                                                    IDX | POS, 4, {"palettes": [["a", "b"]]})
                                          + raw_indices(indices) + raw_vertices(pos, 12))
    bad["texture_missing"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2, diffuse=1)], IDX | POS, 4,
                                              {"diffuse": ["only.d3dtx"]}) + raw_indices(indices) + raw_vertices(pos, 12))
    bad["animation_outside"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS, 4,
                                                {"animations": [("a", 1, 3)]}, animated=3)
                                      + raw_indices(indices) + raw_vertices(pos, 12))
    bad["animated_past_vertices"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS, 4, animated=5)
                                           + raw_indices(indices) + raw_vertices(pos, 12))
    bad["counts_differ"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS | NRM, 4)
                                  + raw_indices(indices) + raw_vertices(pos, 12) + raw_vertices(pos[:3], 12, 2))
    bad["vertex_size_wrong"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS | UV0, 4)
                                      + raw_indices(indices) + raw_vertices(pos, 12)
                                      + raw_vertices([p[:2] + [0] for p in pos], 12, 3))
    bad["huge_count"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS, 4)
                               + raw_indices(indices) + vertex_header(0x7FFFFFFF, 12, 1) + floats(0, 0, 0))
    # Packed positions belong to the vertex animations' decoder, which this reader lacks.
    bad["packed_positions"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS, 4) + raw_indices(indices)
                                     + vertex_header(4, 12, 1, True) + u32(4) + b"\x55\x55\x55\x55")
    bad["normals_without_positions"] = stream(mesh_body("q.d3dmesh", [], NRM, 4) + raw_vertices(pos, 12, 2))
    npred = predict_normals(pos, [(0, 2)], indices)
    nblock, _ = packed_directions(npred)
    bad["packed_normals_without_indices"] = stream(mesh_body("q.d3dmesh", [], POS | NRM, 4) + raw_vertices(pos, 12)
                                                   + vertex_header(4, 12, 2, True) + nblock)
    bad["packed_tangents_without_uvs"] = stream(mesh_body("q.d3dmesh", [triangle_set(0, 2)], IDX | POS | NRM | TAN, 4)
                                                + raw_indices(indices) + raw_vertices(pos, 12)
                                                + raw_vertices([[0, 0, 1]] * 4, 12, 2)
                                                + vertex_header(4, 12, 2, True) + nblock)
    # The high bit of the cube's first index: an index far past the last vertex.
    flipped = bytearray(cube)
    at = cube.find(b"0" + i32(101) + i32(36) + i32(0)) + 13 + 1
    flipped[at] ^= 0x80
    bad["bit_flipped"] = bytes(flipped)
    for name, data in bad.items():
        f["bad_" + name + ".d3dmesh"] = data
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "mesh")
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
