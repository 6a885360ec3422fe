#!/usr/bin/env python3
"""Reference model of the navigation camera's update step, for tests/navcam/NavCamTest.cpp.

Written from the camera's description (dead zone, goals by mode, blending by
min(1, frame time x time scale x dampen), settling), not from the engine's code, in double
precision. Each frame the output pose is applied back to the camera node, as the animation
manager does at contribution 1. Prints the tables the test embeds.

Conventions: camera space looks down +z with +y up; window y grows downward. A pinhole camera of
horizontal field of view H (degrees, for a 4:3 picture) in an 800 x 600 window has the vertical
angle H / (4/3); a camera-space point (x, y, z) lands at relative viewport position
((w/2 - m x / z) / w, (h/2 - m y / z) / h) with m = (h/2) / tan(vertical / 2).
"""
import math

W, H = 800.0, 600.0
HFOV = 60.0
FRAME = 0.05
DAMPEN = 5.0


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
            aw * bz + az * bw + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz)


def qconj(q):
    return (-q[0], -q[1], -q[2], q[3])


def rotate(v, q):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qconj(q))
    return p[:3]


def axis_angle(axis, angle):
    s = math.sin(angle / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


def direction_rotation(d):
    """The rotation without roll that turns +z onto the unit direction d: yaw about +y, then
    pitch about the yawed x axis (a positive turn about +x takes +z toward -y)."""
    yaw = math.atan2(d[0], d[2])
    pitch = -math.asin(max(-1.0, min(1.0, d[1])))
    return qmul(axis_angle((0, 1, 0), yaw), axis_angle((1, 0, 0), pitch))


def slerp(a, b, t):
    dot = sum(x * y for x, y in zip(a, b))
    if dot < 0:
        b = tuple(-x for x in b)
        dot = -dot
    if dot > 0.9999999:
        return tuple(x + (y - x) * t for x, y in zip(a, b))
    theta = math.acos(dot)
    s = math.sin(theta)
    wa = math.sin((1 - t) * theta) / s
    wb = math.sin(t * theta) / s
    return tuple(wa * x + wb * y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def scale(a, k):
    return tuple(x * k for x in a)


def length(a):
    return math.sqrt(sum(x * x for x in a))


def normalize(a):
    n = length(a)
    return scale(a, 1.0 / n) if n >= 1e-20 else a


def viewport(point, cam_pos, cam_rot):
    c = rotate(sub(point, cam_pos), qconj(cam_rot))
    z = c[2] if c[2] != 0 else -0.000001
    vfov = math.radians(HFOV / (4.0 / 3.0))
    m = (H * 0.5) / math.tan(vfov * 0.5)
    return ((W * 0.5 - m * c[0] / z) / W, (H * 0.5 - m * c[1] / z) / H)


def polar(r, theta, phi):
    return (r * math.cos(phi) * math.sin(theta), r * math.sin(phi), r * math.cos(phi) * math.cos(theta))


class Cam:
    def __init__(self, pos, rot=(0.0, 0.0, 0.0, 1.0)):
        self.pos, self.rot = pos, rot
        self.reset_pending = True
        self.moving = False

    def step(self, goal_pos_fn, target, mode, margin=0.25, time_scale=1.0):
        """One update; goal_pos_fn() gives the unblended position goal. Returns whether it fired."""
        if time_scale <= 0:
            return None
        smoothing = not self.reset_pending
        fired = self.reset_pending
        if not fired:
            x, y = viewport(target, self.pos, self.rot)
            fired = x < margin or x > 1 - margin or y < margin or y > 1 - margin
        if not fired and not self.moving:
            self.reset_pending = False
            return False
        P = goal_pos_fn()
        f = FRAME * time_scale * DAMPEN
        blending = f > 0 and smoothing
        factor = min(1.0, f)
        pos_settled = True
        if blending:
            blended = add(self.pos, scale(sub(P, self.pos), factor))
            pos_settled = 0.1 > length(sub(P, blended))
            P = blended
        if mode == "orbit":
            P = goal_pos_fn()
        Q = direction_rotation(normalize(sub(target, P)))
        rot_settled = True
        if blending:
            b = slerp(self.rot, Q, factor)
            dot = max(-1.0, min(1.0, sum(x * y for x, y in zip(b, Q))))
            angle = 2 * math.acos(dot) * 57.29578
            rot_settled = angle < 1.5 or angle > 360 - 1.5
            Q = b
        self.pos, self.rot = P, Q  # the output pose, applied to the node
        self.moving = not (pos_settled and rot_settled)
        self.reset_pending = False
        return True


def fmt(v):
    return ", ".join("%.6ff" % x for x in v)


def look_at_table():
    print("// look at: home (0, 0, -10), target (0, 0, 0), then (1, 0, 0), then (6, 0, 0) from frame 3")
    cam = Cam((0.0, 0.0, -10.0))
    home = (0.0, 0.0, -10.0)
    for frame in range(1, 24):
        target = (0.0, 0.0, 0.0) if frame == 1 else (1.0, 0.0, 0.0) if frame == 2 else (6.0, 0.0, 0.0)
        fired = cam.step(lambda: home, target, "look")
        print("{%d, %s, {%s}, {%s}}," % (frame, "true" if cam.moving else "false", fmt(cam.pos), fmt(cam.rot)),
              "// fired" if fired else "")


def orbit_table():
    print("// orbit (4, 0.5, 0.2) around the target at (2, 0, 5); from frame 3 the orbit is (4, 1.2, 0.2)"
          " around (4, 1, 6)")
    cam = Cam((0.0, 0.0, 0.0))
    for frame in range(1, 13):
        target = (2.0, 0.0, 5.0) if frame <= 2 else (4.0, 1.0, 6.0)
        orbit = polar(4.0, 0.5, 0.2) if frame <= 2 else polar(4.0, 1.2, 0.2)
        fired = cam.step(lambda: add(target, orbit), target, "orbit")
        print("{%d, %s, {%s}, {%s}}," % (frame, "true" if cam.moving else "false", fmt(cam.pos), fmt(cam.rot)),
              "// fired" if fired else "")


def no_target():
    print("// no target from home (3, 0, -4): the first step looks at the origin")
    cam = Cam((3.0, 0.0, -4.0))
    cam.step(lambda: (3.0, 0.0, -4.0), (0.0, 0.0, 0.0), "look")
    print("{%s}" % fmt(cam.rot))


if __name__ == "__main__":
    look_at_table()
    orbit_table()
    no_target()
