#!/usr/bin/python3
"""Builds the sample game's pack, demo/Pack/demo.wkarch, from the sources in demo/src/.

The parts made by the fixture generators:
  textures  each PNG of demo/src/textures/ as an uncompressed 32-bit DDS by ImageMagick's convert,
            wrapped as "<name>.d3dtx" by tools/fixtures/make_d3dtx_fixtures.py
  font      "demo_font.font": DejaVu Sans at 24 px on three pages by tools/fixtures/make_font_fixtures.py
  effects   every effect the engine asks for: the passes a mesh draws with, "Text" and the after
            effects the render device makes, from the ARB programs of demo/src/programs/, by
            tools/fixtures/make_effect_fixtures.py
  scripts   "_boot.lua" and "demo.lua" as they are
  animation "cube_turn.anm" and "cube_nod.anm": the packed rotation tracks of
            demo/src/cube_turn.txt by tools/fixtures/make_anm_fixtures.py and
            tools/fixtures/anm_tracks.py; "sun_warm.anm" and "hero_idle.anm", keyframed colours;
            "hero_walk.anm", the hero's walk cycle (a keyframed "relativeNode" transform)
  chime     "chime.wav", the sound the boot script plays: sox's sine (CHIME), which
            tools/demo/check_demo.py finds again in the runs' sound captures
  ambience  each sound of demo/src/ambience.txt ("hum.wav"), made by sox with the arguments given
            there; check_demo.py finds it too, with its fades
  words     "demo.words" beside the archive, not in it: a word file (make_word_fixtures.py's form)
            listing CUBE, for the scripts' Dictionary functions
  voices    the voice of each classic line of demo/src/classic_lines.txt that names one ("1.vox"):
            espeak-ng speaks the line's text, sox takes it to 16 kHz, speexenc codes it and
            tools/fixtures/make_voice_fixtures.py packs the packets (its spoken_voice, which
            the test fixtures' voice shares); speexdec's decoding of them sits beside the
            staging folder as "<voice>.ref.wav"; the same for the voice each graph line of
            demo/src/lines.txt names ("graph_1.vox", its english text), which has no lip sync
  lip sync  "<id>.anm" for each of those lines, the name a line without a lip-sync animation of its
            own plays: a packed phoneme track of the line's text (phonemes_of_text) over the
            voice's speech, as long as the voice; the hero's phoneme table "hero.ptable"
            (tools/fixtures/make_ptable_fixtures.py's writer) and the phoneme animations it names,
            each a texture swap showing one of the hero's mouths (demo/src/lipsync.txt)
then tools/demo/build_demo/build_demo (the engine's own writers) adds the property sets, the scene and
the meshes described in demo/src/demo.txt and packs every file of the staging folder into the
archive, which starts empty (laid out by tools/fixtures/make_archive_fixtures.py).

Usage: build_demo.py --builder PATH [--stage DIR] [--pack DIR]
  --builder  the build_demo program (build/<dir>/tools/demo/build_demo/build_demo)
  --stage    the staging folder (default build/demo/stage), emptied first
  --pack     where demo.wkarch goes (default demo/Pack)
Writes <stage>/../manifest.txt: the names the pack must hold, one a line, sorted.
"""

import argparse
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tools", "fixtures")
SRC = os.path.join(ROOT, "demo", "src")
sys.path.insert(0, FIXTURES)
import make_anm_fixtures as anm  # noqa: E402
import make_archive_fixtures as arc  # noqa: E402
import make_d3dtx_fixtures as tx  # noqa: E402
import make_effect_fixtures as fx  # noqa: E402
import make_font_fixtures as ft  # noqa: E402
import make_word_fixtures as words  # noqa: E402
import make_language_fixtures as langgen  # noqa: E402
import make_ptable_fixtures as ptgen  # noqa: E402
import make_voice_fixtures as vg  # noqa: E402
import anm_tracks  # noqa: E402

CONVERT = "/usr/bin/convert"
SOX = "/usr/bin/sox"
# The chime: 0.4 s of a 660 Hz sine at 44100 Hz (the shell's loopback rate), mono, 16-bit, at
# -6 dB, fading out over its last 0.3 s.
CHIME = ["-n", "-r", "44100", "-c", "1", "-b", "16", "-t", "wav", "-", "synth", "0.4", "sine", "660", "gain", "-6",
         "fade", "0", "0.4", "0.3"]
