// Values between Lua and the engine: pushing described values by class, the table shapes of
// vectors, colours, quaternions, polar values and ranges both ways, symbols and their equality,
// and resource arguments.
#include "scripting/ScriptValues.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/Thread.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lauxlib.h"
#include "lua.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// When set, the scalar cases in PushObject and the shapes pushed through PushShape go to Lua as
// text rather than as numbers, booleans or tables.
bool ScriptManager::smbPushValuesAsText = false;

// NaN and anything outside the range of int32_t give INT32_MIN rather than an undefined
// conversion. For example, 3.0e9 gives INT32_MIN, and -7.9 truncates toward zero to -7.
int32_t TruncateToInt(float number)
{
    if (std::isnan(number) || number >= 2147483648.0f || number < -2147483648.0f)
        return INT32_MIN;
    return int32_t(number);
}

// Reads a Lua number as an integer through TruncateToInt. The result INT32_MIN is reported only
// when it came from an out-of-range or NaN input, not from -2^31 itself. A non-number gives 0, as
// lua_tonumber does.
int32_t ScriptIntArgument(lua_State* L, int index, const char* function, const char* argument)
{
    const float number = float(lua_tonumber(L, index));
    const int32_t value = TruncateToInt(number);
    // INT32_MIN is also the true value of -2147483648.0f, so that one number is excluded from the
    // report.
    if (value == INT32_MIN && number != -2147483648.0f) {
        // The number's text as Lua writes it, from a copy (lua_tostring converts in place).
        lua_pushnumber(L, number);
        ConsoleBase::Log(0) << function << ": the " << argument << " " << lua_tostring(L, -1)
                            << " lies outside the integers; it counts as " << value << "\n";
        lua_pop(L, 1);
    }
    return value;
}

