/*
 * Defines the conditional node and its case children. The node keeps one set of cases, which both
 * constructors register under its symbol key and which serves as both its only ordered set and its
 * primary set. Each case builds a DlgConditionalCaseInstance runtime. The remaining functions
 * describe the three classes to the meta system.
 */
#include "dialog/DlgNodeConditional.h"

#include "dialog/runtime/DlgNodeInstanceConditional.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_CHILD_CLASS_DEFINE(DlgConditionalCase, "Case", DlgConstants::eDlgChildClassID_ConditionalCase,
                          DlgConstants::eDlgNodeClassID_Conditional, DlgConstants::strKeywordCase)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeConditional, DlgNodeFactoryConditional, "Conditional",
                         DlgConstants::eDlgNodeClassID_Conditional, 0x62)

MetaClassDescription* DlgChildSetConditionalCase::GetChildDesc() const
{
    return MetaClassDescription_Typed<DlgConditionalCase>::GetMetaClassDescription();
}

MetaClassDescription* DlgChildSetConditionalCase::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgChildSetConditionalCase>::GetMetaClassDescription();
}

DlgNodeConditional::DlgNodeConditional() : DlgNode(DlgConstants::eCCUnspecified)
{
    RegisterChildSet(msChildKeyCases, &mCases);
}

// Registers this node's own copied mCases, so the key names the copy's set and not the original's.
DlgNodeConditional::DlgNodeConditional(const DlgNodeConditional& other) : DlgNode(other), mCases(other.mCases)
{
    RegisterChildSet(msChildKeyCases, &mCases);
}

Ptr<DlgNodeInstance> DlgNodeConditional::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceConditional(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

Ptr<DlgChildInstance> DlgConditionalCase::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                         WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    if (!context)
        return Ptr<DlgChildInstance>();
    // Unlike a choice, the case instance gets no reference to the model child, only the context,
    // dialog, parent and id.
    DlgConditionalCaseInstance* made = new DlgConditionalCaseInstance(context, dlg, parent, childID);
    Ptr<DlgChildInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

// Appends to sets and returns its whole size: an empty array gives 1.
int DlgNodeConditional::GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.Push_Back(Ptr<DlgChildSet>(&mCases));
    return sets.mSize;
}

void DlgConditionalCase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgConditionalCase, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
}

// The set's description has only its base class and no editor-hide flag, unlike the case and node
// descriptions.
void DlgChildSetConditionalCase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgChildSetConditionalCase, DlgChildSet>(pDesc, &m[0], "Baseclass_DlgChildSet");
}

void DlgNodeConditional::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeConditional, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeConditional, mCases, kMetaMember_EditorHide);
}
