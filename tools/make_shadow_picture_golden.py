#!/usr/bin/env python3
"""Writes tests/data/shadow_picture/: the scene of the shadow picture test and what its frame
must show.

A ground quad (side 8) lies in the y = 0 plane; a caster quad (side 2) floats above it; a
directional light that casts shadows shines down at a slant; an orthographic scene camera looks
down at both from above and behind. The frame is drawn through the after effects, so the ground's
shadow-buffer pass darkens what the caster hides from the light.

The model works from the definitions of the maths and of the shadow lights, written here anew
(nothing is taken from the engine):
  - rotations: the unit quaternion's matrix R(q), v' = R(q) v; Euler angles as Qz * Qy * Qx;
  - Forward (0, 0, 1) and Up (0, 1, 0) turned by the node's rotation;
  - the light camera: placed at the light, fitted to the caster's bounding sphere (centre moved by
    the node's transform, radius times the largest scale, times 1.3 when that is not 1): an
    orthographic box (-r, r, r, -r, 0.1, max(50, 6r)), the camera backed off 1.1 r along the
    light's direction from the centre;
  - view matrices: the right-handed look-at (eye, eye + Forward, Up); projections: the
    right-handed off-centre orthographic matrix; row vectors, translation in row 3;
  - the shadow matrix handed to the shadow-buffer program: inverse(V) * LV * LP * scale(1, -1, 1).

The caster is projected into the light's clip space (the shadow map's square), each corner is
carried back onto the ground plane along the light, and the footprint is clipped to the part of
the ground the map covers; ground, caster and footprint are then projected through the scene
camera into window pixels (x from the left, y from the bottom row, pixel centres at + 0.5).

Written:
  quad.d3dmesh        the centred quad of tools/mesh_sources/quad_centred.obj, as
                      make_mesh_fixtures.plain_mesh builds a textured mesh
  shadow_picture.txt  key value lines: the scene (placements, rotations, camera box, colours),
                      the light camera's view and projection rows and its shadow matrix, and the
                      three polygons in window pixels

Usage: make_shadow_picture_golden.py [output folder]   (default tests/data/shadow_picture)
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_mesh_fixtures as meshgen  # noqa: E402

WIDTH, HEIGHT = 1280, 1024

# --- the scene -------------------------------------------------------------------------------------

GROUND_POS = (0.0, 0.0, 0.0)
GROUND_SCALE = 4.0           # the side-2 quad made 8 wide
CASTER_POS = (0.3, 1.5, -0.2)
CASTER_SCALE = 1.25     # not 1: the light camera takes 1.3 times the scaled radius
CASTER_EULER = (-70.0, 35.0, 0.0)  # tilted 20 degrees off the flat and turned: no edge lines up
LIGHT_POS = (-3.0, 6.0, -5.0)  # where the light stands: a directional light's camera ignores it
LIGHT_EULER = (65.0, 30.0, 0.0)    # degrees about x, y, z
CAMERA_POS = (-2.3, 8.0, 6.3)
CAMERA_EULER = (50.0, 160.0, 0.0)
CAMERA_BOX = (-6.0, 6.0, -4.8, 4.8, 0.1, 100.0)  # left, right, bottom, top, near, far
SHADOW_COLOUR = (0.5, 0.5, 0.5, 1.0)
CLEAR_COLOUR = (0.0, 0.0, 1.0)
GROUND_TEXEL = (200, 200, 200, 255)
CASTER_TEXEL = (220, 40, 40, 255)
SHADOW_BIAS = 0.005             # the shadow-buffer program's (tools/make_effect_fixtures.py)
SPHERE_RADIUS = math.sqrt(2.0)  # the quad's sphere: centre (0, 0, 0), half its diagonal


# --- maths -----------------------------------------------------------------------------------------

def quat_axis(axis, degrees):
    a = math.radians(degrees) / 2.0
    s = math.sin(a)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(a))


def quat_mul(a, b):
    """Hamilton product a * b (x, y, z, w): rotating by b then by a."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def euler(ax, ay, az):
    """Qz(az) * Qy(ay) * Qx(ax) (degrees): about x first, then y, then z."""
    return quat_mul(quat_axis((0, 0, 1), az), quat_mul(quat_axis((0, 1, 0), ay), quat_axis((1, 0, 0), ax)))


def rotate(q, v):
    x, y, z, w = q
    m = [[1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y],
         [2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x],
         [2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y]]
    return tuple(sum(m[i][k] * v[k] for k in range(3)) for i in range(3))


def add(a, b):
    return tuple(a[i] + b[i] for i in range(3))


def sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def scale(a, s):
    return tuple(a[i] * s for i in range(3))


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    n = math.sqrt(dot(a, a))
    return scale(a, 1.0 / n)


