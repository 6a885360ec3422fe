#!/usr/bin/env python3
"""Expected light choices for tests/scene/LightGroupTest.cpp and tests/scene/LightsSetTest.cpp.

A brute-force model of the light-group rules, written from the rules alone: every usable light
gets its (range-adjusted) distance, computed step by step in float32 like the engine's floats;
the picks are the first entries of a stable sort by that distance among those under the start
limit (1000000 for the directional search, 10000000 for the point and ambient searches), so a
tie keeps the earlier member. The lights set's uploads are computed with numpy in double
precision from the formulas (row vectors; a rigid transform is rotation, then translation).
Prints two C++ blocks that the tests hold verbatim (tools/check_fixtures.sh compares them).

    python3 tools/make_light_golden.py --search   # the search table
    python3 tools/make_light_golden.py --set      # the lights set's expected uploads
"""
import math
import random
import sys

import numpy as np

F = np.float32
DIRECTIONAL, POINT, AMBIENT, DIR_SHADOW, POINT_SHADOW = range(5)
DIR_LIMIT, POINT_LIMIT, BEYOND = F(1000000.0), F(10000000.0), F(9999999.0)


class Light:
    def __init__(self, kind, pos, on=True, intensity=1.0, dimmer=1.0, color=(1, 1, 1, 1), dynamic=False,
                 near=1.0, far=2.0):
        self.kind, self.pos, self.on = kind, pos, on
        self.intensity, self.dimmer, self.color, self.dynamic = intensity, dimmer, color, dynamic
        self.near, self.far = near, far

    def world(self):
        # A directional light with the identity rotation answers 1000 behind it along +z.
        x, y, z = (F(v) for v in self.pos)
        if self.kind == DIRECTIONAL:
            return x, y, z - F(1000.0)
        if self.kind in (POINT, AMBIENT):
            return x, y, z
        return F(0), F(0), F(0)

    def cpp(self):
        c = self.color
        return "{%d, {%s}, %s, %s, %s, {%s}, %s, %s, %s}" % (
            self.kind, ", ".join(num(v) for v in self.pos), cbool(self.on), num(self.intensity), num(self.dimmer),
            ", ".join(num(v) for v in c), cbool(self.dynamic), num(self.near), num(self.far))


def num(v):
    v = float(v)
    return ("%.1f" % v if v == int(v) and abs(v) < 1e8 else repr(v)) + "f"


def cbool(b):
    return "true" if b else "false"


def dist(q, light):
    w = light.world()
    dx, dy, dz = F(q[0]) - w[0], F(q[1]) - w[1], F(q[2]) - w[2]
    return np.sqrt(F(F(F(dx * dx) + F(dy * dy)) + F(dz * dz)))


def usable(light, kind, dynamic_only):
    return (light.kind == kind and light.on and light.intensity > 0 and light.dimmer > 0 and
            tuple(light.color) != (0, 0, 0, 1) and (light.dynamic or not dynamic_only))


def best(entries, limit, count):
    # entries: (distance, member index); a stable sort keeps the earlier member first on a tie.
    ranked = sorted((e for e in entries if e[0] < limit), key=lambda e: e[0])
    picks = [m for _, m in ranked[:count]]
    return picks + [-1] * (count - len(picks))


def search(lights, members, q, radius, use_ranges, dynamic_only):
    directional = best([(dist(q, lights[m]), m) for m in members if usable(lights[m], DIRECTIONAL, dynamic_only)],
                       DIR_LIMIT, 1)[0]
    two, three = [], []
    for m in members:
        light = lights[m]
        if not usable(light, POINT, dynamic_only):
            continue
        d = dist(q, light)
        near, far = F(light.near), F(light.far)
        d2 = d
        if use_ranges:
            d2 = BEYOND if d > far else (F(d - near) if d > near else F(0))
        two.append((d2, m))
        d3 = d
        if use_ranges:
            if d >= far:
                if F(d - far) > F(radius):
                    continue
                d3 = far
            else:
                d3 = F(d - near) if d > near else F(0)
        three.append((d3, m))
    ambient = best([(dist(q, lights[m]), m) for m in members if lights[m].kind == AMBIENT and lights[m].on],
                   POINT_LIMIT, 1)[0]
    return directional, best(two, POINT_LIMIT, 2), best(three, POINT_LIMIT, 3), ambient


