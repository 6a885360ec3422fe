#!/usr/bin/python3
"""Compares two pictures of the same size: they match when every channel is within 2 units on
all but 0.1 % of the pixels and within 16 everywhere.

Usage: compare_images.py ACTUAL EXPECTED   (exit 0 when they match, 1 when not, with the figures)
Needs python3-pil and python3-numpy.
"""

import sys

import numpy as np
from PIL import Image

CLOSE = 2            # units per channel for nearly every pixel
CLOSE_SHARE = 0.001  # the share of pixels allowed past CLOSE
FAR = 16             # units per channel no pixel may pass


def load(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.int16)


def compare(actual, expected):
    """(matches, text) for two arrays of height x width x channels."""
    if actual.shape != expected.shape:
        return False, "sizes differ: %s against %s" % (actual.shape[1::-1], expected.shape[1::-1])
    difference = np.abs(actual - expected).max(axis=2)
    pixels = difference.size
    past_close = int((difference > CLOSE).sum())
    worst = int(difference.max()) if pixels else 0
    ok = past_close <= CLOSE_SHARE * pixels and worst <= FAR
    text = "%d of %d pixels differ by more than %d (at most %d allowed), largest difference %d (at most %d)" % (
        past_close, pixels, CLOSE, int(CLOSE_SHARE * pixels), worst, FAR)
    if past_close:
        y, x = np.unravel_index(int(difference.argmax()), difference.shape)
        text += "; worst at x %d, y %d: %s against %s" % (x, y, list(actual[y, x]), list(expected[y, x]))
    return ok, text


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    ok, text = compare(load(sys.argv[1]), load(sys.argv[2]))
    print(("match: " if ok else "MISMATCH: ") + text)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
