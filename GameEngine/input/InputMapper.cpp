/*
 * Runs input maps. Each map binds input codes and event types to script functions, and the file
 * also queues raw events and delivers them once per step to the maps that are active. Two static
 * intrusive lists share activation state. SetActive puts a map on the pending list. ProcessEvents
 * then moves it to the tail of the active list, updates the rollover of the agent under the
 * cursor, and passes every queued event to a snapshot of the active maps before emptying the
 * queue. ProcessEvent matches each mapping by code and type and resolves its function name with
 * the event's agent. It calls the function through each handler table, or else as a global
 * function, and then fires the mapping's C++ callbacks. Cache-record locks surround activation and
 * each delivery.
 */
#include "input/InputMapper.h"

#include "core/debug/ConsoleBase.h"
#include "input/CursorServices.h"
#include "input/GameWindow.h"
#include "input/InputCodes.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scripting/ScriptManager.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstring>
#include <vector>

namespace {

// AgentFunctionName looks for this token in a mapping's function name and replaces it, per event,
// with the event agent's name.
const char* const kAgentToken = "<AGENT>";

// The mapping's name with the event's agent put in: the first "<AGENT>" replaced by the agent's
// name, then every blank of the result as "_". Without a live agent or the token, unchanged.
String AgentFunctionName(const String& name, Agent* agent, bool& substituted)
{
    substituted = false;
    const size_t at = name.find(kAgentToken);
    if (!agent || at == String::npos)
        return name;
    // Only the first token is replaced, at the position find returns. For example,
    // "On<AGENT>Click" with agent "Red Door" becomes "OnRed DoorClick", and the loop below then
    // turns it into "OnRed_DoorClick". Blanks elsewhere in the name become underscores too.
    String result = name.substr(0, at) + agent->GetName() + name.substr(at + std::strlen(kAgentToken));
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i] == ' ')
            result[i] = '_';
    }
    // ProcessEvent reads this flag as meaning the name belongs to this agent alone, so it
    // references and releases the function per call instead of caching it in mScriptFunctionRef.
    substituted = true;
    return result;
}

// This is a linear walk of the intrusive list. A node carries a single mpNext link, so SetActive
// uses it to avoid pushing a map that the list already holds.
bool InList(const LinkedListBase<InputMapper, 0>& list, const InputMapper* map)
{
    for (InputMapper* entry = list.mpHead; entry; entry = entry->mpNext) {
        if (entry == map)
            return true;
    }
    return false;
}

// Window-relative position of cursor 0, and whether there is one.
bool CursorRelativePosition(Vector2& relative, CPoint& pixels)
{
    int x = 0, y = 0;
    // When cursor services report no cursor 0, both outputs are left untouched and the caller gets
    // false.
    if (!CursorServices::Get().GetCursorPosition(0, x, y))
        return false;
    pixels = CPoint(x, y);
    // Both forms are returned: the relative one becomes the x and y of rollover events, and the
    // pixel one feeds agent picking.
    relative = GameWindow::ScreenAbsoluteToRelative(pixels);
    return true;
}

}  // namespace

// This is empty, so a Ptr<InputMapper>, such as QueueEvent's target, neither keeps a map alive nor
// deletes it.
void PtrModifyRefCount(InputMapper*, int) {}

// Stays false until EnableInputMapping(true). Until then, QueueEvent drops events and
// ProcessEvents empties the queue every step.
bool InputMapper::smbInputMappingEnabled = false;
// Maps that receive events, in the order they joined. Maps activated since the last ProcessEvents
// wait on the pending list and are moved here at the start of the next step.
LinkedListBase<InputMapper, 0> InputMapper::smActiveInputMapperList;
LinkedListBase<InputMapper, 0> InputMapper::smPendingInputMapperList;
DCArray<InputMapper::RawEvent> InputMapper::smPendingEvents;
// Remembers the agent that last got a rollover begin. When Get yields null, no rollover end is
// queued for it.
WeakPtr<Agent> InputMapper::smMouseOverAgent;

// --- mappings ------------------------------------------------------------------------------------

InputMapper::EventMapping::EventMapping(const EventMapping& other)
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(other.mScriptFunction),
      mControllerIndexOverride(other.mControllerIndexOverride)
{
}

