#!/usr/bin/env python3
"""Writes the property-set file fixtures of tests/data/prop/.

Each fixture is a plain version-3 object stream ("ERTM", a signed 32-bit count of class version
entries of a 64-bit name hash and a 32-bit version CRC each, then the body), laid out by hand
from the documented ".prop" form with Python's zlib CRC-32 for class versions and a CRC-64/
ECMA-182 written here for name hashes; nothing comes from the engine.

Body of a set:
  mPropVersion    int32, no length block (int has class flag 0x2)
  mPropertyFlags  uint32, no length block (Flags has class flag 0x2; its one member is an int)
  mParentList     length block: int32 count, then each parent's resource name as a string
  keys            length block: int32 group count; per group the value class (version 1: its
                  name hash as a Symbol, the 64-bit hash and an empty debug string; version 0:
                  its name as a string), int32 key count, then per key its name (Symbol; version
                  0: a string) and its value. Flag 0x400: an embedded set body follows the groups
                  inside this block.
The writer's order: groups in the order their class is first met going through the keys in
ascending hash order, keys in that order inside each group.

Version table: PropertySet (blocked; members mPropVersion, mPropertyFlags, mParentList), Flags
(met as a member), Symbol (streamed through its own handler, which records itself), plus the
classes of member-wise values (the test's "ZqTexture" stand-in).

The preference fixtures of prefs/ are a game's default sets ("prefs_*.prop", plain streams) and
"saved_prefs.prop": the stored preferences the engine writes after the engine test's changes,
scrambled as the engine writes every stream (the block layout of make_stream_fixtures.py). Their
values add bool ('1' or '0'), Vector2 (member-wise: x and y floats, no blocks; it has a version
entry) and Set<String> (a count, then the texts in ascending order; no version entry).
lifecycle/prefs_game.prop is one more default set of the same kind, for the start-up tests.

Usage: make_prop_fixtures.py [output folder]   (default tests/data/prop)
"""

import os
import struct
import sys

# The checksums are the stream generator's, itself independent of the engine's code.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stream_fixtures import name_hash as symbol, version_crc, scramble, SCRAMBLED_MAGIC  # noqa: E402


CRC_NUMBER = version_crc(False, [])      # int, float, unsigned long long: flag 0x2, no members
CRC_BLOCKED_EMPTY = version_crc(True, [])  # String, List<...>
CRC_FLAGS = version_crc(False, [("mFlags", CRC_NUMBER)])
CRC_SYMBOL = version_crc(False, [("mCrc64", CRC_NUMBER)])
CRC_PROPERTY_SET = version_crc(True, [("mPropVersion", CRC_NUMBER), ("mPropertyFlags", CRC_FLAGS),
                                      ("mParentList", CRC_BLOCKED_EMPTY)])
CRC_TEXTURE = version_crc(True, [("mValue", CRC_NUMBER)])
CRC_VECTOR2 = version_crc(False, [("x", CRC_NUMBER), ("y", CRC_NUMBER)])  # Vector2 has class flag 0x2
assert CRC_FLAGS == 0x1D4ADBA7 and CRC_SYMBOL == 0x8472F3D3

BASE_CLASSES = [("PropertySet", CRC_PROPERTY_SET), ("Flags", CRC_FLAGS), ("Symbol", CRC_SYMBOL)]


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    return u32(len(s)) + s.encode()


def sym(s):
    return struct.pack("<Q", symbol(s)) + text("")


def block(data):
    return i32(len(data) + 4) + data


def stream(body, classes):
    head = b"ERTM" + i32(len(classes))
    for name, crc in classes:
        head += struct.pack("<QI", symbol(name), crc)
    return head + body


# Values by class: (class name, encoder).
VALUE = {
    "int": lambda v: i32(v),
    "float": lambda v: f32(v),
    "String": lambda v: text(v),
    "bool": lambda v: b"1" if v else b"0",
    "ZqTexture": lambda v: i32(v),  # member-wise: its one member "mValue" is an int, so no block
    "Vector2": lambda v: f32(v[0]) + f32(v[1]),
    "Set<String,less<String>>": lambda v: i32(len(v)) + b"".join(text(t) for t in sorted(v)),
}


