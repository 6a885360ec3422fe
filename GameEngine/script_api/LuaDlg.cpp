// The Dlg collection of script functions: the dialog graphs from scripts. Runs started at a node or
// a child of a graph, waited on, paused, resumed and stopped; the choices a run offers, read and
// picked by their input ids; the script callback lists and the node callbacks; the switches of the
// graph system; the questions about a graph's objects and the evaluations that walk it without
// running it; and the authoring calls, which change nothing at run time.
//
// An object of a graph is named by a graph argument and an identifier argument: a text that starts
// with "dlg_id: " is an object id (every "dlg_id: " in it removed, the rest read as an unsigned
// decimal number), any other text or a number is a name. Nodes are looked up before children, and
// the null id names nothing. Instance ids are numbers truncated toward zero; 0 names no run.

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgUtils.h"
#include "meta/props/PropertySet.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

// An object of a graph as an identifier argument names it: a node, else a child, else nothing.
struct LuaDlgObject {
    Handle<Dlg> mhDlg;
    Dlg* mpDlg = nullptr;
    Ptr<DlgNode> mpNode;
    Ptr<DlgChild> mpChild;
};

LuaDlgObject LuaHelperIdentify(ScriptCall& call, int dlgIndex, int objectIndex)
{
    LuaDlgObject object;
    object.mhDlg = call.ReadResource<Dlg>(dlgIndex, "dlog");
    Symbol id = DlgObjID::msNULL.mID;
    Symbol name;
    ScriptManager::PopDlgObjIdentifier(call.State(), objectIndex, id, name);
    object.mpDlg = object.mhDlg.ObjectPointer();
    if (!object.mpDlg)
        return object;
    if (name != Symbol()) {
        object.mpNode = object.mpDlg->FindNode(name);
        if (!object.mpNode)
            object.mpChild = object.mpDlg->FindChild(name);
    } else if (!DlgObjID(id).IsNull()) {
        object.mpNode = object.mpDlg->FindNode(DlgObjID(id));
        if (!object.mpNode)
            object.mpChild = object.mpDlg->FindChild(DlgObjID(id));
    }
    return object;
}

// The id of the node that holds the identified child.
DlgObjID LuaHelperChildOwner(const LuaDlgObject& object)
{
    return object.mpDlg->FindIDParentObj(object.mpChild->GetID());
}

// A new context on the graph for a run (mode 1) or an evaluation (2, or 3 when counting), taking
// its id from the manager and keeping its state in the saved dialog-graph state.
Ptr<DlgContext> LuaHelperContext(const Handle<Dlg>& dlg, DlgContext::Mode mode)
{
    return Ptr<DlgContext>(new DlgContext(dlg, mode, Ptr<UID::Generator>(), Ptr<PropertySet>()));
}

// Starts a run at the identified node or child: its instance id, or -1.
int LuaHelperRun(const LuaDlgObject& object)
{
    DlgManager* manager = DlgManager::GetManager();
    if (!manager)
        return UID::msUninitUID;
    if (object.mpNode)
        return manager->RunDlg(LuaHelperContext(object.mhDlg, DlgContext::eModeRun), object.mpNode->GetID(), false,
                               true);
    if (object.mpChild)
        return manager->RunDlg(LuaHelperContext(object.mhDlg, DlgContext::eModeRun), LuaHelperChildOwner(object),
                               object.mpChild->GetID(), false);
    return UID::msUninitUID;
}

int32_t LuaHelperInstanceID(ScriptCall& call, int index) { return call.ReadInteger(index, 0, "instance id"); }

Ptr<DlgInstance> LuaHelperInstance(int32_t id)
{
    DlgManager* manager = DlgManager::GetManager();
    return manager ? manager->FindDlg(id) : Ptr<DlgInstance>();
}

// The run's offered choices, in the order the choices runtime gives them.
void LuaHelperActiveChoices(const Ptr<DlgInstance>& instance, DlgChoiceInstanceArray& choices)
{
    if (instance)
        DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(instance.Get()), choices);
}

// The table of a choice that has an input id, on top of the stack.
void LuaHelperPushChoice(lua_State* L, DlgChoiceInstance& choice, int input)
{
    lua_newtable(L);
    lua_pushnumber(L, lua_Number(input));
    lua_setfield(L, -2, "Choice ID");
    ScriptManager::PushDlgObjID(L, choice.mChoiceID.mID);
    lua_setfield(L, -2, "Choice Object ID");
    String line = choice.GetFirstLineText();
    DlgUtils::RemoveAllComments(line);
    lua_pushstring(L, line.c_str());
    lua_setfield(L, -2, "First Line");
    const int top = lua_gettop(L);
    if (ScriptManager::PushHandle(L, choice.mhDlg, ScriptObject::eDlg) > top)
        lua_setfield(L, -2, "Dlog");
    Set<Symbol> keys;
    choice.mPresentation.GetKeys(keys, false);
    for (const String* shown : {&DlgConstants::strPropertyKeyDisplay, &DlgConstants::strPropertyKeyIcon}) {
        const Symbol key(*shown);
        if (keys.find(key) == keys.end())
            continue;
        PropertySet::KeyInfo* info = choice.mPresentation.GetKeyInfo(key, false, false);
        const MetaClassDescription* cls = info ? info->mValue.GetDescription() : nullptr;
        if (!cls)
            continue;
        ScriptManager::PushObject(L, info->mValue.GetData(), cls);
        lua_setfield(L, -2, shown->c_str());
    }
}

// --- running, waiting and stopping ---

// A start that failed, or a run that ended in its first update, returns at once.
ZQ_SCRIPT_FUNCTION(Dlg, DlgRunAndWait)
{
    const LuaDlgObject object = LuaHelperIdentify(call, 1, 2);
    call.Clear();
    return call.WaitOnDlg(LuaHelperRun(object));
}

// --- choices of a running instance ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgGetChoices)
{
    const Ptr<DlgInstance> instance = LuaHelperInstance(LuaHelperInstanceID(call, 1));
    call.Clear();
    lua_newtable(L);
    DlgChoiceInstanceArray choices;
    LuaHelperActiveChoices(instance, choices);
    int next = 1;
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int input = UID::msUninitUID;
        if (!choice || !choice->HasConditionInstanceInput(input) || !call.Room(4))
            continue;
        LuaHelperPushChoice(L, *choice, input);
        lua_rawseti(L, -2, next++);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgSelectChoice)
{
    const int32_t id = LuaHelperInstanceID(call, 1);
    const int32_t choiceID = call.ReadInteger(2, 0, "choice id");
    call.Clear();
    DlgChoiceInstanceArray choices;
    LuaHelperActiveChoices(LuaHelperInstance(id), choices);
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int input = UID::msUninitUID;
        if (choice && choice->HasConditionInstanceInput(input) && input == choiceID) {
            DlgConditionInstanceInput::SetSatisfied(choiceID, true);
            return call.Results();
        }
    }
    ConsoleBase::Log(0) << "Warning, DlgSelectChoice( instance id: " << id << ", choice id: " << choiceID
                        << " ) called, and instance and/or choice not found\n";
    return call.Results();
}

// --- callbacks ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgAddCallbackChoicesAvailable)
{
    const String function = call.ReadText(1);
    call.Clear();
    DlgCallbacks::cbChoicesAvailable.AddCallback(function);
    return call.Results();
}

// --- switches ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgEnable20System)
{
    call.Clear();
    DlgUtils::Dialog20SetEnabled(true);
    return call.Results();
}

}  // namespace