def fixed_cases():
    L = Light
    yield ("directional limit", [L(DIRECTIONAL, (0, 0, 1000999)), L(DIRECTIONAL, (0, 0, 1001001)),
                                 L(POINT, (0, 0, 9999990)), L(POINT, (0, 0, 10000002))], [1, 0, 3, 2],
           (0, 0, 0), 0, False, False)
    yield ("only beyond the directional limit", [L(DIRECTIONAL, (0, 0, 1001001))], [0], (0, 0, 0), 0, False, False)
    yield ("opaque black is unusable, clear black is not",
           [L(POINT, (1, 0, 0), color=(0, 0, 0, 1)), L(POINT, (2, 0, 0), color=(0, 0, 0, 0)),
            L(DIRECTIONAL, (0, 0, 5), color=(0, 0, 0, 1))], [0, 1, 2], (0, 0, 0), 0, False, False)
    yield ("off, unlit and dimmed lights are skipped",
           [L(POINT, (1, 0, 0), on=False), L(POINT, (2, 0, 0), intensity=0), L(POINT, (3, 0, 0), dimmer=0),
            L(POINT, (4, 0, 0)), L(AMBIENT, (0.5, 0, 0), on=False), L(AMBIENT, (9, 0, 0), intensity=0, dimmer=0,
                                                                        color=(0, 0, 0, 1))],
           [0, 1, 2, 3, 4, 5], (0, 0, 0), 0, False, False)
    yield ("ties keep the earlier light",
           [L(POINT, (1, 0, 0)), L(POINT, (-1, 0, 0)), L(POINT, (0, 1, 0)), L(POINT, (0, -1, 0)),
            L(DIRECTIONAL, (0, 1, 1000)), L(DIRECTIONAL, (0, -1, 1000)), L(AMBIENT, (0, 0, 2)),
            L(AMBIENT, (0, 0, -2))], [3, 2, 1, 0, 5, 4, 7, 6], (0, 0, 0), 0, False, False)
    yield ("a light listed twice fills two places",
           [L(POINT, (1, 0, 0)), L(POINT, (2, 0, 0))], [0, 0, 1], (0, 0, 0), 0, False, False)
    yield ("two-point ranges: beyond the maximum ranks at 9999999",
           [L(POINT, (50, 0, 0), near=1, far=10), L(POINT, (0, 100, 0), near=1, far=5),
            L(POINT, (0, 0, 7), near=6, far=9)], [0, 1, 2], (0, 0, 0), 0, True, False)
    yield ("three-point ranges: skipped beyond the radius, at the maximum within it",
           [L(POINT, (20, 0, 0), near=1, far=10), L(POINT, (0, 13, 0), near=1, far=10),
            L(POINT, (0, 0, 4), near=3, far=10), L(POINT, (0, 0, -2), near=3, far=10),
            L(POINT, (0, 11.5, 0), near=1, far=10)], [0, 1, 2, 3, 4], (0, 0, 0), 2.0, True, False)
    yield ("dynamic only", [L(POINT, (1, 0, 0)), L(POINT, (2, 0, 0), dynamic=True),
                            L(DIRECTIONAL, (0, 0, 1)), L(DIRECTIONAL, (0, 0, 2), dynamic=True),
                            L(AMBIENT, (1, 1, 1))], [0, 1, 2, 3, 4], (0, 0, 0), 0, False, True)
    yield ("shadow types are found by no search",
           [L(DIR_SHADOW, (0, 0, 1)), L(POINT_SHADOW, (1, 0, 0))], [0, 1], (0, 0, 0), 0, True, False)


def random_cases():
    rng = random.Random(23)
    for n in range(14):
        lights = []
        for _ in range(rng.randint(3, 9)):
            near = rng.choice([0.0, 1.0, 2.5])
            lights.append(Light(
                rng.choice([DIRECTIONAL, POINT, POINT, POINT, AMBIENT]),
                tuple(float(rng.randint(-12, 12)) for _ in range(3)),
                on=rng.random() > 0.15, intensity=rng.choice([0.0, 0.5, 1.0, 2.0]), dimmer=rng.choice([0.0, 1.0, 1.0]),
                color=rng.choice([(1, 1, 1, 1), (0, 0, 0, 1), (0, 0, 0, 0), (0.5, 0.2, 0.1, 1)]),
                dynamic=rng.random() > 0.5, near=near, far=near + rng.choice([2.0, 6.0, 15.0])))
        members = list(range(len(lights)))
        rng.shuffle(members)
        if n % 4 == 0:
            members.insert(rng.randint(0, len(members)), members[0])
        q = tuple(float(rng.randint(-6, 6)) for _ in range(3))
        yield ("random %d" % n, lights, members, q, rng.choice([0.0, 1.5, 4.0]), n % 2 == 1, n % 3 == 2)