def groups_v1(keys):
    """keys: {key name: (class name, value)} -> group bytes in the writer's order."""
    order = sorted(keys, key=symbol)
    classes = []
    for k in order:
        if keys[k][0] not in classes:
            classes.append(keys[k][0])
    out = i32(len(classes))
    for c in classes:
        members = [k for k in order if keys[k][0] == c]
        out += sym(c) + i32(len(members))
        for k in members:
            out += sym(k) + VALUE[c](keys[k][1])
    return out


def groups_v0(groups):
    """groups: [(class name as written, [(key text, value class, value)])], in file order."""
    out = i32(len(groups))
    for class_text, members in groups:
        out += text(class_text) + i32(len(members))
        for key, value_class, value in members:
            out += text(key) + VALUE[value_class](value)
    return out


def set_body(version, flags, parents, key_block):
    return i32(version) + u32(flags) + block(i32(len(parents)) + b"".join(text(p) for p in parents)) + block(key_block)


BASIC_KEYS = {"Count": ("int", 7), "Level": ("int", -2), "Name": ("String", "lantern"), "Radius": ("float", 1.5)}
BASE_KEYS = {"Radius": ("float", 4.0), "Colour": ("String", "red"), "Visible": ("bool", True)}
EMBEDDED = set_body(1, 0, [], groups_v1({"Ghost": ("int", 5)}))

FIXTURES = {
    # version 1 with a parent and keys of three classes (the writer's layout)
    "basic.prop": stream(set_body(1, 0, ["base.prop"], groups_v1(BASIC_KEYS)), BASE_CLASSES),
    # the parent of basic.prop and child.prop
    "base.prop": stream(set_body(1, 0, [], groups_v1(BASE_KEYS)), BASE_CLASSES),
    # a child of base.prop overriding one key
    "child.prop": stream(set_body(1, 0, ["base.prop"], groups_v1({"Colour": ("String", "blue")})), BASE_CLASSES),
    # version 0: classes and keys as text; "D3DTexture" is a retired name of "ZqTexture"
    "text_names.prop": stream(set_body(0, 0, [], groups_v0([
        ("int", [("Count", "int", 7), ("Level", "int", -2)]),
        ("String", [("Name", "String", "lantern")]),
        ("D3DTexture", [("Skin", "ZqTexture", 33)]),
    ])), [("PropertySet", CRC_PROPERTY_SET), ("Flags", CRC_FLAGS), ("ZqTexture", CRC_TEXTURE)]),
    # flags carrying the post-load bits 0x1000 and 0x2000, which a reader must not keep
    "queue_bits.prop": stream(set_body(1, 0x3100, [], groups_v1({"Count": ("int", 1)})), BASE_CLASSES),
    # flag 0x400: an embedded set (key "Ghost") follows the groups and is dropped
    "embedded.prop": stream(set_body(1, 0x400, [], groups_v1({"Count": ("int", 2)}) + EMBEDDED), BASE_CLASSES),
    # names itself as its parent
    "self_parent.prop": stream(set_body(1, 0, ["self_parent.prop"], groups_v1({"Count": ("int", 1)})),
                               BASE_CLASSES),
    # loop_a.prop and loop_b.prop name each other as parents
    "loop_a.prop": stream(set_body(1, 0, ["loop_b.prop"], groups_v1({"A": ("int", 1)})), BASE_CLASSES),
    "loop_b.prop": stream(set_body(1, 0, ["loop_a.prop"], groups_v1({"B": ("int", 2)})), BASE_CLASSES),
}

# Damaged files: each must fail to load, with a console line and no object.
good = set_body(1, 0, [], groups_v1(BASIC_KEYS))
DAMAGED = {
    # cut inside the key block
    "truncated.prop": stream(good[:-6], BASE_CLASSES),
    # 0x7FFFFFFF value classes
    "huge_groups.prop": stream(set_body(1, 0, [], i32(0x7FFFFFFF) + sym("int") + i32(0)), BASE_CLASSES),
    # a group claiming 0x10000000 keys
    "huge_keys.prop": stream(set_body(1, 0, [], i32(1) + sym("int") + i32(0x10000000) + sym("Count") + i32(1)),
                             BASE_CLASSES),
    # a negative key count
    "negative_keys.prop": stream(set_body(1, 0, [], i32(1) + sym("int") + i32(-4)), BASE_CLASSES),
    # a second group whose class no one describes
    "unknown_class.prop": stream(set_body(1, 0, [], i32(2)
                                          + sym("int") + i32(1) + sym("Count") + i32(3)
                                          + sym("NoSuchClass") + i32(1) + sym("Other") + i32(9)), BASE_CLASSES),
    # a parent list claiming 0x40000000 names
    "huge_parents.prop": stream(i32(1) + u32(0) + block(i32(0x40000000) + text("base.prop"))
                                + block(i32(0)), BASE_CLASSES),
}


