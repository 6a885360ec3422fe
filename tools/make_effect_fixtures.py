#!/usr/bin/env python3
"""Writes the compiled-effect fixtures of tests/data/effect/.

Every .zqfxb file is a plain binary object stream ("ERTM", class version table, body) built
byte by byte from the effect binary layout and the stream's member rule: a member whose class
lacks flag 0x2 sits in a length block (an int32 that counts itself); ints and unsigned longs do
not. Version CRCs, name hashes and the stream primitives come from tools/make_stream_fixtures.py,
which shares nothing with the engine. The programs are the ARB assembly texts of
tools/effect_programs/, read as they are.

The file also holds a model of the effect catalogue written from the tables by hand (the state
hash over the source file names, the parameter names, types, array sizes and interface sets and
the render-state field widths; the validation rules and the naming order of the suffixes), and
writes what the tests compare against:

  expected.txt     key value lines: the state hash, the colour the "Text" effect draws
  validate.txt     random (type, features, variance) requests and the resource each must name
                   ("-" for a combination that cannot exist)

Usage: make_effect_fixtures.py [output folder]   (default tests/data/effect)
"""

import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_stream_fixtures as ms  # noqa: E402

PROGRAMS = os.path.join(HERE, "effect_programs")
M32 = 0xFFFFFFFF
PRIME = 16777619

# --- class versions -------------------------------------------------------------------------------

NUM = ms.CRC_NUMBER            # int, unsigned long, float: flag 0x2, no members
EMPTY = ms.version_crc(True, [])  # SArray, ContainerInterface: no members, blocked
DCARRAY = ms.version_crc(True, [("Baseclass_ContainerInterface", EMPTY), ("mSize", NUM), ("mCapacity", NUM)])
BINARY_BUFFER = ms.version_crc(True, [("mDataSize", NUM)])
STATE_BLOCK = ms.version_crc(True, [("mData", EMPTY)])
VERTEX_DECL = ms.version_crc(True, [("mStreamFlags", NUM)])
PARAM_LOCATION = ms.version_crc(True, [("mParameter", NUM), ("mLocation", NUM)])
CONST_ASSIGNMENT = ms.version_crc(True, [("mLocation", NUM), ("mValue", EMPTY)])
PASS = ms.version_crc(True, [
    ("mVertexProgram", BINARY_BUFFER), ("mFragmentProgram", BINARY_BUFFER), ("mVertexDecl", VERTEX_DECL),
    ("mVertexParameters", DCARRAY), ("mFragmentParameters", DCARRAY), ("mVertexConstants", DCARRAY),
    ("mFragmentConstants", DCARRAY), ("mStateBlock", STATE_BLOCK), ("mStateMask", STATE_BLOCK)])
TECHNIQUE = ms.version_crc(True, [("mTechnique", NUM), ("mPasses", DCARRAY)])
DATA = ms.version_crc(True, [("mPlatform", NUM)])
CG = ms.version_crc(True, [("Baseclass_ZqEffectBinaryData", DATA), ("mTechniques", DCARRAY)])
ASM_GL = ms.version_crc(True, [("Baseclass_ZqEffectBinaryDataCg", CG)])
CG_GL = ASM_GL
BINARY = ms.version_crc(True, [("mStateCrc", NUM), ("mVersion", NUM), ("mEffectType", NUM),
                               ("mEffectFeatures", NUM), ("mEffectVariance", NUM)])

VERSIONS = [
    ("ZqEffectBinary", BINARY), ("ZqEffectBinaryDataAsm_GL", ASM_GL), ("ZqEffectBinaryDataCg_GL", CG_GL),
    ("ZqEffectBinaryDataCg", CG), ("ZqEffectBinaryData", DATA), ("ZqEffectBinaryDataCg::Technique", TECHNIQUE),
    ("ZqEffectBinaryDataCg::Pass", PASS), ("ZqVertexDeclaration", VERTEX_DECL),
    ("ZqEffectBinaryDataCg::ParameterLocation", PARAM_LOCATION),
    ("ZqEffectBinaryDataCg::ConstAssignment", CONST_ASSIGNMENT), ("ZqRenderStateBlock", STATE_BLOCK),
]
TABLE = ms.table_v3([(ms.name_hash(name), crc) for name, crc in VERSIONS])

# --- the catalogue model --------------------------------------------------------------------------

# (name, source file or None, features, variance), by effect type.
CATALOGUE = [
    ("NormalMap3Lights", "NormalMap3Lights.fx", 0x7F, 0x3E001F),
    ("NPRendering", "NPRendering.fx", 0x01, 0),
    ("NPRenderingNoSilhouette", "NPRenderingNoSilhouette.fx", 0x01, 0),
    ("NPRenderingEnv", "NPRenderingEnv.fx", 0x01, 0),
    ("NPRenderingSmooth", None, 0x01, 0),
    ("Text", "Text.fx", 0, 0),
    ("Movie", "Movie.fx", 0x01, 0),
    ("SceneGlowAlphaBlend", "SceneGlowAlphaBlend.fx", 0x01, 0),
    ("SceneGlowAlphaTest", "SceneGlowAlphaTest.fx", 0x01, 0),
    ("SceneGlow", "SceneGlow.fx", 0x01, 0),
    ("SceneShadowBuffer", "SceneShadowBuffer.fx", 0x01, 0x8FE0),
    ("SceneSoftShadowBuffer", "SceneSoftShadowBuffer.fx", 0x01, 0x8FE0),
    ("FXScreenSpaceUV", "FX_ScreenSpaceUV.fx", 0x01, 0),
    ("SceneShadowMap", "SceneShadowMap.fx", 0x01, 0),
    ("SceneSoftShadowMap", "SceneSoftShadowMap.fx", 0x01, 0),
    ("SceneSoftShadowMapClear", "SceneSoftShadowMapClear.fx", 0, 0),
    ("Scene2DShadow", "Scene2DShadow.fx", 0x01, 0),
    ("ScenePreZ", "ScenePreZ.fx", 0x01, 0),
    ("ScenePreZAlphaTest", "ScenePreZAlphaTest.fx", 0x01, 0),
    ("SceneDepthOfField", "SceneDepthOfField.fx", 0x01, 0),
    ("Simple", "Simple.fx", 0, 0),
] + [("FX_ShadowMap%dBlur" % n, "ScreenSpaceFX\\FullScreenShadowMap%dBlur.fx" % n, 0, 0) for n in range(8)] + [
    ("FX_2DShadowDiffMask", "ScreenSpaceFX\\FullScreen2DShadowDiffMask.fx", 0, 0),
    ("FX_2DShadowFinal", "ScreenSpaceFX\\FullScreen2DShadowFinal.fx", 0, 0),
    ("FX_Glow", "ScreenSpaceFX\\FullScreenGlow.fx", 0, 0),
    ("FX_DepthOfField", "ScreenSpaceFX\\FullScreenDepthOfField.fx", 0, 0),
    ("FX_DimSelection", "ScreenSpaceFX\\FullScreenDimSelection.fx", 0, 0),
    ("FX_GaussianBlurX1", "ScreenSpaceFX\\FullScreenGaussianBlur.fx", 0, 0),
    ("FX_GaussianBlurX2", "ScreenSpaceFX\\FullScreenGaussianBlurX2.fx", 0, 0),
    ("FX_GaussianBlurX3", "ScreenSpaceFX\\FullScreenGaussianBlurX3.fx", 0, 0),
    ("FX_GaussianBlurX4", "ScreenSpaceFX\\FullScreenGaussianBlurX4.fx", 0, 0),
    ("FX_Simple", "ScreenSpaceFX\\FullScreenSimple.fx", 0, 0),
    ("FX_SimpleAlpha", "ScreenSpaceFX\\FullScreenSimpleAlphaBlend.fx", 0, 0),
    ("FX_Color", "ScreenSpaceFX\\FullScreenColor.fx", 0, 0),
    ("FX_Levels", "ScreenSpaceFX\\FullScreenLevels.fx", 0, 0),
    ("SceneNormal", "SceneNormal.fx", 0x01, 0),
    ("SceneDepth", "SceneDepth.fx", 0x01, 0),
    ("SceneDepthVisibility", "SceneDepthVisibility.fx", 0x01, 0),
    ("SceneFlatColor", "SceneFlatColor.fx", 0x01, 0),
    ("SceneEnvLighting", "SceneEnvLighting.fx", 0x01, 0),
    ("FX_Outline", "ScreenSpaceFX\\FullScreenOutline.fx", 0, 0x7000),
    ("FX_FinalOutline", "ScreenSpaceFX\\FullScreenFinalOutline.fx", 0, 0),
    ("FX_OutlineBlur", "ScreenSpaceFX\\FullScreenOutlineBlur.fx", 0, 0),
    ("SceneFlatColorNoAlpha", "SceneFlatColorNoAlpha.fx", 0x01, 0),
    ("SceneFlatColorClearAlpha", "SceneFlatColorClearAlpha.fx", 0x01, 0),
    ("SceneShadowBufferAlpha", "SceneShadowBufferAlpha.fx", 0x01, 0x8FE0),
    ("SceneShadowBufferHQ", "SceneShadowBufferHQ.fx", 0x01, 0x8FE0),
]
assert len(CATALOGUE) == 54

