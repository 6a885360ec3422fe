#!/usr/bin/env python3
"""Writes the scene file fixtures of tests/data/scene/.

A scene file is a binary object stream (version 3, "ERTM" plain or scrambled as the engine
writes every stream), laid out by hand from the documented "scene" form with the checksums and
the property-set layout of make_stream_fixtures.py and make_prop_fixtures.py; nothing comes
from the engine.

Body of a scene (each member in a length block unless its class has flag 0x2):
  mbHidden             bool '1'/'0'
  mName                length block: the scene's resource name
  mReferencedScenes    length block: int32 count, then each scene's resource name
  mbAfterEffectEnabled bool
  mGlowClearColor      Color: four floats r, g, b, a (flag 0x2, member-wise)
  mb2DShadowEnabled    bool, then five floats (size, contour and background intensity, z range)
  mFXColorActive       bool, mFXColor (Color), mFXColorOpacity (float)
  mFXLevelsActive      bool, then three floats (black, white, intensity)
  agent list           length block: int32 count, then per entry mAgentName (length block) and
                       mAgentSceneProps (length block: a property-set body)

Version table in the order a writer meets the classes: Scene, Color, Scene::AgentInfo,
PropertySet, Flags, Symbol.

Usage: make_scene_fixtures.py [output folder]   (default tests/data/scene)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stream_fixtures import version_crc, scramble, SCRAMBLED_MAGIC  # noqa: E402
import make_prop_fixtures as prop  # noqa: E402
from make_prop_fixtures import i32, f32, text, block, stream, set_body, groups_v1  # noqa: E402

CRC_NUMBER = version_crc(False, [])
CRC_STRING = version_crc(True, [])
CRC_DCARRAY = version_crc(True, [("Baseclass_ContainerInterface", CRC_STRING), ("mSize", CRC_NUMBER),
                                 ("mCapacity", CRC_NUMBER)])
CRC_COLOR = version_crc(False, [("r", CRC_NUMBER), ("g", CRC_NUMBER), ("b", CRC_NUMBER), ("a", CRC_NUMBER)])
CRC_SCENE = version_crc(True, [
    ("mbHidden", CRC_NUMBER), ("mName", CRC_STRING), ("mReferencedScenes", CRC_DCARRAY),
    ("mbAfterEffectEnabled", CRC_NUMBER), ("mGlowClearColor", CRC_COLOR), ("mb2DShadowEnabled", CRC_NUMBER),
    ("m2DShadowSize", CRC_NUMBER), ("m2DShadowCIntensity", CRC_NUMBER), ("m2DShadowBIntensity", CRC_NUMBER),
    ("m2DShadowZMin", CRC_NUMBER), ("m2DShadowZMax", CRC_NUMBER), ("mFXColorActive", CRC_NUMBER),
    ("mFXColor", CRC_COLOR), ("mFXColorOpacity", CRC_NUMBER), ("mFXLevelsActive", CRC_NUMBER),
    ("mFXLevelsBlack", CRC_NUMBER), ("mFXLevelsWhite", CRC_NUMBER), ("mFXLevelsIntensity", CRC_NUMBER)])
CRC_AGENT_INFO = version_crc(True, [("mAgentName", CRC_STRING), ("mAgentSceneProps", prop.CRC_PROPERTY_SET)])

CLASSES = [("Scene", CRC_SCENE), ("Color", CRC_COLOR), ("Scene::AgentInfo", CRC_AGENT_INFO)] + prop.BASE_CLASSES

# Symbol-valued keys: the 64-bit hash and an empty debug string.
prop.VALUE["Symbol"] = prop.sym

STREAMED = 0x8000  # the flag every entry's set carries once it has been read or written


def boolean(v):
    return b"1" if v else b"0"


def color(c):
    return b"".join(f32(x) for x in c)


def entry(name, keys, parents=(), flags=0):
    return block(text(name)) + block(set_body(1, flags, list(parents), groups_v1(keys)))


def scene_body(name, refs, entries, hidden=False, settings=None):
    s = settings or {}
    body = boolean(hidden) + block(text(name)) + block(i32(len(refs)) + b"".join(text(r) for r in refs))
    body += boolean(s.get("ae", False)) + color(s.get("glow", (0.0, 0.0, 0.0, 1.0)))
    body += boolean(s.get("shadow", False)) + b"".join(f32(v) for v in s.get("shadow_values", (0.0,) * 5))
    body += boolean(s.get("fx_color", False)) + color(s.get("fx", (0.0, 0.0, 0.0, 1.0))) + f32(s.get("fx_opacity", 0.0))
    body += boolean(s.get("levels", False)) + b"".join(f32(v) for v in s.get("levels_values", (0.0,) * 3))
    return body + block(i32(len(entries)) + b"".join(entries))


def scrambled(body, classes):
    """As the engine writes: the version-3 scrambled magic, then table and body scrambled."""
    table = i32(len(classes)) + b"".join(struct.pack("<QI", prop.symbol(n), c) for n, c in classes)
    return SCRAMBLED_MAGIC[3] + scramble(3, table + body)


SETTINGS = {"ae": True, "glow": (0.25, 0.5, 0.75, 1.0), "shadow": True, "shadow_values": (2.0, 0.5, 0.25, -1.0, 8.0),
            "fx_color": True, "fx": (1.0, 0.5, 0.0, 1.0), "fx_opacity": 0.5, "levels": True,
            "levels_values": (0.125, 0.875, 0.75)}

FOREST_ENTRIES = [
    entry("adv_forest.scene", {"Scene: Start Visibility": ("bool", True)}),
    entry("Guide", {"Scene: Attached": ("bool", True), "Scene: Attach Agent": ("String", "Lamp Post"),
                    "Scene: Attach Node": ("Symbol", "hand")}),
    # transient in its own keys, and through its parent set
    entry("Lantern", {"Scene: Transient": ("bool", True)}),
    entry("Crate", {"Count": ("int", 3)}, parents=["transient_class.prop"]),
    # the same name in another letter case: kept in the list, not found by name
    entry("guide", {"Count": ("int", 2)}),
    entry("Lamp Post", {"Scene: Transient": ("bool", False), "Count": ("int", 1)}),
]

FIXTURES = {
    "transient_class.prop": stream(set_body(1, 0, [], groups_v1({"Scene: Transient": ("bool", True)})),
                                   prop.BASE_CLASSES),
    "adv_forest.scene": stream(scene_body("adv_forest.scene", ["adv_shared.scene"], FOREST_ENTRIES,
                                          settings=SETTINGS), CLASSES),
    "adv_shared.scene": stream(scene_body("adv_shared.scene", [], [entry("Lamp Post", {"Count": ("int", 9)})],
                                          hidden=True), CLASSES),
    # what the engine writes for a scene read from this file: scrambled, every entry's set
    # flagged as streamed, no transient entry
    "roundtrip.scene": scrambled(scene_body("roundtrip.scene", ["adv_shared.scene"], [
        entry("roundtrip.scene", {"Scene: Start Visibility": ("bool", False)}, flags=STREAMED),
        entry("Guide", {"Count": ("int", 7), "Name": ("String", "lantern")}, parents=["adv_base.prop"],
              flags=STREAMED),
    ], settings=SETTINGS), CLASSES),
    "adv_base.prop": stream(set_body(1, 0, [], groups_v1({"Radius": ("float", 4.0)})), prop.BASE_CLASSES),
}


def plain(name, refs, entries):
    return stream(scene_body(name, refs, entries), CLASSES)


# Scenes for activation: rooms to open, add and remove; a chain of three references whose "Hero"
# entries each add a key; two referenced scenes with the same agent; references in a cycle and to
# a scene that does not exist.
ACTIVATION = {
    "life_room.scene": plain("life_room.scene", [], [
        entry("life_room.scene", {}), entry("Door", {"Count": ("int", 1)}), entry("Chair", {})]),
    "life_hall.scene": plain("life_hall.scene", [], [entry("life_hall.scene", {}), entry("Lamp", {})]),
    "chain_a.scene": plain("chain_a.scene", ["chain_b.scene"], [entry("Hero", {"A": ("int", 1)})]),
    "chain_b.scene": plain("chain_b.scene", ["chain_c.scene"], [entry("Hero", {"B": ("int", 2)})]),
    "chain_c.scene": plain("chain_c.scene", [], [entry("Hero", {"C": ("int", 3)}), entry("Dog", {})]),
    "twin_main.scene": plain("twin_main.scene", ["twin_left.scene", "twin_right.scene"], []),
    "twin_left.scene": plain("twin_left.scene", [], [entry("Lamp", {"Side": ("int", 1)})]),
    "twin_right.scene": plain("twin_right.scene", [], [entry("Lamp", {"Side": ("int", 2)})]),
    "cycle_self.scene": plain("cycle_self.scene", ["cycle_self.scene"], [entry("Rock", {})]),
    "cycle_a.scene": plain("cycle_a.scene", ["cycle_b.scene"], [entry("Stone", {"A": ("int", 1)})]),
    "cycle_b.scene": plain("cycle_b.scene", ["cycle_a.scene"], [entry("Stone", {"B": ("int", 2)})]),
    "missing_ref.scene": plain("missing_ref.scene", ["nowhere.scene"], [entry("Tree", {})]),
}
FIXTURES.update(ACTIVATION)

# Damaged files: each must fail to load, with a console line and no scene.
SHORT = [entry("Guide", {"Count": ("int", 1)})]
DAMAGED = {
    # an agent list claiming 0x7FFFFFFF entries, and a negative count
    "huge_entries.scene": stream(scene_body("huge_entries.scene", [], [])[:-8] + block(i32(0x7FFFFFFF) + SHORT[0]),
                                 CLASSES),
    "negative_entries.scene": stream(scene_body("negative_entries.scene", [], [])[:-8] + block(i32(-3)), CLASSES),
    # a referenced-scene list claiming 0x40000000 names
    "huge_refs.scene": stream(boolean(False) + block(text("huge_refs.scene")) + block(i32(0x40000000) + text("x.scene"))
                              + scene_body("", [], SHORT)[17:], CLASSES),
    # an entry whose property set claims 0x10000000 keys
    "bad_entry_set.scene": stream(scene_body("bad_entry_set.scene", [], [
        block(text("Guide")) + block(set_body(1, 0, [], i32(1) + prop.sym("int") + i32(0x10000000)))]), CLASSES),
    # cut inside the second entry
    "truncated.scene": stream(scene_body("truncated.scene", [], FOREST_ENTRIES[:2])[:-10], CLASSES),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "scene")
    os.makedirs(out, exist_ok=True)
    for name, data in list(FIXTURES.items()) + list(DAMAGED.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
