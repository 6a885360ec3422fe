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
#include "dialog/DlgLine.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "dialog/runtime/DlgUtils.h"
#include "language/LanguageRes.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

#include <set>
#include <string>
#include <strings.h>

namespace {

// An object of a graph as an identifier argument names it: a node, else a child, else nothing.
struct LuaDlgObject {
    Handle<Dlg> mhDlg;
    Dlg* mpDlg = nullptr;
    Ptr<DlgNode> mpNode;
    Ptr<DlgChild> mpChild;
};

LuaDlgObject LuaDlgHelperIdentify(ScriptCall& call, int dlgIndex, int objectIndex)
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
DlgObjID LuaDlgHelperChildOwner(const LuaDlgObject& object)
{
    return object.mpDlg->FindIDParentObj(object.mpChild->GetID());
}

// A new context on the graph for a run (mode 1) or an evaluation (2, or 3 when counting), taking
// its id from the manager and keeping its state in the saved dialog-graph state.
Ptr<DlgContext> LuaDlgHelperContext(const Handle<Dlg>& dlg, DlgContext::Mode mode)
{
    return Ptr<DlgContext>(new DlgContext(dlg, mode, Ptr<UID::Generator>(), Ptr<PropertySet>()));
}

// Starts a run at the identified node or child: its instance id, or -1.
int LuaDlgHelperRun(const LuaDlgObject& object)
{
    DlgManager* manager = DlgManager::GetManager();
    if (!manager)
        return UID::msUninitUID;
    if (object.mpNode)
        return manager->RunDlg(LuaDlgHelperContext(object.mhDlg, DlgContext::eModeRun), object.mpNode->GetID(), false,
                               true);
    if (object.mpChild)
        return manager->RunDlg(LuaDlgHelperContext(object.mhDlg, DlgContext::eModeRun), LuaDlgHelperChildOwner(object),
                               object.mpChild->GetID(), false);
    return UID::msUninitUID;
}

int32_t LuaDlgHelperInstanceID(ScriptCall& call, int index) { return call.ReadInteger(index, 0, "instance id"); }

Ptr<DlgInstance> LuaDlgHelperInstance(int32_t id)
{
    DlgManager* manager = DlgManager::GetManager();
    return manager ? manager->FindDlg(id) : Ptr<DlgInstance>();
}

// The run's offered choices, in the order the choices runtime gives them.
void LuaDlgHelperActiveChoices(const Ptr<DlgInstance>& instance, DlgChoiceInstanceArray& choices)
{
    if (instance)
        DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(instance.Get()), choices);
}

// The table of a choice that has an input id, on top of the stack.
void LuaDlgHelperPushChoice(lua_State* L, DlgChoiceInstance& choice, int input)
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

// The table of a node: "Node ID", its id text, and "Dlog", the graph that holds it.
void LuaDlgHelperPushNodeTable(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg)
{
    lua_newtable(L);
    ScriptManager::PushDlgObjID(L, id.mID);
    lua_setfield(L, -2, "Node ID");
    const int top = lua_gettop(L);
    if (ScriptManager::PushHandle(L, dlg, ScriptObject::eDlg) > top)
        lua_setfield(L, -2, "Dlog");
}

// The class id of a node type name; "all" stands for every class where `all` allows it. A name no
// class has gives eDlgNodeClassID_Unknown.
int LuaDlgHelperNodeClass(const String& name, bool all)
{
    if (all && strcasecmp(name.c_str(), "all") == 0)
        return DlgConstants::eDlgNodeClassID_All;
    return DlgUtils::NodeClassIDByName(name);
}

// A node filter passing the nodes of one class.
DlgNodeCriteria LuaDlgHelperCriteria(int classID)
{
    DlgNodeCriteria criteria;
    criteria.AddClassID(DlgConstants::DlgNodeClassID(classID));
    return criteria;
}

// The exchange node the object is, or null.
DlgNodeExchange* LuaDlgHelperExchange(const LuaDlgObject& object)
{
    return object.mpNode ? dynamic_cast<DlgNodeExchange*>(object.mpNode.Get()) : nullptr;
}

