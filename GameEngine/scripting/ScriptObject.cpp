// Script objects, their tables and lists, and the host's functions that make, find, read and
// release them.
#include "scripting/ScriptObject.h"

#include "core/containers/ContainerInterface.h"
#include "core/containers/DCArrayNM.h"
#include "core/containers/Map.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/props/PropertyValue.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptServices.h"

#include "lauxlib.h"
#include "lua.h"

ZQ_DEFINE_CLASS_GPOOL(ScriptObject);

// The objects whose kind is an engine object or lies between eAgent and eDlg live here;
// ManageListMembership keeps each object in at most one of the three lists, and the flags
// eInObjectList, eInThreadList and eInCollectedList record which one.
LinkedListBase<ScriptObject, 0> ScriptObject::msObjectList;
LinkedListBase<ScriptObject, 0> ScriptObject::msThreadList;
// Objects whose tables were handed to Lua's collector; they are out of the object map, so only
// this list and the table's userdata still reach them.
LinkedListBase<ScriptObject, 0> ScriptObject::msGarbageCollectedObjectList;
// Engine object address to its script object: SetObjectPtr inserts the entry, and it is erased
// only while it still names the object erasing it, because a later script object may have taken
// the same address.
Map<void*, ScriptObject*> ScriptObject::smScriptObjectMap;
// Live script objects: the constructor adds one and the destructor takes one off.
int ScriptObject::sgSOCount = 0;

// Only counts; reaching zero deletes nothing, so a script object ends through an explicit delete
// or through the collector.
void PtrModifyRefCount(ScriptObject* object, int delta) { object->mRefCount += delta; }

