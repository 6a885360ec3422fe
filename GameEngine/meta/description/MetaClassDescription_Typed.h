#pragma once
// The one description of a compiled type T, built on first request, and the function table
// through which code that knows T only by its description makes, copies and destroys Ts.
//
// What goes into a description:
//   - its name, from MetaClassName<T> (MetaClassNames.h);
//   - flags set before naming, from MetaClassInitialFlags<T> (numbers and bool 6, String 4);
//   - members, operations, extension and further flags, from MetaClassDescriber<T>::Describe,
//     which by default calls T's own static InternalGetMetaClassDescription(MetaClassDescription*)
//     when T declares one. A derived class that is described must declare its own: it would
//     otherwise run its base's.
//
// A T that cannot be made by default (abstract, or without a default constructor) has no Construct
// in its table, and one that cannot be copied no CopyConstruct: CanConstruct and CanCopyConstruct
// of the description say so.
//
// Objects made by New come from the engine heap, or from T's own operator new when T has one;
// Delete gives them back the same way. An object passed to Delete must come from New (or from
// T's operator new).
//
// A polymorphic T that answers GetMetaClassObjPointer() and GetMetaClassDescription() gets the
// table with CastToConcreteObject (GetVirtualVTable); every other T gets GetVTable.

#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassNames.h"

#include <concepts>
#include <cstddef>
#include <new>
#include <type_traits>

class String;

// Base of every enumeration wrapper (a class whose one data member is the int "mVal").
// Described with size 1 and flags 0x21, so "Baseclass_EnumBase" is never streamed.
class EnumBase {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(EnumBase);
ZQ_META_CLASS_NAME(String);

template <class T>
struct MetaClassInitialFlags {
    static constexpr uint32_t kFlags =
        (std::is_arithmetic_v<T> || std::is_same_v<T, ZqLong> || std::is_same_v<T, ZqULong>)
            ? uint32_t(kMetaClass_NoBlocking | kMetaClass_Intrinsic)
            : 0u;
};
template <>
struct MetaClassInitialFlags<String> {
    static constexpr uint32_t kFlags = kMetaClass_Intrinsic;
};

template <class T>
struct MetaClassDescriber {
    static void Describe(MetaClassDescription* pDesc)
    {
        if constexpr (requires { T::InternalGetMetaClassDescription(pDesc); })
            T::InternalGetMetaClassDescription(pDesc);
    }
};

template <class T>
concept MetaConcreteCastable = std::is_polymorphic_v<T> && requires(T* p)
{
    {
        p->GetMetaClassObjPointer()
        } -> std::convertible_to<void*>;
    {
        p->GetMetaClassDescription()
        } -> std::convertible_to<const MetaClassDescription*>;
};

// The most-derived object behind `pObject` and its description.
template <class T>
void* Helper_CastToConcreteObject(T* pObject, const MetaClassDescription*& pDesc)
{
    pDesc = pObject->GetMetaClassDescription();
    return pObject->GetMetaClassObjPointer();
}

template <class T>
class MetaClassDescription_Typed {
public:
    static MetaClassDescription* GetMetaClassDescription()
    {
        MetaClassDescription* desc = &smMetaClassDescription;
        if (desc->mClassFlags & kMetaClass_Initialized)
            return desc;
        desc->mClassFlags |= MetaClassInitialFlags<T>::kFlags;
        {
            MetaTypeNameBuilder name;
            desc->Initialize(MetaGetTypeName<T>(name));
        }
        // Set before the builder runs: a type that reaches itself while being described gets
        // this partly built description.
        desc->mClassSize = int32_t(sizeof(T));
        if constexpr (MetaConcreteCastable<T>)
            desc->mpFunctionTable = GetVirtualVTable();
        else
            desc->mpFunctionTable = GetVTable();
        if constexpr (std::is_base_of_v<EnumBase, T> && !std::is_same_v<T, EnumBase>)
            desc->mClassFlags |= kMetaClass_EditorHide | kMetaClass_EnumWrapper;
        MetaClassDescriber<T>::Describe(desc);
        return desc;
    }

    static const MetaClassFunctionTable* GetVTable() requires(!MetaConcreteCastable<T>)
    {
        static constexpr MetaClassFunctionTable kTable = {&New,     &Delete, ConstructEntry(), CopyConstructEntry(),
                                                          &Destroy, nullptr};
        return &kTable;
    }

    static const MetaClassFunctionTable* GetVirtualVTable() requires MetaConcreteCastable<T>
    {
        static constexpr MetaClassFunctionTable kTable = {
            &New, &Delete, ConstructEntry(), CopyConstructEntry(), &Destroy, &CastToConcreteObject};
        return &kTable;
    }

    static void* New()
    {
        if constexpr (!kConstructible) {
            return nullptr;
        } else if constexpr (kOwnAllocator) {
            return new T();
        } else {
            void* block = MacHeap::Alloc(int(sizeof(T)));
            if (!block)
                return nullptr;
            // An enumeration wrapper is handed out as it comes; the caller sets its value.
            if constexpr (!kEnumWrapper)
                ::new (block) T();
            return block;
        }
    }

    static void Delete(void* pObj)
    {
        if (!pObj)
            return;
        T* object = static_cast<T*>(pObj);
        if constexpr (kOwnDeallocator) {
            delete object;
        } else if constexpr (std::is_polymorphic_v<T>) {
            // The block begins at the most-derived object, which a base pointer may not.
            void* block = dynamic_cast<void*>(object);
            object->~T();
            MacHeap::Free(block);
        } else {
            object->~T();
            MacHeap::Free(pObj);
        }
    }

