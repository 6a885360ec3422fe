#!/usr/bin/python3
"""What the sample game's pictures must show, computed from its sources alone (demo/src/demo.txt,
the textures, the font's glyph table): the tests' probes and the packed archive's table.

The camera model: the agent's node at its start position and rotation looks along its local +z
with +y up and the picture's right along its local -x (a right-handed view); the "Field of View"
key, in degrees, divided by 4/3 is the vertical angle on any screen, and the horizontal extent
follows the game area's aspect. Points project through a pinhole; y grows downwards.

The lighting model of the "NormalMap3Lights" programs (demo/src/programs/): texel times (ambient
+ the directional light's colour times max(0, n . -direction)), the light's direction of travel
being its node's +z turned by its rotation; the sample has no point lights.
"""

import math
import os
import shlex
import struct

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "demo", "src")


def read_description(path=os.path.join(SRC, "demo.txt")):
    """Blocks: list of dicts (kind, name, file, parents, keys {name: (type, values)}, position,
    rotation); meshes: {file: (obj, texture)}."""
    blocks, meshes = [], {}
    with open(path) as f:
        for line in f:
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if words[0] == "set":
                blocks.append({"kind": "set", "name": None, "file": words[1], "parents": [], "keys": {},
                               "position": (0.0, 0.0, 0.0), "rotation": (0.0, 0.0, 0.0, 1.0)})
            elif words[0] == "agent":
                blocks.append({"kind": "agent", "name": words[1], "file": words[2], "parents": [], "keys": {},
                               "position": (0.0, 0.0, 0.0), "rotation": (0.0, 0.0, 0.0, 1.0)})
            elif words[0] == "parent":
                blocks[-1]["parents"].append(words[1])
            elif words[0] == "key":
                blocks[-1]["keys"][words[1]] = (words[2], words[3:])
            elif words[0] == "position":
                blocks[-1]["position"] = tuple(float(w) for w in words[1:4])
            elif words[0] == "rotation":
                blocks[-1]["rotation"] = tuple(float(w) for w in words[1:5])
            elif words[0] == "mesh":
                meshes[words[1]] = (words[2], words[3])
    return blocks, meshes


def key(blocks, block, name):
    """A key of a set or agent block, looked up through its parents; (type, values) or None."""
    if name in block["keys"]:
        return block["keys"][name]
    for parent in block["parents"]:
        for other in blocks:
            if other["file"] == parent:
                found = key(blocks, other, name)
                if found:
                    return found
    return None


def agent(blocks, name):
    return next(b for b in blocks if b["kind"] == "agent" and b["name"] == name)


