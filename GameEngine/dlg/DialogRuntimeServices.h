#pragma once
// What the classic dialog model asks of the classic dialog runtime (the element instances), which
// lives in this folder too and installs the answer; tests put a fake in. The default is a runtime
// that makes no item instances: no item is visible.

#include "core/ServiceSeam.h"

class DialogItem;

class DialogRuntimeServices : public ServiceSeam<DialogRuntimeServices> {
public:
    virtual ~DialogRuntimeServices() = default;

    // A temporary item instance of `item` asked whether it is visible, then deleted (which may
    // move the item's current exchange on, in its state set).
    virtual bool IsItemInstanceVisible(DialogItem& /*item*/) { return false; }
};
