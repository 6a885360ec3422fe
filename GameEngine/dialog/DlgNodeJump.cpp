/*
 * Model of the jump node: it builds the node's runtime instance and describes the node's stored
 * members to the meta system, registering each enumeration's names against its int values.
 */
#include "dialog/DlgNodeJump.h"

#include "dialog/Dlg.h"
#include "dialog/runtime/DlgNodeInstanceJump.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeJump, DlgNodeFactoryJump, "Jump", DlgConstants::eDlgNodeClassID_Jump, 0x02)

DlgNodeJump::DlgNodeJump()
    : DlgNode(DlgConstants::eCCUnspecified), mJumpToLink(DlgObjID::msNULL, DlgConstants::eCCUnspecified)
{
}

Ptr<DlgNodeInstance> DlgNodeJump::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    // Without a context no instance is made, and the caller gets an empty pointer.
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceJump(context, dlg, WeakPtr<DlgNode>(this)));
    // Init runs only when the allocation produced an object.
    if (instance)
        instance->Init();
    return instance;
}

void DlgNodeJump::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The arrays are static because their addresses are handed to the description.
    static MetaMemberDescription m[6];
    static MetaEnumValue sTargets[2];
    static MetaEnumValue sBehaviors[3];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    // The base takes m[0], and the other entries follow in the order the node is stored in, so
    // moving one changes how a file is read.
    MetaAddBaseClass<DlgNodeJump, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeJump, mJumpToLink, kMetaMember_EditorHide);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeJump, mJumpToName, 0);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeJump, mJumpTargetClass, kMetaMember_EnumInt);
    m[3].AddEnumValue(&sTargets[0], "eToName", eToName);
    m[3].AddEnumValue(&sTargets[1], "eToParent", eToParent);
    ZQ_META_MEMBER(pDesc, m[4], DlgNodeJump, mJumpBehavior, kMetaMember_EnumInt);
    m[4].AddEnumValue(&sBehaviors[0], "eJumpAndExecute", eJumpAndExecute);
    m[4].AddEnumValue(&sBehaviors[1], "eJumpExecuteAndReturn", eJumpExecuteAndReturn);
    m[4].AddEnumValue(&sBehaviors[2], "eReturn", eReturn);
    ZQ_META_MEMBER(pDesc, m[5], DlgNodeJump, mhJumpToDlg, 0);
}