PARAMETER_NAMES = (
    "sLightMinDistance sLightInvDeltaDistance sLightIntensity sLightLightMapSpecularOnly sLight0Color "
    "sLight0Position sLight1Color sLight1Position sLight2Color sLight2Position sLightDirColor "
    "sLightDirDirection sAmbientLightColor "
    + " ".join("sLightDirShadow%dIntensity" % n for n in range(8)) + " "
    + " ".join("sLightDirShadow%dDirection" % n for n in range(8)) + " "
    "sWorldMatrix sInvWorldMatrix sViewMatrix sInvViewMatrix sProjectionMatrix sWorldViewMatrix "
    "sWorldViewProjectionMatrix "
    + " ".join("sLightDirShadow%dMatrix" % n for n in range(8)) + " "
    + " ".join("sLightDirShadow%dViewMatrix" % n for n in [0, 1, 2, 3, 4, 5, 6, 6]) + " "
    "sScreenAspectRatio sEnvMapX sEnvMapY sTextureMatrix0 sTextureMatrix1 sScreenSpaceUVDepthScaling "
    "sScreenSpaceUVScaling sScreenSpaceUVTranslation sDiffuseMap sSpecularMap sNormalMap sReflectionMap "
    "sLightMap sAmbientTexTexture sBumpLightmapLookup sCartoonLightingMap sOutlineDiscontinuityMap "
    "sMovieTex0 sMovieTex1 sMovieTex2 sRenderTargetMap sGaussX1Map sGaussX2Map sGaussX3Map sGaussX4Map "
    "sDepthOfFieldMap sTempTextureMap sGlowMap s2DShadowTexture s2DShadowMaskTexture sShadowMap "
    + " ".join("sShadowMap%d" % n for n in range(1, 8)) + " "
    "sShadowAccumulationBuffer sDepthtTargetMap sOutlineTargetMap sNormalTargetMap sLightMapHDR "
    "sShadowAccTexWidth sShadowAccTexHeight sMaterialSpecularExp sMaterialSpecularIntensity "
    "sMaterialSpecularColor sMaterialReflectivity sMaterialBumpDepth sMaterialDiffuseColor "
    "sMaterialShadowIntensity sMaterialSilhouetteColor sMaterialSilhouetteSize sFogColor sMinFogDistance "
    "sMaxFogDistance sMaterialSpecularOnAlpha sDepthOfFieldFar sDepthOfFieldNear sDepthOfFieldFarRamp "
    "sDepthOfFieldNearRamp sGlowIntensity s2DShadowNear s2DShadowFar colorPlaneColor colorPlaneOpacity "
    "levelsWhite levelsBlack levelsIntensity levelsSatR levelsSatG levelsSatB levelsSatRGB "
    "sDimSelectionIntensity sDeltaU sDeltaV sBackgroundStrenght sContourStrenght sCartoonNearZ "
    "sCartoonFarZ sOutlineDistFader sOutlineDistFaderColors sOutlineAlpha sSkinningMatrices "
    "sAlphaTestRef sAlphaTestDirection sEnvLightPivotPoint sEnvLightUseSphericalNormals "
    "sDebugSpecularLightIntensity sDebugDiffuseLightIntensity").split()
assert len(PARAMETER_NAMES) == 143

S, V, M, T = 1, 2, 3, 4
TYPE_RUNS = [(0, 12, V), (13, 20, S), (21, 28, V), (29, 51, M), (52, 52, S), (53, 56, V), (57, 58, S),
             (59, 59, V), (60, 93, T), (94, 98, S), (99, 99, V), (100, 100, S), (101, 102, V), (103, 103, S),
             (104, 104, V), (105, 105, S), (106, 106, V), (107, 116, S), (117, 117, V), (118, 135, S),
             (136, 136, M), (137, 138, S), (139, 139, V), (140, 142, S)]
PARAMETER_TYPES = [0] * 143
for first, last, kind in TYPE_RUNS:
    for p in range(first, last + 1):
        PARAMETER_TYPES[p] = kind
assert 0 not in PARAMETER_TYPES
ARRAY_SIZES = [18 if p == 136 else 1 for p in range(143)]


def spans(*ranges):
    out = set()
    for r in ranges:
        out |= set(range(r[0], r[1] + 1)) if isinstance(r, tuple) else {r}
    return out


INTERFACES = [
    spans((29, 35), 53, 54, (110, 113), 115, 116),
    spans(136),
    spans((97, 109), 114, 139, 140),
    spans(52, (55, 71), 90, 94),
    spans((0, 12)),
    spans((13, 28), (36, 51), (82, 89)),
    spans((72, 81), (91, 93), (117, 135)),
]
STATE_WIDTHS = [1, 5, 1, 1, 4, 2, 1, 1, 4, 8, 1, 3, 4, 4, 4, 32]


def fnv_step(h, value):
    return ((h * PRIME) ^ (value & M32)) & M32


def signed_bytes(text):
    return [b - 256 if b >= 128 else b for b in text.encode()]


