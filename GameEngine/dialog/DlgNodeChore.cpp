/*
 * Defines the chore node, which keeps a chore handle, a priority and a looping flag, builds a
 * DlgNodeInstanceChore runtime for itself, and describes its members to the meta system.
 */
#include "dialog/DlgNodeChore.h"

#include "animation/Chore.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeChore, DlgNodeFactoryChore, "Chore", DlgConstants::eDlgNodeClassID_Chore, 0x01)

DlgNodeChore::DlgNodeChore() : DlgNode(DlgConstants::eCCUnspecified) {}

// With no context nothing is built. The instance holds the node weakly and is initialised after
// the Ptr owns it.
Ptr<DlgNodeInstance> DlgNodeChore::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceChore(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

void DlgNodeChore::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    ZQ_META_MEMBER(pDesc, m[0], DlgNodeChore, mChore, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeChore, mPriority, 0);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeChore, mLooping, 0);
    // The base class is described last, after the three members, so that is the order the meta
    // system walks them in.
    MetaAddBaseClass<DlgNodeChore, DlgNode>(pDesc, &m[3], "Baseclass_DlgNode");
}