D3DFMT_A8R8G8B8 = 21
# The game data folder's word file, beside the archive: the one word the scripts look for.
WORD_FILE = "demo.words"
WORDS = ["CUBE"]
FONT_NAME = "demo_font"
FONT_SIZE = 24
# Parameter numbers (make_effect_fixtures.PARAMETER_NAMES).
P_LIGHT0_COLOR, P_LIGHT0_POSITION, P_LIGHT1_COLOR, P_LIGHT1_POSITION = 4, 5, 6, 7
P_LIGHT_DIR_COLOR, P_LIGHT_DIR_DIRECTION, P_AMBIENT = 10, 11, 12
P_WORLD_VIEW_PROJECTION, P_DIFFUSE_MAP, P_DIFFUSE_COLOR = 35, 60, 102
P_TEXTURE_MATRIX0, P_TEXTURE_MATRIX1 = 55, 56
P_COLOR_PLANE_COLOR, P_COLOR_PLANE_OPACITY, P_LEVELS_WHITE, P_LEVELS_BLACK, P_LEVELS_INTENSITY = 117, 118, 119, 120, 121
P_DIM_SELECTION_INTENSITY, P_DELTA_U, P_DELTA_V, P_ALPHA_TEST_REF = 126, 127, 128, 137
P_FOG_COLOR, P_MIN_FOG_DISTANCE, P_MAX_FOG_DISTANCE = 106, 107, 108
# Vertex streams of a pass: position, UV 0, normal.
STREAM_POSITION, STREAM_UV0, STREAM_NORMAL = 0x1, 0x2, 0x4
ASM_GL_PLATFORM = 6
# The lit effect as the meshes ask for it (no features) and with every feature, which the effect
# system loads at start to learn the techniques; the same programs serve both.
NORMAL_MAP_FEATURES = (0, 0x7F)
VARIANCE_1LGT, VARIANCE_0LGT, VARIANCE_FOG = 0x4, 0x8, 0x20000

# The vertex programs with what they read and the parameters they take.
WVP = [(P_WORLD_VIEW_PROJECTION, 0)]
# The lit programs also take the texture matrix: its four numbers, then the offset.
WVP_UV = WVP + [(P_TEXTURE_MATRIX0, 4), (P_TEXTURE_MATRIX1, 5)]
VERTEX = {
    "depth": ("sceneprez.vp", STREAM_POSITION, WVP),
    "uv": ("positionuv.vp", STREAM_POSITION | STREAM_UV0, WVP),
    "text": ("text.vp", STREAM_POSITION | STREAM_UV0, WVP),
    "lit": ("normalmap3lights.vp", STREAM_POSITION | STREAM_UV0 | STREAM_NORMAL, WVP_UV),
    "litfog": ("normalmap3lightsfog.vp", STREAM_POSITION | STREAM_UV0 | STREAM_NORMAL, WVP_UV),
}
LIGHTS = [(P_DIFFUSE_MAP, 0), (P_AMBIENT, 0), (P_LIGHT_DIR_COLOR, 1), (P_LIGHT_DIR_DIRECTION, 2), (P_LIGHT0_COLOR, 3),
          (P_LIGHT0_POSITION, 4), (P_LIGHT1_COLOR, 5), (P_LIGHT1_POSITION, 6)]
