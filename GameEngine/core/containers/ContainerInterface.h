#pragma once
// The type-erased face of the described containers: reflection and scripts count, name, walk,
// add, replace and remove elements through it without knowing the element type.

#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
// The core value types are named wherever a container is made, so that a container of Symbols or
// Vector3s finds the same element description in every unit, not null where a unit lacked this.
#include "core/CoreValueTypesMeta.h"

#include <cstddef>
#include <new>
#include <type_traits>

class MetaClassDescription;

class ContainerInterface {
public:
    // Containers made on the heap come from (and go back to) the engine heap; when it has no
    // room the new-expression gives null instead of building in nothing.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block);
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) {}

    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface&) = default;
    ContainerInterface& operator=(const ContainerInterface&) = default;
    virtual ~ContainerInterface();

    virtual MetaClassDescription* GetContainerDataClassDescription() = 0;
    virtual int GetNumberOfElements() const = 0;
    virtual String GetElementName(int index) = 0;
    virtual void* GetElement(int index) = 0;

    // Walk: only when GetNumberOfElements() > 0; the AdvanceIteration that returns false has
    // already released the cookie. The default walk is by index.
    virtual void* BeginIteration();
    virtual bool AdvanceIteration(void* cookie);
    virtual String GetIteratedElementName(void* cookie);
    virtual void* GetIteratedElement(void* cookie);
    virtual const void* GetIteratedKey(void* cookie);

    virtual bool KeyedContainer() const;
    virtual const void* GetKey(int index);
    // The element stored under *key, a value of the key class; null when none is, or for a
    // container without keys.
    virtual void* GetElementAtKey(const void* key);
    virtual MetaClassDescription* GetContainerKeyClassDescription();
    virtual void AllocateElements(int count);
    virtual void ClearElements();
    virtual void RemoveElement(int index) = 0;
    virtual void AddElement(int index, const void* key, void* value, const MetaClassDescription* valueClass) = 0;
    virtual void SetElement(int index, const void* key, void* value, const MetaClassDescription* valueClass) = 0;

    // Runs the key class's ToString into `out`; a class without one leaves `out` as it was.
    static void KeyToString(const void* key, const MetaClassDescription* keyClass, String& out);

    // Console line for an index a container refuses (count is the element count).
    static void ReportBadIndex(const char* operation, int index, int count);
    // Console line for storage the engine heap could not supply.
    static void ReportNoStorage(int elements, size_t elementSize);

    // Meta operations of the container base, reached through "Baseclass_ContainerInterface"
    // (meta/ops/ContainerMetaOps.cpp); the object is the container's ContainerInterface part.
    static MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
    static MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
};

// Class description of a compiled type, for element and key classes; null for an element type
// that is not described.
template <class T>
MetaClassDescription* ContainerClassDescriptionOf()
{
    return MetaClassDescriptionIfDescribed<T>();
}

// Position lookups of the ordered containers step from the first entry: an index of 0 or below
// gives the first, one at or past the count gives end().
template <class C>
typename C::iterator ContainerAtPosition(C& container, int index)
{
    auto it = container.begin();
    for (int i = 0; i < index && it != container.end(); ++i)
        ++it;
    return it;
}

// Erases the entry at a position; a negative index or one at or past the count erases nothing.
template <class C>
void ContainerEraseAtPosition(C& container, int index)
{
    if (index < 0)
        return;
    auto it = ContainerAtPosition(container, index);
    if (it != container.end())
        container.erase(it);
}

// Text of a map key, for element names: what the key class's ToString writes (a String key its
// text, an int key its decimal text, a Symbol key nothing, since symbols keep no text). Pointer
// keys have no text; an undescribed key type gives its own text when it is a string or an integer.
template <class K>
void ContainerKeyToString(const K& key, String& out)
{
    if constexpr (!std::is_pointer_v<K>) {
        if (const MetaClassDescription* keyClass = ContainerClassDescriptionOf<K>())
            ContainerInterface::KeyToString(&key, keyClass, out);
        else if constexpr (std::is_base_of_v<StringBase, K>)
            out = key;
        else if constexpr (std::is_integral_v<K>)
            out = String(key);
    }
}
