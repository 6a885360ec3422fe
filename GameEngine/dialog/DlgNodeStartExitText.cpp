/*
 * Model code for the start, exit and text nodes. Each builds its own runtime instance through one
 * shared helper and describes itself as an editor-hidden node whose stored content is the base
 * alone, plus the line proxy for Text. Text also hands its proxy to language collection.
 */
#include "dialog/DlgNodeStartExitText.h"

#include "core/containers/Set.h"
#include "dialog/runtime/DlgNodeInstanceStartExitText.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeStart, DlgNodeFactoryStart, "Start", DlgConstants::eDlgNodeClassID_Start, 0x42)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeExit, DlgNodeFactoryExit, "Exit", DlgConstants::eDlgNodeClassID_Exit, 0x01)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeText, DlgNodeFactoryText, "Text", DlgConstants::eDlgNodeClassID_Text, 0x54)

bool DlgNodeText::CollectLanguage(Set<Ptr<LanguageResProxy>>& lines)
{
    // Inserts the address of the node's own proxy, so the collected entry refers to this node's
    // member.
    lines.insert(Ptr<LanguageResProxy>(&mLangResProxy));
    return true;
}

namespace {

// The runtime class I of a node, initialised; empty when the heap refuses.
template <class I>
Ptr<DlgNodeInstance> MakeInstance(DlgNode* node, Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    // A null context gives an empty pointer before anything is allocated.
    if (!context)
        return Ptr<DlgNodeInstance>();
    // The node passed in is the caller's this, so the instance's weak pointer refers to the node
    // that made it.
    Ptr<DlgNodeInstance> instance(new I(context, dlg, WeakPtr<DlgNode>(node)));
    if (instance)
        instance->Init();
    return instance;
}

template <class Node>
void DescribeNode(MetaClassDescription* pDesc, MetaMemberDescription* base)
{
    // Shared by the three node classes: it marks the class editor-hidden and puts the base in the
    // given slot.
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<Node, DlgNode>(pDesc, base, "Baseclass_DlgNode");
}

}  // namespace

Ptr<DlgNodeInstance> DlgNodeStart::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeInstance<DlgNodeInstanceStart>(this, context, dlg);
}

Ptr<DlgNodeInstance> DlgNodeExit::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeInstance<DlgNodeInstanceExit>(this, context, dlg);
}

Ptr<DlgNodeInstance> DlgNodeText::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    return MakeInstance<DlgNodeInstanceText>(this, context, dlg);
}

void DlgNodeStart::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    DescribeNode<DlgNodeStart>(pDesc, &m[0]);
}

void DlgNodeExit::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    DescribeNode<DlgNodeExit>(pDesc, &m[0]);
}

void DlgNodeText::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Two slots: the base and the line proxy.
    static MetaMemberDescription m[2];
    DescribeNode<DlgNodeText>(pDesc, &m[0]);
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeText, mLangResProxy, kMetaMember_EditorHide);
}