// The property owner of the identified node or child, or null.
DlgObjectPropsOwner* LuaDlgHelperPropsOwner(const LuaDlgObject& object)
{
    if (object.mpNode)
        return object.mpNode.Get();
    return object.mpChild ? object.mpChild.Get() : nullptr;
}

// The controller the chore or exchange node the run is at plays its chore with, or null.
PlaybackController* LuaDlgHelperCurrentController(const Ptr<DlgInstance>& instance)
{
    Ptr<DlgNodeInstance> current = instance ? instance->mpCurNodeInstance : Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> simple = current ? current->GetSimpleInstance() : Ptr<DlgNodeInstance>();
    if (!simple)
        return nullptr;
    DlgNodeInstanceChorePlayer* player = dynamic_cast<DlgNodeInstanceChore*>(simple.Get());
    if (!player)
        player = dynamic_cast<DlgNodeInstanceExchange*>(simple.Get());
    return player ? player->mpController.Get() : nullptr;
}

void LuaDlgHelperAddCallback(ScriptCall& call, Callbacks<int>& list)
{
    const String function = call.ReadText(1);
    call.Clear();
    list.AddCallback(function);
}

void LuaDlgHelperSetNodeCallback(ScriptCall& call, void (*set)(int, const String&))
{
    const int classID = LuaDlgHelperNodeClass(call.ReadText(2), true);
    const String function = call.ReadText(1);
    call.Clear();
    if (classID != DlgConstants::eDlgNodeClassID_Unknown)
        set(classID, function);
}

// An authoring call: its graph and object are looked up, its other arguments read, and nothing
// changes. `kinds`: one letter per further argument, s string, b boolean, i integer, n number.
void LuaDlgHelperAuthoring(ScriptCall& call, const char* kinds, bool takesObject)
{
    int index = 1;
    if (takesObject) {
        LuaDlgHelperIdentify(call, 1, 2);
        index = 3;
    } else {
        call.ReadResource<Dlg>(1, "dlog");
        index = 2;
    }
    for (const char* kind = kinds; *kind; ++kind, ++index) {
        switch (*kind) {
        case 'b':
            call.ReadBoolean(index);
            break;
        case 'i':
            call.ReadInteger(index);
            break;
        case 'n':
            call.ReadNumber(index);
            break;
        default:
            call.ReadText(index);
            break;
        }
    }
    call.Clear();
}

// --- running, waiting and stopping ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgRun)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    return call.PushNumber(float(LuaDlgHelperRun(object)));
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgGetCurPlaybackController)
{
    const Ptr<DlgInstance> instance = LuaDlgHelperInstance(LuaDlgHelperInstanceID(call, 1));
    call.Clear();
    PlaybackController* controller = LuaDlgHelperCurrentController(instance);
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

// An identifier naming nothing, or a game without the manager, returns at once; a start the
// manager refused costs the thread one frame; a run already over by the time it would wait (its
// own begin callback stopped it) returns at once.
ZQ_SCRIPT_FUNCTION(Dlg, DlgRunAndWait)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    if ((!object.mpNode && !object.mpChild) || !DlgManager::GetManager())
        return call.Results();
    const int id = LuaDlgHelperRun(object);
    return id == UID::msUninitUID ? call.YieldFrame() : call.WaitOnDlg(id);
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgWait)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    call.Clear();
    if (!LuaDlgHelperInstance(id))
        return call.Results();
    return call.WaitOnDlg(id);
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgIsRunning)
{
    const bool running = bool(LuaDlgHelperInstance(LuaDlgHelperInstanceID(call, 1)));
    call.Clear();
    return call.PushBoolean(running);
}

// The second argument counts only when exactly two are given.
ZQ_SCRIPT_FUNCTION(Dlg, DlgStop)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    const bool wake = call.Count() == 2 ? call.ReadBoolean(2, true) : true;
    call.Clear();
    if (DlgManager* manager = DlgManager::GetManager())
        manager->StopDlg(id, true, wake);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgPause)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    call.Clear();
    if (DlgManager* manager = DlgManager::GetManager())
        manager->PauseDlg(id);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgResume)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    call.Clear();
    if (DlgManager* manager = DlgManager::GetManager())
        manager->ResumeDlg(id);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgStopAfterNodeCompletes)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    const bool second = call.Count() == 2 ? call.ReadBoolean(2, true) : true;
    call.Clear();
    if (DlgManager* manager = DlgManager::GetManager())
        manager->StopDlgAfterNodeCompletes(id, second);
    return call.Results();
}

