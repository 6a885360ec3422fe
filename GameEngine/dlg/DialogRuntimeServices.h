#pragma once
// What the classic dialog model and the dialog interface's timed texts ask of the classic dialog
// runtime (the manager, its conversations and their element instances), which lives in this folder
// too and installs the answer; tests put a fake in. The defaults are a runtime that makes no item
// instances and holds no conversation: no item is visible, no conversation is known, and no actor
// is remapped.

#include "core/ServiceSeam.h"
#include "core/containers/Map.h"
#include "core/text/String.h"

class DialogItem;

class DialogRuntimeServices : public ServiceSeam<DialogRuntimeServices> {
public:
    virtual ~DialogRuntimeServices() = default;

    // A temporary item instance of `item` asked whether it is visible, then deleted (which may
    // move the item's current exchange on, in its state set).
    virtual bool IsItemInstanceVisible(DialogItem& /*item*/) { return false; }

    // Whether the manager still holds the conversation of that instance id (running or requested).
    virtual bool HasDialogInstance(int /*instanceID*/) { return false; }
    // The conversation's playing item is marked complete (a timed text has shown its exchange);
    // nothing when the conversation or its item is gone.
    virtual void SetExecutingItemComplete(int /*instanceID*/) {}
    // The agent remap the manager hands to exchange chores (agent name to agent name); null: none.
    virtual const Map<String, String>* GetChoreAgentRemap() { return nullptr; }
};