// The mapping first gives up its own cached reference and callbacks, so a reference never outlives
// the name it was made for. The other mapping's reference and callbacks are not shared, so each
// one is released only by its owner.
InputMapper::EventMapping& InputMapper::EventMapping::operator=(const EventMapping& other)
{
    if (this != &other) {
        ReleaseReference();
        mpCallbacks.reset();
        mInputCode = other.mInputCode;
        mEvent = other.mEvent;
        mScriptFunction = other.mScriptFunction;
        mControllerIndexOverride = other.mControllerIndexOverride;
    }
    return *this;
}

// Releasing here gives up the cached function reference whenever a mapping is deleted or its array
// is destroyed.
InputMapper::EventMapping::~EventMapping() { ReleaseReference(); }

void InputMapper::EventMapping::ReleaseReference()
{
    // A value of 0 means no reference is held. ProcessEvent fills it on the first matching event.
    if (mScriptFunctionRef != 0)
        ScriptManager::UnReferenceFunction(mScriptFunctionRef);
    mScriptFunctionRef = 0;
}

Callbacks<InputMapper::RawEvent>& InputMapper::EventMapping::GetCallbacks()
{
    // The callback object is created on first request, so mappings without C++ listeners carry
    // none. ProcessEvent tests the pointer before calling it.
    if (!mpCallbacks)
        mpCallbacks = std::make_unique<Callbacks<RawEvent>>();
    return *mpCallbacks;
}

// --- the map -------------------------------------------------------------------------------------

InputMapper::InputMapper() : mbActive(false) {}

// The copy takes the mappings (each without reference or callbacks) and the cache record, but
// mHandlerTables starts empty.
InputMapper::InputMapper(const InputMapper& other)
    : ListNode<InputMapper, 0>(other), mName(other.mName), mbActive(other.mbActive), mMappedEvents(other.mMappedEvents),
      mpCacheInfo(other.mpCacheInfo)
{
}

InputMapper::~InputMapper()
{
    // If the map was active, this releases its handler-table references and the cache lock taken
    // on activation.
    SetActive(false);
    // A map that never became active may still wait in no list; one copied from an active one
    // may be in none either. Make sure nothing links to this one.
    smActiveInputMapperList.remove(this);
    smPendingInputMapperList.remove(this);
    // The Ptr to the cache record is dropped only after SetActive has used it to unlock.
    mpCacheInfo = nullptr;
}

void InputMapper::LockCacheRecord(int delta)
{
    // A map that has no cache record, because it was never added to the cache, locks nothing.
    if (HandleObjectInfo* record = mpCacheInfo.Get())
        record->ModifyLockCount(delta);
}

void InputMapper::ReleaseReferences()
{
    // Clears every mapping's cached reference, so the next matching event looks its function up
    // again by name.
    for (int i = 0; i < mMappedEvents.mSize; ++i)
        mMappedEvents[i].ReleaseReference();
}

void InputMapper::ReleaseHandlerTables()
{
    lua_State* L = ScriptManager::GetState();
    // Without a script state, no reference can be released, but the set is still emptied. An entry
    // of -1 is never passed to luaL_unref, and ProcessEvent never calls it either.
    if (L) {
        for (int reference : mHandlerTables) {
            if (reference != -1)
                luaL_unref(L, LUA_GLOBALSINDEX, reference);
        }
    }
    mHandlerTables.clear();
}

void InputMapper::SetActive(bool active)
{
    if (mbActive == active)
        return;
    // References are dropped on both transitions, so functions are resolved afresh after any
    // change of activation.
    ReleaseReferences();
    mbActive = active;
    if (active) {
        LockCacheRecord(1);
        // The map waits on the pending list. The next ProcessEvents moves it to the active tail
        // before delivering anything, so it sees that step's queued events.
        smActiveInputMapperList.remove(this);
        if (!InList(smPendingInputMapperList, this))
            smPendingInputMapperList.push_back(this);
    } else {
        // Tables are released first, then the lock, and then the map is unlinked from both lists,
        // whichever one held it.
        ReleaseHandlerTables();
        LockCacheRecord(-1);
        smActiveInputMapperList.remove(this);
        smPendingInputMapperList.remove(this);
    }
}

void InputMapper::AddHandlingTableRef(int reference)
{
    // Only the first table activates the map. For example, attaching table 5 to an empty set makes
    // the size 1 and calls SetActive(true); attaching 7 after it makes the size 2 and calls
    // nothing.
    mHandlerTables.insert(reference);
    if (mHandlerTables.size() == 1)
        SetActive(true);
}

