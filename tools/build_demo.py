#!/usr/bin/python3
"""Builds the sample game's pack, demo/Pack/demo.wkarch, from the sources in demo/src/.

The parts made by the fixture generators:
  textures  each PNG of demo/src/textures/ as an uncompressed 32-bit DDS by ImageMagick's convert,
            wrapped as "<name>.d3dtx" by tools/make_d3dtx_fixtures.py
  font      "demo_font.font": DejaVu Sans at 24 px on three pages by tools/make_font_fixtures.py
  effects   "NormalMap3Lights", "ScenePreZ" and "Text" as the mesh and the text object ask for
            them, from the ARB programs of demo/src/programs/, by tools/make_effect_fixtures.py
  scripts   "_boot.lua" and "demo.lua" as they are
then tools/build_demo/build_demo (the engine's own writers) adds the property sets, the scene and
the meshes described in demo/src/demo.txt and packs every file of the staging folder into the
archive, which starts empty (laid out by tools/make_archive_fixtures.py).

Usage: build_demo.py --builder PATH [--stage DIR] [--pack DIR]
  --builder  the build_demo program (build/<dir>/tools/build_demo/build_demo)
  --stage    the staging folder (default build/demo/stage), emptied first
  --pack     where demo.wkarch goes (default demo/Pack)
Writes <stage>/../manifest.txt: the names the pack must hold, one a line, sorted.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SRC = os.path.join(ROOT, "demo", "src")
sys.path.insert(0, HERE)
import make_archive_fixtures as arc  # noqa: E402
import make_d3dtx_fixtures as tx  # noqa: E402
import make_effect_fixtures as fx  # noqa: E402
import make_font_fixtures as ft  # noqa: E402

CONVERT = "/usr/bin/convert"
D3DFMT_A8R8G8B8 = 21
FONT_NAME = "demo_font"
FONT_SIZE = 24
# Catalogue indexes of make_effect_fixtures.CATALOGUE.
NORMAL_MAP_3_LIGHTS, TEXT, SCENE_PRE_Z = 0, 5, 17
# Parameter numbers (make_effect_fixtures.PARAMETER_NAMES).
P_LIGHT0_COLOR, P_LIGHT0_POSITION, P_LIGHT1_COLOR, P_LIGHT1_POSITION = 4, 5, 6, 7
P_LIGHT_DIR_COLOR, P_LIGHT_DIR_DIRECTION, P_AMBIENT = 10, 11, 12
P_WORLD, P_WORLD_VIEW_PROJECTION, P_DIFFUSE_MAP, P_DIFFUSE_COLOR = 29, 35, 60, 102
# Vertex streams of a pass: position, UV 0, normal.
STREAM_POSITION, STREAM_UV0, STREAM_NORMAL = 0x1, 0x2, 0x4
ASM_GL_PLATFORM = 6
# The lit effect as the meshes ask for it (no features) and with every feature, which the effect
# system loads at start to learn the techniques; the same programs serve both.
NORMAL_MAP_FEATURES = (0, 0x7F)


def texture_file(png_path, name):
    args = [CONVERT, png_path, "-depth", "8", "-type", "TrueColorAlpha", "-define", "dds:compression=none",
            "-define", "dds:mipmaps=0", "dds:-"]
    dds = subprocess.run(args, capture_output=True, check=True).stdout
    return tx.stream(tx.texture(name, dds, D3DFMT_A8R8G8B8, 1))


def program(name):
    with open(os.path.join(SRC, "programs", name), "rb") as f:
        return f.read()


def effect(effect_type, vertex, fragment, streams, vparams=(), fparams=(), features=0):
    passes = [fx.pass_body(program(vertex), program(fragment), streams=streams, vparams=list(vparams),
                           fparams=list(fparams))]
    block = fx.data_block("ZqEffectBinaryDataAsm_GL", ASM_GL_PLATFORM, [fx.technique(0, passes)])
    return fx.resource_name(effect_type, features, 0), fx.effect_binary(effect_type, features, 0, [block])


def effects():
    lit = [effect(NORMAL_MAP_3_LIGHTS, "normalmap3lights.vp", "normalmap3lights.fp",
                  STREAM_POSITION | STREAM_UV0 | STREAM_NORMAL, features=features,
                  vparams=[(P_WORLD_VIEW_PROJECTION, 0), (P_WORLD, 4)],
                  fparams=[(P_DIFFUSE_MAP, 0), (P_AMBIENT, 0), (P_LIGHT_DIR_COLOR, 1), (P_LIGHT_DIR_DIRECTION, 2),
                           (P_LIGHT0_COLOR, 3), (P_LIGHT0_POSITION, 4), (P_LIGHT1_COLOR, 5), (P_LIGHT1_POSITION, 6)])
           for features in NORMAL_MAP_FEATURES]
    return dict(lit + [
        effect(SCENE_PRE_Z, "sceneprez.vp", "sceneprez.fp", STREAM_POSITION,
               vparams=[(P_WORLD_VIEW_PROJECTION, 0)]),
        effect(TEXT, "text.vp", "text.fp", STREAM_POSITION | STREAM_UV0,
               vparams=[(P_WORLD_VIEW_PROJECTION, 0)], fparams=[(P_DIFFUSE_MAP, 0), (P_DIFFUSE_COLOR, 0)]),
    ])


def generated_files():
    """Name -> bytes of everything the generators make."""
    files = {}
    for entry in sorted(os.listdir(os.path.join(SRC, "textures"))):
        if entry.endswith(".png"):
            name = entry[:-4] + ".d3dtx"
            files[name] = texture_file(os.path.join(SRC, "textures", entry), name)
    printable = list(range(32, 127))
    font, table = ft.render_font(FONT_NAME, FONT_SIZE, [printable[:32], printable[32:64], printable[64:]])
    files[FONT_NAME + ".font"] = font
    files.update(effects())
    for script in ("_boot.lua", "demo.lua"):
        with open(os.path.join(SRC, "scripts", script), "rb") as f:
            files[script] = f.read()
    return files, table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--stage", default=os.path.join(ROOT, "build", "demo", "stage"))
    parser.add_argument("--pack", default=os.path.join(ROOT, "demo", "Pack"))
    args = parser.parse_args()

    stage = os.path.abspath(args.stage)
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    files, table = generated_files()
    for name, data in files.items():
        if data is not None:
            with open(os.path.join(stage, name), "wb") as f:
                f.write(data)
    # The glyph table sits beside the staging folder: it describes the pack, it is not in it.
    with open(os.path.join(os.path.dirname(stage), FONT_NAME + ".glyphs.txt"), "w", newline="\n") as f:
        f.write("# code page left right top bottom width height (pixels; tools/make_font_fixtures.py)\n")
        for row in table:
            f.write(" ".join(str(v) for v in row) + "\n")

    os.makedirs(args.pack, exist_ok=True)
    archive = os.path.join(os.path.abspath(args.pack), "demo.wkarch")
    with open(archive, "wb") as f:
        f.write(arc.Archive(build=0).bytes())
    subprocess.run([args.builder, os.path.join(SRC, "demo.txt"), os.path.join(SRC, "meshes"), stage, archive],
                   check=True)
    names = sorted(os.listdir(stage))
    with open(os.path.join(os.path.dirname(stage), "manifest.txt"), "w", newline="\n") as f:
        f.write("".join(n + "\n" for n in names))
    print("build_demo.py: %s holds %d files" % (archive, len(names)))


if __name__ == "__main__":
    main()
