// The PropertySet collection of script functions: the keys of property sets read, written, made
// and removed; their parents (the scripts' "globals") listed, added and removed; keys copied
// between sets; sets kept out of saved games; and Lua functions called when a key changes.
//
// A set argument is a property-set resource (a name, extension "prop", or a set's table); one that
// cannot be had counts as missing: queries answer false or nil, changes do nothing.

#include "meta/props/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script_api/ScriptCall.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <algorithm>
#include <vector>

namespace {

// Null when the handle's resource cannot be had; the script functions below test it before any
// change, so a missing set gives false, nil or no change.
PropertySet* SetOf(Handle<PropertySet>& handle) { return handle.ObjectPointer(); }

// An array (from 1) of the keys, in ascending order of their hashes.
int PushKeyTable(ScriptCall& call, lua_State* L, const Set<Symbol>& keys)
{
    // The table is made with room for every key in its array part, so the rawseti calls below fill
    // it without growing it.
    lua_createtable(L, int(keys.size()), 0);
    int index = 1;
    for (const Symbol& key : keys) {
        // When the call has no room for one more value the loop stops, and the table keeps only
        // the keys already stored, still in hash order.
        if (!call.Room(1))
            break;
        ScriptManager::PushObject(L, key);
        // The key sits on top with the table just below it; rawseti pops the key, leaving the
        // table on top for the next round. Keys go to 1, 2, 3 and on with no gaps.
        lua_rawseti(L, -2, index++);
    }
    // The count comes from the call, so the table pushed above is among the values returned.
    return call.Results();
}

int PushSet(ScriptCall& call, lua_State* L, const Handle<PropertySet>& handle)
{
    // A set that cannot be had is answered with nil rather than a handle.
    if (handle.ObjectPointer())
        return ScriptManager::PushHandle(L, handle, ScriptObject::ePropertySet);
    return call.PushNil();
}

// A key callback for (set, key) calling the function at `index`: a non-empty string names a global
// function, looked up now; anything else is referenced as it is.
LUAPropertyKeyCallback* MakeCallback(lua_State* L, PropertySet* set, const Symbol& key, int index, bool withClass)
{
    // The caller owns the new callback: AddCallback either hands it to the set or deletes it, and
    // each probe is deleted once it has been compared.
    LUAPropertyKeyCallback* callback = new LUAPropertyKeyCallback();
    callback->mKey = key;
    callback->mpSet = Ptr<PropertySet>(set);
    // Only callbacks that get registered look up the key's class; probes made to find or remove an
    // equal callback skip this step.
    if (withClass)
        callback->mpValueClass = const_cast<MetaClassDescription*>(set->GetKeyMetaClassDescription(key));
    const char* name = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
    // A string counts as a name only when it has text: "OnChanged" is looked up as a global
    // function at once, while "" or a function value is referenced as the Lua value at `index`.
    if (name && *name)
        callback->SetLuaFunction(String(name));
    else
        callback->SetLuaFunction(L, index);
    return callback;
}

// Whether a callback equal to `callback` is registered for its key on the set.
bool HasEqualCallback(PropertySet* set, const Symbol& key, const FunctionBase& callback)
{
    // Every record for the key is searched, so several records for the same key are all checked.
    for (PropertySet::KeyCallbacks* record : set->mKeyCallbacks) {
        if (record->mKey != key)
            continue;
        for (FunctionBase* stored : record->mCallbacks) {
            // Equality is decided by the callback's own Equals, so a probe made from the same
            // function or name can match a stored callback.
            if (callback.Equals(*stored))
                return true;
        }
    }
    return false;
}

// Adds the callback unless an equal one is there; false (the callback deleted) otherwise.
bool AddCallback(PropertySet* set, const Symbol& key, LUAPropertyKeyCallback* callback)
{
    // The duplicate test runs first, so an equal callback never reaches the set. On either failure
    // the set has not taken the callback, and it is deleted here; on success the set keeps it.
    if (HasEqualCallback(set, key, *callback) || !set->AddCallback(key, callback)) {
        delete callback;
        return false;
    }
    return true;
}

void RemoveCallback(lua_State* L, PropertySet* set, const Symbol& key, int index)
{
    // The probe serves only for comparison, so it is built without the key's class and is deleted
    // whatever the removal answers.
    LUAPropertyKeyCallback* probe = MakeCallback(L, set, key, index, false);
    if (!set->RemoveCallback(key, probe))
        ConsoleBase::Log(0) << "Failed to remove callback.\n";
    delete probe;
}

// The keys of a multi-key call: those of the key source (argument 2 unless nil, else the set),
// with its ancestors' unless argument 4 says otherwise.
Set<Symbol> MultiKeys(ScriptCall& call, PropertySet* set)
{
    PropertySet* source = nullptr;
    // When argument 2 is nil or absent the source stays unset; a name or table that cannot be had
    // leaves it null too, so both cases fall back to the set below.
    if (!call.IsAbsent(2)) {
        Handle<PropertySet> sourceHandle = call.ReadResource<PropertySet>(2);
        source = sourceHandle.ObjectPointer();
    }
    // Argument 4 is read only when it is passed; otherwise ancestors' keys are included.
    const bool withParents = call.Count() >= 4 ? call.ReadBoolean(4, true) : true;
    Set<Symbol> keys;
    if (!source)
        source = set;
    // With neither a source nor a set the key list stays empty, and the multi-key functions add or
    // remove nothing. Example: (set, nil, f) gives the set's keys and its ancestors'; (set, other,
    // f, false) gives other's own keys only.
    if (source)
        source->GetKeys(keys, withParents);
    return keys;
}

// An agent or a scene lives in its scene: a key can only name one. A value of any other class must
// be made by default and copied as keys are made local and imported.
bool IsSetClass(const MetaClassDescription* cls)
{
    // A class passes only if it is neither the agent class nor the scene class and can be both
    // made by default and copied; PropertyCreate rejects any class that fails this test.
    return cls != MetaClassDescription_Typed<Agent>::GetMetaClassDescription() &&
           cls != MetaClassDescription_Typed<Scene>::GetMetaClassDescription() && cls->CanConstruct() &&
           cls->CanCopyConstruct();
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGetKeys)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    // Arguments are read before call.Clear(); whatever is pushed after it is what the function
    // returns, and the functions here follow this pattern.
    call.Clear();
    PropertySet* set = SetOf(handle);
    if (!set)
        return call.PushNil();
    Set<Symbol> keys;
    set->GetKeys(keys, true);
    return PushKeyTable(call, L, keys);
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyDontSaveInSaveGames)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.Clear();
    if (PropertySet* set = SetOf(handle)) {
        // eScriptChanged is cleared as eDontSaveInSaveGames is set, and PropertyMakeLocal sets
        // eScriptChanged only while eDontSaveInSaveGames is off, so these two functions never
        // leave both flags set.
        set->mPropertyFlags.Clear(PropertySet::eScriptChanged);
        set->mPropertyFlags.Set(PropertySet::eDontSaveInSaveGames);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyCreate)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    const String typeName = call.ReadText(3);
    // The class is found by the Symbol of its text name; an unknown name gives a null class and
    // produces only a console line.
    const MetaClassDescription* cls = MetaClassDescription::FindMetaClassDescription(Symbol(typeName));
    if (!cls) {
        ScriptErrorConsole(0) << "Type name \"" << typeName << "\" is invalid.\n";
    } else if (!IsSetClass(cls)) {
        ScriptErrorConsole(0) << "Type name \"" << typeName << "\" names a class a property set cannot hold.\n";
    } else if (PropertySet* set = SetOf(handle)) {
        // The key is made with a default value of the class; a fourth argument, when one is
        // passed, is then converted and written over that value.
        set->CreateKey(key, cls);
        if (call.Count() > 3)
            ScriptManager::SetPropertyValue(L, handle, key, 4);
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyClearKeys)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.Clear();
    if (PropertySet* set = SetOf(handle))
        set->ClearKeys(true);
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyClearGlobals)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.Clear();
    if (PropertySet* set = SetOf(handle))
        set->ClearParents();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyRemove)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    if (PropertySet* set = SetOf(handle)) {
        set->RemoveKey(key);
        // Modifications are processed right after the removal, within this same call.
        set->ProcessModifications(true);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyExists)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    // Ancestors are searched unless argument 3 is false.
    const bool searchParents = call.ReadBoolean(3, true);
    call.Clear();
    PropertySet* set = SetOf(handle);
    // A missing set answers false, not nil.
    return call.PushBoolean(set && set->ExistKey(key, searchParents));
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGet)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    if (!SetOf(handle))
        return call.PushNil();
    ScriptManager::PushPropertyValue(L, handle, key, true);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGetKeyType)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    PropertySet* set = SetOf(handle);
    // Both a missing set and a key with no class give nil, so a script cannot tell the two cases
    // apart.
    const MetaClassDescription* cls = set ? set->GetKeyMetaClassDescription(key) : nullptr;
    if (!cls)
        return call.PushNil();
    // The class's tool description name is pushed as a Symbol, not as text.
    ScriptManager::PushObject(L, Symbol(cls->GetToolDescriptionName()));
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGetKeyPropertySet)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    PropertySet* set = SetOf(handle);
    // For a missing set an empty handle is passed, and PushSet answers it with nil.
    return PushSet(call, L, set ? set->GetPropertySetKeyIsIntroducedFrom(key) : Handle<PropertySet>());
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGetValuePropertySet)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    PropertySet* set = SetOf(handle);
    return PushSet(call, L, set ? set->GetPropertySetKeyIsRetrievedFrom(key) : Handle<PropertySet>());
}

