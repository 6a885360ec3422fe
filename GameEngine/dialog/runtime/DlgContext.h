#pragma once
// The execution context: everything that runs inside a dialog graph runs under one (a running
// graph, each node instance, each child instance, every evaluation that walks a graph without
// playing it). A context names the graph it resolves ids in, says how it runs (its mode), carries
// the id scripts know the run by, and points at the property sets and the event queue of the run.
//
// Contexts are copied constantly: a node instance is made from the context of the instance that
// runs it, a nested chain from the context of the node that owns it. A copy shares with its source
// the id, the instance property set, the private property set, the event queue, the mode and the
// visitors; it gets its own graph handle and its own visited mark. So an event posted by any node
// instance, however deeply nested, lands in the one queue the outermost instance reads, and every
// copy counts executions into the same map.
//
//   the instance set   persistent state of the run: execution counts ("id_execution_count_map",
//                      a Map<DlgObjID,int,DlgObjIDLess>) and the nodes' state keys; by default the
//                      saved game's "all_dlg_state.prop", which every copy then holds through its
//                      handle, so that clearing the runtime sets empties it instead of deleting it
//   the private set    shared by all copies, never saved: the node budget ("node_count_remaining",
//                      -999 or absent for no limit, below 0 spent), post-exit scripts, the
//                      paused flag
//
// Contexts, and the instances derived from them, live on the engine heap, count their references
// and delete themselves when the last Ptr lets go: never make one on the stack. Visitors added to
// a context see every context copied from it, in the order they were added. Main thread only.

#include "core/containers/ContainersFwd.h"
#include "core/containers/DCArray.h"
#include "core/debug/UID.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "dialog/DlgObjID.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class ContextSavedState;
class Dlg;
class DlgChildInstance;
class DlgContextVisitor;
class DlgContextVisitorFactory;
class DlgEventQueue;
class DlgInstance;
class DlgNodeInstance;
class PropertySet;
class String;

// Visitors count their references (DlgContextVisitor.cpp); so do the instance classes, as contexts,
// also where they are only declared.
void PtrModifyRefCount(DlgContextVisitor* visitor, int delta);
void PtrModifyRefCount(DlgInstance* instance, int delta);
void PtrModifyRefCount(DlgNodeInstance* instance, int delta);
void PtrModifyRefCount(DlgChildInstance* instance, int delta);

// A counted holder of an object made on first use, deleted with the holder when the last Ptr to the
// holder lets go. Contexts share their private set and their queue through one.
template <class T>
class ManagedObj {
public:
    ManagedObj() = default;
    ManagedObj(const ManagedObj&) = delete;
    ManagedObj& operator=(const ManagedObj&) = delete;
    ~ManagedObj() { delete mpObj.Get(); }

    // The object, made on the first call; null when the heap refuses.
    T* Pointer()
    {
        if (!mpObj)
            mpObj = new T();
        return mpObj.Get();
    }
    // The object when it has been made, else null.
    T* Existing() const { return mpObj.Get(); }

    void ModifyRefCount(int delta)
    {
        mRefCount += delta;
        if (delta < 0 && mRefCount <= 0)
            delete this;
    }

    int mRefCount = 0;
    Ptr<T> mpObj;
};

template <class T>
void PtrModifyRefCount(ManagedObj<T>* holder, int delta)
{
    holder->ModifyRefCount(delta);
}

class DlgContext : public UID::Owner {
public:
    enum Mode {
        eModeRun = 1,               // a live run: callbacks, counts, side effects
        eModeEvaluate = 2,          // a look at the graph: none of those
        eModeEvaluateCounting = 3,  // execution counts only
    };

    static constexpr int msInfiniteNodeCountRemaining = -999;
    static constexpr Symbol keyInstanceNodeCountRemaining = Symbol::Constant("node_count_remaining");
    static constexpr Symbol keyPostExitScriptCalls = Symbol::Constant("post_exit_script_calls");

