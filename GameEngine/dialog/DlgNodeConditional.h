#pragma once
// The conditional node's model: an ordered set of cases, each a child heading a chain with its own
// visibility conditions. When the node runs, the first case whose conditions pass runs its chain;
// a case without conditions passes, so one placed last is the default. The runtime is
// runtime/DlgNodeInstanceConditional.h.

#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"

class DlgConditionalCase : public DlgChild {
    ZQ_DLG_CHILD_CLASS(DlgConditionalCase)
public:
    Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                         const DlgObjID& childID) override;
};

class DlgChildSetConditionalCase : public DlgChildSet {
public:
    MetaClassDescription* GetChildDesc() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgChildSetConditionalCase*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class DlgNodeConditional : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeConditional)
public:
    // The key of the cases' set, the symbol of "cases".
    static constexpr Symbol msChildKeyCases = Symbol::Constant("cases");

    DlgNodeConditional();
    // Copies the node and the cases; the copy's set of cases is its own.
    DlgNodeConditional(const DlgNodeConditional& other);

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
    int GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return &mCases; }

    DlgChildSetConditionalCase mCases;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryConditional);

ZQ_META_CLASS_NAME(DlgConditionalCase);
ZQ_META_CLASS_NAME(DlgChildSetConditionalCase);
ZQ_META_CLASS_NAME(DlgNodeConditional);
