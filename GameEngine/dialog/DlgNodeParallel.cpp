/*
 * Model of the parallel node: it registers its element set under a key in the node base and hands
 * that set out as its only ordered and primary child set. It makes runtime instances for the node
 * and for each element. The copy constructor registers the set again, so the copy's key refers to
 * its own member. Meta descriptions give the element and set classes their bases and give the node
 * its stored members.
 */
#include "dialog/DlgNodeParallel.h"

#include "dialog/runtime/DlgNodeInstanceParallel.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_CHILD_CLASS_DEFINE(DlgNodeParallel::PElement, "PElement", DlgConstants::eDlgChildClassID_ParallelElement,
                          DlgConstants::eDlgNodeClassID_Parallel, DlgConstants::strKeywordElement)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeParallel, DlgNodeFactoryParallel, "Parallel", DlgConstants::eDlgNodeClassID_Parallel,
                         0x62)

MetaClassDescription* DlgNodeParallel::DlgChildSetElement::GetChildDesc() const
{
    // Names PElement as the class of this set's children.
    return MetaClassDescription_Typed<DlgNodeParallel::PElement>::GetMetaClassDescription();
}

MetaClassDescription* DlgNodeParallel::DlgChildSetElement::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgNodeParallel::DlgChildSetElement>::GetMetaClassDescription();
}

DlgNodeParallel::DlgNodeParallel() : DlgNode(DlgConstants::eCCUnspecified)
{
    RegisterChildSet(msChildKeyElems, &mPElements);
}

DlgNodeParallel::DlgNodeParallel(const DlgNodeParallel& other)
    : DlgNode(other), mPElements(other.mPElements), mElemUseCriteria(other.mElemUseCriteria)
{
    // The set that other's constructor registered lives in other, so this copy registers its own
    // mPElements under the same key.
    RegisterChildSet(msChildKeyElems, &mPElements);
}

Ptr<DlgNodeInstance> DlgNodeParallel::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceParallel(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

int DlgNodeParallel::GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.Push_Back(Ptr<DlgChildSet>(&mPElements));
    // This returns the array's whole size, not the number appended: one set pushed onto an array
    // that already holds two gives 3.
    return sets.mSize;
}

Ptr<DlgChildInstance> DlgNodeParallel::PElement::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                                WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    if (!context)
        return Ptr<DlgChildInstance>();
    // The raw pointer is kept to test the allocation and to call Init.
    auto* made = new DlgNodeInstanceParallel::ElemInstance(context, dlg, parent, childID);
    Ptr<DlgChildInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

void DlgNodeParallel::PElement::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<PElement, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
}

void DlgNodeParallel::DlgChildSetElement::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgChildSetElement, DlgChildSet>(pDesc, &m[0], "Baseclass_DlgChildSet");
}

void DlgNodeParallel::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Three slots: the base, the elements and the filter.
    static MetaMemberDescription m[3];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeParallel, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeParallel, mPElements, kMetaMember_EditorHide);
    // The filter is described, and so stored, even though it is hidden from the editor.
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeParallel, mElemUseCriteria, kMetaMember_EditorHide);
}
