// The dialog graphs' described classes: their internal names and name hashes against
// tests/data/meta/type_names_dialog.txt and the graph's own rows of type_names_language.txt
// (tools/fixtures/type_name_model.py), found by hash once the folder's start-up has run, and the two
// resources found by their extensions.

#include "DialogTestHelpers.h"

#include "dialog/DlgLine.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeChore.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeJump.h"
#include "dialog/DlgSystemSettings.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "dialog/runtime/DlgNodeInstanceParallel.h"
#include "dialog/runtime/DlgNodeInstanceSequence.h"
#include "meta/ops/ContainerMetaOps.h"
#include "support/TypeNameGolden.h"

namespace {

// Returns the one registered description of T, so the table below can list each described class by
// its type alone.
template <class T>
const MetaClassDescription* D()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Every description in the table must be found in the golden file by its tool name, carry the
// golden hash, and be what a lookup by that hash returns; the graph and its handle are then
// checked the same way against the merged language rows.
TEST(DialogTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    // Meta::Initialize runs first so that the descriptions are registered before any lookup by
    // hash or by extension.
    Meta::Initialize();
    // The golden map is keyed by tool name with the expected name hash as its value.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_dialog.txt");
    const MetaClassDescription* descs[] = {
        D<DlgObjID>(),
        D<DlgObjIDOwner>(),
        D<TaskOwner>(),
        D<DlgNodeLink>(),
        D<DlgChainHead>(),
        D<DlgDownstreamVisibilityConditions>(),
        D<DlgVisibilityConditions>(),
        D<DlgVisibilityConditionsOwner>(),
        D<DlgObjectProps>(),
        D<DlgObjectPropsOwner>(),
        D<DlgObjectPropsMap::GroupDefinition>(),
        D<DlgObjectPropsMap>(),
        D<DlgChild>(),
        D<DlgChildSet>(),
        D<DlgFolderChild>(),
        D<DlgFolder>(),
        D<DlgNode>(),
        D<DlgNodeStart>(),
        D<DlgNodeExit>(),
        D<DlgNodeText>(),
        D<DlgConditionalCase>(),
        D<DlgChildSetConditionalCase>(),
        D<DlgNodeConditional>(),
        D<DlgNodeJump>(),
        D<DlgCondition>(),
        D<DlgConditionRule>(),
        D<DlgConditionInput>(),
        D<DlgConditionTime>(),
        D<DlgConditionSet>(),
        D<DlgNodeWait>(),
        D<DlgNodeScript>(),
        D<DlgNodeLogic>(),
        D<DlgNodeIdle>(),
        D<DlgNodeNotes>(),
        D<DlgNodeSequence::Element>(),
        D<DlgNodeSequence::DlgChildSetElement>(),
        D<DlgNodeSequence>(),
        D<DlgNodeInstanceSequence::ElemInstanceData>(),
        D<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>(),
        D<DlgNodeParallel::PElement>(),
        D<DlgNodeParallel::DlgChildSetElement>(),
        D<DlgNodeParallel>(),
        D<DlgNodeInstanceParallel::ElemInstanceData>(),
        D<DCArray<DlgNodeInstanceParallel::ElemInstanceData>>(),
        D<DlgLine>(),
        D<Map<int, DlgLine>>(),
        D<DlgLineCollection>(),
        D<DlgSystemSettings>(),
        D<Handle<DlgSystemSettings>>(),
        D<DlgNodeCriteria::EnumTestT>(),
        D<DlgNodeCriteria::EnumThresholdT>(),
        D<DlgNodeCriteria::EnumDefaultResultT>(),
        D<DlgNodeCriteria>(),
        D<Map<DlgObjID, int, DlgObjIDLess>>(),
        D<DlgObjIDAndDlg>(),
        D<DCArray<DlgObjIDAndDlg>>(),
        D<DlgChoice>(),
        D<DlgChoicesChildPre>(),
        D<DlgChoicesChildPost>(),
        D<DlgChildSetChoice>(),
        D<DlgChildSetChoicesChildPre>(),
        D<DlgChildSetChoicesChildPost>(),
        D<DlgNodeChoices>(),
        D<DlgNodeCancelChoices>(),
        D<DlgChoiceInstance>(),
        D<DlgChoiceInstanceArray>(),
        D<DlgNodeExchange::Entry>(),
        D<DCArray<DlgNodeExchange::Entry>>(),
        D<DlgNodeExchange>(),
        D<DlgNodeChore>(),
        D<DlgNodeInstanceChorePlayer::CrossfadePending>(),
    };
    // The choice pointer's row names the element of the offered-choices array; every pointer
    // shares one description, so it has none of its own to check here.
    ASSERT_EQ(golden.erase("Ptr<DlgChoiceInstance>"), 1u);
    // After the pointer row is removed, the golden file must hold exactly as many rows as the
    // table has descriptions, so a row added to the file without a matching entry here makes this
    // check fail.
    ASSERT_EQ(golden.size(), std::size(descs));
    // std::map::merge moves over only keys not already present, so on a clash the dialog file's
    // row is the one that stays in golden.
    golden.merge(zqtest::ReadTypeNameGolden("type_names_language.txt"));
    // Dlg and its handle take their rows from type_names_language.txt, which is why they are
    // checked only after the merge.
    const MetaClassDescription* graph[] = {D<Dlg>(), D<Handle<Dlg>>()};
    for (const MetaClassDescription* desc : descs) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // The count is checked before golden[name] is used, so that operator[] cannot quietly
        // insert a zero hash for a name that is missing.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        // The reverse lookup must give back this exact pointer, not just a description with the
        // same name.
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    for (const MetaClassDescription* desc : graph) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // at() throws when the row is missing, which fails the test instead of comparing against
        // an inserted zero.
        EXPECT_EQ(desc->mNameHash, golden.at(name)) << name;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    // The lookup by file extension must map "dlog" to the graph's description and "dss" to the
    // system settings' description.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("dlog"), graph[0]);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("dss"), D<DlgSystemSettings>());
}

}  // namespace