// --- choices of a running instance ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgGetChoices)
{
    const Ptr<DlgInstance> instance = LuaDlgHelperInstance(LuaDlgHelperInstanceID(call, 1));
    call.Clear();
    lua_newtable(L);
    DlgChoiceInstanceArray choices;
    LuaDlgHelperActiveChoices(instance, choices);
    int next = 1;
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int input = UID::msUninitUID;
        if (!choice || !choice->HasConditionInstanceInput(input) || !call.Room(4))
            continue;
        LuaDlgHelperPushChoice(L, *choice, input);
        lua_rawseti(L, -2, next++);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgSelectChoice)
{
    const int32_t id = LuaDlgHelperInstanceID(call, 1);
    const int32_t choiceID = call.ReadInteger(2, 0, "choice id");
    call.Clear();
    DlgChoiceInstanceArray choices;
    LuaDlgHelperActiveChoices(LuaDlgHelperInstance(id), choices);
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
    LuaDlgHelperAddCallback(call, DlgCallbacks::cbChoicesAvailable);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgAddCallbackChoicesChanged)
{
    LuaDlgHelperAddCallback(call, DlgCallbacks::cbChoicesChanged);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgAddCallbackDialogBegin)
{
    LuaDlgHelperAddCallback(call, DlgCallbacks::cbDlgBegin);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgAddCallbackDialogEnd)
{
    LuaDlgHelperAddCallback(call, DlgCallbacks::cbDlgEnd);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgSetCallbackNodeBegin)
{
    LuaDlgHelperSetNodeCallback(call, &DlgCallbacks::SetNodeBeginLuaCallback);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgSetCallbackNodeEnd)
{
    LuaDlgHelperSetNodeCallback(call, &DlgCallbacks::SetNodeEndLuaCallback);
    return call.Results();
}

// --- switches and the exchanges' agent remap ---

ZQ_SCRIPT_FUNCTION(Dlg, DlgSetTrace)
{
    call.Clear();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgEnable20System)
{
    call.Clear();
    DlgUtils::Dialog20SetEnabled(true);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgIs20SystemEnabled)
{
    call.Clear();
    return call.PushBoolean(DlgUtils::Dialog20Enabled());
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgSetScriptNodeBlockingDefault)
{
    const bool blocking = call.ReadBoolean(1);
    call.Clear();
    DlgUtils::SetScriptNodeBlockingDefault(blocking);
    return call.Results();
}

// Keeps its arguments: what a script passes comes back.
ZQ_SCRIPT_FUNCTION(Dlg, DlgSetBehaviorAllowEndlessLangAliasChain)
{
    if (DlgManager* manager = DlgManager::GetManager())
        manager->mBehaviorFlags |= DlgManager::eBehaviorAllowEndlessLangAliasChain;
    return call.Results();
}

// Pairs of names, the chore's agent then the agent that plays it; an odd count empties the remap.
ZQ_SCRIPT_FUNCTION(Dlg, DlgSetExchangeChoreAgentRemap)
{
    const int count = call.Count();
    Map<String, String> remap;
    if (count % 2 == 0) {
        for (int i = 1; i < count; i += 2)
            remap[call.ReadText(i)] = call.ReadText(i + 1);
    }
    call.Clear();
    DlgNodeExchange::SetAgentRemap(remap);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgClearExchangeChoreAgentRemap)
{
    call.Clear();
    DlgNodeExchange::ClearAgentRemap();
    return call.Results();
}

