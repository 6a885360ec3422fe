#pragma once
// The parallel node's runtime (the model: dialog/DlgNodeParallel.h). When the node starts it takes
// every element visible at that moment, each with a plain executor of its own; its first update
// starts each element's chain there (one update at once), in stored order; later updates update
// every executor in turn, and the node completes in the first later update at whose end all are
// empty, so never in its first update. The set of taking-part elements is fixed at the start.
//
// The element executors handle no events: an exit, jump or return posted in an element's chain
// waits in the shared queue for the nearest enclosing executor, which ends the whole node (a jump
// force-stops every chain). Pausing a graph reaches the first element's chain only. Chains nested
// too deep (a chain leading back into its own node) end as DlgChainNesting says: the node past the
// limit ends with a line and halts the run, and no element starts its chain after that in the
// frame's update.

#include "core/containers/DCArray.h"
#include "dialog/DlgObjID.h"
#include "dialog/runtime/DlgNodeInstance.h"

#include "dialog/DlgNodeParallel.h"

class DlgExecutor;

class DlgNodeInstanceParallel : public DlgNodeInstance {
public:
    class ElemInstanceData {
    public:
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        DlgObjID mElemID;
    };

    class ElemInstance : public DlgChildInstance {
    public:
        ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node, const DlgObjID& elemID);
        ~ElemInstance() override;

        // The element, empty when it has gone.
        Ptr<DlgNodeParallel::PElement> GetPElemPtr() const;
        // The element exists and is visible.
        bool CanBeUsed();

        ElemInstanceData mData;
    };

    using DlgNodeInstance::DlgNodeInstance;
    // Deletes the executors with their instances, then the element instances.
    ~DlgNodeInstanceParallel() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    void Init() override;
    int Update() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;
    void OnForceStop() override;
    Ptr<DlgInstance> GetOwnedDlgInstance() override;
    // Any taking-part element's downstream test, else the node's own.
    bool TestDownstreamVisible() override;

    void CreateElementInstances();

    DCArray<Ptr<ElemInstance>> mElemInstances;  // in stored order
    DCArray<DlgExecutor*> mElemExecutors;       // one per element instance, owned

private:
    void DeleteExecutors();
};

ZQ_META_CLASS_NAME_AS(DlgNodeInstanceParallel::ElemInstanceData, "DlgNodeInstanceParallel::ElemInstanceData");