def state_hash():
    h = 0x050C5D1D
    for _, source, _, _ in CATALOGUE:
        if source:
            for b in signed_bytes(source):
                h = fnv_step(h, b)
    for p in range(143):
        for b in signed_bytes(PARAMETER_NAMES[p]):
            h = fnv_step(h, b)
        h = fnv_step(h, PARAMETER_TYPES[p])
        h = fnv_step(h, ARRAY_SIZES[p])
    for members in INTERFACES:
        for word in range(5):
            h = fnv_step(h, sum(1 << (p - 32 * word) for p in members if 32 * word <= p < 32 * word + 32))
    for width in STATE_WIDTHS:
        h = fnv_step(h, width)
    return h


FEATURE_ORDER = [(0x01, "_SKN"), (0x02, "_BMP"), (0x10, "_ENV"), (0x04, "_SCM"), (0x08, "_LGT"), (0x20, "_AMB"),
                 (0x40, "_SPC")]
VARIANCE_ORDER = [(0x1, "_VND"), (0x2, "_2LGT"), (0x4, "_1LGT"), (0x8, "_0LGT"), (0x10, "_VNTM"),
                  (0x80000, "_DL0"), (0x100000, "_DL1"), (0x200000, "_DL2"), (0x20, "_7SL"), (0x40, "_6SL"),
                  (0x80, "_5SL"), (0x100, "_4SL"), (0x200, "_3SL"), (0x400, "_2SL"), (0x800, "_1SL"),
                  (0x8000, "_LQ"), (0x20000, "_FOG"), (0x1000, "_HQ"), (0x2000, "_MQ"), (0x4000, "_LQ"),
                  (0x40000, "_ATST")]


def bit_count(v):
    return bin(v).count("1")


def valid(f, v):
    if f & 0x04 and not f & 0x40:
        return False
    if v & 0x1 and not f & 0x08:
        return False
    if v & 0x8 and (v & 0x380001 or f & 0x46):
        return False
    lights = v & 0xE
    if bit_count(lights) > 1:
        return False
    count = 2 if lights & 0x2 else 1 if lights & 0x4 else 0 if lights & 0x8 else 3
    if v & 0x100000 and count < 2:
        return False
    if v & 0x200000 and (count != 3 or not v & 0x100000):
        return False
    if bit_count(v & 0xFE0) > 1 or bit_count(v & 0x7000) > 1:
        return False
    return True


def resource_name(effect_type, f, v):
    """The name LoadEffect asks for, or None when it refuses the combination."""
    name, _, features, variance = CATALOGUE[effect_type]
    f &= features
    v &= variance
    if v & 0x8:
        f &= ~0x46
    if not valid(f, v):
        return None
    out = name + "".join(s for m, s in FEATURE_ORDER if f & m)
    if v:
        out += "".join(s for m, s in VARIANCE_ORDER if v & m)
    return out + ".zqfxb"


assert resource_name(0, 0x09, 0x80002) == "NormalMap3Lights_SKN_LGT_2LGT_DL0.zqfxb"
assert resource_name(0, 0x7F, 0x8) == "NormalMap3Lights_SKN_ENV_LGT_AMB_0LGT.zqfxb"
assert resource_name(5, 0x7F, 0xFFFFFFFF) == "Text.zqfxb"

# --- the stream layout ----------------------------------------------------------------------------

block = ms.block
i32, u32, u64 = ms.i32, ms.u32, ms.u64
DEFAULT_STATE = (0x20012441, 0xF12, 0)  # the default render states, word by word
# word 0: flag0 1, z-enable 1 << 6, z-func 4 << 8, cull 2 << 12, alpha func 1 << 16, blend op 1 << 29
assert DEFAULT_STATE[0] == 1 | 1 << 6 | 4 << 8 | 2 << 12 | 1 << 16 | 1 << 29
assert DEFAULT_STATE[1] == 2 | 1 << 4 | 15 << 8


def f32(v):
    return struct.pack("<f", v)


def state_block(words):
    return block(block(b"".join(u32(w) for w in words)))  # the member's block, then mData's


def array(items):
    return block(i32(len(items)) + b"".join(items))


def program(name):
    """A program text: a file of tools/effect_programs/, bytes as they are, or None for none."""
    if name is None:
        return block(i32(0))
    if isinstance(name, bytes):
        text = name
    else:
        with open(os.path.join(PROGRAMS, name), "rb") as f:
            text = f.read()
    return block(i32(len(text)) + text)


def pass_body(vertex, fragment, streams=0, vparams=(), fparams=(), vconsts=(), fconsts=(),
              state=DEFAULT_STATE, mask=(0, 0, 0)):
    def locations(pairs):
        return array([i32(p) + i32(loc) for p, loc in pairs])

    def constants(items):
        return array([i32(loc) + block(b"".join(f32(x) for x in value)) for loc, value in items])

    return (program(vertex) + program(fragment) + block(u32(streams)) + locations(vparams) + locations(fparams)
            + constants(vconsts) + constants(fconsts) + state_block(state) + state_block(mask))


def technique(value, passes):
    return i32(value) + array(passes)


def data_block(class_name, platform, techniques):
    """A block in the binary's block list: the length word, the class hash, the members."""
    cg_body = block(i32(platform)) + array(techniques)
    return block(u64(ms.name_hash(class_name)) + block(cg_body))


def effect_binary(effect_type, features, variance, blocks, count=None):
    members = u32(state_hash()) + i32(1) + i32(effect_type) + u32(features) + u32(variance)
    n = len(blocks) if count is None else count
    return b"ERTM" + TABLE + members + i32(n) + b"".join(blocks)


# --- what the fixtures draw -----------------------------------------------------------------------

# "Text": texture times colour times a constant of the fragment program.
TEXT_TEXEL = (200, 100, 50, 255)    # the texture the test binds (bytes)
TEXT_TINT = (0.5, 1.0, 0.75, 1.0)   # sMaterialDiffuseColor (102), put at program.env[2]
TEXT_CONSTANT = (1.0, 0.5, 1.0, 1.0)  # a constant assignment at program.env[3]
TEXT_TINT_LOCATION = 2
TEXT_CONSTANT_LOCATION = 3


def text_expected():
    return tuple(int(TEXT_TEXEL[i] / 255.0 * TEXT_TINT[i] * TEXT_CONSTANT[i] * 255.0 + 0.5) for i in range(4))


def text_pass():
    return pass_body("text.vp", "text.fp", streams=0x3, fparams=[(102, TEXT_TINT_LOCATION), (60, 0)],
                     fconsts=[(TEXT_CONSTANT_LOCATION, TEXT_CONSTANT)])


# Techniques 0 to 6 of the full "NormalMap3Lights": technique t draws grey 30 * (t + 1), so a
# picture tells which technique is current.
def technique_colour(t):
    return 30 * (t + 1)


def flat_pass(t):
    return pass_body("flat.vp", "flat.fp", streams=0x1, fconsts=[(0, (technique_colour(t) / 255.0,) * 3 + (1.0,))])


# --- the assembly-program effects ----------------------------------------------------------------
#
# Floats below go through float32 (np-free: struct round trips) so the expectations are what a
# 32-bit pipeline computes.


def r32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def byte_of(x):
    return max(0, min(255, int(r32(x) * 255.0 + 0.5)))