def rotation_matrix(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


class Camera:
    def __init__(self, blocks, name, width, height):
        cam = agent(blocks, name)
        vertical = math.radians(float(key(blocks, cam, "Field of View")[1][0]) / (4.0 / 3.0))
        self.tan_y = math.tan(vertical / 2)
        self.tan_x = self.tan_y * width / height
        self.position = np.array(cam["position"])
        self.rotation = rotation_matrix(cam["rotation"])
        self.width, self.height = width, height

    def project(self, point):
        """Picture coordinates (x, y) of a world point, or None behind the camera."""
        local = self.rotation.T @ (np.asarray(point, float) - self.position)
        if local[2] <= 1e-6:
            return None
        nx = -local[0] / local[2] / self.tan_x
        ny = local[1] / local[2] / self.tan_y
        return ((nx + 1) * 0.5 * self.width, (1 - ny) * 0.5 * self.height)


def read_obj(path):
    v, vt, vn, faces = [], [], [], []
    with open(path) as f:
        for line in f:
            p = line.split()
            if not p or p[0].startswith("#"):
                continue
            if p[0] == "v":
                v.append([float(x) for x in p[1:4]])
            elif p[0] == "vt":
                vt.append([float(x) for x in p[1:3]])
            elif p[0] == "vn":
                vn.append([float(x) for x in p[1:4]])
            elif p[0] == "f":
                faces.append([tuple(int(i) - 1 for i in c.split("/")) for c in p[1:4]])
    return np.array(v), np.array(vt), np.array(vn), faces


def mesh_agents(blocks, meshes):
    """(agent block, obj path, texture png path) of each agent with a mesh."""
    out = []
    for b in blocks:
        found = key(blocks, b, "D3D Mesh") if b["kind"] == "agent" else None
        if found:
            obj, texture = meshes[found[1][0]]
            out.append((b, os.path.join(SRC, "meshes", obj),
                        os.path.join(SRC, "textures", texture.replace(".d3dtx", ".png"))))
    return out


def world_triangles(block, obj_path):
    v, vt, vn, faces = read_obj(obj_path)
    r = rotation_matrix(block["rotation"])
    t = np.array(block["position"])
    for face in faces:
        corners = [r @ v[c[0]] + t for c in face]
        yield corners, [vt[c[1]] for c in face], r @ vn[face[0][2]]


def inside(point, triangle):
    (x, y), (ax, ay), (bx, by), (cx, cy) = point, *triangle
    d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
    d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
    d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def silhouette_mask(blocks, meshes, camera, margin=3):
    """True where a mesh may cover the picture (grown by margin pixels)."""
    mask = np.zeros((camera.height, camera.width), bool)
    ys, xs = np.mgrid[0:camera.height, 0:camera.width]
    for block, obj, _ in mesh_agents(blocks, meshes):
        for corners, _, _ in world_triangles(block, obj):
            projected = [camera.project(c) for c in corners]
            if any(p is None for p in projected):
                mask[:] = True  # a triangle across the camera plane: give up on clear probes
                return mask
            x0 = max(0, int(min(p[0] for p in projected)) - margin)
            x1 = min(camera.width, int(max(p[0] for p in projected)) + margin + 1)
            y0 = max(0, int(min(p[1] for p in projected)) - margin)
            y1 = min(camera.height, int(max(p[1] for p in projected)) + margin + 1)
            mask[y0:y1, x0:x1] = True  # the triangle's box: generous, never too small
    return mask


def colour(blocks, block, name):
    found = key(blocks, block, name)
    return np.array([float(x) for x in found[1]]) if found else None


def background(blocks):
    prefs = next(b for b in blocks if b["file"] == "prefs_gamewindow.prop")
    return colour(blocks, prefs, "Background Color")


def face_probes(blocks, meshes, camera):
    """(x, y, expected RGB in 0..1, what) at the centre of each face of each mesh that faces the
    camera: the texel at the centre's UV times the lighting model. The meshes keep the OBJ files'
    UVs as they are and the engine takes them as it takes every mesh's: v = 0 is the texture's top
    row."""
    from PIL import Image
    scene = next(b for b in blocks if b["kind"] == "agent" and b["file"] == "demo_scene.prop")
    ambient = colour(blocks, scene, "Ambient Color")[:3]
    sun = next(b for b in blocks if b["kind"] == "agent" and key(blocks, b, "Light Type"))
    sun_colour = colour(blocks, sun, "Light Color")[:3] * float(key(blocks, sun, "Light Intensity")[1][0])
    travel = rotation_matrix(sun["rotation"]) @ np.array([0.0, 0.0, 1.0])
    probes = []
    for block, obj, png in mesh_agents(blocks, meshes):
        texels = np.asarray(Image.open(png).convert("RGB"), float) / 255.0
        for corners, uvs, normal in world_triangles(block, obj):
            centre = sum(corners) / 3
            if np.dot(normal, camera.position - centre) <= 0:
                continue
            p = camera.project(centre)
            if p is None or not (0 <= p[0] < camera.width and 0 <= p[1] < camera.height):
                continue
            u, v = sum(uvs) / 3
            h, w = texels.shape[:2]
            texel = texels[int((v % 1.0) * h) % h, int((u % 1.0) * w) % w]  # v counts rows from the top
            light = ambient + sun_colour * max(0.0, float(np.dot(normal, -travel)))
            probes.append((p[0], p[1], np.clip(texel * light, 0, 1), os.path.basename(obj)))
    return probes


def glyph_table(path):
    table = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            code, page, left, right, top, bottom, width, height = (int(x) for x in line.split())
            table[code] = (page, left, right, top, bottom, width, height)
    return table


# --- the packed archive --------------------------------------------------------------------------


def archive_entries(path):
    """{name: bytes} of a plain, unciphered archive (version 8) as tools/make_archive_fixtures.py
    lays it out."""
    data = open(path, "rb").read()
    at = 0

    def word():
        nonlocal at
        value = struct.unpack_from("<i", data, at)[0]
        at += 4
        return value

    version, cipher = word(), word()
    if version != 8 or cipher:
        raise ValueError("not a plain version-8 archive")
    word()  # held
    mode, count = word(), word()
    if mode == 2 or count:
        raise ValueError("compressed archives are not read here")
    word()  # data size
    word(), word(), word(), word(), word()  # build, held, no debug strings, no blocking, block KiB
    if data[at]:
        raise ValueError("archives with symbol tables are not read here")
    at += 1
    table_size = word()
    table_end = at + table_size
    folders = word()
    for _ in range(folders):
        at += word()
    entries = {}
    for _ in range(word()):
        length = word()
        name = data[at:at + length].decode()
        at += length
        word()
        offset, size = word(), word()
        entries[name] = (offset, size)
    return {name: data[table_end + offset:table_end + offset + size] for name, (offset, size) in entries.items()}


def write_archive(path, entries):
    """A plain archive holding entries {name: bytes} (names as given, in name order)."""
    import sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_archive_fixtures as arc
    archive = arc.Archive(build=0)
    for name in sorted(entries):
        archive.add(name, entries[name])
    with open(path, "wb") as f:
        f.write(archive.bytes())
