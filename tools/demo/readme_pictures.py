#!/usr/bin/python3
"""Makes the README's two pictures of the sample from a run's shots.

  docs/sample-run.png          frames 2, 60 and 129 side by side, each at half size, 8 white pixels
                               between them
  docs/sample-hero-speaks.png  frame 129 at full size, cut to the hero, the cube, the sign and the
                               hero's line

Usage: readme_pictures.py RUN_DIR [--docs DIR]
  RUN_DIR  a run's --out folder holding frame_0002.png, frame_0060.png and frame_0129.png, the
           game's 1024 x 768 frames, e.g. of
           bash tools/run_demo.sh --frames 1188 --shots 2,60,129,182 --out demo-run
  --docs   where the pictures go (default: the tree's docs/)

tools/demo/check_demo.py makes the same pictures from each run's shots and compares them with the
committed ones, so they show what a run shows today. A shot Pillow refuses, or one of another size,
is named with what is wrong (status 1), and no picture is written.
"""

import argparse
import os
import sys
import warnings

import numpy as np
import PIL
from PIL import Image

import demo_model

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DOCS = os.path.join(ROOT, "docs")

RUN_FRAMES = (2, 60, 129)
SPEAKS_FRAME = 129
GAP = 8
# (left, top, right, bottom) of frame 129's 1024 x 768 picture.
SPEAKS_BOX = (236, 16, 1004, 544)
PICTURES = {"run": "sample-run.png", "speaks": "sample-hero-speaks.png"}


def make(shots):
    """{"run": picture, "speaks": picture} (RGB arrays) from {frame: RGB array} of the shots."""
    halves = [Image.fromarray(shots[frame]).reduce(2) for frame in RUN_FRAMES]
    width = sum(h.width for h in halves) + GAP * (len(halves) - 1)
    run = Image.new("RGB", (width, max(h.height for h in halves)), (255, 255, 255))
    x = 0
    for half in halves:
        run.paste(half, (x, 0))
        x += half.width + GAP
    speaks = Image.fromarray(shots[SPEAKS_FRAME]).crop(SPEAKS_BOX)
    return {"run": np.asarray(run), "speaks": np.asarray(speaks)}


class ShotError(Exception):
    """A shot that is not a picture of the game's size: its path and what is wrong."""


def read_shot(path):
    """A shot's RGB array; ShotError when Pillow refuses the file or it is not of the game's size."""
    try:
        with warnings.catch_warnings():
            # Pillow only warns of a picture up to twice its pixel limit: refused all the same.
            warnings.simplefilter("error", Image.DecompressionBombWarning)
            with Image.open(path) as image:
                if image.size != demo_model.GAME_SIZE:
                    raise ShotError("%s is %d x %d, not the game's %d x %d" % (path, *image.size,
                                                                               *demo_model.GAME_SIZE))
                return np.asarray(image.convert("RGB"))
    except (Image.DecompressionBombError, Image.DecompressionBombWarning) as e:
        raise ShotError("%s is over Pillow's pixel limit: %s" % (path, e)) from None
    except PIL.UnidentifiedImageError:
        raise ShotError("%s is no picture Pillow reads" % path) from None
    except (OSError, SyntaxError, ValueError) as e:  # a damaged PNG: Pillow's plugins raise all three
        raise ShotError("%s cannot be read: %s" % (path, e)) from None


def read_shots(folder):
    frames = sorted(set(RUN_FRAMES) | {SPEAKS_FRAME})
    return {f: read_shot(os.path.join(folder, "frame_%04d.png" % f)) for f in frames}


def main():
    parser = argparse.ArgumentParser(description="Makes the README's pictures of the sample from a run's shots.")
    parser.add_argument("run")
    parser.add_argument("--docs", default=DOCS)
    args = parser.parse_args()
    for folder, what in ((args.run, "the run's shots"), (args.docs, "the pictures")):
        if not os.path.isdir(folder):
            print("readme_pictures.py: there is no folder %s for %s" % (folder, what), file=sys.stderr)
            return 1
    try:
        shots = read_shots(args.run)
    except ShotError as e:
        print("readme_pictures.py: %s" % e, file=sys.stderr)
        return 1
    try:
        for key, picture in make(shots).items():
            path = os.path.join(args.docs, PICTURES[key])
            Image.fromarray(picture).save(path, optimize=True)
            print("readme_pictures.py: wrote %s (%d x %d)" % (path, picture.shape[1], picture.shape[0]))
    except OSError as e:
        print("readme_pictures.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
