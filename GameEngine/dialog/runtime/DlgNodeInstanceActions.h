#pragma once
// The runtimes of the small action nodes (the models: dialog/DlgNodeActions.h). Each follows the
// update protocol of DlgNodeInstance.h and acts only in a live run; an evaluation finishes it at
// once (a counting one after counting it).
//
//   Wait    1 -> 2 at the first live update, 3 in the first update whose conditions hold (an empty
//           set holds at once); pausing the run pauses its time conditions
//   Script  starts its text as a script thread (or queues it for the running instance's end); a
//           blocking node stays at 2 until the thread has ended. A thread outlives the node:
//           stopping or dropping the node leaves it running
//   Logic   tests its rule, then performs its actions or its else-actions, in its first update
//   Idle    plays into a slot of the running instance's idle group (made when missing), the slot's
//           defaults unless the node overrides them, and completes at once; the idle plays on
//           until the instance ends
//   Notes   counted, nothing else; it does not look at stop requests
//
// An instance whose node has gone finishes without touching it.

#include "core/memory/Ptr.h"
#include "dialog/runtime/DlgConditionInstance.h"
#include "dialog/runtime/DlgNodeInstance.h"

class ScriptObject;
void PtrModifyRefCount(ScriptObject* object, int delta);

class DlgNodeInstanceWait : public DlgNodeInstance, private DlgConditionSetInstance {
public:
    // The set instance of the node's conditions (none when the node has gone).
    DlgNodeInstanceWait(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node);
    ~DlgNodeInstanceWait() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
    void Pause() override { PauseAllConditions(); }
    void Resume() override { ResumeAllConditions(); }

    using DlgConditionSetInstance::mConditionInstances;
};

class DlgNodeInstanceScript : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceScript() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;

    Ptr<ScriptObject> mpScriptThread;  // the thread started, while it is waited on
};

class DlgNodeInstanceLogic : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceLogic() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};

class DlgNodeInstanceIdle : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceIdle() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};

class DlgNodeInstanceNotes : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceNotes() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};
