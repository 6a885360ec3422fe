// Every class the engine describes, with the internal type name and name hash that files store.
//
// The golden file tests/data/meta/type_names.txt is written by tools/fixtures/type_name_model.py
// from hand-written internal names, with a bit-at-a-time CRC-64/ECMA-182 of its own (checked
// against the catalogued value of "123456789"); nothing in it comes from the engine. A class that
// gets a description is added to the table below and its name to the script; the test reads the
// engine's sources for the naming macros, so a named class without a golden row fails it.
// (Template names such as DCArray<T> are checked through the instances listed in the table.)

#include "core/CoreValueTypesMeta.h"
#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/PerfCounter.h"
#include "core/debug/UID.h"
#include "core/text/String.h"
#include "core/text/StringFilter.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/MovieCaptureInfo.h"
#include "meta/props/PropertySet.h"
#include "meta/props/ToolProps.h"
#include "meta/stream/BinaryBuffer.h"
#include "meta/stream/SerializedVersionInfo.h"
#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/files/DirectoryZip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

// Reads "name 0xhash" rows into a map, skipping '#' lines and any line that does not yield both
// fields; a repeated name keeps its last hash. A missing file gives an empty map, which the tests
// assert against.
std::map<std::string, uint64_t> LoadGolden(const char* fileName = "type_names.txt")
{
    std::map<std::string, uint64_t> golden;
    // ZQ_TEST_DATA_DIR is pasted next to a string literal, so it must itself be a string literal.
    FILE* file = fopen((std::string(ZQ_TEST_DATA_DIR "/meta/") + fileName).c_str(), "r");
    if (!file)
        return golden;
    char line[1024];
    while (fgets(line, sizeof(line), file)) {
        if (line[0] == '#')
            continue;
        char name[512];
        unsigned long long hash = 0;
        // %511s stops at the first blank, so names in the file are in the space-free internal
        // form, such as "Map<int,float,less<int>>" followed by its hash.
        if (sscanf(line, "%511s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    fclose(file);
    return golden;
}

// One row of the table: the function that builds or returns T's description, and the text expected
// in its mTypeName.
struct DescribedType {
    MetaClassDescription* (*get)();
    const char* readableName;  // as the demangler wrote it
};

template <class T>
constexpr DescribedType Described(const char* readableName)
{
    return {&MetaClassDescription_Typed<T>::GetMetaClassDescription, readableName};
}

// Types whose descriptions must match the golden file. The readable name can differ from how T is
// spelled here: ZqULong appears as "unsigned long" and Ptr<PerfCounter> as "Ptr<PtrBase>".
const DescribedType kDescribedTypes[] = {
    Described<bool>("bool"),
    Described<char>("char"),
    Described<signed char>("signed char"),
    Described<unsigned char>("unsigned char"),
    Described<short>("short"),
    Described<unsigned short>("unsigned short"),
    Described<int>("int"),
    Described<unsigned int>("unsigned int"),
    Described<ZqLong>("long"),
    Described<ZqULong>("unsigned long"),
    Described<long long>("long long"),
    Described<unsigned long long>("unsigned long long"),
    Described<float>("float"),
    Described<double>("double"),
    Described<String>("String"),
    Described<EnumBase>("EnumBase"),
    Described<SerializedVersionInfo>("SerializedVersionInfo"),
    Described<Symbol>("Symbol"),
    Described<DebugString>("DebugString"),
    Described<Vector2>("Vector2"),
    Described<Vector3>("Vector3"),
    Described<Quaternion>("Quaternion"),
    Described<Color>("Color"),
    Described<Transform>("Transform"),
    Described<Polar>("Polar"),
    Described<Flags>("Flags"),
    Described<BoundingBox>("BoundingBox"),
    Described<Sphere>("Sphere"),
    Described<TextBuffer::Line>("TextBuffer::Line"),
    Described<UID::Generator>("UID::Generator"),
    Described<UID::Owner>("UID::Owner"),
    Described<PerfCounter>("PerfCounter"),
    Described<PerfCounter::ChildCallInfo>("PerfCounter::ChildCallInfo"),
    Described<DirectoryZip::zipFileInfo>("DirectoryZip::zipFileInfo"),
    Described<HandleBase>("HandleBase"),
    Described<HandleObjectInfo>("HandleObjectInfo"),
    Described<ContainerInterface>("ContainerInterface"),
    Described<Ptr<PerfCounter>>("Ptr<PtrBase>"),
    Described<DCArray<bool>>("DCArray<bool>"),
    Described<DCArray<float>>("DCArray<float>"),
    Described<DCArray<int>>("DCArray<int>"),
    Described<DCArray<ZqULong>>("DCArray<unsigned long>"),
    Described<DCArray<unsigned short>>("DCArray<unsigned short>"),
    Described<DCArray<String>>("DCArray<String>"),
    Described<DCArray<Color>>("DCArray<Color>"),
    Described<DCArray<Vector3>>("DCArray<Vector3>"),
    Described<DCArray<DCArray<String>>>("DCArray<DCArray<String> >"),
    Described<Map<int, float>>("Map<int, float, std::less<int> >"),
    Described<Map<int, int>>("Map<int, int, std::less<int> >"),
    Described<Map<int, String>>("Map<int, String, std::less<int> >"),
    Described<Map<String, bool>>("Map<String, bool, std::less<String> >"),
    Described<Map<String, float>>("Map<String, float, std::less<String> >"),
    Described<Map<String, int>>("Map<String, int, std::less<String> >"),
    Described<Map<String, String>>("Map<String, String, std::less<String> >"),
    Described<Map<String, Vector3>>("Map<String, Vector3, std::less<String> >"),
    Described<Map<String, DCArray<String>>>("Map<String, DCArray<String>, std::less<String> >"),
    Described<Map<Symbol, bool>>("Map<Symbol, bool, std::less<Symbol> >"),
    Described<Map<Symbol, float>>("Map<Symbol, float, std::less<Symbol> >"),
    Described<Map<Symbol, int>>("Map<Symbol, int, std::less<Symbol> >"),
    Described<Map<Symbol, Symbol>>("Map<Symbol, Symbol, std::less<Symbol> >"),
    Described<Set<int>>("Set<int, std::less<int> >"),
    Described<Set<ZqULong>>("Set<unsigned long, std::less<unsigned long> >"),
    Described<Set<String>>("Set<String, std::less<String> >"),
    Described<SArray<float, 3>>("SArray<float, 3>"),
    Described<SArray<float, 4>>("SArray<float, 4>"),
    Described<SArray<int, 3>>("SArray<int, 3>"),
    Described<SArray<int, 4>>("SArray<int, 4>"),
    Described<SArray<ZqULong, 3>>("SArray<unsigned long, 3>"),
    Described<SArray<unsigned short, 3>>("SArray<unsigned short, 3>"),
    Described<DArray<bool>>("DArray<bool>"),
    Described<DArray<int>>("DArray<int>"),
    Described<TRange<float>>("TRange<float>"),
    Described<PropertySet>("PropertySet"),
    Described<PropertySet::KeyInfo>("PropertySet::KeyInfo"),
    Described<PropertySet::KeyMap>(
        "IntrusiveSet<Symbol, PropertySet::KeyInfo, TagPropertyKeyInfoSet, std::less<Symbol> >"),
    Described<PropertyValue>("PropertyValue"),
    Described<Handle<PropertySet>>("Handle<PropertySet>"),
    Described<List<Handle<PropertySet>>>("List<Handle<PropertySet> >"),
    Described<DCArray<Handle<PropertySet>>>("DCArray<Handle<PropertySet> >"),
    Described<BinaryBuffer>("BinaryBuffer"),
    Described<MovieCaptureInfo>("MovieCaptureInfo"),
    Described<MovieCaptureInfo::EnumCompressorType>("MovieCaptureInfo::EnumCompressorType"),
    Described<ToolProps>("ToolProps"),
    Described<StringFilter>("StringFilter"),
};

// The internal form of a demangled name, spelled out here rather than taken from the engine.
std::string InternalName(std::string name)
{
    // Order matters: "class " and "struct " go before the spaces are stripped, or "class Foo"
    // would leave "classFoo". Example: "Map<int, float, std::less<int> >" loses "std::" and then
    // every space, giving "Map<int,float,less<int>>".
    for (const char* drop : {"class ", "struct ", "std::", " "}) {
        // Searches again from the start after each erase, so every occurrence is removed.
        for (size_t at = name.find(drop); at != std::string::npos; at = name.find(drop))
            name.erase(at, strlen(drop));
    }
    return name;
}

// Every name given with ZQ_META_CLASS_NAME(Type) or ZQ_META_CLASS_NAME_AS(Type, "Text") in the
// engine's sources, as "file: name" for the failure message. Comments and #defines are skipped.
std::map<std::string, std::string> NamesInEngineSources()
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    // The engine's sources are looked for two directories above the test data directory, under
    // GameEngine.
    const fs::path root = fs::path(ZQ_TEST_DATA_DIR) / ".." / ".." / "GameEngine";
    // A missing root makes the iterator throw std::filesystem::filesystem_error, which ends the
    // test with an error rather than an empty result.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t first = line.find_first_not_of(" \t");
            // Skips blank lines, line comments and preprocessor lines, so the macro's own #define
            // is not taken for a named class.
            if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '#')
                continue;
            std::string readable;
            // Only the first macro on a line is taken. The _AS form names the class by its quoted
            // text, taken between the first two quotes after the macro.
            size_t at = line.find("ZQ_META_CLASS_NAME_AS(");
            if (at != std::string::npos) {
                const size_t open = line.find('"', at);
                // With no opening quote, close stays npos too, so the line is skipped, as is a
                // line whose quote never closes.
                const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
                if (close == std::string::npos)
                    continue;
                readable = line.substr(open + 1, close - open - 1);
            } else if ((at = line.find("ZQ_META_CLASS_NAME(")) != std::string::npos) {
                // The plain form names the class by the text up to the first ')':
                // "ZQ_META_CLASS_NAME(ToolPropsHolder);" gives "ToolPropsHolder".
                const size_t open = at + strlen("ZQ_META_CLASS_NAME(");
                const size_t close = line.find(')', open);
                if (close == std::string::npos)
                    continue;
                readable = line.substr(open, close - open);
            } else {
                continue;
            }
            // Keyed by internal name; when two files name the same class, the file found last is
            // the one reported.
            names[InternalName(readable)] = entry.path().filename().string();
        }
    }
    return names;
}

}  // namespace

