// Dialog graphs (".dlog") and the dialog settings (".dss"): the input is loaded through the object
// cache as a graph and as the project's settings (which every node and child read for their
// property sets' parents). A loaded graph is written back and asked its questions about every node
// and child it holds: the first node of each chain, the walk and chain type from each node, each
// child's owner, and its language database.
#include "FuzzSupport.h"

#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgSystemSettings.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

void Ask(Dlg& dlg)
{
    Callbacks<DlgObjID> none;
    for (int i = 0; i < dlg.mNodes.mSize && i < 64; ++i) {
        DlgNode* node = dlg.mNodes[i].Get();
        dlg.FindChainFirstNode(node->GetID());
        dlg.FindNodeChainCCType(node->GetID());
        dlg.IterateNodeChain(node->GetID(), none);
        dlg.FindIDPreviousObj(node->GetID());
        dlg.FindNode(node->mName);
        Set<Ptr<DlgChild>> children;
        node->FindChildren(children);
        for (const Ptr<DlgChild>& child : children) {
            dlg.FindChild(child->GetID());
            dlg.FindIDParentObj(child->GetID());
            dlg.FindChainFirstNode(child->GetID());
        }
    }
    for (int i = 0; i < dlg.mFolders.mSize; ++i) {
        for (const Ptr<DlgChild>& child : dlg.mFolders[i]->mChildren)
            dlg.FindChainFirstNode(child->mLink.GetID());
    }
    dlg.GetLangDB();
}

}  // namespace

ZQ_FUZZ_TARGET(Dlg, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.dlog", data, size);
    zqfuzz::Put("dialog_system_settings.dss", data, size);
    {
        Handle<DlgSystemSettings> settings = DlgSystemSettings::GetSettings();
        if (DlgSystemSettings* object = settings.ObjectPointer())
            zqfuzz::WriteObject("out.dss", object,
                                MetaClassDescription_Typed<DlgSystemSettings>::GetMetaClassDescription());
        Handle<Dlg> handle("fuzz.dlog");
        if (Dlg* dlg = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.dlog", dlg, MetaClassDescription_Typed<Dlg>::GetMetaClassDescription());
            Ask(*dlg);
        }
    }
    zqfuzz::End();
    return 0;
}
