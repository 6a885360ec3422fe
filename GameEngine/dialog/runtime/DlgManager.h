#pragma once
// The dialog-graph manager: so far, the saved game's state of every graph.

#include "resources/cache/Handle.h"

class PropertySet;

class DlgManager {
public:
    static constexpr const char* kAllDlgStateLogicKey = "all_dlg_state.prop";

    // The save-game runtime set "all_dlg_state.prop" (execution counts, died-off flags, the nodes'
    // state keys), made empty and flagged as runtime state on first use; empty without an object
    // cache.
    static Handle<PropertySet> GetAllDlgState();
};
