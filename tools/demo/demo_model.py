#!/usr/bin/python3
"""What the sample game's pictures must show, computed from its sources alone (demo/src/demo.txt,
the textures, the packed font's glyph table and pages): the tests' probes and the packed archive's table.

The camera model: the agent's node at its start position and rotation looks along its local +z
with +y up and the picture's right along its local -x (a right-handed view); the "Field of View"
key, in degrees, divided by 4/3 is the vertical angle on any screen, and the horizontal extent
follows the game area's aspect. Points project through a pinhole; y grows downwards.

The turn: an agent whose mesh is skinned to the one bone of its skeleton (a bone at the origin, so
its rest transform is the identity) shows the mesh turned by the bone's posed rotation inside the
agent: a mesh point p lies at R_agent (R_bone p) + T_agent. The functions that place meshes take
the bones' rotations by agent name ("turns", quaternions x, y z, w); check_demo.py has them from
the packed track decoded at each shot's time (the frame plan, demo/frame-plan.txt, says when the
turn starts).

The walk: an agent sent walking (the frame plan's "walk" rows) stands where
tools/fixtures/walk_model.py puts its node on each frame, on the scene's walk boxes, at the speed
of its forward animation's stride (demo/src/cube_turn.txt) and its "Turn Dampen"; the functions
that place meshes take those places by agent name ("places", a position and a rotation x, y, z,
w), which replace the agent's start position and rotation. A mesh's face is probed only where no
other mesh lies nearer the camera.

The lighting model of the "NormalMap3Lights" programs (demo/src/programs/): texel times (ambient
+ the directional light's colour times max(0, n . -direction)), the light's direction of travel
being its node's +z turned by its rotation; the sample has no point lights. A skinned mesh's sets
are lit in their bone's frame: the renderer brings the light's direction into a set's frame
through the bone's skinning matrix alone (the bone's pose inside the agent), so the agent's own
rotation does not turn the lighting, and n above is the mesh's normal turned by the bone only.

The chore (demo.chore, from the "chore" lines of demo.txt): its clock reads 0 at the frame the frame
plan starts it and at the next, then 1/60 s more at each later frame, up to its length; it poses
until the frame after its clock has read its length (chore_time). While it
plays, its layer (the chore's priority, above the turn's, at full weight) poses the cube's bone
alone: the nod, decoded from the pack's track at the chore's time. Its look-at turns a private node
inserted above the host bone toward the target agent, clamped by the constraints
(tools/fixtures/lookat_model.py). The sun's "Light Color" follows the blend rules of one layer: a
value whose weight (its resource's "contribution" curve at the chore's time) reaches 1e-5 is
written whole, the curve's weight deciding only whether it is written; once nothing writes it,
the property keeps the last value written.

The mood's idle (the frame plan's "idle" rows): a looping colour animation on an agent's "Fog
Mesh Color", whose clock and fade-in start at its row's frame; the agent's mesh, which fogs
itself, moves its lit colour toward that colour by its depth along the view (idle_fog_colours,
mesh_fog, fogged).

The mouth (the frame plan's "lipsync" rows): a spoken line's lip sync keys the speaker's
"Phoneme" with its packed phoneme track, read at the line's clock (chore_time of the line's
chore); each key the track writes shows its phoneme's mouth (demo/src/lipsync.txt), a texture in
place of the mesh's own, which stays until the next key's mouth replaces it (mouth_textures). The
face probes then read the mouth's texture, with a probe of their own at the mouths' middle.

The font model (the caption): the text agent's line laid out from the packed font's glyph table
(caption_glyphs says how), each glyph's quad showing its rectangle of the font page, the "Text"
program's texel times the text colour blended by alpha over what lies behind. The subtitles'
caption (line_caption) is laid out the same way, with the line's text, and shows only the
characters its line's playback has revealed (shown_captions): a chore's line along the chore's clock,
a classic dialog's timed text along a controller of its own (timed_texts); a text a script writes
itself (the choices a dialog offers) shows whole. A text agent that names a classic
dialog resource and one of its texts (the sign) shows that text's classic line instead of its
"Text String" (agent_text).
"""

import functools
import math
import os
import shlex
import struct

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, "demo", "src")
FIXTURES = os.path.join(ROOT, "tools", "fixtures")
FRAME_SECONDS = 1.0 / 60.0
# The engine's default full-screen size: a first start's picture, and the window of unattended runs.
GAME_SIZE = (1024, 768)


@functools.lru_cache(maxsize=None)
def _split_file(path, stamp):
    with open(path) as f:
        return tuple(tuple(shlex.split(line, comments=True)) for line in f)


def split_lines(path):
    """The words of each line of a source file (shell-like quoting, "#" comments dropped): split
    once while the file stays as it is, a fresh list per line for each caller."""
    status = os.stat(path)
    return [list(words) for words in _split_file(path, (status.st_mtime_ns, status.st_size))]


def read_description(path=os.path.join(SRC, "demo.txt")):
    """Blocks: list of dicts (kind, name, file, parents, keys {name: (type, values)}, position,
    rotation); meshes: {file: (obj, texture, the bone it is skinned to or None)}."""
    blocks, meshes = [], {}
    for words in split_lines(path):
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
            meshes[words[1]] = (words[2], words[3], words[4] if len(words) > 4 else None)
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


def read_input_maps(path=os.path.join(SRC, "demo.txt")):
    """[(file, [(code, 0 begin or 1 end, function)])] of the "imap" and "event" lines."""
    maps = []
    for words in split_lines(path):
        if words[:1] == ["imap"]:
            maps.append((words[1], []))
        elif words[:1] == ["event"]:
            maps[-1][1].append((int(words[1]), 0 if words[2] == "begin" else 1, words[3]))
    return maps


def read_skeletons(path=os.path.join(SRC, "demo.txt")):
    """{file: bone} of the description's one-bone skeletons."""
    skeletons = {}
    for words in split_lines(path):
        if words[:1] == ["skeleton"]:
            skeletons[words[1]] = words[2]
    return skeletons


def read_frame_plan(path=os.path.join(ROOT, "demo", "frame-plan.txt")):
    """The rows of the frame plan: (frame, event, subject, what happens, checked by), in order."""
    rows = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cells = [c.strip() for c in line.split("|")]
            if cells[0] == "frame":
                continue  # the heading
            if len(cells) != 5 or not cells[0].isdigit():
                raise ValueError("frame plan: a row is frame | event | subject | what happens | checked by: %r"
                                 % line)
            rows.append((int(cells[0]), cells[1], cells[2], cells[3], cells[4]))
    return rows


# --- the walks ----------------------------------------------------------------------------------

FRAME_SECONDS = 1.0 / 60.0  # the engine's fixed step in the runs


def read_walk_boxes(path=os.path.join(SRC, "demo.txt")):
    """{file: (vertices, quads)} of the description's walk boxes: corners at one position are one
    vertex, numbered in order of first use, and each quad lists its four corners' numbers."""
    files, current = {}, None
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["walkboxes"]:
                current = files.setdefault(words[1], ([], []))
            elif words[:1] == ["quad"] and current is not None:
                numbers = [float(w) for w in words[1:13]]
                verts, quads = current
                corners = [tuple(numbers[i:i + 3]) for i in range(0, 12, 3)]
                for corner in corners:
                    if corner not in verts:
                        verts.append(corner)
                quads.append([verts.index(corner) for corner in corners])
    return files


def read_strides(path=os.path.join(SRC, "cube_turn.txt")):
    """{file: units a second} of the key list's walk cycles ("stride <file> <length> <rate>")."""
    strides = {}
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["stride"]:
                strides[words[1]] = float(words[3])
    return strides


