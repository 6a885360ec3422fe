// The Container collection: element access to any engine container a script holds (an array, a
// map or a set, most often a property value), through the container interface, with the element
// classes converted from and to Lua values.

#include "core/containers/ContainerInterface.h"
#include "core/math/Color.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/HandleObjectInfo.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

// The container of argument `index`, and its script object when `holder` asks for it; a property
// value's container whose key no longer holds it is none, with a line.
ContainerInterface* ReadContainer(ScriptCall& call, int index, Ptr<ScriptObject>* holder = nullptr)
{
    ContainerInterface* container = call.ReadObjectOf<ContainerInterface>(index);
    if (container && !holder)
        return container;
    // Read again without the reader's lines, which were written once already.
    lua_State* L = call.State();
    Ptr<ScriptObject> object =
        ScriptManager::IsScriptObject(L, index) ? ScriptManager::GetScriptObject(L, index, true) : nullptr;
    if (!container && object && object->HoldsPropertyValue())
        call.Error() << "\"" << object->HeldValueSetName() << "\" no longer holds the container read from it\n";
    if (holder)
        *holder = object;
    return container;
}

// A number truncated toward zero; -1 (no element) for what no int holds.
int TruncatedIndex(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return -1;
    return int(value);
}

// The position of the element whose key, as a String, is exactly the text; -1 for none.
int FindKey(ContainerInterface& container, const String& text)
{
    if (container.GetContainerKeyClassDescription() != MetaClassDescription_Typed<String>::GetMetaClassDescription())
        return -1;  // keys of another class are never read as texts
    const int count = container.GetNumberOfElements();
    for (int i = 0; i < count; ++i) {
        const String* key = static_cast<const String*>(container.GetKey(i));
        if (key && *key == text)
            return i;
    }
    return -1;
}

// The element's position from argument `index`: a string names a key in a keyed container, any
// other value is a number.
int ReadPosition(lua_State* L, ContainerInterface& container, int index)
{
    if (lua_type(L, index) == LUA_TSTRING && container.KeyedContainer())
        return FindKey(container, lua_tostring(L, index));
    return TruncatedIndex(L, index);
}

// Marks the property set of argument `index` as changed by a script, unless it is never saved.
void MarkPropertySet(ScriptCall& call, int index)
{
    Handle<PropertySet> handle = call.ReadResource<PropertySet>(index, "prop");
    if (PropertySet* set = handle.ObjectPointer()) {
        if (!set->mPropertyFlags.Test(PropertySet::eDontSaveInSaveGames))
            set->mPropertyFlags.Set(PropertySet::eScriptChanged);
    }
}

// Stores or appends the value at `valueIndex` in the container at `containerIndex`: appended when
// `indexIndex` is 0, else at that position; under the key at `keyIndex` when it is not 0.
void LuaHelperContainerModify(ScriptCall& call, int containerIndex, int indexIndex, int valueIndex, int keyIndex)
{
    lua_State* L = call.State();
    ContainerInterface* container = ReadContainer(call, containerIndex);
    if (!container)
        return;
    String key;
    if (keyIndex)
        key = call.ReadText(keyIndex);
    MetaClassDescription* elementClass = container->GetContainerDataClassDescription();
    if (!elementClass)
        return;
    const MetaClassDescription* intClass = MetaClassDescription_Typed<int>::GetMetaClassDescription();
    const MetaClassDescription* floatClass = MetaClassDescription_Typed<float>::GetMetaClassDescription();
    const MetaClassDescription* stringClass = MetaClassDescription_Typed<String>::GetMetaClassDescription();
    const MetaClassDescription* vectorClass = MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
    const MetaClassDescription* colorClass = MetaClassDescription_Typed<Color>::GetMetaClassDescription();

    int intValue = 0;
    float floatValue = 0.0f;
    String textValue;
    Vector3 vectorValue;
    Color colorValue;
    void* value = nullptr;
    const MetaClassDescription* valueClass = nullptr;
    bool converted = false;
    auto asVectorOrColor = [&]() {
        if (elementClass == vectorClass) {
            vectorValue = call.ReadVector(valueIndex);
            value = &vectorValue;
            valueClass = vectorClass;
            converted = true;
        } else if (elementClass == colorClass) {
            colorValue = call.ReadColor(valueIndex, Color(0.0f, 0.0f, 0.0f, 1.0f));
            value = &colorValue;
            valueClass = colorClass;
            converted = true;
        }
    };
    const int type = lua_type(L, valueIndex);
    if (lua_isnumber(L, valueIndex)) {
        if (elementClass == intClass) {
            const double number = lua_tonumber(L, valueIndex);
            intValue = number > -2147483649.0 && number < 2147483648.0 ? int(number) : int(0x80000000u);
            value = &intValue;
            valueClass = intClass;
            converted = true;
        } else if (elementClass == floatClass) {
            floatValue = float(lua_tonumber(L, valueIndex));
            value = &floatValue;
            valueClass = floatClass;
            converted = true;
        }
    } else if (type == LUA_TSTRING) {
        if (elementClass == stringClass) {
            textValue = lua_tostring(L, valueIndex);
            value = &textValue;
            valueClass = stringClass;
            converted = true;
        } else {
            asVectorOrColor();
        }
    } else if (type == LUA_TTABLE) {
        Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, valueIndex, true);
        if (object) {
            value = object->mpObject;
            valueClass = object->mpObjectDescription;
            converted = true;
        } else {
            asVectorOrColor();
        }
    }
    if (!converted) {
        call.Error() << "Can't convert LUA object to type '" << elementClass->GetToolDescriptionName().c_str() << "'\n";
        return;
    }
    if (!value)
        return;

    const void* keyPointer = keyIndex ? &key : nullptr;
    auto store = [&](void* element, const MetaClassDescription* cls) {
        if (!indexIndex) {
            container->AddElement(container->GetNumberOfElements(), keyPointer, element, cls);
            return;
        }
        const int position = TruncatedIndex(L, indexIndex);
        if (position >= 0 && position < container->GetNumberOfElements())
            container->SetElement(position, keyPointer, element, cls);
        else
            call.Error() << "Index " << position << " is out of range!\n";
    };
    const MetaClassDescription* recordClass = MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription();
    if (valueClass == elementClass) {
        store(value, elementClass);
    } else if (valueClass == recordClass && (elementClass->mClassFlags & kMetaClass_Handle)) {
        // A resource into an array of handles: a handle of the element class made from its name.
        String name = static_cast<HandleObjectInfo*>(value)->mObjectName;
        void* handle = elementClass->New();
        PerformMetaOperation(handle, elementClass, nullptr, eMetaOpFromString, nullptr, &name);
        store(handle, elementClass);
        elementClass->Delete(handle);
    } else {
        const MetaClassDescription* shown =
            valueClass == recordClass ? static_cast<HandleObjectInfo*>(value)->mpClassDescription : valueClass;
        call.Error() << "Expected type '" << elementClass->GetToolDescriptionName().c_str() << "' but received type '"
                     << (shown ? shown->GetToolDescriptionName().c_str() : "") << "'.\n";
    }
}