FOG = [(P_FOG_COLOR, 7), (P_MIN_FOG_DISTANCE, 8), (P_MAX_FOG_DISTANCE, 9)]
TEXEL = [(P_DIFFUSE_MAP, 0)]
ALPHA_TEST = [(P_DIFFUSE_MAP, 0), (P_ALPHA_TEST_REF, 0)]
FLAT = [(P_DIFFUSE_COLOR, 0)]
# The scene passes a mesh draws with, by catalogue name: (vertex program, fragment program,
# fragment parameters). Each does what its name says in the plainest way; the shadow-buffer
# passes leave the mesh fully lit (white), the 2D-shadow pass marks its caster black.
SCENE_EFFECTS = [
    ("NormalMap3Lights", "lit", "normalmap3lights.fp", LIGHTS),
    ("ScenePreZ", "depth", "sceneprez.fp", []),
    ("ScenePreZAlphaTest", "uv", "sceneprezalphatest.fp", ALPHA_TEST),
    ("SceneDepthOfField", "depth", "depth.fp", []),
    ("SceneShadowMap", "depth", "depth.fp", []),
    ("SceneShadowBuffer", "depth", "white.fp", []),
    ("SceneShadowBufferHQ", "depth", "white.fp", []),
    ("SceneShadowBufferAlpha", "depth", "white.fp", []),
    ("SceneGlow", "uv", "texel.fp", TEXEL),
    ("SceneGlowAlphaTest", "uv", "texelalphatest.fp", ALPHA_TEST),
    ("SceneGlowAlphaBlend", "uv", "texel.fp", TEXEL),
    ("Scene2DShadow", "depth", "black.fp", []),
    ("SceneNormal", "lit", "normal.fp", []),
    ("SceneDepth", "depth", "depth.fp", []),
    ("SceneDepthVisibility", "depth", "white.fp", []),
    ("SceneFlatColor", "depth", "flatcolor.fp", FLAT),
    ("SceneFlatColorNoAlpha", "depth", "flatcolornoalpha.fp", FLAT),
    ("SceneFlatColorClearAlpha", "depth", "flatcolorclearalpha.fp", FLAT),
    ("SceneEnvLighting", "uv", "envlighting.fp", [(P_DIFFUSE_MAP, 0), (P_AMBIENT, 0)]),
    ("Text", "text", "text.fp", [(P_DIFFUSE_MAP, 0), (P_DIFFUSE_COLOR, 0)]),
]
# The after effects the render device makes: (catalogue name, fragment program, the buffers it
# reads on units 0.., further fragment parameters), drawn through "positionuv.vp".
DELTAS = [(P_DELTA_U, 0), (P_DELTA_V, 1)]
AFTER_EFFECTS = [
    ("FX_Simple", "fxcopy.fp", ["scene"], []),
    ("FX_GaussianBlurX1", "fxblur.fp", ["scene"], DELTAS),
    ("FX_GaussianBlurX2", "fxblur.fp", ["x1"], DELTAS),
    ("FX_GaussianBlurX3", "fxblur.fp", ["x2"], DELTAS),
    ("FX_GaussianBlurX4", "fxblur.fp", ["x3"], DELTAS),
    ("FX_DepthOfField", "fxdepthoffield.fp", ["scene", "x1", "x2"], []),
    ("FX_Glow", "fxglow.fp", ["scene", "x4"], []),
    ("FX_DimSelection", "fxdimselection.fp", ["glow", "scene"], [(P_DIM_SELECTION_INTENSITY, 0)]),
    ("FX_2DShadowDiffMask", "fxmultiply.fp", ["shadow2d", "x3"], []),
    ("FX_2DShadowFinal", "fxmultiply.fp", ["scene", "diff"], []),
] + [("FX_ShadowMap%dBlur" % n, "fxblur.fp", ["scene"], DELTAS) for n in range(8)] + [
    ("FX_Color", "fxcolor.fp", ["scene"], [(P_COLOR_PLANE_COLOR, 0), (P_COLOR_PLANE_OPACITY, 1)]),
    ("FX_Levels", "fxlevels.fp", ["scene"], [(P_LEVELS_WHITE, 0), (P_LEVELS_BLACK, 1), (P_LEVELS_INTENSITY, 2)]),
    ("FX_Outline", "fxoutline.fp", ["scene", "depth"], DELTAS),
    ("FX_OutlineBlur", "fxblur.fp", ["outline"], DELTAS),
    ("FX_FinalOutline", "fxmultiply.fp", ["scene", "outline"], []),
]
CATALOGUE_INDEX = {entry[0]: index for index, entry in enumerate(fx.CATALOGUE)}


def texture_file(png_path, name):
    args = [CONVERT, png_path, "-depth", "8", "-type", "TrueColorAlpha", "-define", "dds:compression=none",
            "-define", "dds:mipmaps=0", "dds:-"]
    dds = subprocess.run(args, capture_output=True, check=True).stdout
    return tx.stream(tx.texture(name, dds, D3DFMT_A8R8G8B8, 1))


def program(name):
    with open(os.path.join(SRC, "programs", name), "rb") as f:
        return f.read()


def effect(name, vertex, fragment, fparams, features=0, variance=0):
    vertex_program, streams, vparams = VERTEX[vertex]
    passes = [fx.pass_body(program(vertex_program), program(fragment), streams=streams, vparams=list(vparams),
                           fparams=list(fparams))]
    block = fx.data_block("ZqEffectBinaryDataAsm_GL", ASM_GL_PLATFORM, [fx.technique(0, passes)])
    effect_type = CATALOGUE_INDEX[name]
    return fx.resource_name(effect_type, features, variance), fx.effect_binary(effect_type, features, variance, [block])


