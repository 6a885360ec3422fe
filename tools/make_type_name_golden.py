#!/usr/bin/env python3
"""Writes tests/data/meta/type_names.txt: every internal type name the engine describes and its
name hash, for the type-name golden test.

The hash is CRC-64/ECMA-182 (polynomial 0x42F0E1EBA9EA3693, MSB first, initial value 0, no
final XOR) over the name with 'A'-'Z' folded to lower case, computed here bit by bit, without
the engine's tables. The names are written by hand in their internal form (the demangled name
without "class ", "struct ", "std::" and spaces), not taken from the engine.

Add a line to NAMES (or to the layer's list in LAYER_NAMES) for every class that gets a description (the golden test fails for a class
named in the engine's sources without a row here), then run:
    python3 tools/make_type_name_golden.py

Usage: make_type_name_golden.py [output folder]   (default tests/data/meta)
"""

import os
import sys

NAMES = [
    # intrinsic types, with the original build's widths
    "bool",
    "char",
    "signedchar",
    "unsignedchar",
    "short",
    "unsignedshort",
    "int",
    "unsignedint",
    "long",
    "unsignedlong",
    "longlong",
    "unsignedlonglong",
    "float",
    "double",
    # reflection core
    "String",
    "EnumBase",
    "SerializedVersionInfo",
    # core value types
    "Symbol",
    "DebugString",
    "Vector2",
    "Vector3",
    "Quaternion",
    "Color",
    "Transform",
    "Polar",
    "Flags",
    "BoundingBox",
    "Sphere",
    # core runtime records
    "TextBuffer::Line",
    "UID::Generator",
    "UID::Owner",
    "PerfCounter",
    "PerfCounter::ChildCallInfo",
    # file system
    "DirectoryZip::zipFileInfo",
    # resource handles
    "HandleBase",
    "HandleObjectInfo",
    # containers, and the one description of counted pointers
    "ContainerInterface",
    "Ptr<PtrBase>",
    "DCArray<bool>",
    "DCArray<float>",
    "DCArray<int>",
    "DCArray<unsignedlong>",
    "DCArray<unsignedshort>",
    "DCArray<String>",
    "DCArray<Color>",
    "DCArray<Vector3>",
    "DCArray<DCArray<String>>",
    "Map<int,float,less<int>>",
    "Map<int,int,less<int>>",
    "Map<int,String,less<int>>",
    "Map<String,bool,less<String>>",
    "Map<String,float,less<String>>",
    "Map<String,int,less<String>>",
    "Map<String,String,less<String>>",
    "Map<String,Vector3,less<String>>",
    "Map<String,DCArray<String>,less<String>>",
    "Map<Symbol,bool,less<Symbol>>",
    "Map<Symbol,float,less<Symbol>>",
    "Map<Symbol,int,less<Symbol>>",
    "Map<Symbol,Symbol,less<Symbol>>",
    "Set<int,less<int>>",
    "Set<unsignedlong,less<unsignedlong>>",
    "Set<String,less<String>>",
    "SArray<float,3>",
    "SArray<float,4>",
    "SArray<int,3>",
    "SArray<int,4>",
    "SArray<unsignedlong,3>",
    "SArray<unsignedshort,3>",
    "DArray<bool>",
    "DArray<int>",
    "TRange<float>",
    # property sets
    "PropertySet",
    "PropertySet::KeyInfo",
    "IntrusiveSet<Symbol,PropertySet::KeyInfo,TagPropertyKeyInfoSet,less<Symbol>>",
    "PropertyValue",
    "Handle<PropertySet>",
    "List<Handle<PropertySet>>",
    "DCArray<Handle<PropertySet>>",
    # small types of the type registry's unit
    "BinaryBuffer",
    "MovieCaptureInfo",
    "MovieCaptureInfo::EnumCompressorType",
    "ToolProps",
    "StringFilter",
]