# "project": the position through sWorldViewProjectionMatrix (vertex env 0..3) and the fragment
# echo (diffuse + silhouette) * ambient: parameters 102, 104 (material) at fragment env 4, 5 and 12
# (lights) at env 6.
ECHO_DIFFUSE = (0.25, 0.5, 0.125, 0.5)
ECHO_SILHOUETTE = (0.25, 0.0, 0.5, 0.5)
ECHO_AMBIENT = (1.0, 0.5, 0.75, 1.0)


def echo_expected():
    return tuple(byte_of(r32(r32(ECHO_DIFFUSE[i] + ECHO_SILHOUETTE[i]) * ECHO_AMBIENT[i])) for i in range(4))


def project_pass(fragment="echo.fp", fparams=((102, 4), (104, 5), (12, 6)), **kw):
    return pass_body("project.vp", fragment, streams=0x3, vparams=[(35, 0)], fparams=list(fparams), **kw)


# Registers of each interface by the rule: over the used, non-texture parameters of the interface,
# (first, last - first + 1) with last = location + ceil(bytes / 16) - 1.
def register_range(locations, k):
    used = [(p, l) for p, l in locations if p in INTERFACES[k] and not 60 <= p <= 93]
    if not used:
        return (0, 0)
    size = {S: 4, V: 16, M: 64, T: 4}
    first = min(l for _, l in used)
    last = max(l + (size[PARAMETER_TYPES[p]] * ARRAY_SIZES[p] + 15) // 16 - 1 for p, l in used)
    return (first, last - first + 1)


# A pass whose parameters spread over several interfaces, for the ranges: skinning matrices (18
# matrices, 72 registers), a matrix, vectors and scalars, textures (which take no register).
RANGES_VERTEX = [(35, 0), (29, 8), (136, 20), (55, 100), (12, 120), (4, 122), (13, 130), (36, 132), (60, 0)]
RANGES_FRAGMENT = [(102, 4), (104, 5), (12, 6), (97, 9), (60, 1), (117, 40)]


def ranges_pass():
    return pass_body("project.vp", "echo.fp", streams=0x3, vparams=RANGES_VERTEX, fparams=RANGES_FRAGMENT)


# Techniques 6, 0 and 3 in that order, each an opaque grey of its own.
TECHNIQUE_ORDER = (6, 0, 3)


def grey_of(t):
    return 40 + 20 * t


def grey_program(t):
    g = "%.9g" % r32(grey_of(t) / 255.0)
    return ("!!ARBfp1.0\n# Grey %d of 255.\nMOV result.color, { %s, %s, %s, 1.0 };\nEND\n"
            % (grey_of(t), g, g, g)).encode()


# Two passes: opaque red a quarter strong, then green at half strength added by the pass's own
# blend states (enable, one, one) under its mask.
BLEND_STATE = (DEFAULT_STATE[0] | 1 << 28, (DEFAULT_STATE[1] & ~0xFF) | 2 | 2 << 4, 0)
BLEND_MASK = (1 << 28, 0xFF, 0)


def two_pass_expected():
    return (byte_of(0.25), byte_of(0.5), 0, 255)


# Depth: a quad filling the view at view-space z through a right-handed perspective (fov 90
# degrees, aspect 1.25, near 1, far 100) and an orthographic box (-2..2, -2..2, near 1, far 100),
# both built here from their definitions; depth is z / w of the row vector (x, y, z, 1) times the
# matrix, drawn when 0 <= z <= w.
DEPTH_Z = (-0.9, -1.0, -1.01, -50.0, -100.0, -100.5)
NEAR, FAR = 1.0, 100.0


def perspective_rows(fovy, aspect, zn, zf):
    import math
    ys = r32(1.0 / math.tan(fovy / 2.0))
    xs = r32(ys / aspect)
    q = r32(zf / (zn - zf))
    return [[xs, 0, 0, 0], [0, ys, 0, 0], [0, 0, q, -1.0], [0, 0, r32(zn * q), 0]]


def ortho_rows(l, r, b, t, zn, zf):
    return [[r32(2 / (r - l)), 0, 0, 0], [0, r32(2 / (t - b)), 0, 0], [0, 0, r32(1 / (zn - zf)), 0],
            [r32((l + r) / (l - r)), r32((t + b) / (b - t)), r32(zn / (zn - zf)), 1.0]]


def depth_of(rows, z):
    cz = r32(r32(z * rows[2][2]) + rows[3][2])
    cw = r32(r32(z * rows[2][3]) + rows[3][3])
    drawn = 0.0 <= cz <= cw
    return drawn, r32(cz / cw)


def project_fixture():
    passes = [project_pass()]
    return effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, passes)])])


def asm_fixtures(f):
    f["project.zqfxb"] = project_fixture()
    f["ranges.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(0, [ranges_pass()])])])
    f["techniques.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(t, [pass_body("project.vp", grey_program(t), streams=0x1, vparams=[(35, 0)])])
        for t in TECHNIQUE_ORDER])])
    f["twopass.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", "red.fp", streams=0x1, vparams=[(35, 0)]),
        pass_body("project.vp", "green.fp", streams=0x1, vparams=[(35, 0)], state=BLEND_STATE, mask=BLEND_MASK),
    ])])])
    f["textured.zqfxb"] = effect_binary(5, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", "textured.fp", streams=0x3, vparams=[(35, 0)], fparams=[(60, 3)])])])])
    # The render utility's pixels. "Text" through the projection: the texel of unit 0 times the
    # tint at env[2].
    f["textprojected.zqfxb"] = effect_binary(5, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", "tinted.fp", streams=0x3, vparams=[(35, 0)], fparams=[(102, 2), (60, 0)])])])])
    # A full-screen effect of three passes: greys 40 and 60, then sRenderTargetMap (72) on unit 0
    # added by the pass's own blend states, so a picture tells which passes drew.
    f["fullscreen.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", grey_program(0), streams=0x1, vparams=[(35, 0)]),
        pass_body("project.vp", grey_program(1), streams=0x1, vparams=[(35, 0)]),
        pass_body("project.vp", "textured.fp", streams=0x3, vparams=[(35, 0)], fparams=[(72, 0)],
                  state=BLEND_STATE, mask=BLEND_MASK)])])])
    # Technique 0: a fragment program that does not compile, after a good first pass; technique 3
    # stays usable.
    f["broken.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(0, [project_pass(), project_pass(fragment="broken.fp"), project_pass()]),
        technique(3, [project_pass()])])])
    # Locations past the limits, one technique each: a fragment vector at register 300 (past the
    # 256 environment parameters of the test machine), a vertex matrix at 510 (past the 512
    # registers), a texture on unit 40; technique 3 is fine.
    f["overlimit.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(0, [project_pass(fparams=[(102, 300)])]),
        technique(1, [pass_body("project.vp", "echo.fp", streams=0x1, vparams=[(35, 510)])]),
        technique(2, [project_pass(fparams=[(60, 40)])]),
        technique(3, [project_pass()])])])
    # Technique 0's pass has no fragment program: it cannot draw, so the technique is emptied.
    f["empty.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(0, [pass_body("project.vp", None, streams=0x1, vparams=[(35, 0)])]),
        technique(3, [project_pass()])])])
    # Entries outside the tables: technique value 9 and parameter 150 are skipped.
    f["outside.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [
        technique(9, [project_pass()]),
        technique(0, [project_pass(fparams=[(102, 4), (150, 7), (104, 5), (12, 6)])])])])
    # The mesh drawing's pixels: "NormalMap3Lights" of no features (and its no-light variance) as
    # the position through sWorldViewProjectionMatrix and the texel of sDiffuseMap (60) on unit 0;
    # "ScenePreZ" as grey 40.
    textured_mesh = [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", "textured.fp", streams=0x3, vparams=[(35, 0)], fparams=[(60, 0)])])])]
    f["meshtextured.zqfxb"] = effect_binary(0, 0, 0, textured_mesh)
    f["meshtextured_0lgt.zqfxb"] = effect_binary(0, 0, 0x8, textured_mesh)
    f["meshprez.zqfxb"] = effect_binary(17, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [
        pass_body("project.vp", grey_program(0), streams=0x1, vparams=[(35, 0)])])])])
    # A GLSL block: p23 the matrix rows, p3c the texture, p66 the tint.
    f["glsl.zqfxb"] = effect_binary(5, 0, 0, [data_block("ZqEffectBinaryDataCg_GL", 6, [technique(0, [
        pass_body("glsl.vert", "glsl.frag", streams=0x3)])])])


