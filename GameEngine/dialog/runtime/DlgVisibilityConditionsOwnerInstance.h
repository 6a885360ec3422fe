#pragma once
// The running side of visibility: a base of every node instance and child instance, which tests the
// visibility conditions of its object against a context and keeps the object's died-off flag in the
// context's instance set (under the object's state key 256, its id continued over "vis died off").
//
// IsVisible runs all four tests, none short-circuited: the rule, dies off, downstream (the virtual
// TestDownstreamVisible) and the script condition. A script condition without the text "return "
// runs as "return <condition>\n"; any result that reads "false" or "nil" (in any case) hides the
// object; a script that does not compile ("FAILED") or returns nothing leaves the answer as it was.
// The script runs on every test, so one with side effects repeats them.
//
// An object without conditions (or whose conditions have gone with their graph) is visible. The
// died-off flag is never cleared: only a state set without the key shows the object again.

#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgVisibilityConditions.h"
#include "dialog/runtime/DlgContext.h"

class DlgObjID;
class DlgStatePropKeyOwner;

class DlgVisibilityConditionsOwnerInstance {
public:
    explicit DlgVisibilityConditionsOwnerInstance(WeakPtr<DlgVisibilityConditions> conditions);
    virtual ~DlgVisibilityConditionsOwnerInstance();

    // The four tests against the context's state; `keyOwner` is the node or child this instance runs.
    virtual bool IsVisible(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context);
    // The downstream test; the instance classes answer it.
    virtual bool TestDownstreamVisible();

    // Names the died-off key on the key owner.
    void Init(DlgStatePropKeyOwner& keyOwner, const DlgObjID& id);
    // The object ran in a live run: when it dies off, the flag is set and written.
    void OnExecute(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context);
    // The key is in the context's instance set or its parents.
    bool VisibilityStateExists(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context);
    // The flag from the set (parents searched); unchanged without the key.
    void ReadVisibilityState(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context);
    // The flag into the instance set itself.
    void WriteVisibilityState(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context);

    bool mbDiedOff = false;
    WeakPtr<DlgVisibilityConditions> mpVisCond;
};
