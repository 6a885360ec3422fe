/*
 * Registers the Wait, Script, Logic, Idle and Notes dialog node classes with their factories,
 * names and class IDs. It gives each class a constructor and a CreateInstance, and describes each
 * class's serialized members to the meta system. Every CreateInstance goes through one shared
 * helper, which builds the matching runtime instance on the given context and initializes it. Each
 * description function adds its base class entries before the members, each in its own slot of a
 * static array sized to the number of entries.
 */
#include "dialog/DlgNodeActions.h"

#include "animation/Chore.h"
#include "dialog/runtime/DlgNodeInstanceActions.h"
#include "dialog/runtime/DlgUtils.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeWait, DlgNodeFactoryWait, "Wait", DlgConstants::eDlgNodeClassID_Wait, 0x01)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeScript, DlgNodeFactoryScript, "Script", DlgConstants::eDlgNodeClassID_Script, 0x01)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeLogic, DlgNodeFactoryLogic, "Logic", DlgConstants::eDlgNodeClassID_Logic, 0x01)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeIdle, DlgNodeFactoryIdle, "Idle", DlgConstants::eDlgNodeClassID_Idle, 0x01)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeNotes, DlgNodeFactoryNotes, "Notes", DlgConstants::eDlgNodeClassID_Notes, 0x08)

namespace {

// The common pattern: a new instance of the class on the context, then Init().
template <class Instance>
Ptr<DlgNodeInstance> MakeActionNodeInstance(DlgNode* node, Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    // With no context nothing is built and an empty pointer comes back, so callers of any
    // CreateInstance here must check the result.
    if (!context)
        return Ptr<DlgNodeInstance>();
    // The instance refers to its node only through a weak pointer, so it does not keep the node
    // alive.
    Ptr<DlgNodeInstance> instance(new Instance(context, dlg, WeakPtr<DlgNode>(node)));
    // Init runs only after construction succeeded and the pointer owns the instance.
    if (instance)
        instance->Init();
    return instance;
}

}  // namespace

// All five node classes pass the unspecified chain context type to DlgNode.
DlgNodeWait::DlgNodeWait() : DlgNode(DlgConstants::eCCUnspecified) {}

Ptr<DlgNodeInstance> DlgNodeWait::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeActionNodeInstance<DlgNodeInstanceWait>(this, context, dlg);
}

// The blocking flag is read from DlgUtils when the node is constructed; the defaulted copy
// constructor copies the node's own value instead of reading it again.
DlgNodeScript::DlgNodeScript()
    : DlgNode(DlgConstants::eCCUnspecified), mbBlocking(DlgUtils::GetScriptNodeBlockingDefault())
{
}

Ptr<DlgNodeInstance> DlgNodeScript::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeActionNodeInstance<DlgNodeInstanceScript>(this, context, dlg);
}

DlgNodeLogic::DlgNodeLogic() : DlgNode(DlgConstants::eCCUnspecified) {}

Ptr<DlgNodeInstance> DlgNodeLogic::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeActionNodeInstance<DlgNodeInstanceLogic>(this, context, dlg);
}

DlgNodeIdle::DlgNodeIdle() : DlgNode(DlgConstants::eCCUnspecified) {}

Ptr<DlgNodeInstance> DlgNodeIdle::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeActionNodeInstance<DlgNodeInstanceIdle>(this, context, dlg);
}

DlgNodeNotes::DlgNodeNotes() : DlgNode(DlgConstants::eCCUnspecified) {}

Ptr<DlgNodeInstance> DlgNodeNotes::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeActionNodeInstance<DlgNodeInstanceNotes>(this, context, dlg);
}

// --- descriptions, in stream order ---------------------------------------------------------------

void DlgNodeWait::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static storage keeps the member descriptions alive after the call, since the class
    // description points at them; the array holds exactly one slot per entry added below.
    static MetaMemberDescription m[2];
    // OR keeps any class flags already set on the description.
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeWait, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    // Wait describes DlgConditionSet as a second base, so its conditions follow the DlgNode part.
    MetaAddBaseClass<DlgNodeWait, DlgConditionSet>(pDesc, &m[1], "Baseclass_DlgConditionSet");
}

void DlgNodeScript::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeScript, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeScript, mScriptText, 0);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeScript, mbBlocking, 0);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeScript, mbExecuteOnInstanceRetire, 0);
}

void DlgNodeLogic::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeLogic, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeLogic, mRule, 0);
}

void DlgNodeIdle::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Seven member slots, plus two enum value slots for each of the two option fields, matching
    // the two enumerators.
    static MetaMemberDescription m[7];
    static MetaEnumValue sTime[2];
    static MetaEnumValue sStyle[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeIdle, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeIdle, mhIdle, 0);
    // The option ints are described as enum ints with the named values eUseDefaults (1) and
    // eOverride (2).
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeIdle, mOverrideOptionTime, kMetaMember_EnumInt);
    m[2].AddEnumValue(&sTime[0], "eUseDefaults", eUseDefaults);
    m[2].AddEnumValue(&sTime[1], "eOverride", eOverride);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeIdle, mOverrideOptionStyle, kMetaMember_EnumInt);
    m[3].AddEnumValue(&sStyle[0], "eUseDefaults", eUseDefaults);
    m[3].AddEnumValue(&sStyle[1], "eOverride", eOverride);
    // The override time and style are always described, whatever the two options hold.
    ZQ_META_MEMBER(pDesc, m[4], DlgNodeIdle, mTransitionTimeOverride, 0);
    ZQ_META_MEMBER(pDesc, m[5], DlgNodeIdle, mTransitionStyleOverride, 0);
    ZQ_META_MEMBER(pDesc, m[6], DlgNodeIdle, mIdleSlot, 0);
}

void DlgNodeNotes::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeNotes, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    // Unlike every other member described here, the note text carries the editor-hide member flag.
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeNotes, mNoteText, kMetaMember_EditorHide);
}
