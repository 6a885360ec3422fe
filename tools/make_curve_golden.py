#!/usr/bin/env python3
"""Prints the table of curve points that tests/animated_values/CurveTest.cpp holds verbatim.

A numpy float32 model of the curve segment, written from its documented rules: the four
coefficients K3, K2, K1, K0 are sums over P0, P1, P2, P3 in that order with the uniform
Catmull-Rom weights (terms of weight 0 included), t is clamped to [0, 1] (NaN counts as 0), and
the point is ((K3 t + K2) t + K1) t + K0, every step rounded to float32. Results are printed as
float bit patterns, so the test compares exactly.

Usage: make_curve_golden.py      (python3 with numpy; Debian's python3-numpy)
"""

import math

import numpy as np

F = np.float32
WEIGHTS = [  # per coefficient: weights of P0, P1, P2, P3
    (-0.5, 1.5, -1.5, 0.5),   # K3
    (1.0, -2.5, 2.0, -0.5),   # K2
    (-0.5, 0.0, 0.5, 0.0),    # K1
    (0.0, 1.0, 0.0, 0.0),     # K0
]


def coefficients(p):
    out = []
    with np.errstate(all="ignore"):
        for w in WEIGHTS:
            acc = F(w[0]) * F(p[0])
            for i in range(1, 4):
                acc = F(acc + F(w[i]) * F(p[i]))
            out.append(F(acc))
    return out


def point(p, t):
    t = F(t)
    if not t > 0:
        t = F(0)
    elif t > 1:
        t = F(1)
    k3, k2, k1, k0 = coefficients(p)
    with np.errstate(all="ignore"):
        return F(F(F(F(F(k3 * t) + k2) * t + k1) * t) + k0)


def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


CASES = [
    # (P0, P1, P2, P3), t
    ((0.3, 0.3, 0.3, 0.3), [0.0, 0.5, 1.0, -2.0]),
    ((0.0, 0.0, 1.0, 1.0), [0.5, -3.0, 7.0, 0.25]),
    ((0.1, -0.4, 2.5, 7.0), [0.25, 0.6, 0.999]),
    ((-1e6, 3.0, -2.0, 1e-3), [0.1, 0.9, float("nan")]),
    ((5.0, 1.0, 0.5, -8.0), [0.333, 0.75]),
]


def lit(x):
    """The shortest text that reads back as the same float32, as a C++ float literal."""
    text = str(F(x))
    return text + ("f" if "." in text or "e" in text else ".0f")


def main():
    print("// make_curve_golden.py: p0, p1, p2, p3, t, the point's float bits")
    for p, ts in CASES:
        for t in ts:
            tt = "NAN" if math.isnan(t) else lit(t)
            print("    {%s, %s, %s, %s, %s, 0x%08Xu}," % (lit(p[0]), lit(p[1]), lit(p[2]), lit(p[3]), tt,
                                                       bits(point(p, t))))
    print("// end of make_curve_golden.py")


if __name__ == "__main__":
    main()