// Gives the table or userdata on top the metatable of that name.  The metatables are taken from
// the registry, where they were made: the references in the globals table are numbered entries a
// script can write over.
static void SetMetaTable(lua_State* L, const char* name)
{
    // The target's type is read before luaL_getmetatable pushes, since that push moves it from -1
    // to -2; when the name has no metatable the pushed nil is popped and the stack is as it was.
    const int target = lua_type(L, -1);
    luaL_getmetatable(L, name);
    if (lua_istable(L, -1) && (target == LUA_TTABLE || target == LUA_TUSERDATA))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

// Objects of this class are cache records standing for resources; GetObjectPtr and GetObjectLabel
// look through them to the resource's own class.
static const MetaClassDescription* RecordClass()
{
    return MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription();
}

ScriptObject::ScriptObject()
{
    msObjectList.push_back(this);
    ++sgSOCount;
}

// A property value's set and key, the class its value had when it was read, and for a container
// inside it the steps to the elements that lead there, outermost first: in a keyed container a
// copy of the element's key (its position moves as other keys come and go), else its position.
struct ScriptObject::HeldValue {
    // One step down a container: mKey for keyed containers, mPosition for the rest.
    struct Step {
        PropertyValue mKey;
        int mPosition = 0;
    };
    Handle<PropertySet> mhSet;
    Symbol mKey;
    const MetaClassDescription* mpClass = nullptr;
    DCArrayNM<Step> mPath;
};

// Order matters: SetObjectPtr(nullptr) unlocks the engine object and drops its map entry, the
// userdata is cleared so a surviving table reads as empty, and FreeTable(true) also removes the
// key from the table before the references go.
ScriptObject::~ScriptObject()
{
    --sgSOCount;
    delete mpHeldValue;
    LeaveList();
    ReleaseThreadRef();
    SetObjectPtr(nullptr, nullptr);
    // A script may still hold the table or the userdata: it now reads "no object".
    if (mpUserData)
        *mpUserData = nullptr;
    FreeTable(true);
    if (mpWaitController)
        ScriptPlaybackServices::Get().ReleaseWaitController(*this);
}

void ScriptObject::LeaveList()
{
    // The flags name the one list the object is in, so a single remove suffices.
    if (mFlags.Test(eInObjectList))
        msObjectList.remove(this);
    else if (mFlags.Test(eInCollectedList))
        msGarbageCollectedObjectList.remove(this);
    else if (mFlags.Test(eInThreadList))
        msThreadList.remove(this);
    mFlags.Clear(kListFlags);
}

void ScriptObject::JoinList(LinkedListBase<ScriptObject, 0>& list, int flag)
{
    // Leaving first keeps the object in only one list at a time.
    LeaveList();
    list.push_back(this);
    mFlags.Set(flag);
}

void ScriptObject::SetObjectPtr(void* object, const MetaClassDescription* cls)
{
    // Unbinding an agent first removes "mProps" from its table, so a script holding the table no
    // longer reaches the old agent's properties; then the old object is script-unlocked.
    if (mpObject) {
        lua_State* G = ScriptManager::spGlobalState;
        const MetaClassDescription* agent = ScriptSceneServices::Get().GetAgentClass();
        if (G && mTableRef != -1 && agent && mpObjectDescription == agent) {
            lua_rawgeti(G, LUA_GLOBALSINDEX, mTableRef);
            if (lua_istable(G, -1)) {
                lua_pushstring(G, "mProps");
                lua_pushnil(G);
                lua_rawset(G, -3);
            }
            lua_pop(G, 1);
        }
        PerformMetaOperation(mpObject, mpObjectDescription, nullptr, eMetaOpScriptUnlock,
                             Meta::MetaOperation_ScriptUnlock, nullptr);
        ScriptObject** entry = smScriptObjectMap.ValueAtKey(mpObject);
        if (entry && *entry == this)
            smScriptObjectMap.Erase(mpObject);
    }
    mpObject = object;
    mpObjectDescription = cls;
    // The new object is script-locked and mapped to this script object, replacing any earlier
    // entry.
    if (object) {
        PerformMetaOperation(object, cls, nullptr, eMetaOpScriptLock, Meta::MetaOperation_ScriptLock, nullptr);
        smScriptObjectMap.insert(object, this);
    }
}

// Builds the table a script sees: under the interned script-object key a pointer-sized userdata
// pointing back here, also referenced in the registry so the engine can find it even if a script
// rewrites the table. Agents get "mProps"; records of property sets get "PropertySetMetaTable".
void ScriptObject::AllocTable()
{
    lua_State* G = ScriptManager::spGlobalState;
    if (!G)
        return;
    // A userdata this object leaves behind must not reach it any more.
    if (mpUserData)
        *mpUserData = nullptr;
    FreeTable(false);
    mpUserData = nullptr;
    // Room for the table, key, userdata and its copy pushed below.
    lua_checkstack(G, 10);
    lua_newtable(G);
    ScriptManager::PushScriptObjectKey(G);
    ScriptObject** userData = static_cast<ScriptObject**>(lua_newuserdata(G, sizeof(ScriptObject*)));
    *userData = this;
    mpUserData = userData;
    lua_pushvalue(G, -1);
    // luaL_ref pops the copy; rawset then pops key and userdata, leaving the table for the final
    // luaL_ref, so the stack ends as it began.
    mUserDataRef = luaL_ref(G, LUA_REGISTRYINDEX);
    lua_rawset(G, -3);
    const MetaClassDescription* agent = ScriptSceneServices::Get().GetAgentClass();
    if (agent && mpObjectDescription == agent) {
        lua_pushstring(G, "mProps");
        ScriptSceneServices::Get().PushAgentProps(G, mpObject);
        lua_rawset(G, -3);
    } else if (mpObject && mpObjectDescription == RecordClass() &&
               static_cast<HandleObjectInfo*>(mpObject)->mpClassDescription ==
                   MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription()) {
        SetMetaTable(G, ScriptManager::kPropertySetMetaTable);
    }
    mTableRef = luaL_ref(G, LUA_GLOBALSINDEX);
}

// With clearKey the key is removed so any copy a script kept reads as no object; without it (the
// collector hand-over) the table keeps its userdata alive for as long as scripts hold the table.
void ScriptObject::FreeTable(bool clearKey)
{
    lua_State* G = ScriptManager::spGlobalState;
    if (G && mTableRef != -1) {
        if (clearKey) {
            lua_rawgeti(G, LUA_GLOBALSINDEX, mTableRef);
            if (lua_istable(G, -1)) {
                ScriptManager::PushScriptObjectKey(G);
                lua_pushnil(G);
                lua_rawset(G, -3);
            }
            lua_pop(G, 1);
        }
        luaL_unref(G, LUA_GLOBALSINDEX, mTableRef);
    }
    if (G && mUserDataRef != -1)
        luaL_unref(G, LUA_REGISTRYINDEX, mUserDataRef);
    mTableRef = -1;
    mUserDataRef = -1;
}

// The table is made on first push and fetched on the global state, then moved to L when L is a
// coroutine; the return is L's new top. Rule objects pushed without keepOutOfCollector go to the
// collector at once, so each push of a rule yields a script-owned table.
int ScriptObject::PushTable(lua_State* L, bool keepOutOfCollector)
{
    lua_State* G = ScriptManager::spGlobalState;
    if (mTableRef == -1)
        AllocTable();
    if (!G || mTableRef == -1) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    lua_checkstack(G, 2);
    lua_rawgeti(G, LUA_GLOBALSINDEX, mTableRef);
    if (!lua_istable(G, -1)) {
        // A script wrote over the reference: the object gets a table anew.
        lua_pop(G, 1);
        AllocTable();
        lua_rawgeti(G, LUA_GLOBALSINDEX, mTableRef);
    }
    if (L != G)
        ScriptManager::Lua_Xmove(G, L, 1);
    if (!keepOutOfCollector && mpObject && mpObjectDescription && (mpObjectDescription->mClassFlags & kMetaClass_Rule))
        SetTableToGarbageCollect(L, true);
    return lua_gettop(L);
}

// Hands the table to Lua: the userdata gets the collected-object metatable, the map entry goes
// (the next RetrieveScriptObject for the same engine object makes a new script object), and
// FreeTable(false) drops the engine's references, leaving the table alive only while scripts hold
// it.
void ScriptObject::SetTableToGarbageCollect(lua_State* L, bool)
{
    // A second call only rechecks the list.
    if (mFlags.Test(eTableCollectable)) {
        ManageListMembership();
        return;
    }
    if (!L)
        L = ScriptManager::spGlobalState;
    if (L && mTableRef != -1 && mUserDataRef != -1) {
        // The userdata through the engine's own reference: a script may have changed the table.
        lua_rawgeti(L, LUA_REGISTRYINDEX, mUserDataRef);
        SetMetaTable(L, ScriptManager::kGarbageCollectedScriptObjectMetaTable);
        lua_pop(L, 1);
    }
    mFlags.Set(eTableCollectable);
    if (mpObject) {
        ScriptObject** entry = smScriptObjectMap.ValueAtKey(mpObject);
        if (entry && *entry == this)
            smScriptObjectMap.Erase(mpObject);
    }
    ManageListMembership();
    FreeTable(false);
}

// Marks that the collector, not the engine, ended the table; called just before the delete in
// ScriptObjectHasBeenGarbageCollected.
void ScriptObject::OnGarbageCollect()
{
    mFlags.Clear(eTableCollectable);
    mFlags.Set(eTableCollected);
}

void ScriptObject::SetType(int kind)
{
    // Same kind: nothing, so list membership is not churned.
    if (kind == mType)
        return;
    mType = kind;
    if (kind == eDeadThread)
        DropWaits();
    ManageListMembership();
}

void ScriptObject::ManageListMembership()
{
    // A collectable object stays in the collected list whatever its kind.
    if (mFlags.Test(eTableCollectable)) {
        if (!mFlags.Test(eInCollectedList))
            JoinList(msGarbageCollectedObjectList, eInCollectedList);
        return;
    }
    if (mType == eObject || (mType >= eAgent && mType <= eDlg)) {
        if (!mFlags.Test(eInObjectList))
            JoinList(msObjectList, eInObjectList);
    } else if (mType != eSymbol) {
        if (!mFlags.Test(eInThreadList))
            JoinList(msThreadList, eInThreadList);
    }
}

// The symbol table gets "SymbolMetaTable", whose "__eq" compares the symbol with text; the push
// and pop leave the global stack as it was.
void ScriptObject::SetSymbol(const Symbol& symbol)
{
    SetType(eSymbol);
    mSymbol = symbol;
    lua_State* G = ScriptManager::spGlobalState;
    if (!G)
        return;
    PushTable(G, true);
    SetMetaTable(G, ScriptManager::kSymbolMetaTable);
    lua_pop(G, 1);
}

void ScriptObject::SetSleepTime(float seconds)
{
    // The flag tells the frame's walk that this sleep counts down mSleepTime rather than waiting
    // for a wake.
    mFlags.Set(eSleepTimed);
    mSleepTime = seconds;
}

void ScriptObject::ReleaseThreadRef()
{
    // Frees the globals-table slot holding the coroutine, so Lua may collect it; -1 afterwards
    // means none.
    if (mThreadRef != -1 && ScriptManager::spGlobalState)
        luaL_unref(ScriptManager::spGlobalState, LUA_GLOBALSINDEX, mThreadRef);
    mThreadRef = -1;
}

String ScriptObject::GetObjectLabel() const
{
    switch (mType) {
    case eSleepingThread:
        return "SleepingThread";
    case eExecutingThread:
        return "ExecutingThread";
    case eDeadThread:
        return "DeadThread";
    case eSymbol:
        return "Symbol";
    default:
        break;
    }
    // No class: an empty label.
    if (!mpObjectDescription)
        return String();
    // A record is labelled by its resource's class, e.g. "Handle<" + that class's tool name + ">".
    if (mpObjectDescription == RecordClass() && mpObject) {
        const MetaClassDescription* cls = static_cast<HandleObjectInfo*>(mpObject)->mpClassDescription;
        if (cls)
            return String("Handle<") + cls->GetToolDescriptionName() + ">";
    }
    return mpObjectDescription->GetToolDescriptionName();
}

void ScriptObject::ReportGetObjectError()
{
    // Outside a running script thread there is no script position to report, so nothing is
    // written.
    lua_State* L = ScriptManager::smpExecutingState;
    if (!L)
        return;
    ConsoleBase::Log(0, "ScriptError") << ScriptManager::GetCurrentLine(L)
                                       << ": ScriptObject is not of requested type.\n";
}

// The object is the property value itself: any old path is cleared and an existing HeldValue is
// reused.
void ScriptObject::HoldPropertyValue(const HandleBase& set, const Symbol& key, const MetaClassDescription* cls)
{
    if (!mpHeldValue)
        mpHeldValue = new HeldValue();
    mpHeldValue->mhSet = Handle<PropertySet>(set);
    mpHeldValue->mKey = key;
    mpHeldValue->mpClass = cls;
    mpHeldValue->mPath.Clear();
}

// Copies the holder's path and adds one step. E.g. a map held at path [] whose element at position
// 2 has key k becomes [{k, 2}]; FindHeldValue later finds it by k wherever it has moved.
bool ScriptObject::HoldElementOf(const ScriptObject& holder, int position)
{
    // A held object's pointer is its container, as found at this call.
    ContainerInterface* container = static_cast<ContainerInterface*>(holder.mpObject);
    // The early failures leave this object's own HeldValue untouched.
    if (!holder.mpHeldValue || !container || position < 0)
        return false;
    HeldValue::Step step;
    step.mPosition = position;
    if (container->KeyedContainer()) {
        const void* key = container->GetKey(position);
        if (!key || !step.mKey.SetData(key, container->GetContainerKeyClassDescription()) || !step.mKey.GetData())
            return false;
    }
    if (!mpHeldValue)
        mpHeldValue = new HeldValue();
    *mpHeldValue = *holder.mpHeldValue;
    // The size check confirms the copy took every step before the new one is added.
    if (mpHeldValue->mPath.mSize == holder.mpHeldValue->mPath.mSize && mpHeldValue->mPath.Push_Back(step))
        return true;
    // Without room for the path the element is bound as it is.
    delete mpHeldValue;
    mpHeldValue = nullptr;
    return false;
}

String ScriptObject::HeldValueSetName() const { return mpHeldValue ? mpHeldValue->mhSet.GetObjectName() : String(); }

// Precondition: mpHeldValue is set. The set is looked up again each call, and a value whose class
// changed since it was read counts as gone.
void* ScriptObject::FindHeldValue()
{
    // The set loads again when it was unloaded.
    PropertySet* set = mpHeldValue->mhSet.ObjectPointer();
    PropertySet::KeyInfo* info = set ? set->GetKeyInfo(mpHeldValue->mKey, false, true) : nullptr;
    const MetaClassDescription* cls = mpHeldValue->mpClass;
    void* value = info && info->mValue.GetDescription() == cls ? info->mValue.GetData() : nullptr;
    // The element classes follow from the value's class; only the keys and positions can have gone.
    const MetaClassDescription* containerClass =
        MetaClassDescription_Typed<ContainerInterface>::GetMetaClassDescription();
    // Each step casts the current value to a container, takes its element class, and finds the
    // element by key (only when the key class still matches) or by position (only below the
    // element count); any miss ends with null.
    for (int i = 0; value && i < mpHeldValue->mPath.mSize; ++i) {
        ContainerInterface* container = static_cast<ContainerInterface*>(cls->CastToBase(value, containerClass));
        const HeldValue::Step& step = mpHeldValue->mPath[i];
        cls = container ? container->GetContainerDataClassDescription() : nullptr;
        if (!cls)
            value = nullptr;
        else if (container->KeyedContainer())
            value = step.mKey.GetDescription() == container->GetContainerKeyClassDescription()
                        ? container->GetElementAtKey(step.mKey.GetData())
                        : nullptr;
        else
            value = step.mPosition < container->GetNumberOfElements() ? container->GetElement(step.mPosition) : nullptr;
    }
    // Such objects are never in the object map (their tables go to the collector at once), and a
    // container's script locks do nothing: the pointer is simply replaced.
    mpObject = value ? cls->CastToBase(value, containerClass) : nullptr;
    return mpObject;
}

void* ScriptObject::GetObjectPtr(const MetaClassDescription* wanted)
{
    // A held value is found again first, so the class checks below see its current address.
    if (mpHeldValue)
        FindHeldValue();
    if (mpObjectDescription == wanted)
        return mpObject;
    // A record of another class: only the loaded resource is returned when its class matches; a
    // mismatch is logged, while any other mismatch gives null silently.
    if (mpObjectDescription == RecordClass() && mpObject) {
        HandleObjectInfo* record = static_cast<HandleObjectInfo*>(mpObject);
        if (record->mpClassDescription == wanted)
            return record->GetHandleObjectPointer();
        ReportGetObjectError();
    }
    return nullptr;
}

ScriptObject* ScriptObject::FindScriptObject(void* object)
{
    // Null also for objects whose table went to the collector, since they left the map.
    if (!object)
        return nullptr;
    ScriptObject** entry = smScriptObjectMap.ValueAtKey(object);
    return entry ? *entry : nullptr;
}

// --- the host's script-object functions ---

Ptr<ScriptObject> ScriptManager::CreateScriptObject(void* object, const MetaClassDescription* cls, bool)
{
    ScriptObject* created = new ScriptObject();
    if (!created)
        return nullptr;
    // No table yet; PushTable makes one on first use.
    created->SetObjectPtr(object, cls);
    return created;
}

Ptr<ScriptObject> ScriptManager::RetrieveScriptObject(void* object, const MetaClassDescription* cls)
{
    if (!object)
        return nullptr;
    // An existing script object is returned whatever class is asked for, so each mapped engine
    // object has one.
    if (ScriptObject* found = ScriptObject::FindScriptObject(object))
        return found;
    return CreateScriptObject(object, cls);
}

Ptr<ScriptObject> ScriptManager::RetrieveScriptObject(HandleObjectInfo* record)
{
    // The not-found record stands for no resource: no object.
    if (record == HandleBase::kNotFound.GetHandleObjectInfo())
        return nullptr;
    return RetrieveScriptObject(record, RecordClass());
}

Ptr<ScriptObject> ScriptManager::RetrieveScriptObject(ContainerInterface* container)
{
    return RetrieveScriptObject(container, MetaClassDescription_Typed<ContainerInterface>::GetMetaClassDescription());
}

Ptr<ScriptObject> ScriptManager::RetrieveScriptObject(const Handle<PropertySet>& handle, int kind)
{
    Ptr<ScriptObject> object = RetrieveScriptObject(handle.GetHandleObjectInfo());
    // The kind is set on the shared object, so every caller of this overload sees the latest kind.
    if (object)
        object->SetType(kind);
    return object;
}

Ptr<ScriptObject> ScriptManager::FindScriptObject(void* object) { return ScriptObject::FindScriptObject(object); }

void ScriptManager::DestroyScriptObject(ScriptObject* object) { delete object; }

// The thread list is not searched; the next pointer is saved before each delete because the
// destructor unlinks the object.
void ScriptManager::DestroyScriptObjectsOf(void* object)
{
    if (!object)
        return;
    for (LinkedListBase<ScriptObject, 0>* list :
         {&ScriptObject::msObjectList, &ScriptObject::msGarbageCollectedObjectList}) {
        for (ScriptObject* at = list->mpHead; at;) {
            ScriptObject* next = at->mpNext;
            if (at->mpObject == object)
                delete at;
            at = next;
        }
    }
}

void ScriptManager::ReleaseScriptObject(ScriptObject* object)
{
    if (!object)
        return;
    // With a table: it goes to the collector; PushTable first remakes it when a script wrote over
    // the reference. Already collectable without a table: only its list is rechecked. Otherwise
    // nothing in Lua can reach it, so it is deleted now.
    lua_State* G = spGlobalState;
    if (G && object->mTableRef != -1) {
        object->PushTable(G, false);
        object->SetTableToGarbageCollect(G, false);
        lua_pop(G, 1);
    } else if (object->mFlags.Test(ScriptObject::eTableCollectable)) {
        object->SetTableToGarbageCollect(G, false);
    } else {
        delete object;
    }
}

void ScriptManager::PushScriptObjectKey(lua_State* L) { PushKey(L, eKey_ScriptObject); }

// The userdata at `index` when it is one this host made for a table: a full userdata the size of
// a pointer, with no metatable or the collected-object one.  A script can store any userdata
// under the key (a file handle, say); that is not read as a script object.
static ScriptObject** HostUserData(lua_State* L, int index)
{
    // lua_getmetatable pushes only when there is a metatable, so the two pops happen only on that
    // path.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ScriptObject*))
        return nullptr;
    if (lua_getmetatable(L, index)) {
        luaL_getmetatable(L, ScriptManager::kGarbageCollectedScriptObjectMetaTable);
        const bool ours = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (!ours)
            return nullptr;
    }
    return static_cast<ScriptObject**>(lua_touserdata(L, index));
}

bool ScriptManager::IsScriptObject(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return false;
    // Relative indices are made absolute before the key push shifts them; pseudo-indices stay as
    // they are. E.g. -1 with top 5 becomes 5.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    PushScriptObjectKey(L);
    lua_rawget(L, index);
    // A userdata whose object died still counts as a script object here.
    const bool result = HostUserData(L, -1) != nullptr;
    lua_pop(L, 1);
    return result;
}

static void ReportBadObject(lua_State* L, int index, const char* why)
{
    ConsoleBase::Log(0, "ScriptError") << ScriptManager::GetCurrentLine(L) << ": Parameter at index " << index
                                       << " is not a valid Zq object! (" << why << ")\n";
}

Ptr<ScriptObject> ScriptManager::GetScriptObject(lua_State* L, int index, bool quiet)
{
    // An explicit nil is no object, silently; a missing argument is "no table".
    const int type = lua_type(L, index);
    // Only an explicit nil is silent; an absent argument (LUA_TNONE) is reported as "no table".
    if (type == LUA_TNIL)
        return nullptr;
    if (type != LUA_TTABLE) {
        ReportBadObject(L, index, "no table");
        return nullptr;
    }
    const int at = (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
    PushScriptObjectKey(L);
    lua_rawget(L, at);
    const int entry = lua_type(L, -1);
    ScriptObject* object = nullptr;
    // quiet hides only the "no script object" reports; a key holding something other than the
    // host's userdata is always reported.
    if (ScriptObject** userData = HostUserData(L, -1)) {
        object = *userData;
        // A userdata whose object died reads as a table without one.
        if (!object && !quiet)
            ReportBadObject(L, index, "no script object");
    } else if (entry != LUA_TNIL) {
        ReportBadObject(L, index, "script object not userdata");
    } else if (!quiet) {
        ReportBadObject(L, index, "no script object");
    }
    // Pops the key's value, so L's top is as on entry.
    lua_pop(L, 1);
    return object;
}

void ScriptManager::Lua_Xmove(lua_State* from, lua_State* to, int count)
{
    // Room for the moved values plus one on the destination before they move.
    lua_checkstack(to, count + 1);
    lua_xmove(from, to, count);
}

// Reads the userdata at the top; one whose object is already gone is only popped. OnGarbageCollect
// runs before the delete so the flags show the collector ended it; no results are returned.
int ScriptManager::ScriptObjectHasBeenGarbageCollected(lua_State* L)
{
    ScriptObject** userData = static_cast<ScriptObject**>(lua_touserdata(L, -1));
    if (userData && *userData) {
        ScriptObject* object = *userData;
        object->OnGarbageCollect();
        delete object;
    }
    lua_pop(L, 1);
    return 0;
}