def effects():
    made = []
    for name, vertex, fragment, fparams in SCENE_EFFECTS:
        for features in NORMAL_MAP_FEATURES if name == "NormalMap3Lights" else (0,):
            made.append(effect(name, vertex, fragment, fparams, features))
    # The lit effect's light-count forms the meshes draw with: the directional light alone (the
    # point lights' colours come as black) and no light at all, the texel times the ambient.
    made.append(effect("NormalMap3Lights", "lit", "normalmap3lights.fp", LIGHTS, variance=VARIANCE_1LGT))
    made.append(effect("NormalMap3Lights", "uv", "envlighting.fp", [(P_DIFFUSE_MAP, 0), (P_AMBIENT, 0)],
                       variance=VARIANCE_0LGT))
    # A mesh with fog of its own (the hero) draws with the directional light's form fogged.
    made.append(effect("NormalMap3Lights", "litfog", "normalmap3lightsfog.fp", LIGHTS + FOG,
                       variance=VARIANCE_1LGT | VARIANCE_FOG))
    for name, fragment, inputs, fparams in AFTER_EFFECTS:
        samplers = [(fx.AE_SAMPLERS[buffer], unit) for unit, buffer in enumerate(inputs)]
        made.append(effect(name, "uv", fragment, samplers + fparams))
    return dict(made)


def read_turns(path=os.path.join(SRC, "cube_turn.txt")):
    """The animations of a key list: [(file, length, bone, axis, [(time, degrees), ...])]."""
    turns = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["animation"]:
                turns.append([words[1], float(words[2]), None, None, []])
            elif words[:1] == ["track"]:
                turns[-1][2], turns[-1][3] = words[1], tuple(float(w) for w in words[2:5])
            elif words[:1] == ["key"]:
                turns[-1][4].append((float(words[1]), float(words[2])))
    return [tuple(t) for t in turns]


def read_colours(path=os.path.join(SRC, "cube_turn.txt")):
    """The colour animations of the key list: [(file, length, key name, [(time, (r, g, b, a)), ...])]."""
    colours = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["colour"]:
                colours.append((words[1], float(words[2]), " ".join(words[3:]), []))
            elif words[:1] == ["ckey"]:
                colours[-1][3].append((float(words[1]), tuple(float(w) for w in words[2:6])))
    return colours


def colour_files():
    """Each colour animation as one keyframed colour value animating the agent's property of that
    name, smooth between its keys."""
    return {file: anm.animation(4, [anm.keyframed("Color", key, 0x20, [(t, anm.SMOOTH, c) for t, c in keys])],
                                name=os.path.splitext(file)[0], length=length)
            for file, length, key, keys in read_colours()}


def read_strides(path=os.path.join(SRC, "cube_turn.txt")):
    """The walk cycles of the key list: [(file, length, units a second)]."""
    strides = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["stride"]:
                strides.append((words[1], float(words[2]), float(words[3])))
    return strides


# The kind of value that moves an agent's node (the animation's "relativeNode"), in its flags; the
# flag of a value that animates the agent's property of its name.
NODE_MOTION = 4 << 24
ANIMATES_PROPERTY = 0x20


def stride_files():
    """Each walk cycle as one keyframed transform "relativeNode", no turn and a forward (z)
    translation of its rate, the same at both ends."""
    return {file: anm.animation(4, [anm.keyframed("Transform", "relativeNode", NODE_MOTION,
                                                  [(t, anm.KNOT, (0.0, 0.0, 0.0, 1.0, 0.0, 0.0, rate))
                                                   for t in (0.0, length)])],
                                name=os.path.splitext(file)[0], length=length)
            for file, length, rate in read_strides()}


def turn_files():
    return {file: anm.rotation_animation(os.path.splitext(file)[0], length, bone, axis,
                                         [(t, math.radians(degrees)) for t, degrees in keys])
            for file, length, bone, axis, keys in read_turns()}


def chime():
    """The bytes of "chime.wav" (sox)."""
    return subprocess.run([SOX] + CHIME, check=True, capture_output=True).stdout


def read_ambience(path=os.path.join(SRC, "ambience.txt")):
    """[(file, sox arguments)] of the ambience description."""
    sounds = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words:
                sounds.append((words[0], words[1:]))
    return sounds


def ambience_files():
    """Name -> bytes of the ambience's sounds (sox)."""
    return {file: subprocess.run([SOX] + arguments, check=True, capture_output=True).stdout
            for file, arguments in read_ambience()}