// --- a graph's objects ---

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgGetObjUserPropsValue)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    const Symbol key = call.ReadSymbol(3);
    call.Clear();
    DlgObjectPropsOwner* owner = LuaDlgHelperPropsOwner(object);
    if (!owner || key == Symbol() || !owner->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps))
        return call.PushNil();
    Ptr<PropertySet> props = owner->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps);
    PropertySet::KeyInfo* info = props ? props->GetKeyInfo(key, false, true) : nullptr;
    const MetaClassDescription* cls = info ? info->mValue.GetDescription() : nullptr;
    if (!cls)
        return call.PushNil();
    ScriptManager::PushObject(L, info->mValue.GetData(), cls);
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgGetTextNodeText)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    auto* text = object.mpNode ? dynamic_cast<DlgNodeText*>(object.mpNode.Get()) : nullptr;
    return call.PushText(text ? text->mLangResProxy.GetText(true, false) : String());
}

// The speaker of every voiced line that is not silent, once per line; nothing for another object,
// nil when no line qualifies.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgGetExchangeNodeSpeakers)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    DlgNodeExchange* exchange = LuaDlgHelperExchange(object);
    if (!exchange)
        return call.Results();
    DCArray<int> ids;
    exchange->GetEntryIDs(DlgNodeExchange::eLine, ids);
    lua_newtable(L);
    int next = 1;
    for (int id : ids) {
        const DlgLine* line = exchange->GetLine(id);
        if (!line)
            continue;
        const Flags& flags = line->mLangResProxy.GetFlags(true, false);
        if (!flags.Test(LanguageRes::eIsVoiced) || flags.Test(LanguageRes::eIsSilent))
            continue;
        lua_pushstring(L, line->mLangResProxy.GetPrefix(true, false).c_str());
        lua_rawseti(L, -2, next++);
    }
    if (next == 1) {
        lua_pop(L, 1);
        return call.PushNil();
    }
    return call.Results();
}

// Every speaker of the exchange's lines once, in byte order; empty for any other object.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgGetExchangeNodeSpeakerNames)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    std::set<std::string> speakers;
    DlgNodeExchange* exchange = LuaDlgHelperExchange(object);
    if (exchange && !exchange->GetID().IsNull()) {
        DCArray<int> ids;
        exchange->GetEntryIDs(DlgNodeExchange::eLine, ids);
        for (int id : ids) {
            if (const DlgLine* line = exchange->GetLine(id))
                speakers.insert(line->mLangResProxy.GetPrefix(true, false).c_str());
        }
    }
    lua_newtable(L);
    int next = 1;
    for (const std::string& speaker : speakers) {
        lua_pushstring(L, speaker.c_str());
        lua_rawseti(L, -2, next++);
    }
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgNodeGetNextNode)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    if (!object.mpNode || object.mpNode->GetID().IsNull())
        return call.PushNil();
    Ptr<DlgNode> next = object.mpDlg->FindNode(object.mpNode->mNext.GetID());
    if (!next)
        return call.PushNil();
    LuaDlgHelperPushNodeTable(L, next->GetID(), object.mhDlg);
    return call.Results();
}

// The first node of every chain of the graph's folders (of the named folder only, when a name is
// given), folder by folder; an empty chain adds nothing. Nothing at all for a graph that cannot be had.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgGetChainHeadNodes)
{
    Handle<Dlg> handle = call.ReadResource<Dlg>(1, "dlog");
    const String folderName = call.Count() >= 2 ? call.ReadText(2) : String();
    call.Clear();
    Dlg* dlg = handle.ObjectPointer();
    if (!dlg)
        return call.Results();
    const Symbol wanted(folderName);
    lua_newtable(L);
    int next = 1;
    for (const Ptr<DlgFolder>& folder : dlg->mFolders) {
        if (!folder || (!folderName.empty() && folder->mName != wanted))
            continue;
        for (const Ptr<DlgChild>& child : folder->mChildren) {
            if (!child || child->mLink.GetID().IsNull())
                continue;
            ScriptManager::PushDlgObjID(L, child->mLink.GetID().mID);
            lua_rawseti(L, -2, next++);
        }
    }
    return call.Results();
}

// --- visibility and evaluation ---

