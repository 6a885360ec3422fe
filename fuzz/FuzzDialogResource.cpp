// Classic dialog resources (".dlg"): the input is loaded through the object cache (no language
// database is installed: line references read their ids and find no line). A loaded resource is walked the ways
// the runtime and the text objects walk it (lookups by name and unique id, every element's
// children, language ids, editor names, actor styles, the dependent-branch test through a runtime
// that asks it back) and written back, as a tool saving it would.
#include "FuzzSupport.h"

#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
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