# --- after effects --------------------------------------------------------------------------------
#
# Every after effect the device makes, with fragment programs of plain arithmetic over the buffers
# they read (texture units in the order of the inputs listed), so a picture tells which buffers a
# chain read and in which order it drew. Alpha is always 1.

AE_SAMPLERS = {"scene": 72, "x1": 73, "x2": 74, "x3": 75, "x4": 76, "temp": 78, "glow": 79, "shadow2d": 80,
               "diff": 81, "depth": 91, "outline": 92}


def ae_program(inputs, body):
    """A fragment program: a..c the texels of units 0..2, body lines computing r."""
    lines = ["!!ARBfp1.0", "# After-effect fixture: plain arithmetic.", "TEMP a, b, c, r;"]
    lines += ["PARAM p%d = program.env[%d];" % (k, k) for k in range(3)]
    for unit, name in enumerate(inputs):
        lines.append("TEX %s, fragment.texcoord[0], texture[%d], 2D;" % ("abc"[unit], unit))
    lines += body
    lines += ["MOV result.color.xyz, r;", "MOV result.color.w, 1.0;", "END", ""]
    return "\n".join(lines).encode()


def ae_pass(inputs, body, params=()):
    return pass_body("project.vp", ae_program(inputs, body), streams=0x3, vparams=[(35, 0)],
                     fparams=[(AE_SAMPLERS[name], unit) for unit, name in enumerate(inputs)] + list(params))


HALF = ["MUL r, a, 0.5;"]
COPY = ["MOV r, a;"]
AE_EFFECTS = [  # (catalogue name, type, passes as (inputs, body[, parameters]))
    # Three passes ping-pong: the scene copied, then halved twice, each pass reading the last.
    ("FX_Simple", 38, [(["scene"], COPY), (["temp"], HALF), (["temp"], HALF)]),
    ("FX_GaussianBlurX1", 34, [(["scene"], HALF), (["temp"], HALF), (["temp"], COPY)]),
    ("FX_GaussianBlurX2", 35, [(["x1"], HALF)]),
    ("FX_GaussianBlurX3", 36, [(["x2"], COPY)]),
    ("FX_GaussianBlurX4", 37, [(["x3"], COPY)]),
    ("FX_DepthOfField", 32, [(["scene", "x1", "x2"], ["ADD r, a, b;", "ADD r, r, c;", "MUL r, r, 0.5;"])]),
    ("FX_Glow", 31, [(["scene", "x4"], ["ADD r, a, b;"])]),
    ("FX_DimSelection", 33, [(["scene", "glow"], ["MUL r, a, b;"])]),
    ("FX_2DShadowDiffMask", 29, [(["shadow2d", "x3"], ["ADD r, a, b;", "MUL r, r, 0.5;"])]),
    ("FX_2DShadowFinal", 30, [(["scene", "diff"], ["MUL r, a, b;"])]),
] + [("FX_ShadowMap%dBlur" % n, 21 + n, [(["scene"], COPY)]) for n in range(8)] + [
    # colorPlaneColor (117) at env[0], colorPlaneOpacity (118) at env[1].x: a mix towards the tint.
    ("FX_Color", 40, [(["scene"], ["LRP r, p1.x, p0, a;"], [(117, 0), (118, 1)])]),
    # levelsIntensity (121) at env[2].x.
    ("FX_Levels", 41, [(["scene"], ["MUL r, a, p2.x;"], [(121, 2)])]),
    ("FX_Outline", 47, [(["depth"], HALF)]),
    ("FX_OutlineBlur", 49, [(["outline"], COPY)]),
    ("FX_FinalOutline", 48, [(["scene", "outline"], ["SUB r, a, b;"])]),
]
assert len(AE_EFFECTS) == 23


def after_effect_fixtures(f):
    for name, effect_type, passes in AE_EFFECTS:
        built = [ae_pass(*p) for p in passes]
        f["%s.zqfxb" % name] = effect_binary(effect_type, 0, 0, [
            data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, built)])])


# The chain model: what the back buffer holds after the chains of a frame, from the scene-drawn
# buffers below, every stage rounded to bytes as an 8-bit target stores it.
AE_SCENE = (200, 100, 40)
AE_GLOW = (80, 160, 240)
AE_SHADOW2D = (120, 60, 200)
AE_DEPTH = (40, 20, 60)
AE_TINT = (0.0, 0.5, 1.0)
AE_OPACITY = 0.25
AE_LEVELS = 1.5


def stage(f, *inputs):
    """A pass: f of the inputs as 0..1 floats (float32), stored as bytes."""
    values = [tuple(r32(v / 255.0) for v in x) for x in inputs]
    return tuple(byte_of(f(*(v[i] for v in values))) for i in range(3))


def ae_blurs(source):
    """The blur levels from what the first blur reads: halved, halved and copied; a halving; two
    copies."""
    x1 = stage(lambda a: a, stage(lambda a: r32(a * 0.5), stage(lambda a: r32(a * 0.5), source)))
    x2 = stage(lambda a: r32(a * 0.5), x1)
    return x1, x2, x2, x2


def ae_chain(name, scene):
    """The scene image after one chain (the outline chain leaves it unchanged)."""
    if name == "simple":
        return stage(lambda a: r32(a * 0.5), stage(lambda a: r32(a * 0.5), stage(lambda a: a, scene)))
    if name == "glow":  # the first blur reads the glow buffer in place of the scene
        return stage(lambda a, b: r32(a + b), scene, ae_blurs(AE_GLOW)[3])
    if name == "dof":
        x1, x2, _, _ = ae_blurs(scene)
        return stage(lambda a, b, c: r32(r32(r32(a + b) + c) * 0.5), scene, x1, x2)
    if name == "2dshadow":  # the first blur reads the 2D-shadow buffer
        diff = stage(lambda a, b: r32(r32(a + b) * 0.5), AE_SHADOW2D, ae_blurs(AE_SHADOW2D)[2])
        return stage(lambda a, b: r32(a * b), scene, diff)
    if name == "color":
        tint = [r32(t) for t in AE_TINT]
        out = []
        for i in range(3):
            a = r32(scene[i] / 255.0)
            out.append(byte_of(r32(r32(AE_OPACITY * tint[i]) + r32(r32(1.0 - AE_OPACITY) * a))))
        return tuple(out)
    if name == "levels":
        return stage(lambda a: r32(a * AE_LEVELS), scene)
    if name == "outline":
        outline = stage(lambda a: r32(a * 0.5), AE_DEPTH)
        return stage(lambda a, b: r32(a - b), scene, outline)
    raise ValueError(name)