def walk_rows(plan):
    """The plan's walks in frame order: (frame the walk is asked for, agent, goal (x, y, z))."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "walk":
            words = subject.split()
            if len(words) != 4:
                raise ValueError("frame plan: a walk is <agent> <x> <y> <z>: %r" % subject)
            out.append((frame, words[0], tuple(float(w) for w in words[1:])))
    return out


class Walks:
    """Where the plan's walks put their agents, frame by frame, by tools/fixtures/walk_model.py.

    A walk asked for at frame S (by a script thread, before the frame moves anything) takes its
    first step in that frame: the model's frame k is the run's frame S + k - 1, whose picture
    shows the node as the model has it after that frame. The agent arrives (its
    walk's controller completes, and a thread waiting on it wakes) in the frame whose step ends
    the walk, one step after the node reached the goal. The agent starts where the description
    puts it (or where its last walk left it), with the walker's keys of its set: the speed of its
    "Walk Animation - Forward" stride, its "Turn Dampen" and its "Max Path Length"."""

    def __init__(self, blocks, plan, longest=1200):
        import sys
        sys.path.insert(0, os.path.join(ROOT, "tools", "fixtures"))
        import walk_model
        scene = next(b for b in blocks if b["kind"] == "agent" and b["file"] == "demo_scene.prop")
        found = key(blocks, scene, "Walk Boxes")
        if not found:
            raise ValueError("the plan has walks and the scene has no walk boxes")
        verts, quads = read_walk_boxes()[found[1][0]]
        strides = read_strides()
        self.walks = []  # (start frame, agent, [(position, rotation, done)], arrival frame)
        last = {}
        for start, name, goal in walk_rows(plan):
            block = agent(blocks, name)
            if key(blocks, block, "Walk Animator - Walk Boxes"):
                raise ValueError("the walk model takes the scene's walk boxes, not the agent's own")
            forward = key(blocks, block, "Walk Animation - Forward")
            if not forward or forward[1][0] not in strides:
                raise ValueError("%s walks with no stride of cube_turn.txt as its forward animation" % name)

            def number(key_name, default):
                value = key(blocks, block, key_name)
                return float(value[1][0]) if value else default

            position, rotation = last.get(name, (block["position"], block["rotation"]))
            frames = walk_model.walk(verts, quads, position, goal, strides[forward[1][0]], longest,
                                     dampen=number("Turn Dampen", 12.5), step=FRAME_SECONDS, rotation=rotation,
                                     maxlen=number("Max Path Length", None))
            done = next((k for k, (_, _, ended) in enumerate(frames, 1) if ended), None)
            if done is None:
                raise ValueError("%s's walk to %s does not end within %d frames" % (name, goal, longest))
            self.walks.append((start, name, frames, start + done - 1))
            last[name] = (tuple(frames[-1][0]), tuple(frames[-1][1]))

    def places(self, frame):
        """{agent: (position, rotation)} of the agents the walks have moved by that frame."""
        out = {}
        for start, name, frames, _ in self.walks:
            if start <= frame:
                position, rotation, _ = frames[min(frame - start, len(frames) - 1)]
                out[name] = (tuple(position), tuple(rotation))
        return out

    def arrivals(self):
        """[(agent, goal's frame of arrival)] in the plan's order."""
        return [(name, arrival) for _, name, _, arrival in self.walks]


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


def skinned(blocks, meshes, block):
    """Whether the agent's mesh is skinned to a bone."""
    found = key(blocks, block, "D3D Mesh")
    return bool(found) and meshes[found[1][0]][2] is not None


def hidden(blocks, block):
    """Whether the agent starts hidden ("Runtime: Visible" false)."""
    found = key(blocks, block, "Runtime: Visible")
    return bool(found) and found[1][0] == "false"


def mesh_agents(blocks, meshes):
    """(agent block, obj path, texture png path) of each agent with a mesh that shows."""
    out = []
    for b in blocks:
        found = key(blocks, b, "D3D Mesh") if b["kind"] == "agent" else None
        if found and not hidden(blocks, b):
            obj, texture, _ = meshes[found[1][0]]
            out.append((b, os.path.join(SRC, "meshes", obj),
                        os.path.join(SRC, "textures", texture.replace(".d3dtx", ".png"))))
    return out


def placement(block, places=None):
    """The agent's position and rotation: where the places put it, else where it starts."""
    if places and block["name"] in places:
        return places[block["name"]]
    return block["position"], block["rotation"]


def world_triangles(block, obj_path, turns=None, places=None):
    v, vt, vn, faces = read_obj(obj_path)
    position, rotation = placement(block, places)
    r = rotation_matrix(rotation)
    if turns and block["name"] in turns:
        r = r @ rotation_matrix(turns[block["name"]])
    t = np.array(position)
    for face in faces:
        corners = [r @ v[c[0]] + t for c in face]
        yield corners, [vt[c[1]] for c in face], r @ vn[face[0][2]]


def inside(point, triangle):
    (x, y), (ax, ay), (bx, by), (cx, cy) = point, *triangle
    d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
    d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
    d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def silhouette_mask(blocks, meshes, camera, margin=3, turns=None, places=None):
    """True where a mesh may cover the picture (grown by margin pixels)."""
    mask = np.zeros((camera.height, camera.width), bool)
    for block, obj, _ in mesh_agents(blocks, meshes):
        for corners, _, _ in world_triangles(block, obj, turns, places):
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


EDGE_CLEARANCE = 3.0


def edge_clearance(point, triangle):
    """The distance in pixels from a point to the nearest edge line of a projected triangle."""
    distances = []
    for i in range(3):
        (ax, ay), (bx, by) = triangle[i], triangle[(i + 1) % 3]
        length = math.hypot(bx - ax, by - ay)
        if length == 0:
            return 0.0
        distances.append(abs((bx - ax) * (point[1] - ay) - (by - ay) * (point[0] - ax)) / length)
    return min(distances)


def hidden_by(camera, point, picture, triangles):
    """Whether one of the triangles (world corners) lies nearer the camera than the point along its
    line of sight, where the picture point falls inside the triangle's projection or within
    EDGE_CLEARANCE pixels of it."""
    eye = camera.position
    ray = np.asarray(point, float) - eye
    for corners in triangles:
        projected = [camera.project(c) for c in corners]
        if any(q is None for q in projected):
            return True  # across the camera plane: assume the worst
        if not inside(picture, projected) and edge_clearance(picture, projected) >= EDGE_CLEARANCE:
            continue
        normal = np.cross(corners[1] - corners[0], corners[2] - corners[0])
        along = float(np.dot(normal, ray))
        if abs(along) < 1e-12:
            return True  # seen edge-on
        t = float(np.dot(normal, corners[0] - eye)) / along
        if 0.0 < t < 1.0 - 1e-6:
            return True
    return False


def uv_point(corners, uvs, uv):
    """The world point of a triangle at a UV, or None when the UV lies outside its UVs."""
    (u0, v0), (u1, v1), (u2, v2) = uvs
    det = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0)
    if abs(det) < 1e-12:
        return None
    b1 = ((uv[0] - u0) * (v2 - v0) - (u2 - u0) * (uv[1] - v0)) / det
    b2 = ((u1 - u0) * (uv[1] - v0) - (uv[0] - u0) * (v1 - v0)) / det
    if min(b1, b2, 1.0 - b1 - b2) < 0.0:
        return None
    return corners[0] + b1 * (corners[1] - corners[0]) + b2 * (corners[2] - corners[0])


def face_probes(blocks, meshes, camera, turns=None, places=None, light_colours=None, fog_colours=None,
                textures=None, uv_points=None, uv_offsets=None):
    """(x, y, expected RGB in 0..1, what) at the centre of each face of each mesh that faces the
    camera: the texel at the centre's UV times the lighting model, fogged for a mesh with fog of
    its own (mesh_fog; fog_colours: {agent: RGBA} replacing its set's "Fog Mesh Color"). The
    meshes keep the OBJ files' UVs as they are and the engine takes them as it takes every
    mesh's: v = 0 is the texture's top row. A face seen so nearly edge-on that its centre lies
    within EDGE_CLEARANCE pixels of one of its projected edges has no probe. textures: {agent:
    PNG} an agent shows in place of its own (a texture swap); uv_points: {agent: [(u, v)]} more
    probes, where each face's UVs hold those points; uv_offsets: {agent: (du, dv)} its texture
    moved by (a script's ShaderSetMoveU and ShaderSetMoveV: the texel at u + du, v + dv)."""
    from PIL import Image
    scene = next(b for b in blocks if b["kind"] == "agent" and b["file"] == "demo_scene.prop")
    ambient = colour(blocks, scene, "Ambient Color")[:3]
    sun = next(b for b in blocks if b["kind"] == "agent" and key(blocks, b, "Light Type"))
    light = (light_colours or {}).get(sun["name"])
    sun_colour = (np.array(light) if light is not None else colour(blocks, sun, "Light Color"))[:3]
    sun_colour = sun_colour * float(key(blocks, sun, "Light Intensity")[1][0])
    travel = rotation_matrix(sun["rotation"]) @ np.array([0.0, 0.0, 1.0])
    probes = []
    agents = mesh_agents(blocks, meshes)
    placed = {block["name"]: [corners for corners, _, _ in world_triangles(block, obj, turns, places)]
              for block, obj, _ in agents}
    for block, obj, png in agents:
        png = (textures or {}).get(block["name"], png)
        texels = np.asarray(Image.open(png).convert("RGB"), float) / 255.0
        others = [t for name, triangles in placed.items() if name != block["name"] for t in triangles]
        # The normal the lighting sees: a skinned mesh's without the agent's rotation.
        lit = rotation_matrix(placement(block, places)[1]).T if skinned(blocks, meshes, block) else np.identity(3)
        fog = mesh_fog(blocks, block, (fog_colours or {}).get(block["name"]))
        for corners, uvs, normal in world_triangles(block, obj, turns, places):
            if np.dot(normal, sum(corners) / 3 - camera.position) >= 0:
                continue
            points = [(sum(corners) / 3, sum(uvs) / 3, os.path.basename(obj))]
            for uv in (uv_points or {}).get(block["name"], []):
                at = uv_point(corners, uvs, uv)
                if at is not None:
                    points.append((at, np.array(uv), "%s at (%g, %g) of %s" % (
                        os.path.basename(obj), uv[0], uv[1], os.path.basename(png))))
            for point, (u, v), what in points:
                p = camera.project(point)
                if p is None or not (0 <= p[0] < camera.width and 0 <= p[1] < camera.height):
                    continue
                projected = [camera.project(c) for c in corners]
                if any(q is None for q in projected) or edge_clearance(p, projected) < EDGE_CLEARANCE:
                    continue
                if hidden_by(camera, point, p, others):
                    continue
                h, w = texels.shape[:2]
                du, dv = (uv_offsets or {}).get(block["name"], (0.0, 0.0))
                u, v = u + du, v + dv
                texel = texels[int((v % 1.0) * h) % h, int((u % 1.0) * w) % w]  # v counts rows from the top
                light = ambient + sun_colour * max(0.0, float(np.dot(lit @ normal, -travel)))
                shade = np.clip(texel * light, 0, 1)
                if fog is not None:
                    shade = fogged(shade, fog, camera, point)
                probes.append((p[0], p[1], shade, what))
    return probes


def texture_rows(plan):
    """The plan's texture changes in frame order: (frame, agent, change, values) of the rows
    "texture | <agent> move <du> <dv>" (the agent's texture moved) and "texture | <agent> swap
    <texture>" (the agent's texture swapped for another of the pack)."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "texture":
            words = subject.split()
            if len(words) < 3 or words[1] not in ("move", "swap") or (words[1] == "move") != (len(words) == 4):
                raise ValueError("frame plan: a texture row is <agent> move <du> <dv> or <agent> swap <texture>: %r"
                                 % subject)
            out.append((frame, words[0], words[1], words[2:]))
    return out


def texture_changes(plan, frame):
    """({agent: PNG}, {agent: (du, dv)}) the plan's texture rows up to a frame leave (face_probes'
    textures and uv_offsets): a change made by a script in a frame shows in that frame's picture."""
    swaps, moves = {}, {}
    for at, agent_name, change, values in texture_rows(plan):
        if at > frame:
            continue
        if change == "swap":
            swaps[agent_name] = os.path.join(SRC, "textures", values[0].replace(".d3dtx", ".png"))
        else:
            moves[agent_name] = (float(values[0]), float(values[1]))
    return swaps, moves


# --- agents a script copies, and scenes it adds ----------------------------------------------------
#
# A "copy" row: the script duplicates an agent (AgentDuplicate, a new agent of the source's class
# properties) and sets it at a position (AgentSetPos); its mesh stands there from that frame's
# picture on, its skeleton at rest (nothing plays on it). A "spin" row: from that frame on the
# script sets the agent's rotation about y (AgentSetRot, in degrees) each frame, so many degrees more
# a frame: the row's frame shows the first step. A "gone" row: the agent is destroyed
# (AgentDestroy), and the pictures from that frame on lack it. A "scene" row: a script added another
# scene (SceneAdd), described by demo/src/<its base name>.txt in demo.txt's form, whose text agents
# show their texts whole from that frame on, or removed it (SceneRemove): no picture from that frame
# on shows them.


def copy_rows(plan):
    """[(frame, event, words)] of the plan's copy, spin and gone rows, in order."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event not in ("copy", "spin", "gone"):
            continue
        words = subject.split()
        if len(words) != {"copy": 5, "spin": 2, "gone": 1}[event]:
            raise ValueError("frame plan: copy <agent> <source> <x> <y> <z>, spin <agent> <degrees a frame> or "
                             "gone <agent>: %r" % subject)
        out.append((frame, event, words))
    return out


def copies(blocks, plan, frame):
    """([agent block], {agent: (position, rotation)}) of the copies a frame shows: each a block of its
    source's keys under its own name, and its place (placement's places)."""
    made, places = {}, {}
    for at, event, words in copy_rows(plan):
        if at > frame:
            continue
        name = words[0]
        if event == "copy":
            source = agent(blocks, words[1])
            made[name] = dict(source, name=name)
            places[name] = (tuple(float(w) for w in words[2:5]), (0.0, 0.0, 0.0, 1.0))
        elif event == "spin" and name in places:
            angle = math.radians(float(words[1]) * (frame - at + 1))
            places[name] = (places[name][0], (0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2)))
        elif event == "gone":
            made.pop(name, None)
            places.pop(name, None)
    return list(made.values()), places


def show_rows(plan):
    """[(frame, agent)] of the plan's "show <agent>" rows: a script shows a hidden agent (AgentHide
    with false), and the pictures from that frame on draw it."""
    return [(frame, subject.strip()) for frame, event, subject, _, _ in plan if event == "show"]


def shown_blocks(blocks, plan, frame):
    """The blocks with the agents the plan has shown by a frame visible."""
    shown = {name for at, name in show_rows(plan) if at <= frame}
    out = []
    for b in blocks:
        if b["kind"] == "agent" and b["name"] in shown:
            b = dict(b, keys=dict(b["keys"], **{"Runtime: Visible": ("bool", ["true"])}))
        out.append(b)
    return out


def throw_rows(plan):
    """[(frame, agent, target, seconds)] of the plan's "throw <agent> <x> <y> <z> <seconds>" rows."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "throw":
            words = subject.split()
            if len(words) != 5:
                raise ValueError("frame plan: a throw is <agent> <x> <y> <z> <seconds>: %r" % subject)
            out.append((frame, words[0], tuple(float(w) for w in words[1:4]), float(words[4])))
    return out


