#!/usr/bin/env python3
"""Expected values for tests/scene/ShadowsSetTest.cpp and tests/mesh/MeshSelectionBoxTest.cpp.

Written from the rules alone, sharing nothing with the engine:

--hash       the content hash of a shadows set whose agent, camera and maps are all null: the
             words are hashed in field order (pointers as two 32-bit words, low first; a flag as
             one word; floats by their IEEE single bits), h = 0x050C5D1F XOR the first word, then
             h = (h * 16777619) XOR each further word, with 32-bit wrap-around.
--selection  the selection box of a box agent seen by a perspective camera: the eight corners of
             the extents turned and moved by the agent's transform, taken into the camera (at its
             position, unturned: forward +z, up +y, screen x growing towards -x), projected with
             the vertical field of view HFOV / (4/3) on a 1280 x 1024 window (x and y as fractions
             from the top left), the smallest and largest fractions truncated to whole pixels.

Prints a C++ block that the test holds verbatim (tools/check_fixtures.sh compares them).
"""
import math
import struct
import sys

START, PRIME, MASK = 0x050C5D1F, 16777619, 0xFFFFFFFF


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def chain(words):
    h = START ^ words[0]
    for w in words[1:]:
        h = ((h * PRIME) & MASK) ^ w
    return h


# The set of the hash case: no agent, camera or maps; count 2; the local-matrix flag set; matrix
# element (r, c) = r * 4 + c + 0.5; entry 0 holds three maps, visible 1, 0, 1; entry 7 holds eight,
# all visible; the other entries are empty.
def hash_case(flag):
    words = [0, 0, 0, 0, 2, 1 if flag else 0]
    words += [bits(r * 4 + c + 0.5) for r in range(4) for c in range(4)]
    for e in range(8):
        count, visible = {0: (3, [1, 0, 1]), 7: (8, [1] * 8)}.get(e, (0, []))
        words.append(count)
        for j in range(8):
            words += [0, 0, visible[j] if j < len(visible) else 0]
    return chain(words)


def print_hash():
    print("// BEGIN shadows set hash golden (tools/make_shadow_golden.py --hash)")
    print("constexpr uint32_t kHashWithFlag = 0x%08Xu;" % hash_case(True))
    print("constexpr uint32_t kHashWithoutFlag = 0x%08Xu;" % hash_case(False))
    print("// END shadows set hash golden")


W, H = 1280, 1024


def rotate_y(p, angle):
    # A turn about +y by the angle (radians), the right-handed way: +z goes towards +x.
    c, s = math.cos(angle), math.sin(angle)
    x, y, z = p
    return (c * x + s * z, y, -s * x + c * z)


def project(p, eye, hfov):
    x, y, z = (p[i] - eye[i] for i in range(3))
    v = math.radians(hfov / (4.0 / 3.0))
    m = (H * 0.5) / math.tan(v * 0.5)
    return (W * 0.5 - m * x / z) / W, (H * 0.5 - m * y / z) / H, z


# The box agent of the selection case, the camera and its field of view.
SELECTION = dict(lo=(-1.0, -0.5, -1.0), hi=(1.0, 2.0, 1.5), turn=0.4, at=(0.5, -0.25, 2.0), eye=(0.0, 0.0, -10.0),
                 hfov=60.0)


def print_selection():
    s = SELECTION
    xs, ys = [], []
    for k in range(8):
        corner = (s["hi"][0] if k & 1 else s["lo"][0], s["hi"][1] if k & 2 else s["lo"][1],
                  s["hi"][2] if k & 4 else s["lo"][2])
        turned = rotate_y(corner, s["turn"])
        world = tuple(turned[i] + s["at"][i] for i in range(3))
        x, y, z = project(world, s["eye"], s["hfov"])
        assert z > 0
        xs.append(x)
        ys.append(y)
    x0 = math.trunc(min(xs) * W)
    y0 = math.trunc(min(ys) * H)
    width = math.trunc(max(xs) * W) - x0
    height = math.trunc(max(ys) * H) - y0
    print("// BEGIN selection box golden (tools/make_shadow_golden.py --selection)")
    print("constexpr int kBoxX = %d, kBoxY = %d, kBoxWidth = %d, kBoxHeight = %d;" % (x0, y0, width, height))
    print("// END selection box golden")


if __name__ == "__main__":
    {"--hash": print_hash, "--selection": print_selection}[sys.argv[1]]()