# The described classes of the layers above the foundation, one file each
# (type_names_<layer>.txt), checked by that layer's tests; the foundation's test
# reads every file for the names the sources give.
LAYER_NAMES = {
    "scripting": [
        "ScriptEnum",
        "LUAFunction",
    ],
    "animated_values": [
        "AnimationValueInterfaceBase",
        "KeyframedValueInterface",
        "Handle<ZqTexture>",
    ] + [
        name % t
        for t in ["bool", "Color", "float", "Handle<ZqTexture>", "int", "Quaternion", "ScriptEnum",
                  "String", "Transform", "Vector3"]
        for name in ["AnimatedValueInterface<%s>", "KeyframedValue<%s>", "KeyframedValue<%s>::Sample",
                     "DCArray<KeyframedValue<%s>::Sample>", "CompressedKeys<%s>", "SingleValue<%s>"]
    ],
    "render": [
        "ZqRenderStateBlock",
        "ZqSamplerStateBlock",
        "ZqTexture",
        "ZqVertexBuffer",
        "ZqIndexBuffer",
        "Octree_Triangles",
        "Octree_Triangles::OTNode",
        "Octree_Triangles::SWIndexBuffer",
    ],
    "effects": [
        "ZqVertexDeclaration",
        "ZqEffectBinaryData",
        "ZqEffectBinaryDataCg",
        "ZqEffectBinaryDataCg::ParameterLocation",
        "ZqEffectBinaryDataCg::ConstAssignment",
        "ZqEffectBinaryDataCg::Pass",
        "ZqEffectBinaryDataCg::Technique",
        "DCArray<ZqEffectBinaryDataCg::ParameterLocation>",
        "DCArray<ZqEffectBinaryDataCg::ConstAssignment>",
        "DCArray<ZqEffectBinaryDataCg::Pass>",
        "DCArray<ZqEffectBinaryDataCg::Technique>",
        "ZqEffectBinaryDataAsm_GL",
        "ZqEffectBinaryDataCg_GL",
        "ZqEffectBinary",
    ],
    "render_resources": [
        "D3DMesh",
        "D3DMesh::TriangleSet",
        "D3DMesh::PaletteEntry",
        "D3DMesh::SkinningEntry",
        "D3DMesh::BoneEntry",
        "D3DMesh::VertexAnimation",
        "D3DMesh::AnimatedVertexEntry",
        "D3DMesh::AnimatedVertexGroupEntry",
        "D3DMesh::AnimatedVertexSubGroupEntry",
        "Handle<D3DMesh>",
        "DCArray<D3DMesh::TriangleSet>",
        "DCArray<D3DMesh::VertexAnimation>",
        "DCArray<D3DMesh::PaletteEntry>",
        "DCArray<DCArray<D3DMesh::PaletteEntry>>",
        "DCArray<D3DMesh::SkinningEntry>",
        "DCArray<D3DMesh::BoneEntry>",
        "DCArray<D3DMesh::AnimatedVertexEntry>",
        "Map<Symbol,D3DMesh::AnimatedVertexGroupEntry,less<Symbol>>",
        "Map<Symbol,D3DMesh::AnimatedVertexSubGroupEntry,less<Symbol>>",
        "Font",
        "Font::GlyphInfo",
        "TRect<float>",
        "DCArray<Font::GlyphInfo>",
        "DCArray<ZqTexture>",
        "Handle<Font>",
    ],
    "scene": [
        "Agent",
        "Camera",
        "Scene",
        "Scene::AgentInfo",
        "LinkedList<Scene::AgentInfo,0>",
        "Handle<Scene>",
        "HandleLock<Scene>",
        "DCArray<HandleLock<Scene>>",
        "Scene::AddSceneInfo",
        "DCArray<Scene::AddSceneInfo>",
        "SceneInstData",
        "RenderObject_Viewport",
        "AfterEffect",
        "SoundReverbPreset",
        "LightType",
        "LightInstance",
        "RenderObjectInterface",
        "ZTestFunction",
        "CameraFacingTypes",
    ],
    "input": [
        "InputMapper",
        "InputMapper::EventMapping",
        "DCArray<InputMapper::EventMapping>",
        "InputMapper::RawEvent",
        "Handle<InputMapper>",
        "Selectable",
    ],
    # The rollover and trigger modules beside the input maps (their own file: the input maps' test
    # checks type_names_input.txt as a whole).
    "input_modules": [
        "Rollover",
        "Trigger",
    ],
    "navcam": [
        "NavCam",
        "NavCam::EnumMode",
    ],
    "text": [
        "TextAlignmentType",
        "RenderObject_Text",
    ],
    "mesh": [
        "RenderObject_Mesh",
        "RenderObject_Mesh::TextureInstance",
        "DCArray<RenderObject_Mesh::TextureInstance>",
    ],
}

POLY = 0x42F0E1EBA9EA3693
MASK = (1 << 64) - 1


def crc64_ecma182(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte << 56
        for _ in range(8):
            crc = ((crc << 1) ^ POLY) if crc & (1 << 63) else (crc << 1)
            crc &= MASK
    return crc


def fold(name: str) -> bytes:
    return name.encode("ascii").lower()


def main():
    # Check values of the catalogued CRC-64/ECMA-182 ("123456789") and of the case folding.
    assert crc64_ecma182(b"123456789") == 0x6C40DF5F0B497347
    assert crc64_ecma182(fold("ABC")) == 0x66501A349A0E0855
    assert len(set(NAMES)) == len(NAMES), "duplicate name"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "meta")
    os.makedirs(folder, exist_ok=True)
    files = {"type_names.txt": NAMES}
    for layer, names in LAYER_NAMES.items():
        files["type_names_%s.txt" % layer] = names
    every = [name for names in files.values() for name in names]
    assert len(set(every)) == len(every), "duplicate name"
    for file_name, names in files.items():
        with open(os.path.join(folder, file_name), "w", newline="\n") as f:
            f.write("# internal type name, CRC-64/ECMA-182 of the lower-cased name"
                    " (tools/make_type_name_golden.py)\n")
            for name in names:
                f.write("%s 0x%016X\n" % (name, crc64_ecma182(fold(name))))


if __name__ == "__main__":
    main()
