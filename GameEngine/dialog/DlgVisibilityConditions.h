#pragma once
// The stored visibility conditions of a dialog-graph node or child: a rule over the game's property
// sets, "dies off" (invisible in a state set once it has run), downstream visibility (visible only
// when a dry run from the object reaches a node of the configured types within a budget) and a
// script condition. This is the model; the running graph evaluates them.
//
// The rule is made on first need and belongs to its conditions: a copy gets a rule of its own. An
// empty rule is never written: the file then says there is no rule.

#include "core/Flags.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "game_state/Rule.h"
#include "meta/description/MetaClassNames.h"

class DlgChild;
class DlgContext;
class DlgNode;
class MetaClassDescription;

class DlgDownstreamVisibilityConditions {
public:
    // The flag bit of each node class id (1 << (id - 1) for ids 1 to 16, else 0), filled by
    // Initialize.
    static int msNodeIDToFlagMap[32];
    static void Initialize();

    // Whether a dry run of the context's graph from the child's chain (or, without a child, from
    // the node's next node) meets a visible node of a flagged class within `budget` nodes; what is
    // left of the budget is written back. True without flags; false without a context, a graph,
    // the node, or the manager that runs the evaluation, and past kMaxNestingDepth tests nested in
    // each other's evaluations: then, with a line, every test answers false until the manager's
    // next frame (ClearNestingOverflow), and the evaluations around stop. Defined with the runtime
    // (runtime/DlgDownstreamVisibility.cpp).
    static constexpr int kMaxNestingDepth = 32;
    bool TestConditions(Ptr<DlgContext> context, int& budget, Ptr<DlgNode> node, Ptr<DlgChild> child);
    static void ClearNestingOverflow();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Flags mNodeTypeFlags;         // 0: no downstream test
    int mMaxNumNodeEvals = -999;  // -999: no limit
};

class DlgVisibilityConditions : public WeakPointerID {
public:
    enum { eHasVisRule = 0x1 };

    DlgVisibilityConditions() = default;
    DlgVisibilityConditions(const DlgVisibilityConditions& other);
    DlgVisibilityConditions& operator=(const DlgVisibilityConditions& other);
    ~DlgVisibilityConditions() override;

    // Whether the conditions have a rule; with `testContent`, only one that is not empty.
    bool HasVisRule(bool testContent) const;
    // The rule, made (tested against the game-logic set) when there is none.
    Ptr<Rule> GetVisRule();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Rule> mpVisRule;
    Flags mFlags;
    DlgDownstreamVisibilityConditions mDownstreamVisCond;
    bool mbDiesOff = false;
    String mScriptVisCond;
};

class DlgVisibilityConditionsOwner {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgVisibilityConditions mVisCond;
};

ZQ_META_CLASS_NAME(DlgDownstreamVisibilityConditions);
ZQ_META_CLASS_NAME(DlgVisibilityConditions);
ZQ_META_CLASS_NAME(DlgVisibilityConditionsOwner);