def throw_places(blocks, plan, frame):
    """{agent: (position, rotation)} of the agents thrown by a frame: a move through the target by the
    time, with gravity, bouncing on the ground plane (rebound 0.5), ended by its time
    (tools/fixtures/ballistic_model.py), from where the agent stands; the frame after the row's takes
    its first step of 1/60 s, and each later frame one more until the move is done."""
    ballistic = _fixture("ballistic_model")
    places = {}
    for at, name, target, seconds in throw_rows(plan):
        if at > frame:
            continue
        block = agent(blocks, name)
        move = ballistic.to_by_time(block["position"], target, seconds, True, 0, True, 0.5)
        now = last = np.float32(at * FRAME_SECONDS)
        for _ in range(frame - at):
            now = np.float32(now + np.float32(FRAME_SECONDS))
            if not move.done:
                move.step(np.float32(now - last))
                last = now
        places[name] = (tuple(float(c) for c in move.pos), block["rotation"])
    return places


def scene_rows(plan):
    """[(frame, scene file, True when added)] of the plan's "scene <file> add|remove" rows."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "scene":
            words = subject.split()
            if len(words) != 2 or words[1] not in ("add", "remove"):
                raise ValueError("frame plan: a scene row is <file> add or <file> remove: %r" % subject)
            out.append((frame, words[0], words[1] == "add"))
    return out


def scene_description(file):
    """The blocks of the added scene's description, demo/src/<base name>.txt."""
    return read_description(os.path.join(SRC, os.path.splitext(file)[0] + ".txt"))[0]


def added_scene_texts(plan, frame):
    """{agent: text} of the text agents of the scenes added by a frame and not removed by it."""
    shown = {}
    for at, file, added in scene_rows(plan):
        if at <= frame:
            shown[file] = added
    texts = {}
    for file in sorted(f for f, added in shown.items() if added):
        blocks = scene_description(file)
        for b in blocks:
            found = key(blocks, b, "Text String") if b["kind"] == "agent" else None
            if found:
                texts[b["name"]] = found[1][0]
    return texts