def classic_voices():
    """Voice file -> (vox bytes, speexdec's decoding) of the classic lines that name a voice."""
    voices = {}
    _, lines = langgen.read_classic_lines()
    with tempfile.TemporaryDirectory() as work:
        for _, _, text, voice in lines:
            if voice:
                voices[voice] = vg.spoken_voice(text, work)
    return voices


def graph_voices():
    """Voice file -> (vox bytes, speexdec's decoding) of the graph lines of demo/src/lines.txt that
    name a voice, each speaking the line's english text as classic_voices does."""
    _, _, _, lines = langgen.read_demo_lines()
    english = langgen.LANGUAGES.index("english") + 1
    texts = {entry: text for entry, variants in lines for language, _, text in variants if language == english}
    with tempfile.TemporaryDirectory() as work:
        return {voice: vg.spoken_voice(texts[entry], work) for entry, voice in langgen.read_demo_voices().items()}


# --- lip sync ---------------------------------------------------------------------------------------

# Letter groups to lip-sync phonemes, longest first: a rough reading of english spelling, enough for
# a mouth that opens on the vowels and shuts on m, b and p. Other letters read as "Default"; a
# letter doubled is read once.
LETTER_PHONEMES = [("th", "TH"), ("sh", "SH"), ("ch", "SH"), ("ee", "EE"), ("ea", "EE"), ("oo", "U"),
                   ("a", "AA"), ("e", "EE"), ("i", "I"), ("o", "O"), ("u", "U"), ("y", "I"), ("m", "MM"),
                   ("b", "MM"), ("p", "MM"), ("f", "FV"), ("v", "FV"), ("l", "LL"), ("n", "NN"), ("s", "SH"),
                   ("z", "SH"), ("j", "SH")]
VOWELS = {"AA", "EE", "I", "O", "U"}
SHUT = "MM"
# A vowel lasts twice as long as another sound; each key holds 0.8 of its share, so that a key has
# ended before the next arrives.
VOWEL_SHARE, HOLD_SHARE = 2.0, 0.8
# The decoded voice speaks where its level passes this part of its peak.
SPEECH_LEVEL = 0.02


def read_lipsync(path=os.path.join(SRC, "lipsync.txt")):
    """(table file, the texture the mouths replace, [(name, texture, [phonemes])])."""
    table, texture, mouths = None, None, []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["table"]:
                table, texture = words[1], words[2]
            elif words[:1] == ["mouth"]:
                mouths.append((words[1], words[2], words[3:]))
    return table, texture, mouths


def mouth_file(name):
    return "mouth_%s.anm" % name


# A texture swap of a mesh's texture (the mesh's texture-name mixer) in an animation value's flags.
TEXTURE_SWAP = 22 << 24
MOUTH_LENGTH = 1.0


def mouth_files():
    """The phoneme table and one phoneme animation per mouth: a keyframed texture name, the mouth's
    texture in place of the mesh's own, constant over the animation."""
    table, texture, mouths = read_lipsync()
    files = {mouth_file(name): anm.animation(4, [anm.keyframed("String", texture, TEXTURE_SWAP,
                                                              [(0.0, anm.KNOT, shown)])],
                                             name="mouth_" + name, length=MOUTH_LENGTH)
             for name, shown, _ in mouths}
    entries = [(phoneme, mouth_file(name), 0) for name, _, phonemes in mouths for phoneme in phonemes]
    files[table] = ptgen.ptable(table, entries)
    return files


def phonemes_of_text(text):
    """The phonemes of a line's text, as LETTER_PHONEMES reads its letters, a phoneme repeated
    only once."""
    out = []
    words = "".join(c if c.isalpha() else " " for c in text.lower()).split()
    for word in words:
        i = 0
        while i < len(word):
            if i > 0 and word[i] == word[i - 1]:
                i += 1
                continue
            group, phoneme = next(((g, p) for g, p in LETTER_PHONEMES if word.startswith(g, i)), (word[i], "Default"))
            if not out or out[-1] != phoneme:
                out.append(phoneme)
            i += len(group)
    return out


def speech_span(reference):
    """(first, last) second of a decoded voice where it speaks, and its length."""
    import numpy as np
    with wave.open(io.BytesIO(reference)) as w:
        rate, count = w.getframerate(), w.getnframes()
        level = np.abs(np.frombuffer(w.readframes(count), "<i2").astype(float))
    loud = np.nonzero(level > SPEECH_LEVEL * level.max())[0]
    return loud[0] / rate, loud[-1] / rate, count / rate


