// Property sets in scripts: reading and writing keys by name, the conversion of a Lua value to
// the key's class, and the "__index" and "__newindex" of "PropertySetMetaTable".
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

#include <cstdint>

namespace {

template <class T>
const MetaClassDescription* SetDesc()
{
    static const MetaClassDescription* const spDesc = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    return spDesc;
}

// The resource handle classes a resource's table can be written into, after Handle<PropertySet>,
// in the order they are tried. Their classes lie above the host, which knows them by the hashes of
// their names. Chore follows Animation; the animation-or-chore reference (AnimOrChore) takes the
// table's record, an animation's or a chore's, in the row after these (IsAnimOrChoreRow).
const char* const kResourceHandleRows[] = {"Handle<D3DMesh>",        "Handle<ZqTexture>", "Handle<Skeleton>",
                                           "Handle<DialogResource>", "Handle<Font>",      "Handle<Animation>",
                                           "Handle<Chore>",          "Handle<WalkBoxes>"};

bool IsResourceHandleRow(const MetaClassDescription* cls)
{
    static uint64_t sHashes[sizeof(kResourceHandleRows) / sizeof(kResourceHandleRows[0])] = {};
    if (!cls || !(cls->mClassFlags & kMetaClass_Handle))
        return false;
    for (size_t i = 0; i < sizeof(sHashes) / sizeof(sHashes[0]); ++i) {
        if (!sHashes[i])
            sHashes[i] = Symbol(kResourceHandleRows[i]).mCrc64;
        if (cls->MatchesHash(sHashes[i]))
            return true;
    }
    return false;
}

// The animation-or-chore reference, known by the hash of its class name.
bool IsAnimOrChoreRow(const MetaClassDescription* cls)
{
    static uint64_t sHash = 0;
    if (!sHash)
        sHash = Symbol("AnimOrChore").mCrc64;
    return cls && cls->MatchesHash(sHash);
}

// A reference of class `cls` made from the table's record (an animation's or a chore's) through
// the class's conversion from the record's handle class; false when the record is neither.
bool SetAnimOrChoreFromTable(lua_State* L, PropertySet& set, const Symbol& key, const MetaClassDescription* cls,
                             int index)
{
    HandleBase handle = ScriptManager::GetResourceHandle(L, index);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record || !record->mpClassDescription)
        return false;
    const String handleName = String("Handle<") + record->mpClassDescription->mTypeName + ">";
    const MetaClassDescription* handleClass = MetaClassDescription::FindMetaClassDescription(Symbol(handleName));
    void* value = handleClass ? cls->New() : nullptr;
    if (!value)
        return false;
    Meta::ConvertFromInfo from{&handle, handleClass};
    const MetaOpResult converted =
        PerformMetaOperation(value, cls, nullptr, eMetaOpConvertFrom, Meta::MetaOperation_ConvertFrom, &from);
    if (converted == eMetaOp_Succeed)
        set.SetKeyValue(key, value, cls);
    cls->Delete(value);
    return converted == eMetaOp_Succeed;
}

void ReportUnsupported(lua_State* L)
{
    ConsoleBase::Log(0, "ScriptError") << ScriptManager::GetCurrentLine(L) << " Property value not a supported type!\n";
}

// The set of a record, loaded on demand (the record counts as used this frame).
Ptr<PropertySet> SetOfRecord(HandleObjectInfo* record)
{
    if (!record || record->mpClassDescription != SetDesc<PropertySet>())
        return nullptr;
    return static_cast<PropertySet*>(record->GetHandleObjectPointer());
}

