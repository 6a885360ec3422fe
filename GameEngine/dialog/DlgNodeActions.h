#pragma once
// The small action nodes' models; their runtimes are runtime/DlgNodeInstanceActions.h.
//
//   Wait    holds its graph until its conditions (its DlgConditionSet part) hold
//   Script  runs a Lua text: as a script thread the graph waits on (blocking) or not, or deferred
//           to the end of the running instance; new nodes take the blocking default of that moment
//   Logic   tests its rule and performs its actions or its else-actions
//   Idle    plays an idle chore in a slot of the running instance's idle group, with the slot's
//           default transition or the node's own
//   Notes   a writer's note: no effect, counted like any node
//
// All do their work only in a live run; evaluations pass through them at once.

#include "dialog/DlgConditionSet.h"
#include "dialog/DlgNode.h"
#include "game_state/Rule.h"
#include "resources/cache/Handle.h"

class Chore;

class DlgNodeWait : public DlgNode, public DlgConditionSet {
    ZQ_DLG_NODE_CLASS(DlgNodeWait)
public:
    DlgNodeWait();
    DlgNodeWait(const DlgNodeWait& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryWait);

class DlgNodeScript : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeScript)
public:
    DlgNodeScript();
    DlgNodeScript(const DlgNodeScript& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    String mScriptText;
    bool mbBlocking;                         // the graph waits for the thread to end
    bool mbExecuteOnInstanceRetire = false;  // the text runs when the running instance ends
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryScript);

class DlgNodeLogic : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeLogic)
public:
    DlgNodeLogic();
    DlgNodeLogic(const DlgNodeLogic& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    Rule mRule;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryLogic);

class DlgNodeIdle : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeIdle)
public:
    enum OverrideOption {
        eUseDefaults = 1,
        eOverride = 2,
    };

    DlgNodeIdle();
    DlgNodeIdle(const DlgNodeIdle& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
    // The group the node plays in; the empty symbol: the running instance's own.
    Symbol GetIdleGroup() const { return Symbol(); }

    Handle<Chore> mhIdle;
    float mTransitionTimeOverride = 0.25f;
    int mTransitionStyleOverride = 4;  // an IdleConstants::TransitionStyleT
    int mIdleSlot = 1;                 // an IdleConstants::SlotT
    int mOverrideOptionTime = eUseDefaults;
    int mOverrideOptionStyle = eUseDefaults;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryIdle);

class DlgNodeNotes : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeNotes)
public:
    DlgNodeNotes();
    DlgNodeNotes(const DlgNodeNotes& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    String mNoteText;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryNotes);

ZQ_META_CLASS_NAME(DlgNodeWait);
ZQ_META_CLASS_NAME(DlgNodeScript);
ZQ_META_CLASS_NAME(DlgNodeLogic);
ZQ_META_CLASS_NAME(DlgNodeIdle);
ZQ_META_CLASS_NAME(DlgNodeNotes);
