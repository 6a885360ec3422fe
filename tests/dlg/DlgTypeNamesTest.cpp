// The classic dialogs' described classes, the runtime's among them: their internal names and name
// hashes against tests/data/meta/type_names_dlg.txt (tools/fixtures/type_name_model.py), found by
// hash once the folder's start-up has run, and the resource found by its extension.

#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogBranchInstance.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "support/TypeNameGolden.h"

namespace {

TEST(DlgTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    // Meta::Initialize runs first because the descriptions can be found by hash only once start-up
    // has run, and the FindMetaClassDescription check below depends on that.
    Meta::Initialize();
    // The map's keys are tool description names and its values are the expected 64-bit name
    // hashes.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_dlg.txt");
    // The order of this array matters for the extension checks at the end: index 18 must stay
    // DialogResource and index 20 ActorAgentMapper, so inserting or reordering entries shifts
    // both.
    const MetaClassDescription* descs[] = {
        MetaClassDescription_Typed<DialogBase>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<StyleGuideRef>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<String, StyleGuideRef>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogDialog>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogItem::EnumPlaybackMode>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogExchange::ExchangeElem>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DArray<DialogExchange::ExchangeElem>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogText>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogDialog>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogBranch>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogItem>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogExchange>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogLine>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<DialogText>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<DialogResource>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ActorAgentMapper>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<ActorAgentMapper>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogInstance::BGChoreState>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogManager::Pending>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogBaseInstance<DialogDialog>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogBaseInstance<DialogBranch>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogBaseInstance<DialogItem>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogDialogInstance>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogBranchInstance>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DialogItemInstance>::GetMetaClassDescription(),
    };
    // The sizes must match, and each array name must be found exactly once below, so the golden
    // file can hold no class that is missing here, as long as the array's names are distinct.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        // The name is copied into a std::string so that it can key the std::map lookups and print
        // in the failure messages.
        const std::string name = desc->GetToolDescriptionName().c_str();
        // ASSERT ends the test on an unknown name, so golden[name] on the next lines never inserts
        // a zero-hash entry into the map.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        // This fails if the hash resolves to no description or to another one, for example when
        // two described classes share a hash.
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    // The resource is found by its file extension, and the result is compared with the array entry
    // by index.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("dlg"), descs[18]);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("aam"), descs[20]);
    // The members a unique id and a task id are stored in keep the original's 32-bit name.
    EXPECT_EQ(std::string(descs[0]->GetMemberDescription("mUID")->GetMemberClassDescription()->mTypeName),
              "unsigned long");
}

}  // namespace