TEST(TypeNameGolden, EveryDescribedClassHasItsFileName)
{
    const std::map<std::string, uint64_t> golden = LoadGolden();
    // An empty map means the file was missing or gave no rows; stopping here avoids a separate
    // failure for every lookup below.
    ASSERT_FALSE(golden.empty()) << "golden file missing";

    std::set<std::string> seen;
    for (const DescribedType& type : kDescribedTypes) {
        const MetaClassDescription* desc = type.get();
        // The tool description name is the internal form the golden rows are keyed by.
        const std::string name = desc->GetToolDescriptionName().c_str();
        SCOPED_TRACE(name);
        // The demangled name must match the table exactly, spaces included.
        EXPECT_STREQ(desc->mTypeName, type.readableName);
        auto it = golden.find(name);
        // ASSERT ends the test at the first type without a row, so the types after it in the table
        // go unchecked in that run.
        ASSERT_NE(it, golden.end()) << "no golden entry for " << name;
        EXPECT_EQ(desc->mNameHash, it->second);
        // Looking the hash back up must give this very description, so no other description
        // answers the same hash.
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(it->second), desc);
        seen.insert(name);
    }
    // A golden name that no described type produces is a renamed or forgotten class.
    for (const auto& entry : golden)
        EXPECT_TRUE(seen.count(entry.first)) << "golden entry without a described type: " << entry.first;
}

