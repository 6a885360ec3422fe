/*
 * Holds the dialog graphs' callback lists and per-class node function names, and calls a node's
 * begin or end functions through the script state. Each call looks up the class's name, then the
 * every-class name, runs each non-empty one with the node's four values pushed as they are, and
 * puts the stack back to its earlier height after each attempt. The Has functions share that
 * lookup and emptiness test, so they answer true exactly when a call would try a function.
 */
#include "dialog/runtime/DlgCallbacks.h"

#include "dialog/Dlg.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgObjID.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

Callbacks<int> DlgCallbacks::cbChoicesAvailable;
Callbacks<int> DlgCallbacks::cbChoicesChanged;
Callbacks<int> DlgCallbacks::cbDlgBegin;
Callbacks<int> DlgCallbacks::cbDlgEnd;
Map<int, String> DlgCallbacks::luaCBDlgNodeBegin;
Map<int, String> DlgCallbacks::luaCBDlgNodeEnd;

namespace {

// The values go to the function as they are, never through script text: a graph name with a quote
// in it stays a name.
void CallNodeFunction(const String& function, const Handle<Dlg>& dlg, const DlgObjID& nodeID, int instanceID, int count)
{
    lua_State* G = ScriptManager::GetState();
    // Six free slots are asked for, room for the function and its four values; a state that cannot
    // grow that far gets no call and no line.
    if (!G || !lua_checkstack(G, 6))
        return;
    // The height is kept so that lua_settop drops whatever the push or the run leaves behind,
    // results included.
    const int top = lua_gettop(G);
    int index = 0;
    if (ScriptManager::PushFunction(G, function, index)) {
        const String& name = dlg.GetObjectName();
        lua_pushlstring(G, name.data(), name.size());
        ScriptManager::PushDlgObjID(G, nodeID.mID);
        lua_pushnumber(G, lua_Number(instanceID));
        lua_pushnumber(G, lua_Number(count));
        ScriptManager::Execute(G, index);
    }
    lua_settop(G, top);
}

// The class's function, then the one for every class; each name is looked up just before its call.
void CallNodeFunctions(const Map<int, String>& functions, int classID, const Handle<Dlg>& dlg, const DlgObjID& nodeID,
                       int instanceID, int count)
{
    // When classID is itself the every-class id, the same name is looked up and called twice.
    for (int key : {classID, int(DlgConstants::eDlgNodeClassID_All)}) {
        const String* function = functions.ValueAtKey(key);
        if (function && !function->empty()) {
            // A copy: the called script may set a new name for this key, and the string in the map
            // must not be the one in use.
            const String name = *function;
            CallNodeFunction(name, dlg, nodeID, instanceID, count);
        }
    }
}

bool HasNodeFunction(const Map<int, String>& functions, int classID)
{
    for (int key : {classID, int(DlgConstants::eDlgNodeClassID_All)}) {
        const String* function = functions.ValueAtKey(key);
        if (function && !function->empty())
            return true;
    }
    return false;
}

}  // namespace

bool DlgCallbacks::HasNodeBeginLuaCallback(int classID) { return HasNodeFunction(luaCBDlgNodeBegin, classID); }

bool DlgCallbacks::HasNodeEndLuaCallback(int classID) { return HasNodeFunction(luaCBDlgNodeEnd, classID); }

void DlgCallbacks::SetNodeBeginLuaCallback(int classID, const String& function)
{
    // An empty name stays stored but counts as none for both the test and the call.
    luaCBDlgNodeBegin.insert(classID, function);
}

void DlgCallbacks::SetNodeEndLuaCallback(int classID, const String& function)
{
    luaCBDlgNodeEnd.insert(classID, function);
}

void DlgCallbacks::CallNodeBeginLuaCallback(int classID, const Handle<Dlg>& dlg, const DlgObjID& nodeID, int instanceID,
                                            int count)
{
    CallNodeFunctions(luaCBDlgNodeBegin, classID, dlg, nodeID, instanceID, count);
}

void DlgCallbacks::CallNodeEndLuaCallback(int classID, const Handle<Dlg>& dlg, const DlgObjID& nodeID, int instanceID,
                                          int count)
{
    CallNodeFunctions(luaCBDlgNodeEnd, classID, dlg, nodeID, instanceID, count);
}

void DlgCallbacks::Shutdown()
{
    cbChoicesAvailable.Clear();
    cbChoicesChanged.Clear();
    cbDlgBegin.Clear();
    cbDlgEnd.Clear();
    luaCBDlgNodeBegin.clear();
    luaCBDlgNodeEnd.clear();
}
