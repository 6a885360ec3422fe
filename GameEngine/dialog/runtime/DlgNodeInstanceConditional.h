#pragma once
// The conditional node's runtime (the model: dialog/DlgNodeConditional.h). When the node starts it
// tests its cases in order and runs the chain of the first whose visibility conditions pass,
// nested in the node (a plain private executor: events of the case's chain wait for the nearest
// enclosing executor that handles them); it completes when that chain ends, at once when no case
// passes or the chosen case has no chain. The choice is made once per execution. A live run (and
// a counting evaluation) marks the chosen case executed, so a case that dies off is not chosen
// again in that state set; a plain evaluation only lets its visitors see it.

#include "core/containers/Map.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgNodeInstanceOrganizer.h"

// The runtime of one case: the child instance's visibility and downstream test.
class DlgConditionalCaseInstance : public DlgChildInstance {
public:
    using DlgChildInstance::DlgChildInstance;
    ~DlgConditionalCaseInstance() override;
};

class DlgNodeInstanceConditional : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceConditional() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    // The base's, then one instance per case.
    void Init() override;
    int Update() override;
    Ptr<DlgNodeInstance> GetSimpleInstance() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;
    // Ends the nested chain.
    void OnForceStop() override;
    Ptr<DlgInstance> GetOwnedDlgInstance() override;
    // The case a run would choose now, chosen without visiting or marking it; whether its chain has
    // a first node.
    bool GetNextChildID(DlgObjID& childID) override;
    DlgObjID ResolveToNode(DlgContext::Mode mode, DlgObjID& childID, bool visit, bool execute,
                           Handle<Dlg>* dlg) override;

    void CreateOptionInstances();
    // The case's visibility test; true when the node, the case or its instance is gone.
    bool EvaluateOptionConditions(DlgObjID caseID, Ptr<DlgContext> context);

    Map<DlgObjID, Ptr<DlgConditionalCaseInstance>, DlgObjIDLess> mCaseInstances;
};