ZQ_SCRIPT_FUNCTION(Container, ContainerGetNumElements)
{
    ContainerInterface* container = ReadContainer(call, 1);
    call.Clear();
    return call.PushNumber(container ? float(container->GetNumberOfElements()) : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Container, ContainerGetElement)
{
    Ptr<ScriptObject> holder;
    ContainerInterface* container = ReadContainer(call, 1, &holder);
    if (!container) {
        call.Clear();
        return call.PushNil();
    }
    const int position = ReadPosition(L, *container, 2);
    call.Clear();
    void* element =
        position >= 0 && position < container->GetNumberOfElements() ? container->GetElement(position) : nullptr;
    if (!element)
        return call.PushNil();
    ScriptManager::PushContainerElement(L, holder, position, element, container->GetContainerDataClassDescription());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Container, ContainerGetElementName)
{
    ContainerInterface* container = ReadContainer(call, 1);
    const int32_t index = call.ReadInteger(2, 0, "the index");
    call.Clear();
    if (!container || index < 0 || index >= container->GetNumberOfElements())
        return call.PushText("");
    return call.PushText(container->GetElementName(index));
}

ZQ_SCRIPT_FUNCTION(Container, ContainerClear)
{
    ContainerInterface* container = ReadContainer(call, 1);
    call.Clear();
    while (container && container->GetNumberOfElements() != 0)
        container->RemoveElement(0);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Container, ContainerInsertElement)
{
    ContainerInterface* container = ReadContainer(call, 1);
    const bool withKey = call.Count() == 3;
    if (container && container->KeyedContainer() && !withKey) {
        // A map stores values under keys only: a value without one is not stored.
        call.Error() << "a value for a keyed container needs a key; nothing is stored\n";
    } else if (container) {
        LuaHelperContainerModify(call, 1, 0, 2, withKey ? 3 : 0);
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Container, ContainerRemoveElement)
{
    if (call.Count() == 3)
        MarkPropertySet(call, 3);
    ContainerInterface* container = ReadContainer(call, 1);
    const int position = container ? ReadPosition(L, *container, 2) : -1;
    call.Clear();
    if (container && position >= 0)
        container->RemoveElement(position);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Container, ContainerSetElement)
{
    if (call.Count() == 4)
        MarkPropertySet(call, 4);
    ContainerInterface* container = ReadContainer(call, 1);
    if (container && lua_type(L, 2) == LUA_TSTRING && container->KeyedContainer())
        LuaHelperContainerModify(call, 1, 0, 3, 2);
    else if (container)
        LuaHelperContainerModify(call, 1, 2, 3, 0);
    call.Clear();
    return 0;
}

}  // namespace