def nested(depth):
    """A set whose embedded set embeds another, `depth` levels down."""
    if depth == 0:
        return set_body(1, 0, [], i32(0))
    return set_body(1, 0x400, [], i32(0) + nested(depth - 1))


DAMAGED["embedded_deep.prop"] = stream(nested(40), BASE_CLASSES)
FIXTURES["embedded_nested.prop"] = stream(nested(3), BASE_CLASSES)


# A game's default preference sets and the stored set the engine test saves (see
# tests/engine/PreferencesTest.cpp): "prefs_audio.prop" comes first by name, so its "Volume Music"
# hides the one of "prefs_general.prop".
STRING_SET = "Set<String,less<String>>"
PREFS_CLASSES = BASE_CLASSES + [("Vector2", CRC_VECTOR2)]
PREFS_SETS = {
    "prefs_audio.prop": {"Volume Music": ("float", 0.5), "Audio Mix Music": ("float", 0.25)},
    "prefs_gamewindow.prop": {"Window Size": ("Vector2", (800.0, 600.0)), "Windowed": ("bool", False),
                              "Fullscreen Size": ("Vector2", (640.0, 480.0))},
    "prefs_general.prop": {"Volume Music": ("float", 0.75), "Volume Master": ("float", 1.0),
                           "Enable Subtitles": ("bool", True), "Game Language Database": ("String", "english.langdb"),
                           "Open Localizations": (STRING_SET, ["english"]),
                           "Timed Text Seconds Per Letter": ("float", 0.05)},
    "prefs_platform.prop": {"Save Game Title": ("String", "Lantern Tales"),
                            "Save Game Title french": ("String", "Contes de la lanterne"),
                            "Save Game Subtitle simple chinese": ("String", "Lantern Tales 2"),
                            "Save Game Size": ("int", 0x400000), "Require Sign In": ("bool", True),
                            "Save Game File": ("String", "Lantern")},
}
SAVED_PARENTS = sorted(PREFS_SETS)
SAVED_KEYS = {"Windowed": ("bool", True), "Volume Music": ("float", 0.25), "Window Size": ("Vector2", (1280.0, 720.0)),
              "Game Language Database": ("String", "french.langdb"),
              "Open Localizations": (STRING_SET, ["french", "extras"])}


def prefs_fixtures():
    out = {}
    for name, keys in PREFS_SETS.items():
        out["prefs/" + name] = stream(set_body(1, 0, [], groups_v1(keys)), PREFS_CLASSES)
    # Written by the engine: the table in the order classes are first met, everything after the
    # magic scrambled.
    body = set_body(1, 0, SAVED_PARENTS, groups_v1(SAVED_KEYS))
    table = i32(len(PREFS_CLASSES)) + b"".join(struct.pack("<QI", symbol(n), c) for n, c in PREFS_CLASSES)
    out["prefs/saved_prefs.prop"] = SCRAMBLED_MAGIC[3] + scramble(3, table + body)
    return out


FIXTURES.update(prefs_fixtures())

# The default set the lifecycle tests add to a game (tests/lifecycle/): the usage counters at 0,
# so saving stores them, and the project script every start runs.
LIFECYCLE_SETS = {
    "prefs_game.prop": {"Usage Launch Count": ("int", 0), "Usage Shutdown Count": ("int", 0),
                        "Usage Session Execution Time": ("float", 0.0),
                        "Usage Total Execution Time": ("float", 0.0), "Usage OS": ("String", ""),
                        "Usage CPU": ("String", ""), "Usage GPU": ("String", ""),
                        "Project Script": ("String", "project.lua")},
}
for name, keys in LIFECYCLE_SETS.items():
    FIXTURES["lifecycle/" + name] = stream(set_body(1, 0, [], groups_v1(keys)), PREFS_CLASSES)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "prop")
    for name, data in list(FIXTURES.items()) + list(DAMAGED.items()):
        os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
