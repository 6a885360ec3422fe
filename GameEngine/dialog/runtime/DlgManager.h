#pragma once
// The dialog-graph manager: the one game-wide executor, which exists while the dialog graphs are
// the live dialog system (from the start-up step, or from the switch to graphs, to shutdown). It is
// a periodic object, updating its instances once a frame, and the id generator of every context
// made without one (ids from 1).
//
// Its flags are 3: its instances handle jumps and exits. Stops asked for while it walks its
// instances (by scripts and node actions its walk runs) are queued and carried out after the walk,
// so the walk never sees its set change through a stop.
//
// A live run's beginning calls the dialog-begin callbacks; its ending, in this order: the idles of
// the run's idle group ("DlgContext" and the id) stopped, the dialog-end callbacks, and the run's
// post-exit scripts as script text, first to last. Evaluations do neither. Begin callbacks that
// start runs nest only kMaxBeginCallbackDepth deep: the next live start is refused with a line, and
// so is every other until the outermost begin callback has returned.
//
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/debug/UID.h"
#include "core/thread/Periodic.h"
#include "dialog/runtime/DlgExecutor.h"
#include "dialog/runtime/DlgNestingLimit.h"
#include "resources/cache/Handle.h"

class PropertySet;

class DlgManager : public DlgExecutor, public UID::Generator, public Periodic {
public:
    // A stop asked for during the walk, carried out after it.
    class StopCommand {
    public:
        int mInstanceID = 0;
        bool mbRemoveNow = false;
        bool mbWakeWaiters = false;
    };

    enum {
        eBehaviorAllowEndlessLangAliasChain = 1,  // language lines follow alias chains of any length
    };

    static constexpr const char* kAllDlgStateLogicKey = "all_dlg_state.prop";
    static constexpr int kMaxBeginCallbackDepth = 32;

    static DlgManager* mspManager;

    // The manager, null while the classic dialogs are live.
    static DlgManager* GetManager() { return mspManager; }
    // Makes the manager and registers the node and child classes, when the dialog graphs are live
    // and there is no manager yet.
    static void Initialize();
    // Ends every run (with its ending work), empties the callbacks and the class registries, and
    // deletes the manager.
    static void Shutdown();
    // The save-game runtime set "all_dlg_state.prop" (execution counts, died-off flags, the nodes'
    // state keys), made empty and flagged as runtime state on first use; empty without an object
    // cache.
    static Handle<PropertySet> GetAllDlgState();

    DlgManager();
    ~DlgManager() override;

    // Queued during the walk; else the executor's.
    void StopDlg(int id, bool removeNow, bool wakeWaiters) override;
    void InstanceBeginning(Ptr<DlgInstance> instance) override;
    void InstanceEnding(Ptr<DlgInstance> instance) override;
    // A live run may begin unless begin callbacks are nested too deep (above).
    bool CanBeginAtInstance(DlgVisibilityConditionsOwnerInstance* instance, DlgStatePropKeyOwner& keyOwner,
                            Ptr<DlgContext> context) override;
    void OnDlgRun(Ptr<DlgContext> context, const Symbol& dlgName, const DlgObjID& id) override;
    // The frame's step: the per-instance steps, the walk, then the queued stops.
    void PeriodicCall() override;

    // Scenes change or a game loads: every run stopped and removed without waking its waiters.
    void OnChangeScenes();
    void CallPerInstancePeriodics();
    void ProcessPendingStopCommands();

    bool mbInitialized = false;
    int mChoreInstanceOwnerID = UID::msUninitUID;  // the run whose node makes a chore right now
    int mBehaviorFlags = 0;
    bool mbInPeriodicCall = false;
    DCArray<StopCommand> mPendingStopCommands;

private:
    static DlgNestingLimit smBeginCallbacks;  // begin callbacks on the stack
};