    static void Construct(void* pObj)
    {
        if constexpr (kConstructible && !kEnumWrapper) {
            if (pObj)
                ::new (pObj) T();
        }
    }

    static void CopyConstruct(void* pDest, void* pSrc)
    {
        if constexpr (kCopyable) {
            if (pDest && pSrc)
                ::new (pDest) T(*static_cast<const T*>(pSrc));
        }
    }

    static void Destroy(void* pObj)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            if (pObj)
                static_cast<T*>(pObj)->~T();
        }
    }

    // The table's entries: empty for what T cannot do, so the description can tell.
    static constexpr void (*ConstructEntry())(void*) { return kConstructible ? &Construct : nullptr; }
    static constexpr void (*CopyConstructEntry())(void*, void*) { return kCopyable ? &CopyConstruct : nullptr; }

    static void CastToConcreteObject(void*& pObj, const MetaClassDescription*& pDesc) requires MetaConcreteCastable<T>
    {
        if (pObj)
            pObj = Helper_CastToConcreteObject<T>(static_cast<T*>(pObj), pDesc);
    }

private:
    static constexpr bool kConstructible = !std::is_abstract_v<T> && std::is_default_constructible_v<T>;
    static constexpr bool kCopyable = !std::is_abstract_v<T> && std::is_copy_constructible_v<T>;
    static constexpr bool kEnumWrapper = std::is_base_of_v<EnumBase, T> && std::is_trivially_default_constructible_v<T>;
    static constexpr bool kOwnAllocator = requires { T::operator new(sizeof(T)); };
    static constexpr bool kOwnDeallocator = requires(void* p) { T::operator delete(p); }
    || requires(void* p) { T::operator delete(p, sizeof(T)); };

    static inline MetaClassDescription smMetaClassDescription;
};

// The description of T, or null when T is not a described type (has no MetaClassName): for code
// that serves described and undescribed types alike (callback arguments, container elements).
template <class T>
MetaClassDescription* MetaClassDescriptionIfDescribed()
{
    if constexpr (requires(MetaTypeNameBuilder & b) { MetaClassName<T>::Append(b); })
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    else
        return nullptr;
}

// The host's long and unsigned long are the original's long long types (MetaClassNames.h):
// one description serves both spellings.
static_assert(sizeof(long) == sizeof(long long));
template <>
class MetaClassDescription_Typed<long> : public MetaClassDescription_Typed<long long> {
};
template <>
class MetaClassDescription_Typed<unsigned long> : public MetaClassDescription_Typed<unsigned long long> {
};

// Byte position of a data member, for member descriptions. Works for every class without
// virtual bases (the engine has none among its described classes).
#define ZQ_META_OFFSET(Type, member)                                                                                   \
    ([]() -> int32_t {                                                                                                 \
        _Pragma("GCC diagnostic push")                                                                                 \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return int32_t(offsetof(Type, member));           \
        _Pragma("GCC diagnostic pop")                                                                                  \
    }())

// Byte position of base class B inside D.
template <class D, class B>
int32_t MetaBaseClassOffset()
{
    static_assert(std::is_base_of_v<B, D>);
    // Any suitably aligned address serves: the cast only adds the base's fixed offset.
    alignas(D) static unsigned char probe[sizeof(D)];
    D* derived = reinterpret_cast<D*>(probe);
    return int32_t(reinterpret_cast<char*>(static_cast<B*>(derived)) - reinterpret_cast<char*>(derived));
}

// Fills a (static) member record and appends it to the host's member list.
template <class M>
void MetaAddMember(MetaClassDescription* pHost, MetaMemberDescription* pMember, const char* name, int32_t offset,
                   uint32_t flags = 0)
{
    pMember->mMemberName = name;
    pMember->mOffset = offset;
    pMember->mMemberFlags = flags;
    pMember->mpEnumValues = nullptr;
    pMember->SetMemberClassGetter(&MetaClassDescription_Typed<M>::GetMetaClassDescription);
    pHost->AddMember(pMember);
}

// A member of the type it is declared with, named as declared.
#define ZQ_META_MEMBER(pHost, record, Type, member, flags)                                                             \
    MetaAddMember<decltype(Type::member)>((pHost), &(record), #member, ZQ_META_OFFSET(Type, member), (flags))

// The base-class part B of D, under the member name the class's file format uses
// ("Baseclass_" and the base's name).
template <class D, class B>
void MetaAddBaseClass(MetaClassDescription* pHost, MetaMemberDescription* pMember, const char* name, uint32_t flags = 0)
{
    MetaAddMember<B>(pHost, pMember, name, MetaBaseClassOffset<D, B>(), flags | kMetaMember_BaseClass);
}

// The two members of an enumeration wrapper E: "mVal" (int, with the value names the caller
// adds to `valueMember`) and "Baseclass_EnumBase", both at position 0.
template <class E>
void MetaDescribeEnumeration(MetaClassDescription* pHost, MetaMemberDescription* pValueMember,
                             MetaMemberDescription* pBaseMember)
{
    static_assert(std::is_base_of_v<EnumBase, E> && sizeof(E) == sizeof(int));
    MetaAddMember<int>(pHost, pValueMember, "mVal", 0, kMetaMember_EnumInt);
    MetaAddBaseClass<E, EnumBase>(pHost, pBaseMember, "Baseclass_EnumBase");
}