AE_CASES = [("glow", ["glow"]), ("dof", ["dof"]), ("2dshadow", ["2dshadow"]), ("color", ["color"]),
            ("levels", ["levels"]), ("outline", ["outline"]), ("simple", ["simple"]),
            ("together", ["glow", "dof", "2dshadow", "color", "levels", "outline"])]


def after_effects_text():
    lines = ["# key values (tools/make_effect_fixtures.py): the buffers the scene draws, the settings,",
             "# and per case the back buffer after its chains",
             "scene %d %d %d" % AE_SCENE, "glow %d %d %d" % AE_GLOW, "shadow2d %d %d %d" % AE_SHADOW2D,
             "depth %d %d %d" % AE_DEPTH, "tint %r %r %r" % AE_TINT, "opacity %r" % AE_OPACITY,
             "levels %r" % AE_LEVELS]
    # Targets on the test window of 1280 x 1024: the blur base is 512 (a quarter of 1280 is above
    # 256), halved per level; the outline buffer twice the window at toon quality 0.
    width, height = 1280, 1024
    quarter = max(width, height) // 4
    base = 512 if quarter > 256 else 128 if quarter <= 128 else 256
    for level in range(1, 5):
        lines.append("size_%d %d %d" % (level, base >> (level - 1), base >> (level - 1)))
    lines.append("size_0 %d %d" % (width, height))
    lines.append("size_8 %d %d" % (width, height))
    lines.append("size_20 %d %d" % (2 * width, 2 * height))
    for name, chains in AE_CASES:
        image = AE_SCENE
        for chain in chains:
            image = ae_chain(chain, image)
        lines.append("case_%s %d %d %d" % ((name,) + image))
    return "\n".join(lines + frame_lines()) + "\n"


# Two scenes drawn through the frame's after-effect path (tests/lifecycle/GLGameRenderTest.cpp):
# scenes fill halves or quadrants of the screen with flat colours, the scene buffer is cleared to
# the device's clear colour first. What the frame's order gives:
# - a scene without after effects is drawn after the chains, straight over their picture;
# - every after-effect scene's colour pass asks for the scene buffer cleared, but a target is
#   cleared only when it becomes current: when no other buffer is drawn between two after-effect
#   scenes (no glow, 2D shadow or cartoon step), the second draws over the first's image; when one
#   is (glow), the second scene's clear wipes the first's image and the chains see only the second's;
# - the colour and levels settings are copied from each after-effect scene as it is rendered, so
#   the last one's serve every chain of the frame;
# - each after-effect scene queues its own glow, so with two of them the glow is added twice,
#   both times from the glow buffer as the last scene drew it.
FRAME_CLEAR = (60, 40, 20)
FRAME_A = (120, 30, 90)         # the first after-effect scene: the left half
FRAME_B = (30, 100, 60)         # the second: the top half
FRAME_PLAIN = (10, 220, 130)    # the scene without after effects: the top-right quadrant
FRAME_GLOW_A = (200, 0, 100)    # glow emitters: the first scene's on the left half,
FRAME_GLOW_B = (40, 160, 80)    # the second's on the right half
FRAME_GLOW_CLEAR_A = (16, 32, 8)
FRAME_GLOW_CLEAR_B = (80, 8, 48)
FRAME_TINT_A = (0.25, 0.75, 0.5)
FRAME_OPACITY_A = 0.5
FRAME_LEVELS_A = 1.25
FRAME_TINT_B = (1.0, 0.25, 0.0)
FRAME_OPACITY_B = 0.25
FRAME_LEVELS_B = 1.5
FRAME_SHADOW2D = (100, 180, 60)  # the 2D-shadow drawing: the top half (cleared white)
FRAME_DEPTH = (40, 20, 60)       # the cartoon depth drawing: the right half (cleared black)
# Sample points, rows from the bottom: the middle of each quadrant.
FRAME_REGIONS = ("bottom_left", "bottom_right", "top_left", "top_right")


def frame_color(image, tint, opacity):
    out = []
    for i in range(3):
        a = r32(image[i] / 255.0)
        out.append(byte_of(r32(r32(r32(opacity) * r32(tint[i])) + r32(r32(1.0 - r32(opacity)) * a))))
    return tuple(out)


def frame_levels(image, k):
    return stage(lambda a: r32(a * r32(k)), image)


def frame_glow(image, glow):
    return stage(lambda a, b: r32(a + b), image, ae_blurs(glow)[3])


def frame_2dshadow(image, shadow):
    """The 2D-shadow chain: the first blur reads the 2D-shadow buffer."""
    diff = stage(lambda a, b: r32(r32(a + b) * 0.5), shadow, ae_blurs(shadow)[2])
    return stage(lambda a, b: r32(a * b), image, diff)


def frame_outline(image, depth):
    return stage(lambda a, b: r32(a - b), image, stage(lambda a: r32(a * 0.5), depth))


def frame_cases():
    """Per case the back buffer at the four sample points."""
    cases = []
    # The plain scene listed first still goes over the after-effect scene's chains (colour, then
    # levels, the last into the back buffer).
    def room(x):
        return frame_levels(frame_color(x, FRAME_TINT_A, FRAME_OPACITY_A), FRAME_LEVELS_A)
    cases.append(("plain_over", (room(FRAME_A), room(FRAME_CLEAR), room(FRAME_A), FRAME_PLAIN)))
    # Two after-effect scenes, the first with colour, the second with levels, no buffer step
    # between them: the second draws over the first's image, and the colour chain the first queued
    # uses the second's colour settings.
    def second(x):
        return frame_levels(frame_color(x, FRAME_TINT_B, FRAME_OPACITY_B), FRAME_LEVELS_B)
    cases.append(("two_effects", (second(FRAME_A), second(FRAME_CLEAR), second(FRAME_B), second(FRAME_B))))
    # Two after-effect scenes with glow: the first scene's glow step makes the glow buffer current,
    # so the second scene's colour pass clears the scene buffer again and wipes the first's image;
    # two glow chains over the second scene's image, both blurring the second scene's glow buffer
    # (its clear colour on the left, its emitter on the right).
    def glowed(x, glow):
        return frame_glow(frame_glow(x, glow), glow)
    cases.append(("two_glows", (glowed(FRAME_CLEAR, FRAME_GLOW_CLEAR_B), glowed(FRAME_CLEAR, FRAME_GLOW_B),
                                glowed(FRAME_B, FRAME_GLOW_CLEAR_B), glowed(FRAME_B, FRAME_GLOW_B))))
    # One after-effect scene with every effect (glow, depth of field, 2D shadow, colour, levels,
    # cartoon outlines: the chains in that order) and the plain scene over them. The buffers the
    # scene steps drew: the glow buffer cleared to the scene's glow clear colour, the 2D-shadow
    # buffer to white, the cartoon depth buffer to black.
    white, black = (255, 255, 255), (0, 0, 0)

    def every(x, glow, shadow, depth):
        x = frame_glow(x, glow)
        x = ae_chain("dof", x)
        x = frame_2dshadow(x, shadow)
        x = frame_color(x, FRAME_TINT_A, FRAME_OPACITY_A)
        x = frame_levels(x, FRAME_LEVELS_A)
        return frame_outline(x, depth)
    cases.append(("together", (every(FRAME_A, FRAME_GLOW_A, white, black),
                               every(FRAME_CLEAR, FRAME_GLOW_CLEAR_A, white, FRAME_DEPTH),
                               every(FRAME_A, FRAME_GLOW_A, FRAME_SHADOW2D, black), FRAME_PLAIN)))
    return cases