void InputMapper::RemoveHandlingTableRef(int reference)
{
    // erase reports how many entries went. A reference the map never held is ignored and not
    // released.
    if (mHandlerTables.erase(reference) == 0)
        return;
    if (lua_State* L = ScriptManager::GetState(); L && reference != -1)
        luaL_unref(L, LUA_GLOBALSINDEX, reference);
    // Removing the last table deactivates the map, which also returns its cache lock.
    if (mHandlerTables.empty())
        SetActive(false);
}

bool InputMapper::CheckIndex(int index, const char* edit) const
{
    // The valid range is 0 to mSize-1. With 3 mappings, an index of 3 or -1 logs one line naming
    // the edit and the map, and the method returns false.
    if (index >= 0 && index < mMappedEvents.mSize)
        return true;
    ConsoleBase::Log(0) << "InputMapper::" << edit << ": index " << index << " is outside the " << mMappedEvents.mSize
                        << " mappings of \"" << mName << "\"\n";
    return false;
}

void InputMapper::AddEvent(int code, EventType type, const String& function, int controllerOverride)
{
    // When Push_Back yields null, nothing is added and no message is given.
    EventMapping* mapping = mMappedEvents.Push_Back();
    if (!mapping)
        return;
    mapping->mInputCode = code;
    mapping->mEvent = type;
    // The name is stored as given. Unlike SetCallback, this does not cut any "(...)" suffix.
    mapping->mScriptFunction = function;
    mapping->mControllerIndexOverride = controllerOverride;
}

bool InputMapper::DeleteEvent(int index)
{
    if (!CheckIndex(index, "DeleteEvent"))
        return false;
    mMappedEvents[index].ReleaseReference();
    mMappedEvents.Remove(index);
    return true;
}

bool InputMapper::SetInputCode(int index, int code)
{
    if (!CheckIndex(index, "SetInputCode"))
        return false;
    mMappedEvents[index].mInputCode = code;
    return true;
}

bool InputMapper::SetEvent(int index, EventType type)
{
    if (!CheckIndex(index, "SetEvent"))
        return false;
    mMappedEvents[index].mEvent = type;
    return true;
}

bool InputMapper::SetControllerOverride(int index, int controller)
{
    if (!CheckIndex(index, "SetControllerOverride"))
        return false;
    mMappedEvents[index].mControllerIndexOverride = controller;
    return true;
}

bool InputMapper::SetCallback(int index, const String& function)
{
    if (!CheckIndex(index, "SetCallback"))
        return false;
    EventMapping& mapping = mMappedEvents[index];
    const size_t paren = function.rfind('(');
    mapping.ReleaseReference();
    // The text is cut from the last "(" onward: "OnClick(agent)" becomes "OnClick", and
    // "Foo(a)(b)" becomes "Foo(a)". The old reference was released above, so the next event
    // resolves the new name.
    mapping.mScriptFunction = paren == String::npos ? function : String(function.substr(0, paren));
    return true;
}

// --- events --------------------------------------------------------------------------------------

void InputMapper::QueueEvent(int code, EventType type, float x, float y, Agent* agent, int controller,
                             Ptr<InputMapper> target)
{
    if (!smbInputMappingEnabled)
        return;
    RawEvent* event = smPendingEvents.Push_Back();
    if (!event)
        return;
    event->mKey = code;
    event->mType = type;
    event->mX = x;
    event->mY = y;
    event->mController = controller;
    if (agent)
        event->mAgent = agent;
    if (target)
        event->mIMAPFilter.Push_Back(target.Get());
}