# --- fog of a mesh's own ---------------------------------------------------------------------------
#
# A mesh agent whose "Fog Override settings" and "Fog Mesh Enabled" are on draws with the lit
# programs' fogged form (normalmap3lightsfog.fp): the lit colour moves toward "Fog Mesh Color" by
# (depth - near) / (far - near), clamped to 0..1, where depth is the distance along the camera's
# view (the clip position's w) and near and far are "Fog Mesh Near Plane" and "Fog Mesh Far Plane".
# The scene's own fog is not modelled: the sample's scene has none.


def mesh_fog(blocks, block, colour_now=None):
    """(fog RGB, near, far) of an agent that fogs its mesh itself, or None; colour_now replaces
    the colour its set holds (an animation writing "Fog Mesh Color")."""
    def on(name):
        found = key(blocks, block, name)
        return bool(found) and found[1][0] == "true"

    if not (on("Fog Override settings") and on("Fog Mesh Enabled")):
        return None
    rgba = np.array(colour_now) if colour_now is not None else colour(blocks, block, "Fog Mesh Color")
    near, far = (float(key(blocks, block, name)[1][0]) for name in ("Fog Mesh Near Plane", "Fog Mesh Far Plane"))
    return rgba[:3], near, far


def fogged(rgb, fog, camera, point):
    """The colour rgb (0..1) of a world point fogged by mesh_fog's (colour, near, far)."""
    fog_rgb, near, far = fog
    depth = float((camera.rotation.T @ (np.asarray(point, float) - camera.position))[2])
    amount = min(1.0, max(0.0, (depth - near) / (far - near)))
    return np.asarray(rgb) * (1.0 - amount) + fog_rgb * amount


# --- the chore ------------------------------------------------------------------------------------


def read_chores(path=os.path.join(SRC, "demo.txt")):
    """The chores of the description, in order: dicts of "file", "length" and "resources", each
    resource a dict of "agent", "file", "length", "priority", "curves" ({curve name: [(time,
    value), ...]}, the "curve" lines after it) and, for a look-at ("lookat" lines), "host",
    "target" and "constraints" (one constraint: max and min left-right, max and min up, the two
    fixed offsets, degrees)."""
    chores = []
    for words in split_lines(path):
        if words[:1] == ["chore"]:
            chores.append({"file": words[1], "length": float(words[2]), "resources": []})
        elif words[:1] == ["play"]:
            chores[-1]["resources"].append({"agent": words[1], "file": words[2], "length": float(words[3]),
                                            "priority": int(words[4]), "curves": {}})
        elif words[:1] == ["lookat"]:
            chores[-1]["resources"].append({"agent": words[1], "file": words[2], "length": float(words[3]),
                                            "priority": int(words[4]), "curves": {}, "host": words[5],
                                            "target": words[6],
                                            "constraints": [tuple(float(w) for w in words[7:13])]})
        elif words[:1] == ["curve"]:
            numbers = [float(w) for w in words[2:]]
            chores[-1]["resources"][-1]["curves"][words[1]] = list(zip(numbers[0::2], numbers[1::2]))
    return chores


def chore_start(chore, plan=None):
    """The frame the plan starts the chore at (its "chore" row names the file first), or None; a
    timed text's clock (timed_texts) carries its own start."""
    if "start" in chore:
        return chore["start"]
    for frame, event, subject, _, _ in plan if plan is not None else read_frame_plan():
        if event == "chore" and subject.split()[:1] == [chore["file"]]:
            return frame
    return None


def chore_time(chore, start, frame):
    """The chore's clock at a frame (float32 seconds), or None when it does not pose: before its
    start, and from the second frame after its clock has read its length (the frame after it
    still shows its end). Started by the scene's opening thread, its clock reads 0 at its start
    frame and at the next one, then 1/60 s more at each later frame."""
    if start is None or frame < start:
        return None
    steps = max(0, frame - start - 1)
    end = int(round(chore["length"] / FRAME_SECONDS))
    if steps > end + 1:
        return None
    return np.float32(min(steps, end) * FRAME_SECONDS)


def line_time(clock, start, frame):
    """The clock of a line's controller at a frame: a chore's (chore_time) or a timed text's
    (timed_time)."""
    return timed_time(clock, frame) if clock.get("timed") else chore_time(clock, start, frame)


def _fixture(name):
    import importlib
    import sys
    if FIXTURES not in sys.path:
        sys.path.insert(0, FIXTURES)
    return importlib.import_module(name)


def curve_value(keys, t):
    """A control curve (keys joined straight, as the builder keys them) at time t, float32."""
    ktm = _fixture("key_track_model")
    f = ktm.Family("float")
    return float(ktm.evaluate(f, [(np.float32(k), ktm.KNOT, np.float32(v)) for k, v in keys], np.float32(t)))


def colour_value(keys, t):
    """A keyframed colour of smooth keys (build_demo.py's colour files) at time t."""
    ktm = _fixture("key_track_model")
    f = ktm.Family("Color")
    return [float(c) for c in ktm.evaluate(f, [(np.float32(k), ktm.SMOOTH, [np.float32(c) for c in v])
                                               for k, v in keys], np.float32(t))]


# A value joins its mixer's layer when its weight reaches this (and is written once it does).
ACTIVE_WEIGHT = 1e-5


def resource_weight(resource, t):
    """The weight a resource's values carry at chore time t: its "contribution" curve (1 without
    one), times the chore's own full weight."""
    keys = resource["curves"].get("contribution")
    return curve_value(keys, t) if keys else 1.0


def chore_property_colours(chore, start, frame, colour_files):
    """{agent: {key: RGBA}} of the colour properties the chore's resources have written by a
    frame and that hold still: each frame the chore plays, a colour value whose resource weighs
    at least ACTIVE_WEIGHT is written whole (one layer: the weights divide out); the last write
    stays. colour_files: {file: (length, key name, [(time, rgba), ...])}."""
    held = {}
    if start is None:
        return held
    for f in range(start, frame + 1):
        t = chore_time(chore, start, f)
        if t is None:
            continue
        for resource in chore["resources"]:
            found = colour_files.get(resource["file"])
            if found and resource_weight(resource, t) >= ACTIVE_WEIGHT:
                _, key_name, keys = found
                held.setdefault(resource["agent"], {})[key_name] = colour_value(keys, t)
    return held


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def lookat_rotation(blocks, resource):
    """The look-at's turn of its private node: the target agent's position (the camera's agent
    for "cam") in the frame of the node, which sits at the host agent's origin with its rotation
    (the one bone at the skeleton's origin, the node inserted above it), through
    lookat_model.py's float32 steps."""
    la = _fixture("lookat_model")
    host = agent(blocks, resource["agent"])
    target = agent(blocks, "cam" if resource["target"] == "cam" else resource["target"])
    offset = np.array(target["position"], float) - np.array(host["position"], float)
    local = rotation_matrix(host["rotation"]).T @ offset
    constraints = [tuple(la.f32(v) for v in c) for c in resource["constraints"]]
    return la.lookat(tuple(la.f32(float(c)) for c in local), constraints)


def chore_bone_rotations(blocks, chore, t, track_rotation):
    """{agent: the bone's rotation inside the agent} while the chore plays at time t: the
    agent's look-at turn (identity without one) times its bone's animation from the chore's
    layer, track_rotation(file, t) giving a rotation file's rotation (None for other files)."""
    out = {}
    for resource in chore["resources"]:
        if "host" in resource:
            continue
        q = track_rotation(resource["file"], t)
        if q is not None:
            out[resource["agent"]] = tuple(float(c) for c in q)
    for resource in chore["resources"]:
        if "host" in resource and resource["agent"] in out:
            out[resource["agent"]] = qmul(lookat_rotation(blocks, resource), out[resource["agent"]])
        elif "host" in resource:
            out[resource["agent"]] = lookat_rotation(blocks, resource)
    return out


# --- the moods' idles -------------------------------------------------------------------------------
#
# The frame plan's "idle" rows (<agent> <animation>): the agent's mood starts in that frame (the
# opening thread sets its style keys) and the palette-class runtime plays the mood's idle on a
# looping controller, fading it in linearly over the mood's transition time (idle_fade_time). Its
# clock runs as a chore's the thread starts: 0 in its start frame and the next, then 1/60 s more
# a frame, wrapped by the animation's length. A colour the idle keys is a property value of one
# layer: each frame the idle's weight (its fade) reaches ACTIVE_WEIGHT, the colour at its clock
# is written whole; before that the property keeps its set's value.

# The palette-class runtime's transition time when neither the preferences nor the group have one.
IDLE_FADE_DEFAULT = 0.5
# The runtime's preference keys: the in-override (unset at -1) for an agent's first mood, then
# the time every group without its own takes.
IDLE_FADE_KEYS = ("Style Idle Transition In Time Override", "Style Idle Transition Time")