namespace {

// Turns a negative stack index into an absolute one, so it stays valid after pushes. For example,
// with 5 values on the stack, -1 becomes 5. Positive indices and pseudo-indices such as
// LUA_REGISTRYINDEX are returned unchanged.
int Absolute(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

template <class T>
const MetaClassDescription* Desc()
{
    // Each T's description is looked up once, on the first call, and then kept in a function-local
    // static.
    static const MetaClassDescription* const spDesc = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    return spDesc;
}

const MetaClassDescription* RecordClass() { return Desc<HandleObjectInfo>(); }

// One table field of a shape: its key and the float it carries.
template <class T>
struct Field {
    // The key under which this field sits in the Lua table, pushed by ScriptManager::PushKey.
    ScriptManager::Key mKey;
    // A pointer to the float member this field carries, read with value.*mpMember and written with
    // out.*mpMember.
    float T::*mpMember;
};

constexpr Field<Vector2> kVector2Fields[] = {{ScriptManager::eKey_X, &Vector2::x},
                                             {ScriptManager::eKey_Y, &Vector2::y}};
constexpr Field<Vector3> kVector3Fields[] = {
    {ScriptManager::eKey_X, &Vector3::x}, {ScriptManager::eKey_Y, &Vector3::y}, {ScriptManager::eKey_Z, &Vector3::z}};
constexpr Field<Quaternion> kQuaternionFields[] = {{ScriptManager::eKey_X, &Quaternion::x},
                                                   {ScriptManager::eKey_Y, &Quaternion::y},
                                                   {ScriptManager::eKey_Z, &Quaternion::z},
                                                   {ScriptManager::eKey_W, &Quaternion::w}};
constexpr Field<Color> kColorFields[] = {{ScriptManager::eKey_R, &Color::r},
                                         {ScriptManager::eKey_G, &Color::g},
                                         {ScriptManager::eKey_B, &Color::b},
                                         {ScriptManager::eKey_A, &Color::a}};
// Polar's angles go to Lua under the names Yaw and Pitch, although the members are mTheta and
// mPhi.
constexpr Field<Polar> kPolarFields[] = {{ScriptManager::eKey_R, &Polar::mR},
                                         {ScriptManager::eKey_Yaw, &Polar::mTheta},
                                         {ScriptManager::eKey_Pitch, &Polar::mPhi}};
constexpr Field<TRange<float>> kRangeFields[] = {{ScriptManager::eKey_Min, &TRange<float>::min},
                                                 {ScriptManager::eKey_Max, &TRange<float>::max}};

// How a shape is pushed and read: by its fields, and as text through its class (or not at all).
enum TextForm { eNoText, eTextOut, eTextBothWays };

// Formats the value through its class's ToString meta operation. The const_cast is there only
// because PerformMetaOperation takes a non-const pointer.
String ToText(const void* value, const MetaClassDescription* cls)
{
    String text;
    PerformMetaOperation(const_cast<void*>(value), cls, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text);
    return text;
}

template <class T, size_t N>
int PushShape(lua_State* L, const T& value, const Field<T> (&fields)[N], TextForm form)
{
    // In text mode no table is built. A shape without a text form pushes nothing here, and the
    // returned top then shows that.
    if (ScriptManager::smbPushValuesAsText) {
        if (form != eNoText)
            lua_pushstring(L, ToText(&value, Desc<T>()).c_str());
        return lua_gettop(L);
    }
    // Room is checked for three slots: the table, a key and a value.
    lua_checkstack(L, 3);
    lua_createtable(L, 0, int(N));
    for (const Field<T>& field : fields) {
        ScriptManager::PushKey(L, field.mKey);
        lua_pushnumber(L, value.*field.mpMember);
        // rawset writes the field directly, so no __newindex metamethod is invoked.
        lua_rawset(L, -3);
    }
    return lua_gettop(L);
}

template <class T, size_t N>
void PopShape(lua_State* L, int index, T& out, const Field<T> (&fields)[N], TextForm form, const char* complaint)
{
    index = Absolute(L, index);
    // Only shapes marked eTextBothWays accept text. It goes through the class's FromString meta
    // operation, and numbers count as text to lua_isstring.
    if (form == eTextBothWays && lua_isstring(L, index)) {
        lua_pushvalue(L, index);  // a number becomes text in the copy, not in the caller's argument
        const String text(lua_tostring(L, -1));
        lua_pop(L, 1);
        PerformMetaOperation(&out, Desc<T>(), nullptr, eMetaOpFromString, Meta::MetaOperation_FromString,
                             const_cast<String*>(&text));
        return;
    }
    // When the argument is neither accepted text nor a table, the complaint is logged after the
    // current script line and `out` is left as it was.
    if (!lua_istable(L, index)) {
        ConsoleBase::Log(0, "ScriptError") << ScriptManager::GetCurrentLine(L) << complaint;
        return;
    }
    lua_checkstack(L, 2);
    for (const Field<T>& field : fields) {
        ScriptManager::PushKey(L, field.mKey);
        lua_rawget(L, index);
        // A field that is missing or not a number reads as 0. For example, {x=1, y=2} read as a
        // Vector3 gives z = 0.
        out.*field.mpMember = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

// Hands the table on top (of `object`) to Lua's collector: values scripts make in quantity.
void PushCollectable(lua_State* L, ScriptObject* object)
{
    // The table is pushed first, because SetTableToGarbageCollect is given the state whose top
    // holds it.
    object->PushTable(L, false);
    object->SetTableToGarbageCollect(L, true);
}

void PushScriptObjectTable(lua_State* L, const Ptr<ScriptObject>& object)
{
    // A null object pushes nil, so exactly one value is pushed either way.
    if (object)
        object->PushTable(L, false);
    else
        lua_pushnil(L);
}

// The animation-or-chore reference, known by the hash of its class name (its class lies above).
bool IsAnimOrChoreClass(const MetaClassDescription* cls)
{
    static uint64_t sHash = 0;
    // The name's hash is computed on the first call and reused after that. MatchesHash compares
    // the class against this hash rather than against a described type.
    if (!sHash)
        sHash = Symbol("AnimOrChore").mCrc64;
    return cls->MatchesHash(sHash);
}

// The language folder's line reference, which lies above this layer: found by its class name once
// that folder has described it, and pushed as the text of its line.
const MetaClassDescription* LineReferenceClass()
{
    static const MetaClassDescription* spClass = nullptr;
    // The lookup is repeated on each call until it succeeds, so it works once the class has been
    // described, whenever that happens.
    if (!spClass)
        spClass = MetaClassDescription::FindMetaClassDescription(Symbol("LanguageResProxy"));
    return spClass;
}

// The record's object, loaded now when it is pending or unloaded; the record counts as used.
void* UsableObject(HandleObjectInfo* record) { return record ? record->GetHandleObjectPointer() : nullptr; }

}  // namespace

// --- pushing ---

void ScriptManager::PushObject(lua_State* L, void* value, const MetaClassDescription* cls)
{
    if (!L)
        return;
    lua_checkstack(L, 2);
    // Exactly one value is pushed in every case below except one: the handle branches and the
    // fallback go through PushScriptObjectTable, and PushScriptObjectTable always pushes either a
    // table or nil.
    if (!value || !cls) {
        lua_pushnil(L);
        return;
    }
    const bool asText = smbPushValuesAsText;
    // The order of the tests matters. The exact classes are matched first, then the class flags. A
    // class flagged both as container and as handle is pushed as a container.
    if (cls == Desc<int>()) {
        const int number = *static_cast<const int*>(value);
        if (asText) {
            // "%d" of INT_MIN needs 11 characters plus the terminator, so 16 bytes are enough.
            char text[16];
            std::snprintf(text, sizeof(text), "%d", number);
            lua_pushstring(L, text);
        } else {
            lua_pushnumber(L, lua_Number(number));
        }
    } else if (cls == Desc<float>()) {
        const float number = *static_cast<const float*>(value);
        if (asText) {
            char text[64];  // "%f" of the largest float takes 46 characters
            std::snprintf(text, sizeof(text), "%f", double(number));
            lua_pushstring(L, text);
        } else {
            lua_pushnumber(L, number);
        }
    } else if (cls == Desc<bool>()) {
        const bool flag = *static_cast<const bool*>(value);
        if (asText)
            lua_pushstring(L, flag ? "true" : "false");
        else
            lua_pushboolean(L, flag);
    } else if (cls == Desc<String>()) {
        // lua_pushlstring is given the length, so text with embedded zero bytes is kept whole.
        const String& text = *static_cast<const String*>(value);
        lua_pushlstring(L, text.c_str(), text.length());
    } else if (cls == LineReferenceClass()) {
        const String text = ToText(value, cls);
        lua_pushlstring(L, text.c_str(), text.length());
    } else if (cls == Desc<Vector3>()) {
        PushVector3(L, *static_cast<const Vector3*>(value));
    } else if (cls == Desc<Vector2>()) {
        PushVector2(L, *static_cast<const Vector2*>(value));
    } else if (cls == Desc<Color>()) {
        PushColor(L, *static_cast<const Color*>(value));
    } else if (cls == Desc<Polar>()) {
        PushPolar(L, *static_cast<const Polar*>(value));
    } else if (cls == Desc<TRange<float>>()) {
        PushRangeFloat(L, *static_cast<const TRange<float>*>(value));
    } else if (cls == ScriptPlaybackServices::Get().GetControllerClass()) {
        PushScriptObjectTable(L, RetrieveScriptObject(value, cls));
    } else if (IsAnimOrChoreClass(cls)) {
        // The table of whichever of its two handles' records is usable, the second (the chore's)
        // winning; nil when neither is.
        HandleObjectInfo* usable = nullptr;
        // Each member is read as a HandleBase at its offset, so this branch relies on every member
        // of the class being a handle.
        for (const MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember) {
            const HandleBase* handle =
                reinterpret_cast<const HandleBase*>(static_cast<const char*>(value) + m->mOffset);
            if (HandleObjectInfo* record = handle->GetHandleObjectInfo(); UsableObject(record))
                usable = record;
        }
        if (usable)
            PushScriptObjectTable(L, RetrieveScriptObject(usable));
        else
            lua_pushnil(L);
    } else if (cls == Desc<Symbol>()) {
        // Each push makes a new script object holding a copy of the symbol. PushCollectable gives
        // that object's table to Lua's collector.
        Ptr<ScriptObject> symbol = CreateScriptObject(nullptr, nullptr);
        if (!symbol) {
            lua_pushnil(L);
            return;
        }
        symbol->SetSymbol(*static_cast<const Symbol*>(value));
        PushCollectable(L, symbol);
    } else if (cls->mClassFlags & kMetaClass_Container) {
        // The container interface is preferred. When the cast yields null, the object is looked up
        // by its own address and class instead.
        void* container = cls->CastToBase(value, Desc<ContainerInterface>());
        Ptr<ScriptObject> object = container ? RetrieveScriptObject(static_cast<ContainerInterface*>(container))
                                             : RetrieveScriptObject(value, cls);
        if (object)
            PushCollectable(L, object);
        else
            lua_pushnil(L);
    } else if (cls->mClassFlags & kMetaClass_ScriptEnum) {
        // A script enum is pushed as the text of its first member, and only when that member is a
        // String. Any other layout gives nil.
        const MetaMemberDescription* member = cls->mpFirstMember;
        if (member && member->GetMemberClassDescription() == Desc<String>()) {
            const String& text = *reinterpret_cast<const String*>(static_cast<const char*>(value) + member->mOffset);
            lua_pushlstring(L, text.c_str(), text.length());
        } else {
            lua_pushnil(L);
        }
    } else if (cls->mClassFlags & kMetaClass_Handle) {
        // The record is pushed only when UsableObject returns an object, which may load it now. An
        // empty or unusable handle gives nil.
        HandleObjectInfo* record = static_cast<const HandleBase*>(value)->GetHandleObjectInfo();
        if (UsableObject(record))
            PushScriptObjectTable(L, RetrieveScriptObject(record));
        else
            lua_pushnil(L);
    } else {
        PushScriptObjectTable(L, RetrieveScriptObject(value, cls));
    }
}

namespace {

// Pushes a new script object for `container`, bound by `bind` to where it is found again; nil when
// none can be made. Always a new object: one found by the address could stand for a value that is
// gone.
template <class Bind>
void PushBoundContainer(lua_State* L, void* container, Bind bind)
{
    lua_checkstack(L, 2);
    Ptr<ScriptObject> object = ScriptManager::CreateScriptObject(container, Desc<ContainerInterface>());
    if (!object) {
        lua_pushnil(L);
        return;
    }
    bind(*object);
    PushCollectable(L, object);
}

}  // namespace

void ScriptManager::PushPropertyContainer(lua_State* L, const Handle<PropertySet>& set, const Symbol& key, void* value,
                                          const MetaClassDescription* cls)
{
    if (!L)
        return;
    // Only values whose class casts to ContainerInterface are bound to the set. Everything else
    // takes the ordinary PushObject path.
    void* container = value && cls ? cls->CastToBase(value, Desc<ContainerInterface>()) : nullptr;
    // A set that no handle reaches cannot be found again: its container is pushed as it is.
    if (!container || set.IsEmpty()) {
        PushObject(L, value, cls);
        return;
    }
    // The bound object records the set, the key and the class, so the container can be found again
    // through the set.
    PushBoundContainer(L, container, [&](ScriptObject& object) { object.HoldPropertyValue(set, key, cls); });
}

void ScriptManager::PushContainerElement(lua_State* L, const ScriptObject* holder, int position, void* element,
                                         const MetaClassDescription* cls)
{
    // The element is bound only when its class is flagged as a container and the holder is itself
    // bound to a property value. This lets nested containers be found again through the holder and
    // the element's position.
    void* container = element && cls && (cls->mClassFlags & kMetaClass_Container)
                          ? cls->CastToBase(element, Desc<ContainerInterface>())
                          : nullptr;
    if (!L || !container || !holder || !holder->HoldsPropertyValue()) {
        PushObject(L, element, cls);
        return;
    }
    PushBoundContainer(L, container, [&](ScriptObject& object) { object.HoldElementOf(*holder, position); });
}

int ScriptManager::PushVector2(lua_State* L, const Vector2& value)
{
    // Vector2 and ranges use eNoText, so they have no text form in either direction.
    return PushShape(L, value, kVector2Fields, eNoText);
}

int ScriptManager::PushVector3(lua_State* L, const Vector3& value)
{
    // Vector3 and Quaternion use eTextBothWays: they are pushed as text in text mode and read back
    // from text by PopShape.
    return PushShape(L, value, kVector3Fields, eTextBothWays);
}

int ScriptManager::PushQuaternion(lua_State* L, const Quaternion& value)
{
    return PushShape(L, value, kQuaternionFields, eTextBothWays);
}

// Colour and polar values are pushed as text in text mode, but PopColor and PopPolar read them
// only from tables.
int ScriptManager::PushColor(lua_State* L, const Color& value) { return PushShape(L, value, kColorFields, eTextOut); }

int ScriptManager::PushPolar(lua_State* L, const Polar& value) { return PushShape(L, value, kPolarFields, eTextOut); }

int ScriptManager::PushRangeFloat(lua_State* L, const TRange<float>& value)
{
    return PushShape(L, value, kRangeFields, eNoText);
}

// --- reading ---

void ScriptManager::PopVector2(lua_State* L, int index, Vector2& out)
{
    PopShape(L, index, out, kVector2Fields, eNoText, " Vector2 parameter is not a lua table!\n");
}

void ScriptManager::PopVector3(lua_State* L, int index, Vector3& out)
{
    PopShape(L, index, out, kVector3Fields, eTextBothWays, " Vector3 parameter is not a string or lua table!\n");
}

void ScriptManager::PopQuaternion(lua_State* L, int index, Quaternion& out)
{
    PopShape(L, index, out, kQuaternionFields, eTextBothWays, " Quaternion parameter is not a string or lua table!\n");
}

void ScriptManager::PopColor(lua_State* L, int index, Color& out)
{
    PopShape(L, index, out, kColorFields, eTextOut, " Color parameter is not a lua table!\n");
}

void ScriptManager::PopPolar(lua_State* L, int index, Polar& out)
{
    PopShape(L, index, out, kPolarFields, eTextOut, " Polar parameter is not a lua table!\n");
}

void ScriptManager::PopRangeFloat(lua_State* L, int index, TRange<float>& out)
{
    PopShape(L, index, out, kRangeFields, eNoText, " Range parameter is not a lua table!\n");
}

Symbol ScriptManager::PopSymbol(lua_State* L, int index)
{
    // A string or number argument becomes a Symbol from a copy on the stack, so the caller's
    // argument is not converted in place.
    if (lua_isstring(L, index)) {
        lua_pushvalue(L, index);
        const Symbol symbol(lua_tostring(L, -1));
        lua_pop(L, 1);
        return symbol;
    }
    // Any other argument must be a script object of type eSymbol. Otherwise the error is logged
    // and a default Symbol is returned.
    Ptr<ScriptObject> object = GetScriptObject(L, index, false);
    if (object && object->mType == ScriptObject::eSymbol)
        return object->mSymbol;
    ConsoleBase::Log(0, "ScriptError") << GetCurrentLine(L) << ":Invalid Symbol\n";
    return Symbol();
}

int ScriptManager::SymbolEqual(lua_State* L)
{
    // The first argument may be text or a symbol object. The second is read only as text, and
    // anything that is not text compares as the Symbol of "".
    const Symbol left = PopSymbol(L, 1);
    const char* text = lua_tostring(L, 2);
    const Symbol right(text ? text : "");
    // The whole stack is cleared so that the boolean is the function's single result.
    lua_settop(L, 0);
    lua_pushboolean(L, left == right);
    return 1;
}

// Returns null for values that are neither strings nor numbers. A number at `index` is converted
// to a string in place.
const char* ScriptManager::LuaToString(lua_State* L, int index) { return lua_tolstring(L, index, nullptr); }

bool ScriptManager::LuaIsString(lua_State* L, int index) { return lua_isstring(L, index) != 0; }

// --- resource arguments ---

namespace {

String NameArgument(lua_State* L, int index)
{
    // The value is copied before conversion so a numeric argument keeps its type. A null result
    // gives an empty name.
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    String name(text ? text : "");
    lua_pop(L, 1);
    return name;
}

// The record a table argument's script object is bound to; null otherwise.
HandleObjectInfo* BoundRecord(lua_State* L, int index)
{
    Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, index, false);
    // Only objects described by HandleObjectInfo's class count. Any other table, or a non-table,
    // gives null.
    if (!object || object->mpObjectDescription != RecordClass())
        return nullptr;
    return static_cast<HandleObjectInfo*>(object->mpObject);
}

}  // namespace

HandleBase ScriptManager::ObjCacheMgrRetrieveObject(const String& name, const MetaClassDescription* cls)
{
    // Without a global object cache the result is an empty handle.
    if (!ObjCacheMgr::spGlobalObjCache)
        return HandleBase();
    return HandleBase(ObjCacheMgr::spGlobalObjCache->RetrieveObject(name, cls));
}

HandleBase ScriptManager::GetResourceHandle(lua_State* L, int index)
{
    // A name picks its class from its own extension, looked up among the described classes. A
    // table argument is taken through the record it is bound to.
    if (lua_isstring(L, index)) {
        const String name = NameArgument(L, index);
        return ObjCacheMgrRetrieveObject(
            name, MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str()));
    }
    return HandleBase(BoundRecord(L, index));
}

HandleBase ScriptManager::GetResourceHandle(lua_State* L, int index, const char* extension,
                                            const MetaClassDescription* cls)
{
    // The check is on the pointer itself, not the text: passing the exact pointer OwnExtension
    // returns means "use the class's own extension". Any other extension replaces the name's.
    if (extension && extension == OwnExtension())
        extension = cls ? cls->mExtension : nullptr;
    if (lua_isstring(L, index)) {
        String name = NameArgument(L, index);
        if (extension)
            name.SetExtention(extension);
        return ObjCacheMgrRetrieveObject(name, cls);
    }
    return HandleBase(BoundRecord(L, index));
}

const char* ScriptManager::OwnExtension()
{
    // Without the calling thread's buffers the sentinel is an address of our own.
    static const char sOwnExtension = 0;
    // The calling thread's temporary buffer serves as the sentinel, and without one the address of
    // a static char does. Only its address is compared.
    const char* buffer = Thread::GetTempBuffer();
    return buffer ? buffer : &sOwnExtension;
}

Ptr<HandleObjectInfo> ScriptManager::GetCachedObjectInterface(lua_State* L, int index)
{
    HandleBase handle = GetResourceHandle(L, index);
    return Ptr<HandleObjectInfo>(handle.GetHandleObjectInfo());
}

int ScriptManager::PushHandle(lua_State* L, const HandleBase& handle, int kind)
{
    // When no script object can be retrieved, nothing is pushed. The returned top then equals the
    // top before the call.
    if (Ptr<ScriptObject> object = RetrieveScriptObject(handle.GetHandleObjectInfo())) {
        // The object's type is set on each push, so the kind passed most recently is the one it
        // keeps.
        object->SetType(kind);
        object->PushTable(L, false);
    }
    return lua_gettop(L);
}

// --- dialog-graph object ids ---------------------------------------------------------------------

const char* const ScriptManager::msDlgObjIDPrefix = "dlg_id: ";

void ScriptManager::PushDlgObjID(lua_State* L, const Symbol& id)
{
    // The prefix takes 8 characters and a 64-bit number at most 20, so 48 bytes hold the text with
    // room to spare.
    char text[48];
    // The id is written as the prefix followed by its 64-bit hash in decimal. For example, a hash
    // of 42 gives "dlg_id: 42", which PopDlgObjIdentifier reads back.
    snprintf(text, sizeof(text), "%s%llu", msDlgObjIDPrefix, (unsigned long long)id.mCrc64);
    lua_pushstring(L, text);
}

bool ScriptManager::PopDlgObjIdentifier(lua_State* L, int index, Symbol& id, Symbol& name)
{
    // A non-text argument returns false and leaves both `id` and `name` untouched.
    if (!lua_isstring(L, index))
        return false;
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    const size_t prefix = strlen(msDlgObjIDPrefix);
    // When the text starts with the prefix, only `id` is written. Otherwise only `name` is
    // written. The result tells which of the two holds the answer.
    const bool isID = strncmp(text, msDlgObjIDPrefix, prefix) == 0;
    if (isID) {
        // Every occurrence of the prefix goes, then the rest is read as far as it is a number.
        std::string digits(text);
        for (size_t at = digits.find(msDlgObjIDPrefix); at != std::string::npos; at = digits.find(msDlgObjIDPrefix, at))
            digits.erase(at, prefix);
        // strtoull stops at the first non-digit and gives 0 when there are no digits. For example,
        // "dlg_id: 123abc" gives 123.
        id.mCrc64 = strtoull(digits.c_str(), nullptr, 10);
    } else {
        name = Symbol(text);
    }
    lua_pop(L, 1);
    return isID;
}