// A table written into a key of class `cls`; false when the class takes no tables.
bool SetFromTable(lua_State* L, PropertySet& set, const Symbol& key, const MetaClassDescription* cls, int index)
{
    void* current = set.GetBlindKeyValue(key, true);
    if (cls == SetDesc<Vector3>()) {
        Vector3 value = current ? *static_cast<Vector3*>(current) : Vector3();
        ScriptManager::PopVector3(L, index, value);
        set.SetKeyValue(key, value);
    } else if (cls == SetDesc<Vector2>()) {
        Vector2 value = current ? *static_cast<Vector2*>(current) : Vector2();
        ScriptManager::PopVector2(L, index, value);
        set.SetKeyValue(key, value);
    } else if (cls == SetDesc<Color>()) {
        Color value = current ? *static_cast<Color*>(current) : Color();
        ScriptManager::PopColor(L, index, value);
        set.SetKeyValue(key, value);
    } else if (cls == SetDesc<Polar>()) {
        Polar value = current ? *static_cast<Polar*>(current) : Polar();
        ScriptManager::PopPolar(L, index, value);
        set.SetKeyValue(key, value);
    } else if (cls == SetDesc<TRange<float>>()) {
        TRange<float> value = current ? *static_cast<TRange<float>*>(current) : TRange<float>();
        ScriptManager::PopRangeFloat(L, index, value);
        set.SetKeyValue(key, value);
    } else if (cls == SetDesc<Handle<PropertySet>>()) {
        set.SetKeyValue(key, ScriptManager::GetResourceHandle<PropertySet>(L, index));
    } else if (IsResourceHandleRow(cls)) {
        // The resource the table stands for (a handle of any class is a HandleBase).
        HandleBase handle = ScriptManager::GetResourceHandle(L, index);
        set.SetKeyValue(key, &handle, cls);
    } else if (IsAnimOrChoreRow(cls)) {
        return SetAnimOrChoreFromTable(L, set, key, cls, index);
    } else if (cls == SetDesc<String>()) {
        Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, index, false);
        String text;
        if (object && object->mpObject)
            PerformMetaOperation(object->mpObject, object->mpObjectDescription, nullptr, eMetaOpToString,
                                 Meta::MetaOperation_ToString, &text);
        if (text.empty())
            return false;
        set.SetKeyValue(key, text);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void ScriptManager::PushPropertyValue(lua_State* L, Ptr<PropertySet>& set, const Symbol& key, bool reportMissing)
{
    PropertySet::KeyInfo* info = set ? set->GetKeyInfo(key, false, true) : nullptr;
    if (!info) {
        lua_pushnil(L);
        return;
    }
    const MetaClassDescription* cls = info->mValue.GetDescription();
    if (!cls) {
        if (reportMissing)
            ConsoleBase::Log(0, "ScriptOutput") << GetCurrentLine(L) << ":Property Value Key \""
                                                << key.GetToolString().c_str() << "\" was not found.\n";
        lua_pushnil(L);
        return;
    }
    // A container can be changed through its script object, which finds it again by set and key.
    if (cls->mClassFlags & kMetaClass_Container) {
        info->mFlags |= PropertySet::KeyInfo::eKept;
        PushPropertyContainer(L, set->GetHandle(), key, info->mValue.GetData(), cls);
        return;
    }
    PushObject(L, info->mValue.GetData(), cls);
}

void ScriptManager::PushPropertyValue(lua_State* L, Handle<PropertySet>& set, const Symbol& key, bool reportMissing)
{
    Ptr<PropertySet> object = SetOfRecord(set.GetHandleObjectInfo());
    PushPropertyValue(L, object, key, reportMissing);
}

void ScriptManager::SetPropertyValue(lua_State* L, Ptr<PropertySet>& set, const Symbol& key, int valueIndex,
                                     const char* keyName)
{
    if (!set)
        return;
    if (!set->ExistKey(key, true)) {
        if (!GameEngine::GetRunningFromCommandLine())
            ConsoleBase::Log(0) << "Key \"" << (keyName ? keyName : key.GetToolString().c_str())
                                << "\" not found in property set\n";
        return;
    }
    if (!set->mPropertyFlags.Test(PropertySet::eDontSaveInSaveGames | PropertySet::eRuntimeSet))
        set->mPropertyFlags.Set(PropertySet::eScriptChanged);
    const MetaClassDescription* cls = set->GetKeyMetaClassDescription(key);

    switch (lua_type(L, valueIndex)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        if (lua_isnumber(L, valueIndex)) {
            const float number = float(lua_tonumber(L, valueIndex));
            if (cls == SetDesc<float>()) {
                set->SetKeyValue(key, number);
            } else if (cls == SetDesc<int>()) {
                set->SetKeyValue(key, TruncateToInt(number));
            } else if (cls == SetDesc<String>()) {
                lua_pushvalue(L, valueIndex);
                const String text(lua_tostring(L, -1));
                lua_pop(L, 1);
                set->SetKeyValue(key, text);
            }
            break;
        }
        {
            const String text(lua_tostring(L, valueIndex));
            if (!set->ExistKey(key, false))
                set->PromoteKeyToLocal(key);
            if (void* value = set->GetBlindKeyValue(key, false))
                PerformMetaOperation(value, cls, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString,
                                     const_cast<String*>(&text));
            set->MarkKeyModified(set, key);
        }
        break;
    case LUA_TBOOLEAN:
        set->SetKeyValue(key, lua_toboolean(L, valueIndex) != 0);
        break;
    case LUA_TTABLE:
        if (!cls || !SetFromTable(L, *set, key, cls, valueIndex))
            ReportUnsupported(L);
        break;
    default:
        // nil, functions, threads and userdata change nothing.
        break;
    }
}

void ScriptManager::SetPropertyValue(lua_State* L, Handle<PropertySet>& set, const Symbol& key, int valueIndex,
                                     const char* keyName)
{
    Ptr<PropertySet> object = SetOfRecord(set.GetHandleObjectInfo());
    SetPropertyValue(L, object, key, valueIndex, keyName);
}

namespace {

// The record a property-set table stands for, and the key text; false when there is no key.
bool ReadIndexArguments(lua_State* L, HandleObjectInfo*& record, String& keyText)
{
    Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, 1, false);
    lua_pushvalue(L, 2);
    const char* text = lua_tostring(L, -1);
    keyText = text ? text : "";
    lua_pop(L, 1);
    record = nullptr;
    if (object && object->mpObjectDescription == SetDesc<HandleObjectInfo>())
        record = static_cast<HandleObjectInfo*>(object->mpObject);
    return !keyText.empty();
}

}  // namespace

int ScriptManager::PropertySetIndex(lua_State* L)
{
    HandleObjectInfo* record = nullptr;
    String keyText;
    if (!ReadIndexArguments(L, record, keyText))
        return 0;
    Handle<PropertySet> set(record);
    PushPropertyValue(L, set, Symbol(keyText), true);
    return 1;
}

int ScriptManager::PropertySetNewIndex(lua_State* L)
{
    HandleObjectInfo* record = nullptr;
    String keyText;
    if (ReadIndexArguments(L, record, keyText) && record) {
        Handle<PropertySet> set(record);
        SetPropertyValue(L, set, Symbol(keyText), 3, keyText.c_str());
    }
    return 0;
}