// PropertySet(set, key, value) writes an existing key of the set (or of an ancestor, into the set),
// converting the value to the key's class; a key found nowhere is not made, and the host reports it.
ZQ_SCRIPT_FUNCTION(PropertySet, PropertySet)
{
    Handle<PropertySet> set = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    // The key's text is kept only when argument 2 is text; for any other argument the name handed
    // to the host is empty.
    const String keyName = call.IsText(2) ? call.ReadText(2) : String();
    if (set.ObjectPointer())
        ScriptManager::SetPropertyValue(L, set, key, 3, keyName.c_str());
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyNumKeys)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    // Unlike PropertyGetKeys, this counts ancestors' keys only when argument 2 is true.
    const bool withParents = call.ReadBoolean(2, false);
    call.Clear();
    PropertySet* set = SetOf(handle);
    if (!set)
        return call.PushNil();
    size_t count = set->mKeyMap.size();
    if (withParents) {
        Set<Handle<PropertySet>> ancestors;
        // Key counts are added per ancestor, so a key defined both locally and in an ancestor
        // counts once for each: 3 local keys plus a parent holding 2 keys answer 5, whatever keys
        // they share.
        set->GetParents(ancestors, true);
        for (const Handle<PropertySet>& ancestor : ancestors) {
            if (PropertySet* parent = ancestor.ObjectPointer())
                count += parent->mKeyMap.size();
        }
    }
    return call.PushNumber(float(count));
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyKeys)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.Clear();
    PropertySet* set = SetOf(handle);
    if (!set) {
        // Unlike PropertyGetKeys, a missing set here also writes a line to the script error
        // console.
        ScriptErrorConsole(0) << "Property object is nil.\n";
        return call.PushNil();
    }
    Set<Symbol> keys;
    set->GetKeys(keys, true);
    return PushKeyTable(call, L, keys);
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyAddGlobal)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    Handle<PropertySet> parent = call.ReadResource<PropertySet>(2);
    call.Clear();
    // Both sets must be had; nothing is reported when either one is missing.
    if (PropertySet* set = SetOf(handle); set && parent.ObjectPointer())
        set->AddParent(parent, true);
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyHasGlobal)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    Handle<PropertySet> parent = call.ReadResource<PropertySet>(2);
    const bool anyDepth = call.ReadBoolean(3, true);
    call.Clear();
    PropertySet* set = SetOf(handle);
    return call.PushBoolean(set && parent.ObjectPointer() && set->IsMyParent(parent, anyDepth));
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyGetGlobals)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.Clear();
    PropertySet* set = SetOf(handle);
    if (!set) {
        ScriptErrorConsole(0) << "Property object is nil.\n";
        // A missing set returns no value at all, not nil.
        return 0;
    }
    // Only the direct list mParentList is copied. It is sorted by object name, so the table's
    // order does not depend on the order in which the parents were added.
    std::vector<Handle<PropertySet>> parents(set->mParentList.begin(), set->mParentList.end());
    std::sort(parents.begin(), parents.end(), [](const Handle<PropertySet>& a, const Handle<PropertySet>& b) {
        return a.GetObjectName() < b.GetObjectName();
    });
    lua_createtable(L, int(parents.size()), 0);
    int index = 1;
    for (const Handle<PropertySet>& parent : parents) {
        if (!call.Room(1))
            break;
        const int before = call.Results();
        if (ScriptManager::PushHandle(L, parent, ScriptObject::ePropertySet) == before)
            continue;  // nothing pushed for an empty handle
        // The index grows only when a handle was actually pushed, so empty handles leave no holes:
        // parents A, an empty one and B give {A, B} at 1 and 2.
        lua_rawseti(L, -2, index++);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyRemoveGlobal)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    Handle<PropertySet> parent = call.ReadResource<PropertySet>(2);
    // Option 1 keeps the set's local keys; 0, the default, and any other number remove them.
    const int option = call.ReadInteger(3, 0, "the option");
    call.Clear();
    if (PropertySet* set = SetOf(handle))
        set->RemoveParent(parent, option == 1 ? PropertySet::eKeepLocalKeys : PropertySet::eRemoveLocalKeys);
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyIsLocal)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    PropertySet* set = SetOf(handle);
    // The test is local only: it answers false for a key the set has only through an ancestor.
    return call.PushBoolean(set && set->ExistKey(key, false));
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyMakeLocal)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    call.Clear();
    PropertySet* set = SetOf(handle);
    // Nothing to copy: a key already local, or one that exists nowhere.
    if (!set || set->ExistKey(key, false) || !set->ExistKey(key, true))
        return call.PushBoolean(false);
    set->PromoteKeyToLocal(key);
    if (!set->mPropertyFlags.Test(PropertySet::eDontSaveInSaveGames))
        set->mPropertyFlags.Set(PropertySet::eScriptChanged);
    return call.PushBoolean(true);
}

