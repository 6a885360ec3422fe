// Classic dialog resources (".dlg") and actor maps (".aam"): the input is loaded through the object
// cache as both (no language database is installed: line references read their ids and find no
// line). A loaded resource is walked the ways the runtime and the text objects walk it (lookups by
// name and unique id, every element's children, language ids, editor names, actor styles, the
// dependent-branch test through a runtime that asks it back) and written back, as a tool saving it
// would; a loaded map, named as the game's by the preferences, is asked for actors and written
// back.
#include "FuzzSupport.h"

#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

// An item is visible when its dependent branch allows it, which asks the branch's items in turn.
class BranchRuntime : public DialogRuntimeServices {
public:
    bool IsItemInstanceVisible(DialogItem& item) override { return item.TestDependentVisBranch(); }
};

void Walk(DialogResource& res)
{
    DArray<int> ids;
    DialogLangIDCounts counts;
    int budget = 256;
    for (auto& [id, dialog] : res.mResDialogs) {
        if (!dialog || --budget < 0)
            break;
        dialog->GetLangIDs(ids, false, true);
        dialog->GetLangIDCounts(counts, true, true);
        dialog->EnsureHasUniqueIDs();
        dialog->GetStartBranch();
        dialog->ShiftSelf(DialogBase::eShiftDown);
    }
    for (auto& [id, branch] : res.mResBranches) {
        if (!branch || --budget < 0)
            break;
        for (int i = 0; i < branch->mItems.mSize && i < 16; ++i)
            if (Ptr<DialogItem> item = branch->GetItemAt(i)) {
                item->GetEditorName(true);
                item->TestDependentVisBranch();
                item->GetBackgroundChore(true);
                item->ShiftSelf(DialogBase::eShiftUp);
            }
    }
    for (auto& [id, exchange] : res.mResExchanges) {
        if (!exchange || --budget < 0)
            break;
        exchange->GetEditorName(true);
        exchange->GetLineAt(exchange->GetNumLines() - 1);
        exchange->IsInstanceVisible();
    }
    res.CalculateActorStyles();
    res.GetSoloItem("a", true);
    res.GetText("sign");
    res.GetDialogBaseByUniqueID(1);
}

}  // namespace

ZQ_FUZZ_TARGET(DialogResource, const uint8_t* data, size_t size)
{
    static BranchRuntime sRuntime;
    zqfuzz::Begin();
    DialogRuntimeServices* before = DialogRuntimeServices::Install(&sRuntime);
    zqfuzz::Put("fuzz.dlg", data, size);
    zqfuzz::Put("fuzz.aam", data, size);
    if (PropertySet* prefs = GameEngine::GetPreferencesSet())
        prefs->SetKeyValue<String>(Symbol(ActorAgentMapper::msActorAgentPropKey), String("fuzz.aam"));
    {
        Handle<ActorAgentMapper> map("fuzz.aam");
        if (ActorAgentMapper* mapper = map.ObjectPointer()) {
            for (const char* actor : {"hero", "HERO", "", "Action"}) {
                mapper->ActorToAgent(actor);
                mapper->IsActionLineActor(actor);
                ActorAgentMapper::GameActorToAgent(actor);
                ActorAgentMapper::GameActorExists(actor);
                ActorAgentMapper::GameIsActionLineActor(actor);
            }
            ActorAgentMapper copy(*mapper);
            zqfuzz::WriteObject("out.aam", &copy,
                                MetaClassDescription_Typed<ActorAgentMapper>::GetMetaClassDescription());
        }
    }
    {
        Handle<DialogResource> handle("fuzz.dlg");
        if (DialogResource* res = handle.ObjectPointer()) {
            Walk(*res);
            zqfuzz::WriteObject("out.dlg", res, MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription());
        }
    }
    DialogRuntimeServices::Install(before);
    zqfuzz::End();
    return 0;
}