def frame_lines():
    lines = ["# two scenes through the frame: the scenes' colours and settings, then per case and",
             "# sample point the back buffer",
             "frame_clear %d %d %d" % FRAME_CLEAR, "frame_a %d %d %d" % FRAME_A, "frame_b %d %d %d" % FRAME_B,
             "frame_plain %d %d %d" % FRAME_PLAIN, "frame_glow_a %d %d %d" % FRAME_GLOW_A,
             "frame_glow_b %d %d %d" % FRAME_GLOW_B, "frame_glow_clear_a %d %d %d" % FRAME_GLOW_CLEAR_A,
             "frame_glow_clear_b %d %d %d" % FRAME_GLOW_CLEAR_B, "frame_tint_a %r %r %r" % FRAME_TINT_A,
             "frame_opacity_a %r" % FRAME_OPACITY_A, "frame_levels_a %r" % FRAME_LEVELS_A,
             "frame_tint_b %r %r %r" % FRAME_TINT_B, "frame_opacity_b %r" % FRAME_OPACITY_B,
             "frame_levels_b %r" % FRAME_LEVELS_B, "frame_shadow2d %d %d %d" % FRAME_SHADOW2D,
             "frame_depth %d %d %d" % FRAME_DEPTH]
    for name, pixels in frame_cases():
        for region, rgb in zip(FRAME_REGIONS, pixels):
            lines.append("frame_%s_%s %d %d %d" % ((name, region) + rgb))
    return lines


# --- the shadow picture ---------------------------------------------------------------------------
#
# The effects the shadow picture test draws its meshes with (tests/lifecycle/GLShadowPictureTest.cpp,
# scene and expectations from tools/make_shadow_picture_golden.py), each written out under the
# catalogue's resource name behind the prefix "shadowpic_":
#   - "SceneShadowMap": the position through sWorldViewProjectionMatrix (the light camera's) and
#     the light-space depth z / w as the colour, into the float shadow map;
#   - "SceneShadowBuffer" with one visible map ("_1SL"): the view-space position (sWorldViewMatrix)
#     through sLightDirShadow0Matrix into the light's clip space, to map coordinates
#     u = x / 2 + 1 / 2, v = 1 / 2 - y / 2 (the matrix turned y over; the map's first row is the
#     light's bottom), the texel of sShadowMap; fragments whose depth less a bias of 0.005 is not
#     behind the map's, or that fall outside the map, are dropped; the rest multiply the target by
#     the blend colour (the scene's shadow colour); without a visible map it drops everything;
#   - the colour pass: "NormalMap3Lights" of no features (and its variance for no lights: a light
#     that casts shadows lights nothing), the nearest texel of sDiffuseMap.
# None of them culls faces; the colour pass and the map write depth.

SHADOW_BIAS = 0.005
NO_CULL = (DEFAULT_STATE[0] & ~(3 << 12)) | 1 << 12 | 1 << 7  # cull none, depth write on
NO_CULL_MASK = (3 << 12 | 1 << 7, 0, 0)
# Blend on, no depth write: source times zero plus target times the blend colour (14).
SHADOW_BLEND = (((DEFAULT_STATE[0] & ~(3 << 12)) | 1 << 12 | 1 << 28) & ~(1 << 7),
                (DEFAULT_STATE[1] & ~0xFF) | 1 | 14 << 4, 0)
SHADOW_BLEND_MASK = (1 << 28 | 3 << 12 | 1 << 7, 0xFF, 0)

SHADOW_MAP_VP = b"""!!ARBvp1.0
# The position through sWorldViewProjectionMatrix (env 0..3), also handed on as texcoord 0.
PARAM row[4] = { program.env[0..3] };
TEMP p;
MUL p, row[0], vertex.attrib[0].x;
MAD p, row[1], vertex.attrib[0].y, p;
MAD p, row[2], vertex.attrib[0].z, p;
MAD p, row[3], vertex.attrib[0].w, p;
MOV result.position, p;
MOV result.texcoord[0], p;
END
"""

SHADOW_MAP_FP = b"""!!ARBfp1.0
# The depth z / w as the colour.
TEMP d;
RCP d.w, fragment.texcoord[0].w;
MUL d, fragment.texcoord[0].zzzz, d.wwww;
MOV result.color.xyz, d;
MOV result.color.w, 1.0;
END
"""

SHADOW_BUFFER_VP = b"""!!ARBvp1.0
# The position through sWorldViewProjectionMatrix (env 0..3); the view-space position through
# sWorldViewMatrix (env 4..7), then through sLightDirShadow0Matrix (env 8..11) into the light's
# clip space, handed on as texcoord 0.
PARAM row[4] = { program.env[0..3] };
PARAM view[4] = { program.env[4..7] };
PARAM shadow[4] = { program.env[8..11] };
TEMP p, v, l;
MUL p, row[0], vertex.attrib[0].x;
MAD p, row[1], vertex.attrib[0].y, p;
MAD p, row[2], vertex.attrib[0].z, p;
MAD result.position, row[3], vertex.attrib[0].w, p;
MUL v, view[0], vertex.attrib[0].x;
MAD v, view[1], vertex.attrib[0].y, v;
MAD v, view[2], vertex.attrib[0].z, v;
MAD v, view[3], vertex.attrib[0].w, v;
MUL l, shadow[0], v.x;
MAD l, shadow[1], v.y, l;
MAD l, shadow[2], v.z, l;
MAD l, shadow[3], v.w, l;
MOV result.texcoord[0], l;
END
"""

SHADOW_BUFFER_FP = ("""!!ARBfp1.0
# Kept only where this depth less the bias lies behind the shadow map's and inside the map.
TEMP l, uv, map, t, b;
RCP l.w, fragment.texcoord[0].w;
MUL l.xyz, fragment.texcoord[0], l.w;
MAD uv, l, { 0.5, -0.5, 0.0, 0.0 }, { 0.5, 0.5, 0.0, 0.0 };
TEX map, uv, texture[0], 2D;
ADD t.x, l.z, -%s;
SLT t.x, map.x, t.x;
SUB b.xy, 1.0, uv;
MIN b.x, b.x, b.y;
MIN b.x, b.x, uv.x;
MIN b.x, b.x, uv.y;
SGE b.x, b.x, 0.0;
MUL t.x, t.x, b.x;
SUB t.x, t.x, 0.5;
KIL t.xxxx;
MOV result.color, { 0.0, 0.0, 0.0, 1.0 };
END
""" % ("%.9g" % SHADOW_BIAS)).encode()

