// The acting folder's described classes: their internal names and name hashes against
// tests/data/meta/type_names_acting.txt and type_names_acting_style.txt
// (tools/fixtures/type_name_model.py).

#include "acting/Acting.h"
#include "acting/ActingPalette.h"
#include "acting/ActingPaletteClass.h"
#include "acting/DFA.h"
#include "acting/Style.h"
#include "acting/StyleGuide.h"
#include "acting/StyleGuideRef.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(ActingTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    // Runs before any description is fetched or looked up in this test; the second test calls it
    // again in the same way, so repeated calls must be harmless.
    Meta::Initialize();
    // Maps each internal type name in the golden file to its expected 64-bit name hash.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_acting.txt");
    // The order here is relied on below: indexes 15, 16 and 17 must stay StyleGuide, its handle
    // and StyleGuideMapper, so inserting or reordering entries breaks the extension and operation
    // checks.
    const MetaClassDescription* descs[] = {
        MetaClassDescription_Typed<DFA<String>::State<String>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<String, DFA<String>::State<String>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ResourceGroups>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingOverridablePropOwner>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingResource>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingPalette>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingPalette::EnumActiveDuring>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingPalette::EnumEndRelativeTo>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingPaletteGroup>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActingPaletteClass>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Ptr<ActingResource>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Ptr<ActingPalette>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Ptr<ActingPaletteGroup>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Ptr<ActingPaletteClass>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<ActingPaletteClass>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<StyleGuide>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<StyleGuideMapper>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<StyleGuideMapper>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<Handle<StyleGuide>, Handle<StyleGuide>>>::GetMetaClassDescription(),
    };
    // Equal sizes, together with every name below being found, make a class added to or dropped
    // from the golden file fail here even when this array is unchanged.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        // Copied into a std::string so it can key the golden map and print in failure messages.
        const std::string name = desc->GetToolDescriptionName().c_str();
        // Asserting first matters: golden[name] below would otherwise insert a zero entry for an
        // unknown name and report a misleading hash mismatch.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        // Registered at start-up: found by hash as files name them.
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    // File extensions resolve to the described class: "style" to StyleGuide and "sgm" to
    // StyleGuideMapper.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("style"), descs[15]);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("sgm"), descs[17]);
    // The guide's handle makes computed values and mixers of guides.
    const MetaClassDescription* handle = descs[16];
    // A non-null specialization means the handle class carries its own operation for this id
    // rather than none at all.
    EXPECT_NE(handle->GetOperationSpecialization(eMetaOpCreateComputedValue), nullptr);
    EXPECT_NE(handle->GetOperationSpecialization(eMetaOpCreateAnimMixer), nullptr);
}

TEST(ActingTypeNames, TheMoodClassesMatchTheirGoldenFile)
{
    Meta::Initialize();
    // Same golden format as the first test, from the file that holds only the style classes.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_acting_style.txt");
    const MetaClassDescription* descs[] = {
        MetaClassDescription_Typed<StyleGuideRef>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<StyleGuideRef>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Style>::GetMetaClassDescription(),
    };
    // As in the first test, the sizes and single matches tie this array to the file's exact
    // contents.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // Stops before golden[name] could insert a default entry for a missing name.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    // The reference's handle makes computed values and mixers like every resource handle's.
    EXPECT_NE(descs[1]->GetOperationSpecialization(eMetaOpCreateComputedValue), nullptr);
    EXPECT_NE(descs[1]->GetOperationSpecialization(eMetaOpCreateAnimMixer), nullptr);
    // The reference adds nothing to a panel, successfully.
    MetaOperation panel = descs[0]->GetOperationSpecialization(eMetaOpAddToPanel);
    ASSERT_NE(panel, nullptr);
    // Called with a null object and null user data: the operation must succeed without touching
    // either.
    EXPECT_EQ(panel(nullptr, descs[0], nullptr, nullptr), eMetaOp_Succeed);
}

}  // namespace
