#pragma once
// The parallel node's model: elements, each a child heading a chain, whose chains run side by side
// when the node runs; the node completes when all of them have ended. The runtime is
// runtime/DlgNodeInstanceParallel.h.
//
// Stored members after the node: the elements and a node filter (stored, never read when the node
// runs). An element stores nothing beyond the child.

#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"

class DlgNodeParallel : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeParallel)
public:
    class PElement : public DlgChild {
        ZQ_DLG_CHILD_CLASS(PElement)
    public:
        Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                             const DlgObjID& childID) override;
    };

    class DlgChildSetElement : public DlgChildSet {
    public:
        MetaClassDescription* GetChildDesc() const override;
        MetaClassDescription* GetMetaClassDescription() const override;
        void* GetMetaClassObjPointer() const override { return const_cast<DlgChildSetElement*>(this); }
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    // The key of the elements' set, the symbol of "pelements".
    static constexpr Symbol msChildKeyElems = Symbol::Constant("pelements");

    DlgNodeParallel();
    // Copies the node and the elements; the copy's set of elements is its own.
    DlgNodeParallel(const DlgNodeParallel& other);

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
    int GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return &mPElements; }

    DlgChildSetElement mPElements;
    DlgNodeCriteria mElemUseCriteria;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryParallel);

ZQ_META_CLASS_NAME(DlgNodeParallel);
ZQ_META_CLASS_NAME_AS(DlgNodeParallel::PElement, "DlgNodeParallel::PElement");
ZQ_META_CLASS_NAME_AS(DlgNodeParallel::DlgChildSetElement, "DlgNodeParallel::DlgChildSetElement");