DROP_ALL_FP = b"""!!ARBfp1.0
# Draws nothing.
KIL { -1.0, -1.0, -1.0, -1.0 };
MOV result.color, { 0.0, 0.0, 0.0, 1.0 };
END
"""

CATALOGUE_TYPE = {name: t for t, (name, _, _, _) in enumerate(CATALOGUE)}


def shadow_picture_fixtures(f):
    def put(type_name, variance, passes):
        effect_type = CATALOGUE_TYPE[type_name]
        name = resource_name(effect_type, 0, variance)
        assert name is not None
        f["shadowpic_" + name] = effect_binary(effect_type, 0, variance, [
            data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, passes)])])

    put("SceneShadowMap", 0, [pass_body(SHADOW_MAP_VP, SHADOW_MAP_FP, streams=0x1, vparams=[(35, 0)],
                                        state=(NO_CULL, DEFAULT_STATE[1], 0), mask=NO_CULL_MASK)])
    buffer_params = dict(streams=0x1, vparams=[(35, 0), (34, 4), (36, 8)], state=SHADOW_BLEND, mask=SHADOW_BLEND_MASK)
    put("SceneShadowBuffer", 0x800, [pass_body(SHADOW_BUFFER_VP, SHADOW_BUFFER_FP, fparams=[(82, 0)], **buffer_params)])
    put("SceneShadowBuffer", 0, [pass_body(SHADOW_BUFFER_VP, DROP_ALL_FP, **buffer_params)])
    for variance in (0, 0x8):
        put("NormalMap3Lights", variance, [pass_body("project.vp", "textured.fp", streams=0x3, vparams=[(35, 0)],
                                                     fparams=[(60, 0)], state=(NO_CULL, DEFAULT_STATE[1], 0),
                                                     mask=NO_CULL_MASK)])


def fixtures():
    f = {}
    asm_fixtures(f)
    after_effect_fixtures(f)
    shadow_picture_fixtures(f)
    f["Text.zqfxb"] = effect_binary(5, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [text_pass()])])])
    full = [data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(t, [flat_pass(t)]) for t in range(7)])]
    f["NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC.zqfxb"] = effect_binary(0, 0x7F, 0, full)
    f["NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC_2LGT.zqfxb"] = effect_binary(0, 0x7F, 0x2, full)
    f["NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC_1LGT.zqfxb"] = effect_binary(0, 0x7F, 0x4, full)
    one = [technique(0, [flat_pass(0)])]
    two = [technique(0, [flat_pass(0)]), technique(1, [flat_pass(1)])]
    f["noblock.zqfxb"] = effect_binary(20, 0, 0, [])
    # Three passes of one technique, for drawing all or one of them.
    f["threepass.zqfxb"] = effect_binary(20, 0, 0, [
        data_block("ZqEffectBinaryDataAsm_GL", 6, [technique(0, [flat_pass(0), flat_pass(1), flat_pass(2)])])])
    f["glslonly.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataCg_GL", 6, one)])
    f["platform1.zqfxb"] = effect_binary(20, 0, 0, [data_block("ZqEffectBinaryDataAsm_GL", 1, one)])
    # The first block for the platform counts: one technique, not two. Other platforms' and
    # languages' blocks around it are read and dropped.
    f["twoblocks.zqfxb"] = effect_binary(20, 0, 0, [
        data_block("ZqEffectBinaryDataAsm_GL", 2, two), data_block("ZqEffectBinaryDataCg_GL", 6, two),
        data_block("ZqEffectBinaryDataAsm_GL", 6, one), data_block("ZqEffectBinaryDataAsm_GL", 6, two)])
    # A block of a class nobody registered is skipped; the next one is read.
    f["unknownclass.zqfxb"] = effect_binary(20, 0, 0, [
        block(u64(ms.name_hash("ZqEffectBinaryDataMystery")) + b"\x01\x02\x03\x04\x05"),
        data_block("ZqEffectBinaryDataAsm_GL", 6, one)])
    return f


def expected_text():
    lines = ["# key value (tools/make_effect_fixtures.py)",
             "state_crc 0x%08X" % state_hash(),
             "text_texel %d %d %d %d" % TEXT_TEXEL,
             "text_tint %r %r %r %r" % TEXT_TINT,
             "text_expected %d %d %d %d" % text_expected()]
    lines += ["technique_grey_%d %d" % (t, technique_colour(t)) for t in range(7)]
    lines.append("echo_diffuse %r %r %r %r" % ECHO_DIFFUSE)
    lines.append("echo_silhouette %r %r %r %r" % ECHO_SILHOUETTE)
    lines.append("echo_ambient %r %r %r %r" % ECHO_AMBIENT)
    lines.append("echo_expected %d %d %d %d" % echo_expected())
    for side, locations in (("vertex", RANGES_VERTEX), ("fragment", RANGES_FRAGMENT)):
        for k in range(7):
            lines.append("range_%s_%d %d %d" % ((side, k) + register_range(locations, k)))
    lines += ["order_grey_%d %d" % (t, grey_of(t)) for t in TECHNIQUE_ORDER]
    lines.append("two_pass_expected %d %d %d %d" % two_pass_expected())
    for name, rows in (("perspective", perspective_rows(r32(3.14159265 / 2), 1.25, NEAR, FAR)),
                       ("ortho", ortho_rows(-2.0, 2.0, -2.0, 2.0, NEAR, FAR))):
        for z in DEPTH_Z:
            drawn, depth = depth_of(rows, z)
            lines.append("depth_%s_%r %d %.9g" % (name, z, int(drawn), depth))
    return "\n".join(lines) + "\n"


def validate_text():
    """Random requests, biased towards the bits that meet in the rules."""
    rng = random.Random(21)
    lines = ["# type features variance resource-or-minus (tools/make_effect_fixtures.py)"]
    interesting = [0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x20000,
                   0x40000, 0x80000, 0x100000, 0x200000]
    for _ in range(600):
        effect_type = rng.choice([0, 0, 0, 0, 10, 47, 53, 5, rng.randrange(54)])
        features = rng.randrange(0x80)
        variance = 0
        for bit in interesting:
            if rng.random() < 0.18:
                variance |= bit
        if rng.random() < 0.05:
            variance |= rng.getrandbits(32)
        name = resource_name(effect_type, features, variance)
        lines.append("%d 0x%02X 0x%08X %s" % (effect_type, features, variance, name or "-"))
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "tests", "data", "effect")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(fixtures().items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "expected.txt"), "w", newline="\n") as f:
        f.write(expected_text())
    with open(os.path.join(out, "validate.txt"), "w", newline="\n") as f:
        f.write(validate_text())
    with open(os.path.join(out, "after_effects.txt"), "w", newline="\n") as f:
        f.write(after_effects_text())


if __name__ == "__main__":
    main()
