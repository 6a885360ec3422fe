#pragma once
// The script callbacks of the dialog graphs: lists called with an instance id when a run begins or
// ends and when choices become available or change, and per node class the names of script
// functions called when a node begins or ends (class id 19 stands for every class).
//
// A node callback calls the class's function, then the one for every class, each with four values:
// the graph's resource name, the node id as "dlg_id: " and its unsigned decimal value, the instance
// id and the node's execution count. The call runs as a script thread; a name that is no function
// gets the script host's line and the run goes on. Nothing of this is saved. Main thread only.

#include "core/containers/Map.h"
#include "core/text/String.h"
#include "meta/props/Callbacks.h"
#include "resources/cache/Handle.h"

class Dlg;
class DlgObjID;

class DlgCallbacks {
public:
    static Callbacks<int> cbChoicesAvailable;
    static Callbacks<int> cbChoicesChanged;
    static Callbacks<int> cbDlgBegin;
    static Callbacks<int> cbDlgEnd;
    static Map<int, String> luaCBDlgNodeBegin;
    static Map<int, String> luaCBDlgNodeEnd;

    // The function name for a node class id (19: every class), replacing an earlier one.
    static void SetNodeBeginLuaCallback(int classID, const String& function);
    static void SetNodeEndLuaCallback(int classID, const String& function);
    // Whether a node of the class has a begin (end) function to call, its own or every class's.
    static bool HasNodeBeginLuaCallback(int classID);
    static bool HasNodeEndLuaCallback(int classID);
    static void CallNodeBeginLuaCallback(int classID, const Handle<Dlg>& dlg, const DlgObjID& nodeID, int instanceID,
                                         int count);
    static void CallNodeEndLuaCallback(int classID, const Handle<Dlg>& dlg, const DlgObjID& nodeID, int instanceID,
                                       int count);
    // Empties the four lists and both maps.
    static void Shutdown();
};