def look_at_rh(eye, at, up):
    """The view looks along its -z towards at: the look-direction matrix with eye - at."""
    z = normalize(sub(eye, at))
    x = normalize(cross(up, z))
    y = cross(z, x)
    return [[x[0], y[0], z[0], 0.0], [x[1], y[1], z[1], 0.0], [x[2], y[2], z[2], 0.0],
            [-dot(x, eye), -dot(y, eye), -dot(z, eye), 1.0]]


def ortho_rh(l, r, b, t, zn, zf):
    return [[2 / (r - l), 0, 0, 0], [0, 2 / (t - b), 0, 0], [0, 0, 1 / (zn - zf), 0],
            [-(l + r) / (r - l), -(t + b) / (t - b), zn / (zn - zf), 1.0]]


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def mat_inverse(m):
    """Gauss-Jordan on a copy (the view matrices here are rigid, well conditioned)."""
    a = [list(row) + [1.0 if i == j else 0.0 for j in range(4)] for i, row in enumerate(m)]
    for c in range(4):
        p = max(range(c, 4), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        pivot = a[c][c]
        a[c] = [v / pivot for v in a[c]]
        for r in range(4):
            if r != c:
                f = a[r][c]
                a[r] = [a[r][k] - f * a[c][k] for k in range(8)]
    return [row[4:] for row in a]


def transform(p, m):
    """The row vector (p, 1) times m, divided by w."""
    v = [p[0], p[1], p[2], 1.0]
    out = [sum(v[k] * m[k][j] for k in range(4)) for j in range(4)]
    return (out[0] / out[3], out[1] / out[3], out[2] / out[3])


# --- polygons --------------------------------------------------------------------------------------

def clip(poly, inside, cut):
    """Sutherland-Hodgman against one half-plane: inside(p) >= 0 is kept, cut(a, b) the crossing."""
    out = []
    for i, cur in enumerate(poly):
        prev = poly[i - 1]
        if inside(cur) >= 0:
            if inside(prev) < 0:
                out.append(cut(prev, cur))
            out.append(cur)
        elif inside(prev) >= 0:
            out.append(cut(prev, cur))
    return out


def clip_square(poly):
    """Keeps the part of a 2D polygon inside -1..1 in both axes."""
    for axis in (0, 1):
        for sign in (1.0, -1.0):
            def inside(p, axis=axis, sign=sign):
                return 1.0 - sign * p[axis]

            def cut(a, b, axis=axis, sign=sign):
                t = (sign - a[axis]) / (b[axis] - a[axis])
                return (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
            poly = clip(poly, inside, cut)
    return poly


def counter_clockwise(poly):
    area = sum(poly[i - 1][0] * poly[i][1] - poly[i][0] * poly[i - 1][1] for i in range(len(poly)))
    return poly if area > 0 else poly[::-1]


# --- the model -------------------------------------------------------------------------------------

def quad_corners(position, rotation, s):
    return [add(rotate(rotation, (x * s, y * s, 0.0)), position) for x, y in ((-1, -1), (1, -1), (1, 1), (-1, 1))]


def model():
    flat = quat_axis((1, 0, 0), -90.0)  # the quad's +z normal turned to +y
    light_rot = euler_deg(LIGHT_EULER)
    camera_rot = euler_deg(CAMERA_EULER)
    caster_rot = euler_deg(CASTER_EULER)

    # The light camera: the sphere's centre moved by the caster's node (no scaling), its radius
    # times the largest scale (times 1.3 when that is not 1).
    factor = CASTER_SCALE if CASTER_SCALE == 1.0 else CASTER_SCALE * 1.3
    r = SPHERE_RADIUS * factor
    centre = add(rotate(caster_rot, (0.0, 0.0, 0.0)), CASTER_POS)
    if r > 0.005:
        back, far = 1.1 * r, max(50.0, 6.0 * r)
    else:
        r, back, far = 0.005, 0.0055, 50.0
    forward = rotate(light_rot, (0.0, 0.0, 1.0))
    up = rotate(light_rot, (0.0, 1.0, 0.0))
    eye = sub(centre, scale(forward, back))
    light_view = look_at_rh(eye, add(eye, forward), up)
    light_proj = ortho_rh(-r, r, r, -r, 0.1, far)
    light = mat_mul(light_view, light_proj)

    cam_forward = rotate(camera_rot, (0.0, 0.0, 1.0))
    cam_up = rotate(camera_rot, (0.0, 1.0, 0.0))
    view = look_at_rh(CAMERA_POS, add(CAMERA_POS, cam_forward), cam_up)
    viewer = mat_mul(view, ortho_rh(*CAMERA_BOX))
    flip = [[1, 0, 0, 0], [0, -1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    shadow_matrix = mat_mul(mat_mul(mat_inverse(view), light_view), mat_mul(light_proj, flip))

    def window(p):
        x, y, _ = transform(p, viewer)
        return ((x + 1.0) * 0.5 * WIDTH, (y + 1.0) * 0.5 * HEIGHT)

    # The caster in the map's square, then back onto the ground (y = 0) along the light: the
    # ground point g with g * light = (x, y, anything) lies on the light's ray through (x, y).
    caster = quad_corners(CASTER_POS, caster_rot, CASTER_SCALE)
    caster_depth = [transform(p, light)[2] for p in caster]
    in_map = clip_square(counter_clockwise([transform(p, light)[:2] for p in caster]))
    inverse_light = mat_inverse(light)

    def onto_ground(xy):
        a = transform((xy[0], xy[1], 0.0), inverse_light)
        b = transform((xy[0], xy[1], 1.0), inverse_light)
        t = -a[1] / (b[1] - a[1])
        return add(a, scale(sub(b, a), t))

    footprint = [onto_ground(xy) for xy in in_map]
    ground = quad_corners(GROUND_POS, flat, GROUND_SCALE)
    # The depth test needs the caster in front of the ground and both inside the light's range.
    ground_depth = [transform(p, light)[2] for p in footprint]
    assert all(0.0 < d < 1.0 for d in caster_depth + ground_depth)
    # Every ray that meets the caster meets it at least this far (in map depth) before the ground.
    lowest = min(p[1] for p in caster) - GROUND_POS[1]
    assert lowest / abs(forward[1]) / (far - 0.1) > 2 * SHADOW_BIAS
    assert all(-GROUND_SCALE < p[0] - GROUND_POS[0] < GROUND_SCALE and
               -GROUND_SCALE < p[2] - GROUND_POS[2] < GROUND_SCALE for p in footprint)

    return {
        "light_rotation": light_rot, "camera_rotation": camera_rot, "flat_rotation": flat,
        "caster_rotation": caster_rot,
        "light_view": light_view, "light_projection": light_proj, "shadow_matrix": shadow_matrix,
        "polygons": [("ground", [window(p) for p in ground]), ("caster", [window(p) for p in caster]),
                     ("shadow", [window(p) for p in footprint])],
    }


def euler_deg(angles):
    return euler(*angles)


def shaded(texel, factor):
    """The ground's byte after the shadow pass multiplied it by the blend colour's byte."""
    return tuple(int(t * int(factor * 255.0) / 255.0 + 0.5) for t in texel[:3])


def text():
    m = model()
    g = "%.9g"
    lines = ["# key values (tools/make_shadow_picture_golden.py): the scene, the light camera, and the",
             "# picture's polygons in window pixels (x from the left, y from the bottom, counter-clockwise)"]

    def vec(key, values):
        lines.append(key + " " + " ".join(g % v for v in values))
    vec("ground_position", GROUND_POS)
    vec("ground_scale", (GROUND_SCALE,))
    vec("caster_position", CASTER_POS)
    vec("caster_scale", (CASTER_SCALE,))
    vec("caster_rotation", m["caster_rotation"])
    vec("flat_rotation", m["flat_rotation"])
    vec("light_position", LIGHT_POS)
    vec("light_rotation", m["light_rotation"])
    vec("camera_position", CAMERA_POS)
    vec("camera_rotation", m["camera_rotation"])
    vec("camera_box", CAMERA_BOX)
    vec("shadow_colour", SHADOW_COLOUR)
    vec("clear_colour", CLEAR_COLOUR)
    vec("ground_texel", GROUND_TEXEL)
    vec("caster_texel", CASTER_TEXEL)
    for name in ("light_view", "light_projection", "shadow_matrix"):
        vec(name, [v for row in m[name] for v in row])
    vec("colour_background", tuple(int(c * 255.0 + 0.5) for c in CLEAR_COLOUR))
    vec("colour_lit", GROUND_TEXEL[:3])
    vec("colour_shadowed", shaded(GROUND_TEXEL, SHADOW_COLOUR[0]))
    vec("colour_caster", CASTER_TEXEL[:3])
    for name, poly in m["polygons"]:
        vec("polygon_" + name, [v for p in counter_clockwise(poly) for v in p])
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "tests", "data",
                                                             "shadow_picture")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "quad.d3dmesh"), "wb") as f:
        f.write(meshgen.plain_mesh("quad_centred.obj", "quad.d3dmesh", "quad.d3dtx"))
    picture = text()
    with open(os.path.join(out, "shadow_picture.txt"), "w", newline="\n") as f:
        f.write(picture)


if __name__ == "__main__":
    main()
