#!/usr/bin/env python3
"""An independent model of the parameter sets' and the camera's formulas, in double precision
with numpy, for the expected values of tests/effects/EffectParameterSetsTest.cpp and
tests/scene/CameraTest.cpp. Written from the formulas alone (row vectors: a point p maps to p M;
a rigid transform is rotation then translation), not from the engine's code. Prints the values.

    python3 tools/effect_sets_model.py
"""
import math
import numpy as np


def rot(axis, angle):
    """3x3 matrix R with R v the rotation of v by angle about axis (right-handed)."""
    a = np.array(axis, float)
    a /= np.linalg.norm(a)
    x, y, z = a
    c, s = math.cos(angle), math.sin(angle)
    C = 1 - c
    return np.array([[c + x * x * C, x * y * C - z * s, x * z * C + y * s],
                     [y * x * C + z * s, c + y * y * C, y * z * C - x * s],
                     [z * x * C - y * s, z * y * C + x * s, c + z * z * C]])


def rigid(R, t, scale=(1, 1, 1)):
    """Row-vector 4x4 of scale, then rotation R, then translation t."""
    M = np.identity(4)
    M[:3, :3] = np.diag(scale) @ R.T
    M[3, :3] = t
    return M


def show(name, values):
    print(name + ": " + ", ".join("%.7gf" % v for v in np.ravel(values)))


# --- matrices set: world from position (1, 2, 3), 0.5 rad about y, scale 2; a camera's V and P ---
W = rigid(rot((0, 1, 0), 0.5), (1, 2, 3), (2, 2, 2))
V = rigid(rot((1, 0, 0), 0.3), (0.5, -1, 4))
P = np.array([[1.5, 0, 0, 0], [0, 2, 0, 0], [0, 0, -1.01, -1], [0, 0, -0.101, 0]])
show("WV", W @ V)
show("WVP", W @ V @ P)
show("invW", np.linalg.inv(W))
show("invV", np.linalg.inv(V))

# --- texture matrix: offset, scale, shear, shear pivot, degrees, centre ---
off, sc, sh, piv, deg, cen = (0.1, 0.2), (2, 3), (0.5, 0.25), (0.4, 0.6), 30.0, (0.5, 0.5)
S = np.diag([sc[0], sc[1], 1, 1.0])
H = np.identity(4)
H[0][1], H[1][0] = sh[1], sh[0]
H[3][0], H[3][1] = -piv[1] * sh[0], -piv[0] * sh[1]
T1 = np.identity(4)
T1[3, :2] = (-cen[0], -cen[1])
Rz = rigid(rot((0, 0, 1), math.radians(deg)), (0, 0, 0))
T2 = np.identity(4)
T2[3, :2] = cen
F = S @ H @ T1 @ Rz @ T2
show("texture m00 m01 m10 m11 u v", [F[0][0], F[0][1], F[1][0], F[1][1], F[3][0] + off[0], F[3][1] + off[1]])

# --- screen-space UV translation: agent at (0, 0, 5) turned 0.4 rad about y, pivot (0.5, 1, 0),
# scaling 0.25, aspect 1.5, depth on; V and P as above ---
A = rigid(rot((0, 1, 0), 0.4), (0, 0, 5))
pivot = np.array([0.5, 1, 0, 1])
M = A @ V
q = pivot @ M
depth = q[2]
c = pivot @ (M @ P)
b = (1 - 0.25) * depth
show("screen depth, translation", [depth, c[0] / c[3] * b, b * c[1] / c[3] / 1.5])

# --- skinning: agent node, a bone's world transform and its rest transform, object scale ---
Xa = rigid(rot((0, 0, 1), 0.2), (1, 0, 0))
Xg = rigid(rot((1, 1, 0), 0.7), (2, 3, 1))
Xr = rigid(rot((0, 1, 1), -0.3), (0, 1, 0))
Xm = np.linalg.inv(Xr) @ Xg @ np.linalg.inv(Xa)
sk = np.diag([1.5, 2, 0.5, 1]) @ Xm
show("skin", sk)

# --- material: eccentricity 0.5, specular colour (0.2, 0.4, 0.6, 1), reflectivity 0.3, scene
# multipliers exponent 2, colour 1.5, intensity 3 ---
print("material exponent %.7g, colour %s, intensity %.7g" % (1 / 0.5 ** 2 * 2, [0.2 * 1.5, 0.4 * 1.5, 0.6 * 1.5, 1.5],
                                                            0.3 * 3))

# --- camera: 1600 x 900 at 60 degrees ---
v = 60 / (4 / 3) * math.pi / 180
print("camera v %.7g (%g deg), h %.7g (%g deg)" % (v, math.degrees(v), v * 16 / 9, math.degrees(v * 16 / 9)))

# A camera at (1, 2, -10) turned 0.25 rad about y; world points to relative viewport positions.
Rc = rot((0, 1, 0), 0.25)
eye = np.array([1, 2, -10.0])
w, h = 1600.0, 900.0
m = (h / 2) / math.tan(v / 2)
for p in [(1, 2, 0), (3, 1, 2), (-2, 4, 5)]:
    cp = Rc.T @ (np.array(p, float) - eye)
    print("viewport of %s: %.7g, %.7g, %.7g" % (p, (w / 2 - m * cp[0] / cp[2]) / w, (h / 2 - m * cp[1] / cp[2]) / h, cp[2]))

# --- camera drawn through OpenGL (tests/scene/GLCameraTest.cpp): a 1280 x 1024 window, and the
# same letter-boxed to 16:9 (a 1280 x 720 rectangle whose top is at row 152). Two poses: the one
# above, and one at (-3, 1.5, 4) turned 0.4 rad about (1, 2, 0.5). Relative viewport positions
# and depths; the pixel a point lights is left + x w, top + y h (rows from the top).
poses = {"turned": (rot((0, 1, 0), 0.25), np.array([1, 2, -10.0]),
                    [(1, 2, 0), (3, 1, 2), (-2, 4, 5), (4, -1, 8), (-1, 3, -1)]),
         "tilted": (rot((1, 2, 0.5), 0.4), np.array([-3, 1.5, 4.0]),
                    [(-1, 1, 10), (0, 3, 12), (-3, 0, 9), (2, 2, 14), (-2, 1, 6)])}
for name, (Rc, eye, points) in poses.items():
    for w, h in [(1280.0, 1024.0), (1280.0, 720.0)]:
        m = (h / 2) / math.tan(v / 2)
        for p in points:
            cp = Rc.T @ (np.array(p, float) - eye)
            print("%s %gx%g viewport of %s: %.7g, %.7g, %.7g" % (
                name, w, h, p, (w / 2 - m * cp[0] / cp[2]) / w, (h / 2 - m * cp[1] / cp[2]) / h, cp[2]))