// Whether the node or child would be visible now, tested on an instance of it made for the call.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgIsObjVisible)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    call.Clear();
    bool visible = false;
    if (DlgManager::GetManager() && object.mpNode) {
        Ptr<DlgNodeInstance> instance =
            object.mpNode->CreateInstance(LuaDlgHelperContext(object.mhDlg, DlgContext::eModeRun), Handle<Dlg>());
        visible = instance && instance->IsVisible(*object.mpNode, Ptr<DlgContext>(instance.Get()));
    } else if (DlgManager::GetManager() && object.mpChild) {
        Ptr<DlgNode> parent = object.mpDlg->FindNode(LuaDlgHelperChildOwner(object));
        Ptr<DlgChildInstance> instance =
            parent
                ? object.mpChild->CreateInstance(LuaDlgHelperContext(object.mhDlg, DlgContext::eModeRun), Handle<Dlg>(),
                                                 WeakPtr<DlgNode>(parent.Get()), object.mpChild->GetID())
                : Ptr<DlgChildInstance>();
        visible = instance && instance->IsVisible(*object.mpChild, Ptr<DlgContext>(instance.Get()));
    }
    return call.PushBoolean(visible);
}

ZQ_SCRIPT_FUNCTION(Dlg, DlgChoiceLeadsToUnplayedNode)
{
    const int classID = LuaDlgHelperNodeClass(call.ReadText(1), false);
    const int32_t id = LuaDlgHelperInstanceID(call, 2);
    const int32_t choiceID = call.ReadInteger(3, 0, "choice id");
    const int32_t depth = call.ReadInteger(4, 0, "depth");
    call.Clear();
    DlgChoiceInstanceArray choices;
    LuaDlgHelperActiveChoices(LuaDlgHelperInstance(id), choices);
    Ptr<DlgChoiceInstance> found;
    for (const Ptr<DlgChoiceInstance>& choice : choices) {
        int input = UID::msUninitUID;
        if (choice && choice->HasConditionInstanceInput(input) && input == choiceID) {
            found = choice;
            break;
        }
    }
    if (!found) {
        ConsoleBase::Log(0) << "Warning, DlgChoiceLeadsToNewNode called, and instance and/or choice not found\n";
        return call.PushBoolean(false);
    }
    DlgManager* manager = DlgManager::GetManager();
    if (!manager || classID == DlgConstants::eDlgNodeClassID_Unknown || !found->mhDlg.ObjectPointer() ||
        found->mChoicesNodeID.IsNull() || found->mChoiceID.IsNull() || depth < 0)
        return call.PushBoolean(false);
    DlgNodeCriteria criteria = LuaDlgHelperCriteria(classID);
    return call.PushBoolean(manager->LeadsToUnplayedNode(LuaDlgHelperContext(found->mhDlg, DlgContext::eModeEvaluate),
                                                         Handle<Dlg>(), criteria, found->mChoicesNodeID,
                                                         found->mChoiceID, depth, true));
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgObjectLeadsToUnplayedNode)
{
    const int classID = LuaDlgHelperNodeClass(call.ReadText(1), false);
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 2, 3);
    const int32_t depth = call.ReadInteger(4, 0, "depth");
    call.Clear();
    DlgObjID start, child;
    if (object.mpNode) {
        start = object.mpNode->GetID();
    } else if (object.mpChild) {
        start = LuaDlgHelperChildOwner(object);
        child = object.mpChild->GetID();
    }
    DlgManager* manager = DlgManager::GetManager();
    if (!manager || classID == DlgConstants::eDlgNodeClassID_Unknown || !object.mpDlg || start.IsNull() || depth < 0)
        return call.PushBoolean(false);
    DlgNodeCriteria criteria = LuaDlgHelperCriteria(classID);
    return call.PushBoolean(manager->LeadsToUnplayedNode(LuaDlgHelperContext(object.mhDlg, DlgContext::eModeEvaluate),
                                                         Handle<Dlg>(), criteria, start, child, depth, false));
}