def idle_rows(plan):
    """The plan's idle starts in frame order: (frame, agent, animation file)."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "idle":
            words = subject.split()
            if len(words) != 2:
                raise ValueError("frame plan: an idle is <agent> <animation>: %r" % subject)
            out.append((frame, words[0], words[1]))
    return out


def idle_fade_time(blocks):
    """The fade-in of an agent's first mood whose group has no time of its own (the sample's
    hero.style): the preferences' in-override when set, else their idle transition time, else
    IDLE_FADE_DEFAULT."""
    prefs = [b for b in blocks if b["kind"] == "set" and b["file"].startswith("prefs_")]
    for name in IDLE_FADE_KEYS:
        for block in prefs:
            found = key(blocks, block, name)
            if found and abs(float(found[1][0]) + 1.0) > 1e-6:
                return float(found[1][0])
    return IDLE_FADE_DEFAULT


def idle_clock(start, frame):
    """The idle controller's clock at a frame, unwrapped (float32 seconds), or None before its
    start."""
    if frame < start:
        return None
    return np.float32(max(0, frame - start - 1) * FRAME_SECONDS)


def idle_weight(start, frame, fade):
    """The idle's fade-in weight at a frame: its clock over the fade time, at most 1."""
    t = idle_clock(start, frame)
    if t is None:
        return 0.0
    return 1.0 if fade <= 0 else min(1.0, float(t) / fade)


def load_rows(plan):
    """The plan's loads in frame order: (frame the load is carried out, frame its save was written),
    the save being the last "save" row of that file before the load."""
    saves, out = {}, []
    for frame, event, subject, _, _ in plan:
        if event == "save":
            saves[subject] = frame
        elif event == "load":
            if subject not in saves:
                raise ValueError("frame plan: the load of %s comes before any save of it" % subject)
            out.append((frame, saves[subject]))
    return out


def idle_last_frame(plan, start, frame):
    """The last frame whose value an idle started at `start` shows at `frame`: the frame itself, or,
    once a later load has torn the idle down, the frame before the save was written (the agent's
    runtime set keeps the value, and nothing starts the idle again)."""
    for loaded, saved in load_rows(plan):
        if start <= saved and loaded <= frame:
            return saved - 1
    return frame


def idle_property_colours(blocks, plan, frame, colour_files):
    """{agent: {key: RGBA}} of the colour properties the plan's idles have written by a frame
    (colour_files: {file: (length, key name, [(time, rgba), ...])}); a load stops them (see
    idle_last_frame)."""
    held = {}
    fade = idle_fade_time(blocks)
    for start, name, file in idle_rows(plan):
        found = colour_files.get(file)
        if not found:
            continue
        length, key_name, keys = found
        # The last frame the idle weighs anything in wrote the colour that holds.
        for f in range(idle_last_frame(plan, start, frame), start - 1, -1):
            if idle_weight(start, f, fade) >= ACTIVE_WEIGHT:
                t = idle_clock(start, f) % np.float32(length)
                held.setdefault(name, {})[key_name] = colour_value(keys, t)
                break
    return held


def idle_fog_colours(blocks, plan, frame, colour_files):
    """{agent: "Fog Mesh Color" RGBA} the idles give at a frame (face_probes' fog_colours): the
    one function the shots take the hero's colour from."""
    return {name: keys["Fog Mesh Color"]
            for name, keys in idle_property_colours(blocks, plan, frame, colour_files).items()
            if "Fog Mesh Color" in keys}


# --- the mouth -------------------------------------------------------------------------------------


def read_lipsync(path=os.path.join(SRC, "lipsync.txt")):
    """(the texture the mouths replace, {phoneme: mouth texture}) of demo/src/lipsync.txt."""
    texture, mouths = None, {}
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["table"]:
                texture = words[2]
            elif words[:1] == ["mouth"]:
                mouths.update((phoneme, words[2]) for phoneme in words[3:])
    return texture, mouths


# Where every mouth of lipsync.txt is drawn and the closed face is not: the middle of the mouths, a
# UV of the hero's texture (texel (32, 46) of 64 x 64, v counting rows from the top).
MOUTH_POINT = (0.5, 46.0 / 64.0)


def lipsync_rows(plan):
    """The plan's lip syncs: (frame, agent, animation file), the frame its line's chore starts."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event == "lipsync":
            words = subject.split()
            if len(words) != 2:
                raise ValueError("frame plan: a lip sync is <agent> <animation>: %r" % subject)
            out.append((frame, words[0], words[1]))
    return out


def mouth_keys(body, chore, start, last):
    """[(frame, phoneme)]: the keys a packed phoneme track (its value body) writes as the line's
    clock runs (line_time of its chore or timed text from `start`), each in the frame the clock
    reaches it, up to frame `last`."""
    _fixture("anm_tracks")
    import anm_tracks
    track = anm_tracks.PhonemeTrack(body)
    out = []
    for frame in range(start, last + 1):
        t = line_time(chore, start, frame)
        if t is None:
            continue
        key = track.compute(float(t))
        if key is not None and key[0] != "Neutral":
            out.append((frame, key[0]))
    return out


def mouth_textures(plan, frame, tracks, chores):
    """{agent: texture PNG} the plan's lip syncs show at a frame (face_probes' textures): the mouth
    of the last key written before it, by any of the agent's lines started by then. A key's mouth
    shows from the frame after the one that writes it, or from the one after that (a line's first
    key); an agent whose mouth at the frame depends on which is None. tracks: {animation file:
    packed phoneme track body}; chores: read_chores() and the timed texts' clocks (timed_texts),
    whichever starts a lip sync's line."""
    base, mouths = read_lipsync()
    keys = {}
    for start, agent_name, file in lipsync_rows(plan):
        keys.setdefault(agent_name, [])
        if start <= frame:
            chore = next(c for c in chores if chore_start(c, plan) == start)
            keys[agent_name] += mouth_keys(tracks[file], chore, start, frame)
    out = {}
    for agent_name, written_keys in keys.items():
        def shown(last):
            written = [mouths[phoneme] for at, phoneme in written_keys if at <= last and phoneme in mouths]
            return written[-1] if written else base

        texture = shown(frame - 1)
        ok = texture == shown(frame - 2)
        out[agent_name] = os.path.join(SRC, "textures", texture.replace(".d3dtx", ".png")) if ok else None
    return out


# --- where a walker stands -------------------------------------------------------------------------
#
# The hero's texture is the picture's only purple: red and blue each well above green. A pixel
# "shows the walker" when both exceed 1.5 times its green by more than 4 units (0..255); that holds
# for every texel of the walker's texture and for none of the other textures, the background or the
# caption, lit by anything from the ambient light alone to the full sun (check_demo.py checks so).


def shows_walker(rgb):
    """True where RGB pixels (0..255, last axis the channels) have the walker's colour."""
    rgb = np.asarray(rgb, float)
    green = 1.5 * rgb[..., 1] + 4.0
    return (rgb[..., 0] > green) & (rgb[..., 2] > green)


def walker_probes(blocks, meshes, camera, name, turns=None, places=None, inset=3, band=4):
    """Pixels that must show the walker and pixels beside it that must not, on a picture of the
    camera's size: (inside, beside), each a boolean array. Inside: at least `inset` pixels within
    its projected mesh, where no other mesh may lie nearer the camera (a mesh wholly at or below the
    walker's lowest point, the ground it stands on, cannot: the camera looks down on it). Beside:
    from `inset` to `inset + band` pixels out from its projected mesh."""
    from PIL import Image, ImageDraw
    from scipy import ndimage

    def drawn(triangles):
        picture = Image.new("1", (camera.width, camera.height), 0)
        draw = ImageDraw.Draw(picture)
        for corners in triangles:
            projected = [camera.project(c) for c in corners]
            if any(q is None for q in projected):
                raise ValueError("a mesh crosses the camera plane")
            draw.polygon([(x - 0.5, y - 0.5) for x, y in projected], fill=1)
        return np.asarray(picture, bool)

    walker = agent(blocks, name)
    obj = next(o for b, o, _ in mesh_agents(blocks, meshes) if b["name"] == name)
    own = [corners for corners, _, _ in world_triangles(walker, obj, turns, places)]
    lowest = min(c[1] for corners in own for c in corners)
    if camera.position[1] <= lowest:
        raise ValueError("the walker probes take a camera above the walker's feet")
    nearer = [corners for block, other, _ in mesh_agents(blocks, meshes) if block["name"] != name
              for corners, _, _ in world_triangles(block, other, turns, places)
              if max(c[1] for c in corners) > lowest + 1e-6]
    mesh = drawn(own)
    grow = np.ones((3, 3), bool)
    inside = ndimage.binary_erosion(mesh, grow, iterations=inset)
    if nearer:
        inside &= ~ndimage.binary_dilation(drawn(nearer), grow, iterations=inset)
    near = ndimage.binary_dilation(mesh, grow, iterations=inset)
    beside = ndimage.binary_dilation(near, grow, iterations=band) & ~near
    return inside, beside


