// Every class the engine describes, with the internal type name and name hash that files store.
//
// The golden file tests/data/meta/type_names.txt is written by tools/make_type_name_golden.py
// from hand-written internal names, with a bit-at-a-time CRC-64/ECMA-182 of its own (checked
// against the catalogued value of "123456789"); nothing in it comes from the engine. A class that
// gets a description is added to the table below and its name to the script.

#include "core/CoreValueTypesMeta.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/PerfCounter.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/ContainerMetaOps.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/SerializedVersionInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

std::map<std::string, uint64_t> LoadGolden()
{
    std::map<std::string, uint64_t> golden;
    FILE* file = fopen(ZQ_TEST_DATA_DIR "/meta/type_names.txt", "r");
    if (!file)
        return golden;
    char line[1024];
    while (fgets(line, sizeof(line), file)) {
        if (line[0] == '#')
            continue;
        char name[512];
        unsigned long long hash = 0;
        if (sscanf(line, "%511s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    fclose(file);
    return golden;
}

struct DescribedType {
    MetaClassDescription* (*get)();
    const char* readableName;  // as the demangler wrote it
};

template <class T>
constexpr DescribedType Described(const char* readableName)
{
    return {&MetaClassDescription_Typed<T>::GetMetaClassDescription, readableName};
}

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
};

}  // namespace

TEST(TypeNameGolden, EveryDescribedClassHasItsFileName)
{
    const std::map<std::string, uint64_t> golden = LoadGolden();
    ASSERT_FALSE(golden.empty()) << "golden file missing";

    std::set<std::string> seen;
    for (const DescribedType& type : kDescribedTypes) {
        const MetaClassDescription* desc = type.get();
        const std::string name = desc->GetToolDescriptionName().c_str();
        SCOPED_TRACE(name);
        EXPECT_STREQ(desc->mTypeName, type.readableName);
        auto it = golden.find(name);
        ASSERT_NE(it, golden.end()) << "no golden entry for " << name;
        EXPECT_EQ(desc->mNameHash, it->second);
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(it->second), desc);
        seen.insert(name);
    }
    // A golden name that no described type produces is a renamed or forgotten class.
    for (const auto& entry : golden)
        EXPECT_TRUE(seen.count(entry.first)) << "golden entry without a described type: " << entry.first;
}

TEST(TypeNameGolden, HostLongIsTheOriginalsLongLong)
{
    // int64_t and uint64_t are long on this host; files know them as (unsigned) long long.
    EXPECT_EQ(MetaClassDescription_Typed<long>::GetMetaClassDescription(),
              MetaClassDescription_Typed<long long>::GetMetaClassDescription());
    EXPECT_EQ(MetaClassDescription_Typed<uint64_t>::GetMetaClassDescription(),
              MetaClassDescription_Typed<unsigned long long>::GetMetaClassDescription());
    EXPECT_EQ(MetaClassDescription_Typed<ZqULong>::GetMetaClassDescription()->mClassSize, 4);
    EXPECT_EQ(MetaClassDescription_Typed<ZqLong>::GetMetaClassDescription()->mClassSize, 4);
}