void InputMapper::ProcessEvent(const RawEvent& event)
{
    if (!mbActive)
        return;
    if (event.mIMAPFilter.mSize > 0) {
        bool listed = false;
        for (int i = 0; i < event.mIMAPFilter.mSize && !listed; ++i)
            listed = event.mIMAPFilter[i] == this;
        if (!listed)
            return;
    }
    // Holds the cache record while the map's functions run, so the map stays loaded even if they
    // drop other locks.
    LockCacheRecord(1);
    lua_State* L = ScriptManager::GetState();
    Agent* agent = event.mAgent.Get();
    // The count is read each time round: a function may edit the mappings.
    for (int i = 0; i < mMappedEvents.mSize; ++i) {
        // Both the code and the type must match. A stored type outside Begin and End matches only
        // events carrying that same int.
        if (mMappedEvents[i].mInputCode != event.mKey || int(mMappedEvents[i].mEvent) != event.mType)
            continue;
        bool substituted = false;
        String function = AgentFunctionName(mMappedEvents[i].mScriptFunction, agent, substituted);
        // An override of -1 passes the event's own controller. Any other value replaces it: an
        // override of 2 turns an event from controller 0 into controller 2.
        const int controller = mMappedEvents[i].mControllerIndexOverride == -1
                                   ? event.mController
                                   : mMappedEvents[i].mControllerIndexOverride;
        const int code = mMappedEvents[i].mInputCode;
        const int type = int(mMappedEvents[i].mEvent);
        if (!mHandlerTables.empty()) {
            // A copy: a handler may attach or remove tables.
            const std::vector<int> tables(mHandlerTables.begin(), mHandlerTables.end());
            for (int table : tables) {
                // A handler removed by an earlier one in this event is not called.
                if (table != -1 && mHandlerTables.find(table) != mHandlerTables.end())
                    ScriptManager::PushInputEventToHandler(L, code, type, event.mX, event.mY, agent, controller, table,
                                                           function);
            }
        } else if (substituted) {
            // Resolved for this agent alone: another agent's function is never reused.
            const int reference = ScriptManager::ReferenceFunction(function);
            // A reference of 0 means the name resolved to no function. This mapping then calls
            // nothing and logs nothing.
            if (reference != 0) {
                ScriptManager::PushInputEvent(L, reference, code, type, event.mX, event.mY, agent, controller);
                ScriptManager::UnReferenceFunction(reference);
            }
        } else {
            // The first match looks the function up and keeps the reference. Later events reuse it
            // until ReleaseReference clears it on an edit, deletion or change of activation.
            if (mMappedEvents[i].mScriptFunctionRef == 0)
                mMappedEvents[i].mScriptFunctionRef = ScriptManager::ReferenceFunction(function);
            if (const int reference = mMappedEvents[i].mScriptFunctionRef)
                ScriptManager::PushInputEvent(L, reference, code, type, event.mX, event.mY, agent, controller);
        }
        // Checks the index again, because a called script may have deleted mappings and shortened
        // the array.
        if (i < mMappedEvents.mSize && mMappedEvents[i].mpCallbacks)
            (*mMappedEvents[i].mpCallbacks)(event);
    }
    LockCacheRecord(-1);
}

void InputMapper::ProcessEvents()
{
    CursorServices::Get().Update();
    // Emptying the queue while mapping is disabled keeps stale events from firing once mapping is
    // enabled again.
    if (!smbInputMappingEnabled) {
        smPendingEvents.Clear();
        return;
    }
    GameWindow* window = GameWindow::smpGameWin;
    Vector2 cursor;
    CPoint cursorPixels;
    const bool haveCursor = window && CursorRelativePosition(cursor, cursorPixels);

    // The maps activated since the last step join the tail of the active list; each learns which
    // agent is under the cursor.
    while (InputMapper* map = smPendingInputMapperList.mpHead) {
        smPendingInputMapperList.remove(map);
        smActiveInputMapperList.push_back(map);
        // Only the map just moved gets this targeted begin, so it learns the current hover and no
        // other map gets a duplicate.
        if (window && smMouseOverAgent.Get())
            QueueEvent(eInputCode_MouseRollover, eEventBegin, cursor.x, cursor.y, smMouseOverAgent.Get(), -1, map);
    }

    if (window) {
        // Having no cursor counts as having no agent under it, which ends any current rollover.
        Ptr<Agent> under = haveCursor ? GameWindow::GetAgentAtScreenPos(cursorPixels, true) : Ptr<Agent>();
        Agent* old = smMouseOverAgent.Get();
        // Moving from agent A to agent B queues an end for A and then a begin for B. Moving from A
        // to empty space queues only A's end and clears the hover. Staying on A queues nothing.
        if (under && under.Get() != old) {
            if (old)
                QueueEvent(eInputCode_MouseRollover, eEventEnd, cursor.x, cursor.y, old, -1, nullptr);
            smMouseOverAgent = under.Get();
            QueueEvent(eInputCode_MouseRollover, eEventBegin, cursor.x, cursor.y, under.Get(), -1, nullptr);
        } else if (!under && old) {
            QueueEvent(eInputCode_MouseRollover, eEventEnd, cursor.x, cursor.y, old, -1, nullptr);
            smMouseOverAgent = nullptr;
        }
    }

    // A counted snapshot of the active maps, each held loaded for the step: a script function
    // that deactivates a map (or activates one) cannot break the walk.
    std::vector<InputMapper*> maps;
    maps.reserve(size_t(smActiveInputMapperList.size()));
    for (InputMapper* map = smActiveInputMapperList.mpHead; map; map = map->mpNext) {
        maps.push_back(map);
        map->LockCacheRecord(1);
    }
    for (int e = 0; e < smPendingEvents.mSize; ++e) {
        // The event is copied because scripts may queue more events and grow the array. The bound
        // is read again each time, so events queued during this step are still delivered in it.
        const RawEvent event = smPendingEvents[e];
        for (InputMapper* map : maps)
            map->ProcessEvent(event);
    }
    for (InputMapper* map : maps)
        map->LockCacheRecord(-1);
    smPendingEvents.Clear();
}