# --- the caption -----------------------------------------------------------------------------------


def read_font(data):
    """The members of a font stream that place and colour glyphs, read from its bytes as
    tools/fixtures/make_font_fixtures.py lays them out: {"height", "scale", "glyphs": 256 tuples (page,
    left, right, top, bottom, width, height) with the rectangle in texture coordinates, "pages":
    per page an RGBA array in 0..1 with rows from the image's top}."""
    def take(fmt):
        nonlocal at
        values = struct.unpack_from(fmt, data, at)
        at += struct.calcsize(fmt)
        return values

    if data[:4] != b"ERTM":
        raise ValueError("not a font stream")
    at = 4
    at += 12 * take("<i")[0]  # the class version table
    take("<i")
    at += take("<I")[0]  # mName
    at += 1  # mbFiltered
    height, _, scale = take("<3f")
    take("<i")
    glyphs = [take("<i6f") for _ in range(take("<i")[0])]
    take("<i")
    pages = []
    for _ in range(take("<i")[0]):
        # A texture body (tools/fixtures/make_d3dtx_fixtures.texture): sampler block, name, import name,
        # tool props, three bools, then mips, format, width, height and the rest of the members.
        at += 8
        for _ in range(2):
            take("<i")
            at += take("<I")[0]
        at += 4
        _, d3d, width, h = take("<IiII")
        at += 8 + 1 + 4 + 24 + 2 + 8
        size = take("<i")[0]
        dds = data[at:at + size]
        at += size
        if d3d != 21 or dds[:4] != b"DDS " or struct.unpack_from("<II", dds, 12) != (h, width):
            raise ValueError("a font page that is not a plain 32-bit DDS image")
        bgra = np.frombuffer(dds, np.uint8, width * h * 4, 128).reshape(h, width, 4)
        pages.append(bgra[..., [2, 1, 0, 3]].astype(float) / 255.0)
    return {"height": height, "scale": scale, "glyphs": glyphs, "pages": pages}


def text_agent(blocks, name=None):
    """The text agent of that name; without a name, the first of the scene (the caption)."""
    return next(b for b in blocks if b["kind"] == "agent" and key(blocks, b, "Text Font")
                and (name is None or b["name"] == name))


def remove_all_comments(text):
    """The text without its director's comments ("[" to "]") and acting commands ("{" to "}"), the
    blanks around them tidied, and without the white space at its ends: the rules of
    tools/fixtures/markup_model.py."""
    return _fixture("markup_model").remove_all_comments(text)


def agent_text(blocks, name=None):
    """The text a text agent shows by itself: with "Text Dialog File" and "Text Dialog Text
    Resource", the classic line of that text of the sample's dialog resource (demo/src/dialogs.txt,
    read by tools/fixtures/make_dlg_fixtures.py; the lines of demo/src/classic_lines.txt) without its
    comments; else its "Text String"."""
    text = text_agent(blocks, name)
    dialog_file, resource = key(blocks, text, "Text Dialog File"), key(blocks, text, "Text Dialog Text Resource")
    if dialog_file and resource:
        file, dialogs = _fixture("make_dlg_fixtures").read_demo_dialogs()
        if file.lower() == dialog_file[1][0].lower():
            lines = {ident: words for ident, _, words, _ in _fixture("make_language_fixtures").read_classic_lines()[1]}
            for ident in dialogs["list_texts"]:
                element = dialogs["texts"][ident]
                if element["name"].lower() == resource[1][0].lower():
                    return remove_all_comments(lines.get(element["line"], ""))
    return key(blocks, text, "Text String")[1][0]


def caption_glyphs(blocks, font, camera, name=None, string=None):
    """The quads of the one-line text agent's string on a picture of camera.width x height, as
    the text drawing places them: a list of dicts with the character ("char", its index "at"),
    its glyph record and the quad's picture rectangle "box" (x0, y0, x1, y1; y down).

    The line is laid out in font units with y up: without horizontal alignment the pen starts
    at minus the line's width (the line ends at the anchor), each character advances by its
    glyph's width times the kerning, and a space advances without a quad; without vertical
    alignment the block is centred on the anchor, which for one line puts the baseline half the
    font's line height below it. The glyph quad spans the glyph's width and height from the pen
    on the baseline. The units are those of a virtual screen 450 high (the reference screen's
    height) and 450 times the picture's aspect wide, with the origin at the bottom left; the
    anchor is the agent's position projected by the camera, and the quads are scaled by the
    text's scale times the font's scale. The text object's drop-shadow switch is set only by a
    "Text Shadow Height" key (its stored height of 2 alone leaves it off), so the caption has no
    shadow. name: the text agent (the first one without); string: the text it shows when a
    script has written one (what it shows by itself otherwise, agent_text)."""
    text = text_agent(blocks, name)
    if string is None:
        string = agent_text(blocks, name)
    string = string.encode("latin-1")
    for unmodelled in ("Text Width", "Text Alignment Horizontal", "Text Alignment Vertical", "Text Offset",
                       "Text Reference Screen Size", "Text Confine", "Text Background", "Text Shadow Height"):
        if key(blocks, text, unmodelled):
            raise ValueError("the caption model lays out one plain line; %s is not modelled" % unmodelled)
    if any(c in b"\t\r\n" for c in string):
        raise ValueError("the caption model lays out one plain line")
    def number(name, default):
        found = key(blocks, text, name)
        return float(found[1][0]) if found else default

    kerning, scale = number("Text Kerning", 1.0), number("Text Scale", 1.0) * font["scale"]
    glyphs = [font["glyphs"][c] if font["glyphs"][c][2] != font["glyphs"][c][1] else font["glyphs"][0] for c in string]
    widths = [g[5] * kerning for g in glyphs]
    height_units = 450.0
    width_units = height_units * camera.width / camera.height
    px, py = camera.project(text["position"])
    anchor_x, anchor_y = px / camera.width * width_units, (1 - py / camera.height) * height_units
    pen, baseline = -sum(widths), -0.5 * font["height"]

    def picture(x, y):
        return ((anchor_x + x * scale) / width_units * camera.width,
                (1 - (anchor_y + y * scale) / height_units) * camera.height)

    out = []
    for at, (c, glyph, advance) in enumerate(zip(string, glyphs, widths)):
        if glyph[5] > 0 and c != 32:
            (x0, y0), (x1, y1) = picture(pen, baseline + glyph[6]), picture(pen + glyph[5], baseline)
            out.append({"char": chr(c), "at": at, "glyph": glyph, "box": (x0, y0, x1, y1)})
        if glyph[5] > 0:
            pen += advance
    return out