// The first node of the type that a look forward from the object meets, or nil; with the flag the
// look counts executions (mode 3).
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgEvaluateToNode)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    const int classID = LuaDlgHelperNodeClass(call.ReadText(3), false);
    const bool counting = call.ReadBoolean(4);
    call.Clear();
    DlgManager* manager = DlgManager::GetManager();
    if (!manager || !object.mpDlg || (!object.mpNode && !object.mpChild))
        return call.PushNil();
    Ptr<DlgContext> context =
        LuaDlgHelperContext(object.mhDlg, counting ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate);
    DlgNodeCriteria criteria = LuaDlgHelperCriteria(classID);
    const NodeAndDlg found =
        object.mpNode ? manager->EvaluateDlg(context, Handle<Dlg>(), criteria, object.mpNode->GetID(), counting)
                      : manager->EvaluateDlg(context, Handle<Dlg>(), criteria, LuaDlgHelperChildOwner(object),
                                             object.mpChild->GetID(), counting);
    if (!found.mpNode || found.mpNode->GetID().IsNull())
        return call.PushNil();
    LuaDlgHelperPushNodeTable(L, found.mpNode->GetID(), found.mhDlg);
    return call.Results();
}

// Every node of the type that a look forward from the object meets, or nil for none.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgCollectNodesOfType)
{
    const LuaDlgObject object = LuaDlgHelperIdentify(call, 1, 2);
    const int classID = LuaDlgHelperNodeClass(call.ReadText(3), false);
    const bool counting = call.ReadBoolean(4);
    call.Clear();
    DlgManager* manager = DlgManager::GetManager();
    DCArray<DlgObjIDAndDlg> found;
    if (manager && object.mpDlg && classID != DlgConstants::eDlgNodeClassID_Unknown) {
        Ptr<DlgContext> context =
            LuaDlgHelperContext(object.mhDlg, counting ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate);
        DlgNodeCriteria criteria = LuaDlgHelperCriteria(classID);
        criteria.mTestType = DlgNodeCriteria::EnumTestT::eRequired;
        criteria.mDefaultResult = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
        if (object.mpNode && !object.mpNode->GetID().IsNull())
            manager->EvaluateAndCollectNodeIDs(found, context, Handle<Dlg>(), criteria, object.mpNode->GetID(),
                                               DlgObjID::msNULL, counting);
        else if (object.mpChild && !object.mpChild->GetID().IsNull())
            manager->EvaluateAndCollectNodeIDs(found, context, Handle<Dlg>(), criteria, LuaDlgHelperChildOwner(object),
                                               object.mpChild->GetID(), counting);
    }
    if (found.mSize == 0)
        return call.PushNil();
    lua_newtable(L);
    int next = 1;
    for (const DlgObjIDAndDlg& entry : found) {
        if (!call.Room(3))
            break;
        LuaDlgHelperPushNodeTable(L, entry.mID, entry.mDlg);
        lua_rawseti(L, -2, next++);
    }
    return call.Results();
}

// --- authoring calls, which change nothing at run time ---

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgAddNode)
{
    LuaDlgHelperAuthoring(call, "sss", false);
    return call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetJumpData)
{
    LuaDlgHelperAuthoring(call, "ss", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetChore)
{
    LuaDlgHelperAuthoring(call, "s", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgNodeSetBoolRuleVisibility)
{
    LuaDlgHelperAuthoring(call, "ssb", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgNodeSetIntRuleVisibility)
{
    LuaDlgHelperAuthoring(call, "ssi", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgNodeSetFloatRuleVisibility)
{
    LuaDlgHelperAuthoring(call, "ssn", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetNodeName)
{
    LuaDlgHelperAuthoring(call, "s", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetScriptText)
{
    LuaDlgHelperAuthoring(call, "s", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgAddExchangeText)
{
    LuaDlgHelperAuthoring(call, "ss", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetTimeCondition)
{
    LuaDlgHelperAuthoring(call, "n", true);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgSetSequenceNodeData)
{
    LuaDlgHelperAuthoring(call, "ss", true);
    return call.PushBoolean(false);
}

// The text is read only when three or more arguments are given.
ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgInsertNode)
{
    LuaDlgHelperAuthoring(call, call.Count() >= 3 ? "s" : "", true);
    return call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dlg, DlgTextNodeSetText)
{
    LuaDlgHelperAuthoring(call, "s", true);
    return call.PushNil();
}

}  // namespace