def lip_sync_keys(text, reference):
    """The keys of a line's phoneme track: (time, phoneme, fade-in, hold, fade-out, contribution):
    the mouth shut until the voice speaks, the text's phonemes over its speech, a vowel twice as
    long as another sound, each held for HOLD_SHARE of its share without fading, then the mouth
    shut to the voice's end."""
    start, end, length = speech_span(reference)
    phonemes = phonemes_of_text(text)
    shares = [VOWEL_SHARE if p in VOWELS else 1.0 for p in phonemes]
    unit = (end - start) / sum(shares)
    keys, t = [(0.0, SHUT, 0.0, start * HOLD_SHARE, 0.0, 1.0)], start
    for phoneme, share in zip(phonemes, shares):
        keys.append((t, phoneme, 0.0, share * unit * HOLD_SHARE, 0.0, 1.0))
        t += share * unit
    keys.append((t, SHUT, 0.0, max(length - t, unit) * HOLD_SHARE, 0.0, 1.0))
    return keys


def lip_sync(ident, text, reference):
    """The lip sync "<id>.anm" of a voiced line, as long as the voice's decoding: one packed
    phoneme track animating the speaker's "Phoneme" property (lip_sync_keys)."""
    _, _, length = speech_span(reference)
    cls, body = anm_tracks.encode_phoneme_track(lip_sync_keys(text, reference))
    samples, times = anm_tracks.split_body(body)
    track = anm.Value(cls, body, key_bytes=anm.stream_bytes(len(samples)) + anm.stream_bytes(len(times)),
                      name="Phoneme", flags=ANIMATES_PROPERTY)
    return anm.animation(4, [track], name=str(ident), length=length)


def generated_files():
    """Name -> bytes of everything the generators make, the font's glyph table, and voice file ->
    speexdec's decoding of each voice."""
    files = {}
    for entry in sorted(os.listdir(os.path.join(SRC, "textures"))):
        if entry.endswith(".png"):
            name = entry[:-4] + ".d3dtx"
            files[name] = texture_file(os.path.join(SRC, "textures", entry), name)
    printable = list(range(32, 127))
    font, table = ft.render_font(FONT_NAME, FONT_SIZE, [printable[:32], printable[32:64], printable[64:]])
    files[FONT_NAME + ".font"] = font
    files.update(effects())
    files["chime.wav"] = chime()
    files.update(ambience_files())
    voices = classic_voices()
    for ident, _, text, voice in langgen.read_classic_lines()[1]:
        if voice:
            files[voice] = voices[voice][0]
            files["%d.anm" % ident] = lip_sync(ident, text, voices[voice][1])
    spoken = graph_voices()
    files.update({voice: vox for voice, (vox, _) in spoken.items()})
    voices.update(spoken)
    files.update(mouth_files())
    for script in ("_boot.lua", "demo.lua"):
        with open(os.path.join(SRC, "scripts", script), "rb") as f:
            files[script] = f.read()
    files.update(turn_files())
    files.update(colour_files())
    files.update(stride_files())
    return files, table, {voice: reference for voice, (_, reference) in voices.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--stage", default=os.path.join(ROOT, "build", "demo", "stage"))
    parser.add_argument("--pack", default=os.path.join(ROOT, "demo", "Pack"))
    args = parser.parse_args()

    stage = os.path.abspath(args.stage)
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    files, table, references = generated_files()
    for name, data in files.items():
        if data is not None:
            with open(os.path.join(stage, name), "wb") as f:
                f.write(data)
    # The voices' decodings and the glyph table sit beside the staging folder: they describe the
    # pack, they are not in it.
    for voice, reference in references.items():
        with open(os.path.join(os.path.dirname(stage), voice + ".ref.wav"), "wb") as f:
            f.write(reference)
    with open(os.path.join(os.path.dirname(stage), FONT_NAME + ".glyphs.txt"), "w", newline="\n") as f:
        f.write("# code page left right top bottom width height (pixels; tools/fixtures/make_font_fixtures.py)\n")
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
    # The word list the scripts' Dictionary functions load sits beside the archive, in the game
    # data folder (tools/fixtures/make_word_fixtures.py's form).
    with open(os.path.join(os.path.abspath(args.pack), WORD_FILE), "wb") as f:
        f.write(words.HEADER + b"".join(words.record(w) for w in WORDS))
    print("build_demo.py: %s holds %d files" % (archive, len(names)))


if __name__ == "__main__":
    main()
