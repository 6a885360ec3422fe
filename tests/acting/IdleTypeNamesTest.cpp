// The idle manager's described classes: their internal names and name hashes against
// tests/data/meta/type_names_acting_idle.txt (tools/fixtures/type_name_model.py).

#include "acting/IdleSlotDefaults.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(IdleTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    Meta::Initialize();
    // Maps each internal name in the idle golden file to its expected hash.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_acting_idle.txt");
    const MetaClassDescription* descs[] = {
        MetaClassDescription_Typed<IdleTransitionSettings>::GetMetaClassDescription(),
        MetaClassDescription_Typed<IdleSlotDefaults>::GetMetaClassDescription(),
    };
    // Equal sizes plus a single match per name tie this array to the file's exact contents.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // Asserted before golden[name] could insert a default entry for a missing name.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    // The members files and editors see, in order: the style goes through the int.
    const char* settingsMembers[] = {"mTransitionTime", "mTransitionStyleDummy"};
    const char* defaultsMembers[] = {"mTransitionInDefault", "mTransitionDefault", "mTransitionOutDefault",
                                     "mBasePriority", "mSlotFriendlyName"};
    const std::pair<const MetaClassDescription*, std::vector<const char*>> layouts[] = {
        {descs[0], {std::begin(settingsMembers), std::end(settingsMembers)}},
        {descs[1], {std::begin(defaultsMembers), std::end(defaultsMembers)}},
    };
    for (const auto& [desc, members] : layouts) {
        std::vector<std::string> named;
        // Walks the members in described order through their next links; the exact comparison
        // fails on any member added, removed, renamed or reordered.
        for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember)
            named.push_back(m->mMemberName);
        // The expected list is rebuilt as strings so both sides compare by text, not by pointer.
        EXPECT_EQ(named, std::vector<std::string>(members.begin(), members.end()));
    }
}

}  // namespace