void InputMapper::Shutdown()
{
    // SetActive(false) does nothing on a map whose mbActive is already false, so the explicit
    // remove is what moves each loop on to the next head.
    while (InputMapper* map = smActiveInputMapperList.mpHead) {
        map->ReleaseHandlerTables();
        map->SetActive(false);
        smActiveInputMapperList.remove(map);
    }
    while (InputMapper* map = smPendingInputMapperList.mpHead) {
        map->ReleaseHandlerTables();
        map->SetActive(false);
        smPendingInputMapperList.remove(map);
    }
    smPendingEvents.Clear();
    // Clearing the hover means no rollover end is queued for that agent after input restarts.
    smMouseOverAgent = nullptr;
}

// The script host calls this at its shutdown. It releases only handler-table references; the
// mapping references are kept, and no map changes its activation.
void InputMapper::ClearLuaReferences()
{
    for (LinkedListBase<InputMapper, 0>* list : {&smActiveInputMapperList, &smPendingInputMapperList}) {
        for (InputMapper* map = list->mpHead; map; map = map->mpNext)
            map->ReleaseHandlerTables();
    }
}

// --- class descriptions --------------------------------------------------------------------------

void InputMapper::RawEvent::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The filter names maps by address: it is never streamed.
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], RawEvent, mKey, 0);
    ZQ_META_MEMBER(pDesc, m[1], RawEvent, mType, 0);
    ZQ_META_MEMBER(pDesc, m[2], RawEvent, mX, 0);
    ZQ_META_MEMBER(pDesc, m[3], RawEvent, mY, 0);
    ZQ_META_MEMBER(pDesc, m[4], RawEvent, mController, 0);
}

void InputMapper::EventMapping::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    ZQ_META_MEMBER(pDesc, m[0], EventMapping, mInputCode, kMetaMember_EnumInt);
    // mEvent is an enum, so it is registered by offset as an int. Files therefore store it as an
    // int.
    MetaAddMember<int>(pDesc, &m[1], "mEvent", ZQ_META_OFFSET(EventMapping, mEvent), kMetaMember_EnumInt);
    ZQ_META_MEMBER(pDesc, m[2], EventMapping, mScriptFunction, 0);
    ZQ_META_MEMBER(pDesc, m[3], EventMapping, mControllerIndexOverride, 0);
}

void InputMapper::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSetObjectName, sAddToCache, sOpenEditor;
    // Input map resources use this file extension.
    pDesc->mExtension = "imap";
    ZQ_META_MEMBER(pDesc, m[0], InputMapper, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], InputMapper, mMappedEvents, 0);
    // SetObjectName copies the name it is given into mName. AddToCache stores the cache record
    // that LockCacheRecord later adjusts.
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, &InputMapper::MetaOperation_SetObjectName);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, &InputMapper::MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sOpenEditor, eMetaOpOpenEditor, &InputMapper::MetaOperation_OpenEditor);
}

MetaOpResult InputMapper::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    static_cast<InputMapper*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult InputMapper::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    // Until this runs, mpCacheInfo is empty, and activation and event delivery lock nothing.
    static_cast<InputMapper*>(pObj)->mpCacheInfo = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult InputMapper::MetaOperation_OpenEditor(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*)
{
    // Opening an editor does nothing and still reports success.
    return eMetaOp_Succeed;
}