def recolour_rows(plan):
    """The plan's "recolour" rows in order: (frame, agent, RGBA). A script writes the agent's "Text
    Color" in that frame, and the frame's property pass hands it to the text object before the frame
    is drawn, so that frame's shot shows the new colour."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event != "recolour":
            continue
        words = subject.split()
        if len(words) != 5:
            raise ValueError("frame plan: a recolour is <agent> <r> <g> <b> <a>: %r" % subject)
        out.append((frame, words[0], np.array([float(w) for w in words[1:]])))
    return out


def caption_colour(blocks, name=None, plan=None, frame=None):
    """The text colour (RGBA in 0..1; white when the agent names none); with the plan and a frame,
    the colour the last recolour row of the agent up to that frame gave it."""
    text = text_agent(blocks, name)
    found = colour(blocks, text, "Text Color")
    found = found if found is not None else np.ones(4)
    for start, agent_name, rgba in recolour_rows(plan or []):
        if agent_name == text["name"] and frame is not None and start <= frame:
            found = rgba
    return found


def caption_width(blocks, font, name=None, string=None):
    """The width of the one-line text in font units, as the text object measures it: the advances
    of its glyphs (caption_glyphs' line width), before the text's and the font's scale."""
    text = text_agent(blocks, name)
    if string is None:
        string = agent_text(blocks, name)
    found = key(blocks, text, "Text Kerning")
    kerning = float(found[1][0]) if found else 1.0
    widths = [font["glyphs"][c] if font["glyphs"][c][2] != font["glyphs"][c][1] else font["glyphs"][0]
              for c in string.encode("latin-1")]
    return float(sum(np.float32(g[5]) * np.float32(kerning) for g in widths))


def glyph_texels(font, glyph, box, xs, ys):
    """Texels the text samples at picture points (xs, ys) inside a glyph's quad: (lowest,
    highest) RGBA over the texels a filtered or unfiltered lookup may read there."""
    page = font["pages"][glyph[0]]
    h, w = page.shape[:2]
    x0, y0, x1, y1 = box
    u = glyph[1] + (xs - x0) / (x1 - x0) * (glyph[2] - glyph[1])
    v = glyph[3] + (ys - y0) / (y1 - y0) * (glyph[4] - glyph[3])
    tu, tv = u * w - 0.5, v * h - 0.5
    read = [page[np.clip(cv, 0, h - 1).astype(int), np.clip(cu, 0, w - 1).astype(int)]
            for cu in (np.floor(tu), np.floor(tu) + 1) for cv in (np.floor(tv), np.floor(tv) + 1)]
    return np.min(read, axis=0), np.max(read, axis=0)


INKED = 0.7  # a texel at least this opaque counts as ink for the probes


def shown_glyphs(glyphs, revealed):
    """The quads of the first `revealed` characters (all of them for None)."""
    return glyphs if revealed is None else [g for g in glyphs if g["at"] < revealed]


# --- the subtitles' captions -------------------------------------------------------------------------
#
# A caption bound to a line's subtitle (the boot script's create callback writes the line's text, its
# director's comments and acting commands left out (SubtitleGetText), into its "Text String" and binds
# it) reveals the text along the line's playback controller: with the controller at time t of its
# length L, the fraction t / (L - REVEAL_TAIL) of the characters times the agent's "Text Playback
# Speed" (0 by default) shows (float32, rounded down; nothing below 0), so the last REVEAL_TAIL
# seconds show it whole; once the controller is gone the whole text shows, until the script empties
# it. The frame plan's "caption" rows say when a callback fills a caption ("caption <agent> <line
# resource> <chore>": the line a chore plays, on the chore's clock, chore_time; "caption <agent>
# <line resource> timed": the line a classic dialog's timed text shows, on the timed text's clock,
# timed_time), when a script writes a text of its own ("caption <agent> = <text>", shown whole at
# once, as the choices) and when it empties one ("caption <agent> -").

REVEAL_TAIL = 0.75


def revealed_characters(count, length, t, speed):
    """Characters of a one-page text of `count` characters shown at controller time t of a line
    `length` seconds long, at that playback speed."""
    length, t = np.float32(length), np.float32(t)
    if not length > np.float32(REVEAL_TAIL):
        return count
    fraction = max(t / (length - np.float32(REVEAL_TAIL)), np.float32(0.0))
    if fraction >= 1.0:
        return count
    revealed = np.float32(count) * fraction * np.float32(speed)
    return int(min(revealed, np.float32(count))) if revealed >= 0 else 0


def caption_rows(plan):
    """The plan's "caption" rows in order: (frame, agent, line resource, its clock ("timed" or a
    chore file), written text); a line's row has no written text, a written text's no line, and an
    emptying row none of the three."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event != "caption":
            continue
        words = subject.split()
        if len(words) == 2 and words[1] == "-":
            out.append((frame, words[0], None, None, None))
        elif len(words) >= 3 and words[1] == "=":
            out.append((frame, words[0], None, None, subject.split("=", 1)[1].strip()))
        elif len(words) == 3:
            out.append((frame, words[0], words[1], words[2], None))
        else:
            raise ValueError("frame plan: a caption is <agent> <line resource> <chore or timed>, <agent> = <text> "
                             "or <agent> -: %r" % subject)
    return out


def sign_rows(plan):
    """The plan's "sign" rows in order: (frame, agent, graph file, node name)."""
    out = []
    for frame, event, subject, _, _ in plan:
        if event != "sign":
            continue
        words = subject.split()
        if len(words) != 3:
            raise ValueError("frame plan: a sign is <agent> <graph> <node name>: %r" % subject)
        out.append((frame, words[0], words[1], words[2]))
    return out


def graph_node_text(graph_file, node_name):
    """The text a graph's Text node shows on a text agent: its line's english text (demo/src/lines.txt)
    without its comments; None when the sample's graph (demo/src/graphs.txt) has no Text node of that
    name."""
    dlog, language = _fixture("make_dlog_fixtures"), _fixture("make_language_fixtures")
    for graph in dlog.read_demo_graphs():
        if graph["file"].lower() != graph_file.lower():
            continue
        for node in graph["nodes"]:
            if node["cls"] == "Text" and node["name"] == node_name:
                for entry, variants in language.read_demo_lines()[3]:
                    if entry == int(node["args"][0]):
                        english = language.LANGUAGES.index("english") + 1
                        return remove_all_comments(next(text for lang, _, text in variants if lang == english))
    return None


def line_clock(clocks, frame, resource, clock):
    """The clock a caption row's line plays on: the chore of that file, or the last timed text of
    that line started by the row's frame (timed_texts); None when the plan has none."""
    if clock == "timed":
        started = [c for c in clocks
                   if c.get("timed") and c["start"] <= frame and c["resources"][0]["file"] == resource]
        return max(started, key=lambda c: c["start"]) if started else None
    return next((c for c in clocks if not c.get("timed") and c["file"] == clock), None)


def shown_captions(blocks, plan, frame, line_texts, chores):
    """{agent: (text, characters shown)} of the subtitles' and the scripts' captions at a frame, and
    of the signs the plan's "sign" rows point at a graph's Text node (shown whole from their frame
    on). line_texts: {line resource: text as the subtitle gives it}; chores: the description's chores
    (read_chores) and the timed texts' clocks (timed_texts)."""
    shown = {}
    for start, name, graph_file, node_name in sign_rows(plan):
        if start <= frame:
            text = graph_node_text(graph_file, node_name)
            shown[name] = (text, len(text))
    for start, name, resource, clock_name, written in caption_rows(plan):
        if start > frame:
            continue
        if written is not None:
            shown[name] = (written, len(written))
            continue
        if resource is None:
            shown.pop(name, None)
            continue
        clock = line_clock(chores, start, resource, clock_name)
        line = next(r for r in clock["resources"] if r["file"] == resource)
        text = line_texts[resource]
        t = line_time(clock, chore_start(clock, plan), frame)
        speed = key(blocks, text_agent(blocks, name), "Text Playback Speed")
        speed = float(speed[1][0]) if speed else 0.0
        count = len(text) if t is None else revealed_characters(len(text), line["length"], t, speed)
        shown[name] = (text, count)
    return shown


# --- the classic dialogs' timed texts -----------------------------------------------------------------
#
# An exchange without a chore shows its lines one after another as timed texts (the frame plan's
# "timed" rows: the frame the dialog manager's step starts the exchange, after the scripts, and the
# periodic step after it shows the line; its subtitle comes into view, and the create callback
# fills the caption, in the next frame). Each line plays on the timed text's own controller, as long
# as its voice (the length its vox file states) or, without one, max(TIMED_MIN_SECONDS, the bytes of
# its text without comments x TIMED_SECONDS_PER_LETTER) in float32 (the preferences' defaults; the
# sample sets neither). The controller starts in that
# periodic step, after the frame's controller step: its clock reads 0 in that frame and the next
# (whose step only takes the start note off), then adds 1/60 s a frame in float32 up to its length.
# The step that passes the length stops it there; the next completes it, which unbinds the caption
# (the whole text shows). The line's voice and its lip sync play on the same controller.

TIMED_MIN_SECONDS = 1.0
TIMED_SECONDS_PER_LETTER = 0.075


def timed_rows(plan):
    """The plan's "timed" rows: [(frame, line resource)]."""
    return [(frame, subject.split()[0]) for frame, event, subject, _, _ in plan if event == "timed"]


def voice_length(data):
    """The length in seconds a voice file (vox) states: the float after the encryption flag that
    opens its body, behind the stream header ("ERTM", the count of class records, 12 bytes each)."""
    if data[:4] != b"ERTM":
        raise ValueError("not a voice stream")
    count, = struct.unpack_from("<i", data, 4)
    return struct.unpack_from("<f", data, 8 + 12 * count + 1)[0]


def timed_length(text, voice_seconds=None):
    """A timed text's length for a line of that text (comments already removed): its voice's when
    it has one."""
    if voice_seconds is not None:
        return np.float32(voice_seconds)
    timed = np.float32(len(text.encode("latin-1"))) * np.float32(TIMED_SECONDS_PER_LETTER)
    return max(timed, np.float32(TIMED_MIN_SECONDS))


def timed_texts(plan, voice_lengths):
    """The timed texts' clocks, one per "timed" row, shaped as read_chores' chores (for mouth_keys,
    mouth_textures and shown_captions): "file" "timed", "timed" True, "start" (the row's frame),
    "length" and one resource, the line. voice_lengths: {voice file: seconds} (voice_length of the
    pack's files)."""
    lines = {"%d.langres" % ident: (text, voice)
             for ident, _, text, voice in _fixture("make_language_fixtures").read_classic_lines()[1]}
    out = []
    for frame, resource in timed_rows(plan):
        text, voice = lines[resource]
        length = timed_length(remove_all_comments(text), voice_lengths.get(voice) if voice else None)
        out.append({"file": "timed", "timed": True, "start": frame, "length": float(length),
                    "resources": [{"agent": None, "file": resource, "length": float(length), "curves": {}}]})
    return out


def timed_time(clock, frame):
    """A timed text's clock at a frame (float32 seconds), or None before it starts and once its
    controller has completed."""
    return _timed_clock(clock["start"], float(clock["length"]), frame)


@functools.lru_cache(maxsize=None)
def _timed_clock(start, length, frame):
    length = np.float32(length)
    if frame < start:
        return None
    t, step, ended = np.float32(0.0), np.float32(FRAME_SECONDS), False
    for _ in range(start + 2, frame + 1):
        if ended:
            return None
        t = np.float32(t + step)
        if t > length:
            t, ended = length, True
    return t


def caption_mask(glyphs, width, height, margin=2):
    """True on the caption's quads, grown by margin pixels."""
    mask = np.zeros((height, width), bool)
    for g in glyphs:
        x0, y0, x1, y1 = g["box"]
        mask[max(0, int(y0) - margin):max(0, int(y1) + margin + 1),
             max(0, int(x0) - margin):max(0, int(x1) + margin + 1)] = True
    return mask


def caption_probes(blocks, meshes, font, camera, band=12, jitter=0.35, turn_sets=(), place_sets=(), name=None,
                   string=None, revealed=None, rgba=None):
    """Pixels whose colour the caption decides, as arrays xs, ys, the lowest and the highest
    RGB (0..255) the pixel may have, and a list of labels, one per probe:
      ink     inside a glyph's quad where every texel a lookup may read is inked (alpha at least
              INKED): those texels times the text colour, blended by their alpha over what lies
              behind (the text program multiplies the page's texel by the colour; the text is
              drawn with alpha blending)
      clear   inside a quad where every such texel is fully clear, and the gaps beside the
              quads along the line (left of the first, between two quads, right of the last):
              what lies behind, here the background colour
    The texels a lookup may read are those next to the point (a filtered or an unfiltered
    lookup) for the pixel's centre moved by up to jitter pixels either way, so the probes allow
    for sub-pixel differences in placement; pixels where a mesh may lie behind the caption, at
    rest, turned by any of turn_sets or placed by any of place_sets, are left out. name and string:
    as caption_glyphs; revealed: only the first that many characters are drawn (all without);
    rgba: the text colour a script gave it (caption_colour's without)."""
    glyphs = shown_glyphs(caption_glyphs(blocks, font, camera, name, string), revealed)
    text_rgba = caption_colour(blocks, name) if rgba is None else rgba
    behind = background(blocks)[:3]
    open_sky = ~silhouette_mask(blocks, meshes, camera)
    for turns in turn_sets:  # wherever a turned mesh may lie on any shot
        open_sky &= ~silhouette_mask(blocks, meshes, camera, turns=turns)
    for places in place_sets:  # and wherever a walking one may stand
        open_sky &= ~silhouette_mask(blocks, meshes, camera, places=places)
    boxes = [g["box"] for g in glyphs]
    x0 = max(0, int(min(b[0] for b in boxes)) - band)
    x1 = min(camera.width, int(max(b[2] for b in boxes)) + band + 8)
    y0 = max(0, int(min(b[1] for b in boxes)) - 2)
    y1 = min(camera.height, int(max(b[3] for b in boxes)) + 8)
    ys, xs = np.mgrid[y0:y1, x0:x1]

    def coverage():
        """Lowest and highest RGBA over the jittered points (nothing drawn counts as 0), and the
        glyph whose quad holds the pixel's centre (-1 for none)."""
        low, high = np.full(xs.shape + (4,), np.inf), np.full(xs.shape + (4,), -np.inf)
        owner = np.full(xs.shape, -1)
        for dx in (-jitter, 0.0, jitter):
            for dy in (-jitter, 0.0, jitter):
                px, py = xs + 0.5 + dx, ys + 0.5 + dy
                here_low, here_high = np.zeros(xs.shape + (4,)), np.zeros(xs.shape + (4,))
                covered = np.zeros(xs.shape, bool)
                for number, g in enumerate(glyphs):
                    box = g["box"]
                    inside = (px >= box[0]) & (px < box[2]) & (py >= box[1]) & (py < box[3])
                    if not inside.any():
                        continue
                    lo, hi = glyph_texels(font, g["glyph"], box, px[inside], py[inside])
                    here_low[inside] = np.where(covered[inside, None], np.minimum(here_low[inside], lo), lo)
                    here_high[inside] = np.maximum(here_high[inside], hi)
                    covered |= inside
                    if dx == 0.0 and dy == 0.0:
                        owner[inside] = number
                low, high = np.minimum(low, here_low), np.maximum(high, here_high)
        return low, high, owner

    text_low, text_high, text_owner = coverage()

    def name(number):
        g = glyphs[number]
        return "'%s' (character %d)" % (g["char"], g["at"])

    def blend(rgba, low, high):
        """The range of texel times colour blended by its alpha over what lies behind, for
        texels between low and high."""
        made = [(rgb * rgba[:3] * a * rgba[3] + behind * (1 - a * rgba[3])) * 255
                for rgb in (low[..., :3], high[..., :3]) for a in (low[..., 3:], high[..., 3:])]
        return np.min(made, axis=0), np.max(made, axis=0)

    behind_rgb = np.round(behind * 255) + np.zeros(xs.shape + (3,))
    sky = open_sky[ys, xs]
    probes = []  # (where, lowest RGB, highest RGB, a label per pixel)
    ink = (text_low[..., 3] >= INKED) & (text_owner >= 0) & sky
    probes.append((ink, *blend(text_rgba, text_low, text_high), ["ink of " + name(n) for n in text_owner[ink]]))
    clear = (text_high[..., 3] == 0) & sky
    inner = clear & (text_owner >= 0)
    probes.append((inner, behind_rgb, behind_rgb, ["clear texel of " + name(n) for n in text_owner[inner]]))
    # The gaps along the line: rows the quads span, columns outside every quad (less a pixel).
    line = (ys >= int(min(b[1] for b in boxes)) + 1) & (ys < int(max(b[3] for b in boxes)) - 1)
    edges = [-np.inf] + [v for b in boxes for v in (b[0], b[2])] + [np.inf]
    for number in range(len(glyphs) + 1):
        left, right = edges[2 * number], edges[2 * number + 1]
        if right - left < 3:
            continue  # quads that touch leave no gap
        where = clear & line & (xs + 0.5 > left + 1) & (xs + 0.5 < right - 1)
        if number == 0:
            label = "left of " + name(0)
        elif number == len(glyphs):
            label = "right of " + name(number - 1)
        else:
            label = "between %s and %s" % (name(number - 1), name(number))
        probes.append((where, behind_rgb, behind_rgb, [label] * int(where.sum())))
    out_x, out_y, out_low, out_high, labels = [], [], [], [], []
    for where, low, high, names in probes:
        out_x.append(xs[where])
        out_y.append(ys[where])
        out_low.append(low[where])
        out_high.append(high[where])
        labels += names
    return (np.concatenate(out_x), np.concatenate(out_y), np.concatenate(out_low), np.concatenate(out_high),
            labels)


# --- the packed archive --------------------------------------------------------------------------


def archive_entries(path):
    """{name: bytes} of a plain, unciphered archive (version 8) as tools/fixtures/make_archive_fixtures.py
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
    sys.path.insert(0, os.path.join(ROOT, "tools", "fixtures"))
    import make_archive_fixtures as arc
    archive = arc.Archive(build=0)
    for name in sorted(entries):
        archive.add(name, entries[name])
    with open(path, "wb") as f:
        f.write(archive.bytes())