TEST(TypeNameGolden, EveryNamedClassInTheEngineHasAGoldenRow)
{
    // The foundation's rows and those of the layers above (type_names_<layer>.txt, checked
    // against their descriptions by that layer's tests).
    std::map<std::string, uint64_t> golden = LoadGolden();
    ASSERT_FALSE(golden.empty()) << "golden file missing";
    // Adds every type_names_<layer>.txt found beside the foundation file.
    for (const auto& entry : std::filesystem::directory_iterator(ZQ_TEST_DATA_DIR "/meta")) {
        const std::string file = entry.path().filename().string();
        // rfind with position 0 can only match at the start, so this is a prefix test.
        if (file.rfind("type_names_", 0) == 0)
            golden.merge(LoadGolden(file.c_str()));
    }
    const std::map<std::string, std::string> named = NamesInEngineSources();
    // The sources were found: the intrinsic names alone are a dozen.
    ASSERT_TRUE(named.count("unsignedlonglong") && named.count("String") && named.count("Flags"));
    for (const auto& [name, file] : named)
        EXPECT_TRUE(golden.count(name)) << file << " names " << name << ", which has no golden row";
}

// In this build long and long long share one description, and so do uint64_t and unsigned long
// long.
TEST(TypeNameGolden, HostLongIsTheOriginalsLongLong)
{
    // int64_t and uint64_t are long on this host; files know them as (unsigned) long long.
    EXPECT_EQ(MetaClassDescription_Typed<long>::GetMetaClassDescription(),
              MetaClassDescription_Typed<long long>::GetMetaClassDescription());
    EXPECT_EQ(MetaClassDescription_Typed<uint64_t>::GetMetaClassDescription(),
              MetaClassDescription_Typed<unsigned long long>::GetMetaClassDescription());
    // ZqULong and ZqLong, listed in the table as "unsigned long" and "long", are described as 4
    // bytes wide.
    EXPECT_EQ(MetaClassDescription_Typed<ZqULong>::GetMetaClassDescription()->mClassSize, 4);
    EXPECT_EQ(MetaClassDescription_Typed<ZqLong>::GetMetaClassDescription()->mClassSize, 4);
}