    // A new context with a new id from the generator; without one, from the dialog-graph manager's
    // (no manager: no id, with a line). Without an instance set the saved game's dialog state is
    // used; a set that is not flagged as runtime state gets a warning.
    DlgContext(const Handle<Dlg>& dlg, Mode mode, Ptr<UID::Generator> generator, Ptr<PropertySet> instanceProps);
    // A copy by assignment, resolving ids in `dlg` unless that is the empty handle.
    DlgContext(const DlgContext& other, const Handle<Dlg>& dlg);
    // Every member, the visited mark included.
    DlgContext(const DlgContext& other);
    // Shares the other's id, sets, queue and mode, takes its graph and a copy of its visitors, and
    // clears the visited mark.
    DlgContext& operator=(const DlgContext& other);
    ~DlgContext() override;

    // Instance classes call their own visit operation; a plain context none.
    virtual void Accept(Ptr<DlgContextVisitor> visitor);

    // "DlgContext" followed by the id in decimal.
    Symbol GetUniqueContextSymbol() const;

    // --- execution counts ---
    // The set's count map (parents searched), stored empty in the set itself when absent.
    static Map<DlgObjID, int, DlgObjIDLess>* GetExecutionCountMap(PropertySet& props);
    // The instance set's map; null without an instance set.
    Map<DlgObjID, int, DlgObjIDLess>* GetStateExecutionCountMap();
    int GetIDExecutionCount(const DlgObjID& id);
    void IncrementIDExecutionCount(const DlgObjID& id);

    // --- node budget ---
    void SetRemainingNodesCount(int count);
    // The budget after taking one node from it; -999 (no limit) stays as it is, and a spent budget
    // (0 or any other value below it) becomes and stays -1.
    int DecrementRemainingNodesCount();
    int GetRemainingNodesCount();
    // Takes one node from the budget: whether the budget allowed it.
    bool ConsumeNodeBudget();

    // --- post-exit scripts ---
    void AddPostExitScript(const String& script);
    // The stored scripts replace `scripts`; without any, `scripts` stays as it was.
    void GetPostExitScripts(DCArray<String>& scripts);

    // --- events ---
    // The shared queue, made on first use (null when the heap refuses); the existing one or null.
    DlgEventQueue* GetEventQueue();
    DlgEventQueue* GetExistingEventQueue() const;
    void PostExitEvent(int priority);
    // A halt is first in the queue.
    bool IsHalted() const;

    // --- visitors ---
    // A new visitor from the factory, added; null when the factory made none.
    Ptr<DlgContextVisitor> AddVisitor(DlgContextVisitorFactory& factory);
    // The same visitor as V; null when the factory made another class.
    template <class V>
    Ptr<V> AddVisitor(DlgContextVisitorFactory& factory)
    {
        return Ptr<V>(dynamic_cast<V*>(AddVisitor(factory).Get()));
    }
    // The target accepts each visitor in turn.
    void Visit(Ptr<DlgContext> target);
    void VisitSelf();
    void VisitSelfOnce();

    // --- saved queue state ---
    // Null when the heap refuses.
    ContextSavedState* SaveContextState();
    void RestoreContextState(ContextSavedState* state);
    static void FreeContextState(ContextSavedState* state);

    // The private set, made on first use (null when the heap refuses).
    PropertySet* GetPrivateProps();

    // Start-up and shutdown hooks of the dialog-graph manager; nothing to do.
    static void Initialize() {}
    static void Shutdown() {}

    void ModifyRefCount(int delta);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int mRefCount = 0;
    Ptr<PropertySet> mpInstanceProps;
    Handle<PropertySet> mhInstanceProps;  // the saved game's set when that is the instance set
    Ptr<ManagedObj<PropertySet>> mpPrivateProps;
    Ptr<ManagedObj<DlgEventQueue>> mpEventQueue;
    Mode mMode;
    Handle<Dlg> mhDlg;
    bool mbVisitedSelf = false;
    DCArray<Ptr<DlgContextVisitor>> mVisitors;  // in the order they were added
};

inline void PtrModifyRefCount(DlgContext* context, int delta) { context->ModifyRefCount(delta); }