void ImportKeyValues(ScriptCall& call, bool withParents)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    Handle<PropertySet> source = call.ReadResource<PropertySet>(2);
    Handle<PropertySet> reference;
    // Argument 3 is optional; when it is absent, the reference handle stays empty and is passed on
    // as it is.
    if (!call.IsAbsent(3))
        reference = call.ReadResource<PropertySet>(3);
    call.Clear();
    PropertySet* set = SetOf(handle);
    PropertySet* from = source.ObjectPointer();
    // Both sets must be had. The one flag fills both import options: true comes from
    // PropertyImportKeyValues, false from PropertyImportLocalKeyValues.
    if (set && from)
        set->ImportKeysValuesAndParents(*from, withParents, withParents, reference);
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyImportKeyValues)
{
    ImportKeyValues(call, true);
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyImportLocalKeyValues)
{
    ImportKeyValues(call, false);
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyAddKeyCallback)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    if (PropertySet* set = SetOf(handle)) {
        // The callback is made before call.Clear() because MakeCallback reads argument 3 straight
        // from the Lua stack.
        if (!AddCallback(set, key, MakeCallback(L, set, key, 3, true)))
            // Symbols keep no text: the key's readable name is empty.
            ScriptErrorConsole(0) << "Callback for key \"\" could not be added.\n";
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyHasKeyCallback)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    PropertySet* set = SetOf(handle);
    bool has = false;
    // With no third argument, any callback on the key counts; with one, only a callback equal to a
    // probe made from it counts. Example: (set, k) is true for any callback on k, while (set, k,
    // "OnK") is true only for one naming OnK.
    if (set && call.Count() < 3) {
        has = set->HasCallback(key, nullptr);
    } else if (set) {
        // The probe is deleted here because it is never handed to the set.
        LUAPropertyKeyCallback* probe = MakeCallback(L, set, key, 3, false);
        has = HasEqualCallback(set, key, *probe);
        delete probe;
    }
    call.Clear();
    return call.PushBoolean(has);
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyRemoveKeyCallback)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    // A missing set skips the removal without a console line; a failed removal on a set that was
    // had writes one.
    if (PropertySet* set = SetOf(handle))
        RemoveCallback(L, set, key, 3);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyClearKeyCallbacks)
{
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyAddMultiKeyCallback)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    PropertySet* set = SetOf(handle);
    // Keys are gathered before the set is tested; a missing set then adds nothing, even when a key
    // source was given.
    const Set<Symbol> keys = MultiKeys(call, set);
    if (set) {
        for (const Symbol& key : keys) {
            // Each key gets its own callback object with that key's class. A key that already
            // holds an equal callback gives one console line, and the other keys still get their
            // callbacks.
            if (!AddCallback(set, key, MakeCallback(L, set, key, 3, true)))
                ScriptErrorConsole(0) << "Callback for property set \"" << handle.GetObjectName() << "\" is invalid.\n";
        }
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertyRemoveMultiKeyCallback)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    PropertySet* set = SetOf(handle);
    const Set<Symbol> keys = MultiKeys(call, set);
    if (set) {
        for (const Symbol& key : keys)
            RemoveCallback(L, set, key, 3);
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(PropertySet, PropertySetModified)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(1);
    call.ReadSymbol(2);
    call.Clear();
    if (PropertySet* set = SetOf(handle))
        set->SetModified(0x10);
    return 0;
}

}  // namespace
