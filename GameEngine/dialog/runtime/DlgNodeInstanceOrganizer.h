#pragma once
// The second base of the node instances that run a chain of their own nested in them (jump,
// conditional, sequence): it owns a private executor and runs there the chain its node resolves
// to, the node instance as the nested instance's context. So the nested chain shares the outermost
// run's id, state sets and event queue, and pausing or stopping after a node reaches its current
// node through the run's leaf instance.
//
// The private executor is a plain one (it handles no events; the jump node's handles jumps and
// returns): an event a nested chain posts waits in the shared queue for the nearest enclosing
// executor that handles it.
//
// Chains nest through these nodes (and parallel nodes) only as deep as DlgChainNesting allows: a
// deeper one (a subroutine that calls itself, links that lead back into their own case) ends its
// node with a line and halts the run (the levels end one by one, and so does the run, at its node's
// completion). A resolved node that cannot start ends its node with a line; the run goes on.

#include "core/memory/Ptr.h"
#include "dialog/DlgObjID.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgExecutor.h"
#include "resources/cache/Handle.h"

class DlgNodeInstance;

class DlgNodeInstanceOrganizer {
public:
    DlgNodeInstanceOrganizer() = default;
    virtual ~DlgNodeInstanceOrganizer();

    // The node the nested chain starts at, the null id for none; `childID` receives the child whose
    // chain it is (if any), `dlg` (when given) the graph the chain lives in. `visit` lets the
    // context's visitors see the chosen child, `execute` marks it executed.
    virtual DlgObjID ResolveToNode(DlgContext::Mode mode, DlgObjID& childID, bool visit, bool execute,
                                   Handle<Dlg>* dlg) = 0;

    // The organizer node's update: on the first, counts the node (run and counting modes) and starts
    // the resolved chain with one update at once; later, updates it. The node instance's new state:
    // 3 once the nested chain has ended (or there was none), else 2.
    int OrganizerUpdate(Ptr<DlgNodeInstance> node);

    DlgExecutor mExecutor;
};
