#pragma once
// The sequence node's runtime (the model: dialog/DlgNodeSequence.h). Each execution plays the
// current element's chain nested in the node (its private executor, as the conditional's) and uses
// the element once; the node completes when that chain ends, at once when nothing is usable.
//
// A pass is the list of element instances in play order: the pinned-first elements, the rest in
// stored or shuffled order, the pinned-last ones; each starts with its repeat setting's uses. A
// shuffle's first element never repeats the last shuffled element of the pass before, when there
// are two or more to choose from. A used-up element hands over to the next usable one at once, so
// the state written after an execution names the element the next one plays. At the end of a pass:
// a new pass (looping), the node finished for good (single sequence, from then on invisible), or
// never (the last element of "repeat final" repeats without limit). Two fresh passes in a row with
// nothing usable resolve to nothing.
//
// The position lives in the context's instance set under the node's keys ("complete cycles", "cur
// elem index", "finished", "final shuffle", "elem data", "elem uses in cycle"), so it survives the
// run, later runs and saved games. Saved state that no longer fits the node (element count, ids,
// a limited element saved as unlimited) or values of other classes is dropped for a fresh pass; a
// current index outside the pass resets with a warning.
//
// Evaluations (GetNextChildID, downstream tests) name the element the next execution plays and
// use nothing, but may move past an element that became unusable and write that.

#include "core/containers/DCArray.h"
#include "dialog/DlgObjID.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgNodeInstanceOrganizer.h"

#include "dialog/DlgNodeSequence.h"

class DlgNodeInstanceSequence : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    // What the state set keeps of an element instance.
    class ElemInstanceData {
    public:
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        DlgObjID mElemID;
        int miCurNumUsesRemaining = 0;  // -1 without limit, 0 used up
    };

    class ElemInstance : public DlgChildInstance {
    public:
        // Uses from the element's repeat setting.
        ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node, const DlgObjID& elemID);
        // Uses as saved.
        ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node, const DlgObjID& elemID,
                     const ElemInstanceData& data);
        ~ElemInstance() override;

        // The element, empty when it has gone.
        Ptr<DlgNodeSequence::Element> GetElemPtr() const;
        // The element exists, is visible and has uses left.
        bool CanBeUsed();
        // Takes one use: whether there was one; `stillUsable` whether one is left after it.
        bool Use(bool& stillUsable);

        ElemInstanceData mData;
    };

    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceSequence() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    void Init() override;
    int Update() override;
    Ptr<DlgNodeInstance> GetSimpleInstance() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;
    void OnForceStop() override;
    Ptr<DlgInstance> GetOwnedDlgInstance() override;
    bool GetNextChildID(DlgObjID& childID) override;
    void ReadState() override;
    void WriteState() override;
    bool StateExists() override;
    void InitPropKeys() override;
    // The base test, and not finished.
    bool IsVisible(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context) override;
    DlgObjID ResolveToNode(DlgContext::Mode mode, DlgObjID& childID, bool visit, bool execute,
                           Handle<Dlg>* dlg) override;

    void InitElems();
    // A new pass (fresh uses, a new shuffle), written.
    void Reset();
    void CreateElementInstances();
    Ptr<ElemInstance> GetCurrentElemInstance() const;
    bool IsCurrentElemUsable();
    bool UseCurrentElem(bool execute);
    // Moves to the next usable element, through new passes as the lifetime mode says.
    bool AdvanceCurrentElem();
    // The pass matches the node's elements (true when the node is gone).
    bool SanityCheck();
    // An element gone, or an unlimited count the element's setting does not give.
    bool UsesLeftMismatched();

    int miCurElemIndex = 0;
    int miNumCompleteCycles = 0;
    bool mbFinished = false;
    int miElemUsesInCycle = 0;
    DlgObjID mLastShuffledElemID = DlgObjID::msNULL;
    DCArray<Ptr<ElemInstance>> mElemInstances;  // the pass, in play order

private:
    Ptr<ElemInstance> MakeElemInstance(const DlgObjID& elemID, const ElemInstanceData* saved);
};

ZQ_META_CLASS_NAME_AS(DlgNodeInstanceSequence::ElemInstanceData, "DlgNodeInstanceSequence::ElemInstanceData");