def print_search():
    print("// BEGIN light search golden (tools/make_light_golden.py --search)")
    print("const SearchCase kSearchCases[] = {")
    for name, lights, members, q, radius, ranges, dynamic in list(fixed_cases()) + list(random_cases()):
        d, two, three, amb = search(lights, members, q, radius, ranges, dynamic)
        print("    {\"%s\"," % name)
        print("     {%s}," % ",\n      ".join(light.cpp() for light in lights))
        print("     {%s}, {%s}, %s, %s, %s," % (", ".join(map(str, members)), ", ".join(num(v) for v in q),
                                                num(radius), cbool(ranges), cbool(dynamic)))
        print("     %d, {%s}, {%s}, %d}," % (d, ", ".join(map(str, two)), ", ".join(map(str, three)), amb))
    print("};")
    print("// END light search golden")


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


def print_set():
    # The scene of LightsSetTest: the agent "Statue" at (2, 0, 3) turned 0.5 rad about y; its
    # material's light-group point (0, 1, 0) lands at (2, 1, 3).
    R, t = rot((0, 1, 0), 0.5), np.array([2.0, 0.0, 3.0])
    to_agent = lambda p: R.T @ (np.array(p, float) - t)
    point = R @ np.array([0.0, 1.0, 0.0]) + t
    # name: position, colour, intensity, dimmer, min, max (point lights, by distance 2, 3, 4, 17)
    lights = {
        "Fill": ((4, 1, 3), (1, 0.5, 0.25), 2.0, 0.5, 1.0, 5.0),
        "Rimkey": ((2, 1, 6), (0.2, 0.4, 0.6), 1.0, 1.0, 0.5, 2.5),
        "Back": ((-2, 1, 3), (0.3, 0.3, 0.3), 1.5, 2.0, 1.9995, 2.0),
    }
    dist_of = {n: np.linalg.norm(np.array(v[0], float) - point) for n, v in lights.items()}
    chosen = sorted(lights, key=lambda n: dist_of[n])
    # The key light (its name holds "key") moves to the first slot.
    chosen.sort(key=lambda n: 0 if "key" in n.lower() else 1)
    # The sun, turned 90 degrees about x, faces down.
    sun_dir = rot((1, 0, 0), math.pi / 2) @ np.array([0.0, 0.0, 1.0])
    ambient = np.array([0.2, 0.2, 0.2]) * 0.5 + np.array([0.1, 0.05, 0.02])
    rows = []
    for slot, n in enumerate(chosen):
        pos, col, inten, dim, near, far = lights[n]
        rows.append(("kSlotLight[%d]" % slot, '"%s"' % n))
        rows.append(("kSlotPosition[%d]" % slot, "{%s}" % ", ".join(num(v) for v in list(to_agent(pos)) + [1])))
        rows.append(("kSlotColor[%d]" % slot,
                     "{%s}" % ", ".join(num(v) for v in list(np.array(col) * dim * inten) + [0])))
    print("// BEGIN lights set golden (tools/make_light_golden.py --set)")
    for key, value in rows:
        print("const auto %s = %s;" % (key.replace("[", "_").replace("]", ""), value))
    vec = lambda key, vals: print("const float %s[4] = {%s};" % (key, ", ".join(num(v) for v in vals)))
    vec("kMinDistance", [lights[n][4] for n in chosen] + [0])
    vec("kInvDelta", [1 / max(0.001, lights[n][5] - lights[n][4]) for n in chosen] + [1])
    vec("kIntensity", [lights[n][2] for n in chosen] + [1.2])
    vec("kDynamic", [0, 0, 0, 1])
    vec("kSunDirection", list(-(R.T @ sun_dir)) + [1])
    vec("kSunColor", [1 * 1.2, 1 * 1.2, 0.8 * 1.2, 0])
    vec("kAmbient", list(ambient) + [0.75])
    print("// END lights set golden")


if __name__ == "__main__":
    if "--set" in sys.argv:
        print_set()
    else:
        print_search()
