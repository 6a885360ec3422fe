#pragma once
// Class descriptions, stream forms and meta operations of the container templates.
//
// Stream forms; no length blocks, neither around a container nor around its elements:
//   DCArray, DArray   int32 count n, then n elements in index order
//   SArray<T, N>      the N elements, no count
//   Map               int32 count n, then n entries in ascending key order, each key then value
//   Set               int32 count n, then n elements in ascending order
//   List              int32 count n, then n elements front to back
// Reading appends to what the container holds; a map keeps the value read last for a key and a
// set ignores values it holds already; a count below 1 leaves the container as it was. A count
// read from a stream is checked against the bytes left before anything is reserved, and at most
// kMaxReservedBytes are reserved, so a damaged count fails the read instead of exhausting memory.
//
// Descriptions: DCArray, Map and Set carry class flag 0x100 and the member
// "Baseclass_ContainerInterface", through which the member-wise defaults reach the
// ContainerInterface handlers (typed collection into the elements, and the digest of a Set).
// The element type appears in no member list, so every DCArray shares one version CRC, and every
// Map and Set another.

#include "core/containers/ContainerInterface.h"
#include "meta/description/ContainerMetaNames.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/PerformMeta.h"
#include "meta/ops/PtrMeta.h"
#include "meta/stream/MetaStream.h"

#include <cstdint>

// --- shared pieces ------------------------------------------------------------------------------

namespace ContainerMeta {

// Elements that occupy no stream bytes (counted pointers) cannot be checked against the bytes
// left; a count above this is taken for damage.
constexpr int kMaxUnsizedElements = 1 << 20;

// The fewest bytes one value of class c takes in `stream` (0 when it may take none or the class
// streams itself in a way not known here).
int MinimumStreamedBytes(const MetaClassDescription* c, const MetaStream* stream);

// Reading: the element count a container's data starts with (a count below 1 is 0: nothing is
// read and the container stays as it was), or -1 when the data cannot hold that many elements of
// at least `minBytes` each; the stream is then marked bad with a console line. Nothing is read
// from a stream that is bad already.
int ReadElementCount(MetaStream* stream, int minBytes);

// Room reserved for elements before they are read. The bytes left that a count is checked against
// are what the file states, which may be more than it delivers: past this, arrays grow as their
// elements arrive.
constexpr int kMaxReservedBytes = 1 << 20;

// Writing: the element count.
void WriteElementCount(MetaStream* stream, int count);

// The class's own handler for `id`, else the default.
inline MetaOperation Handler(const MetaClassDescription* c, int id, MetaOperation defaultHandler)
{
    MetaOperation own = c ? c->GetOperationSpecialization(id) : nullptr;
    return own ? own : defaultHandler;
}

inline MetaOpResult Result(bool ok) { return ok ? eMetaOp_Succeed : eMetaOp_Fail; }

void Install(MetaClassDescription* pDesc, MetaOperationDescription& record, int id, MetaOperation fn);

template <class T>
MetaClassDescription* ClassOf()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Runs operation `id` (the element class's handler, else `fallback`) on every element in
// [first, last); false when any element failed.
template <class T, class It>
bool ApplyToRange(It first, It last, int id, MetaOperation fallback, void* pUserData)
{
    MetaClassDescription* c = ClassOf<T>();
    MetaOperation op = Handler(c, id, fallback);
    bool ok = true;
    for (; first != last; ++first) {
        if (op(const_cast<T*>(&*first), c, nullptr, pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok;
}

template <class T, class It>
bool SerializeRange(It first, It last, MetaStream* stream)
{
    return ApplyToRange<T>(first, last, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream);
}

template <class T, class It>
bool ObjectStateRange(It first, It last, void* pUserData)
{
    return ApplyToRange<T>(first, last, eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData);
}

// Element by element, stopping at the first unequal pair; ranges of equal length.
template <class T, class It>
bool EquivalentRanges(It first, It last, It other)
{
    MetaClassDescription* c = ClassOf<T>();
    MetaOperation op = Handler(c, eMetaOpEquivalence, Meta::MetaOperation_Equivalence);
    for (; first != last; ++first, ++other) {
        Meta::EquivalenceInfo element = {false, &*other};
        op(const_cast<T*>(&*first), c, nullptr, &element);
        if (!element.mbEqual)
            return false;
    }
    return true;
}

// Equivalence of two sequences of the same container type C with element T.
template <class C, class T>
MetaOpResult SequenceEquivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    const C& self = *static_cast<const C*>(pObj);
    const C& other = *static_cast<const C*>(info->mpOther);
    info->mbEqual = self.size() == other.size() && EquivalentRanges<T>(self.begin(), self.end(), other.begin());
    return eMetaOp_Succeed;
}

// Reading an array form (DCArray, DArray): the count, room for that many more (within
// kMaxReservedBytes), then each element appended by `append` (null when there is no memory) and
// read in place. Before each element, `take` (given the array and how many elements are still to
// come) may append and read several at once, as their reads one by one would, within the room
// made; it answers how many it took, 0 leaving the element to its class.
template <class T, class A, class Append, class Take>
MetaOpResult ReadArray(A& array, MetaStream* stream, Append append, Take take)
{
    MetaClassDescription* c = ClassOf<T>();
    const int count = ReadElementCount(stream, MinimumStreamedBytes(c, stream));
    if (count <= 0)
        return Result(count == 0);
    const int reserve = count < kMaxReservedBytes / int(sizeof(T)) ? count : kMaxReservedBytes / int(sizeof(T));
    if (!array.Resize(reserve)) {
        stream->MarkBad("no memory for the elements of an array");
        return eMetaOp_Fail;
    }
    MetaOperation op = Handler(c, eMetaOpSerialize, Meta::MetaOperation_Serialize);
    bool ok = true;
    for (int i = 0; i < count && !stream->IsBad(); ++i) {
        // Full before the count is reached: room for the rest, within three times the room filled,
        // which the elements read so far have shown the stream to hold; one copy where doubling
        // would make several.
        if (array.mSize == array.mCapacity && array.mCapacity > 0) {
            const long long rest = count - i, most = 3LL * array.mCapacity;
            if (!array.Resize(int(rest < most ? rest : most))) {
                stream->MarkBad("no memory for the elements of an array");
                break;
            }
        }
        if (const int taken = take(array, count - i); taken > 0) {
            i += taken - 1;
            continue;
        }
        T* element = append(array);
        if (!element) {
            stream->MarkBad("no memory for the elements of an array");
            break;
        }
        if (op(element, c, nullptr, stream) == eMetaOp_Fail)
            ok = false;
    }
    return Result(ok && !stream->IsBad());
}

template <class T, class A, class Append>
MetaOpResult ReadArray(A& array, MetaStream* stream, Append append)
{
    return ReadArray<T>(array, stream, append, [](A&, int) { return 0; });
}

template <class C, class T>
MetaOpResult SequenceObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    C& self = *static_cast<C*>(pObj);
    return Result(ObjectStateRange<T>(self.begin(), self.end(), pUserData));
}

}  // namespace ContainerMeta

// --- DCArray ------------------------------------------------------------------------------------

template <class T>
struct DCArrayMeta {
    typedef DCArray<T> Array;

    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        Array& array = *static_cast<Array*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (stream->IsWrite()) {
            ContainerMeta::WriteElementCount(stream, array.mSize);
            return ContainerMeta::Result(ContainerMeta::SerializeRange<T>(array.begin(), array.end(), stream));
        }
        // A new element is built in place.
        return ContainerMeta::ReadArray<T>(array, stream, [](Array& a) { return a.Push_Back(); });
    }

    static MetaOpResult ObjectState(void* pObj, const MetaClassDescription* c, const MetaMemberDescription* m,
                                    void* pUserData)
    {
        return ContainerMeta::SequenceObjectState<Array, T>(pObj, c, m, pUserData);
    }

    // Arrays of different counts differ without any element being compared.
    static MetaOpResult Equivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
    {
        Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
        const Array& self = *static_cast<const Array*>(pObj);
        const Array& other = *static_cast<const Array*>(info->mpOther);
        info->mbEqual =
            self.mSize == other.mSize && ContainerMeta::EquivalentRanges<T>(self.begin(), self.end(), other.begin());
        return eMetaOp_Succeed;
    }

    static MetaOpResult ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription* m,
                                 void* pUserData);
    static MetaOpResult FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription* m,
                                   void* pUserData);
};

template <class T>
struct MetaClassDescriber<DCArray<T>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase, sSize, sCapacity;
        static MetaOperationDescription sSerialize, sObjectState, sEquivalence, sFromString, sToString;
        pDesc->mClassFlags |= kMetaClass_Container;
        MetaAddBaseClass<DCArray<T>, ContainerInterface>(pDesc, &sBase, "Baseclass_ContainerInterface");
        MetaAddMember<int>(pDesc, &sSize, "mSize", ZQ_META_OFFSET(DCArray<T>, mSize));
        MetaAddMember<int>(pDesc, &sCapacity, "mCapacity", ZQ_META_OFFSET(DCArray<T>, mCapacity));
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, DCArrayMeta<T>::Serialize);
        ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, DCArrayMeta<T>::ObjectState);
        ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence, DCArrayMeta<T>::Equivalence);
        ContainerMeta::Install(pDesc, sFromString, eMetaOpFromString, DCArrayMeta<T>::FromString);
        ContainerMeta::Install(pDesc, sToString, eMetaOpToString, DCArrayMeta<T>::ToString);
    }
};

// --- DArray -------------------------------------------------------------------------------------

template <class T>
struct DArrayMeta {
    typedef DArray<T> Array;

    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        Array& array = *static_cast<Array*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (stream->IsWrite()) {
            ContainerMeta::WriteElementCount(stream, array.mSize);
            return ContainerMeta::Result(
                ContainerMeta::SerializeRange<T>(array.mpStorage, array.mpStorage + array.mSize, stream));
        }
        // DArray has no in-place append: a default element is copied in.
        return ContainerMeta::ReadArray<T>(array, stream, [](Array& a) { return a.Push_Back(T()); });
    }

    static MetaOpResult ObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
    {
        Array& array = *static_cast<Array*>(pObj);
        return ContainerMeta::Result(
            ContainerMeta::ObjectStateRange<T>(array.mpStorage, array.mpStorage + array.mSize, pUserData));
    }

    static MetaOpResult Equivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
    {
        Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
        const Array& self = *static_cast<const Array*>(pObj);
        const Array& other = *static_cast<const Array*>(info->mpOther);
        info->mbEqual = self.mSize == other.mSize && ContainerMeta::EquivalentRanges<T>(
                                                         self.mpStorage, self.mpStorage + self.mSize, other.mpStorage);
        return eMetaOp_Succeed;
    }
};

template <class T>
struct MetaClassDescriber<DArray<T>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sSize, sCapacity;
        static MetaOperationDescription sSerialize, sObjectState, sEquivalence;
        MetaAddMember<int>(pDesc, &sSize, "mSize", ZQ_META_OFFSET(DArray<T>, mSize));
        MetaAddMember<int>(pDesc, &sCapacity, "mCapacity", ZQ_META_OFFSET(DArray<T>, mCapacity));
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, DArrayMeta<T>::Serialize);
        ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, DArrayMeta<T>::ObjectState);
        ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence, DArrayMeta<T>::Equivalence);
    }
};

// --- SArray -------------------------------------------------------------------------------------

template <class T, int N>
struct SArrayMeta {
    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        SArray<T, N>& array = *static_cast<SArray<T, N>*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        const bool ok = ContainerMeta::SerializeRange<T>(array.begin(), array.end(), stream);
        return ContainerMeta::Result(ok && !(stream->IsRead() && stream->IsBad()));
    }
};

template <class T, int N>
struct MetaClassDescriber<SArray<T, N>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription sSerialize;
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, SArrayMeta<T, N>::Serialize);
    }
};

// --- Map ----------------------------------------------------------------------------------------

template <class K, class V, class Cmp>
struct MapMeta {
    typedef Map<K, V, Cmp> MapType;

    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        MapType& map = *static_cast<MapType*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        MetaClassDescription* keyClass = ContainerMeta::ClassOf<K>();
        MetaClassDescription* valueClass = ContainerMeta::ClassOf<V>();
        MetaOperation keyOp = ContainerMeta::Handler(keyClass, eMetaOpSerialize, Meta::MetaOperation_Serialize);
        MetaOperation valueOp = ContainerMeta::Handler(valueClass, eMetaOpSerialize, Meta::MetaOperation_Serialize);
        bool ok = true;
        if (stream->IsWrite()) {
            ContainerMeta::WriteElementCount(stream, int(map.size()));
            for (auto& entry : map) {
                if (keyOp(const_cast<K*>(&entry.first), keyClass, nullptr, stream) == eMetaOp_Fail)
                    ok = false;
                if (valueOp(&entry.second, valueClass, nullptr, stream) == eMetaOp_Fail)
                    ok = false;
            }
            return ContainerMeta::Result(ok);
        }
        const int count =
            ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(keyClass, stream) +
                                                        ContainerMeta::MinimumStreamedBytes(valueClass, stream));
        if (count <= 0)
            return ContainerMeta::Result(count == 0);
        for (int i = 0; i < count; ++i) {
            K key = K();
            if (keyOp(&key, keyClass, nullptr, stream) == eMetaOp_Fail)
                ok = false;
            if (stream->IsBad())
                break;
            V& value = map[key];
            if (valueOp(&value, valueClass, nullptr, stream) == eMetaOp_Fail)
                ok = false;
            if (stream->IsBad())
                break;
        }
        return ContainerMeta::Result(ok && !stream->IsBad());
    }

    // Key then value of every entry, both always digested.
    static MetaOpResult ObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
    {
        MapType& map = *static_cast<MapType*>(pObj);
        MetaClassDescription* keyClass = ContainerMeta::ClassOf<K>();
        MetaClassDescription* valueClass = ContainerMeta::ClassOf<V>();
        MetaOperation keyOp = ContainerMeta::Handler(keyClass, eMetaOpObjectState, Meta::MetaOperation_ObjectState);
        MetaOperation valueOp = ContainerMeta::Handler(valueClass, eMetaOpObjectState, Meta::MetaOperation_ObjectState);
        bool ok = true;
        for (auto& entry : map) {
            if (keyOp(const_cast<K*>(&entry.first), keyClass, nullptr, pUserData) == eMetaOp_Fail)
                ok = false;
            if (valueOp(&entry.second, valueClass, nullptr, pUserData) == eMetaOp_Fail)
                ok = false;
        }
        return ContainerMeta::Result(ok);
    }

    static MetaOpResult Equivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
    {
        Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
        const MapType& self = *static_cast<const MapType*>(pObj);
        const MapType& other = *static_cast<const MapType*>(info->mpOther);
        info->mbEqual = false;
        if (self.size() != other.size())
            return eMetaOp_Succeed;
        MetaClassDescription* keyClass = ContainerMeta::ClassOf<K>();
        MetaClassDescription* valueClass = ContainerMeta::ClassOf<V>();
        MetaOperation keyOp = ContainerMeta::Handler(keyClass, eMetaOpEquivalence, Meta::MetaOperation_Equivalence);
        MetaOperation valueOp = ContainerMeta::Handler(valueClass, eMetaOpEquivalence, Meta::MetaOperation_Equivalence);
        auto o = other.begin();
        for (auto s = self.begin(); s != self.end(); ++s, ++o) {
            Meta::EquivalenceInfo keys = {false, &o->first};
            keyOp(const_cast<K*>(&s->first), keyClass, nullptr, &keys);
            if (!keys.mbEqual)
                return eMetaOp_Succeed;
            Meta::EquivalenceInfo values = {false, &o->second};
            valueOp(const_cast<V*>(&s->second), valueClass, nullptr, &values);
            if (!values.mbEqual)
                return eMetaOp_Succeed;
        }
        info->mbEqual = true;
        return eMetaOp_Succeed;
    }
};

template <class K, class V, class Cmp>
struct MetaClassDescriber<Map<K, V, Cmp>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase;
        static MetaOperationDescription sSerialize, sObjectState, sEquivalence;
        pDesc->mClassFlags |= kMetaClass_Container;
        MetaAddBaseClass<Map<K, V, Cmp>, ContainerInterface>(pDesc, &sBase, "Baseclass_ContainerInterface");
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, MapMeta<K, V, Cmp>::Serialize);
        ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, MapMeta<K, V, Cmp>::ObjectState);
        ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence, MapMeta<K, V, Cmp>::Equivalence);
    }
};

// --- Set ----------------------------------------------------------------------------------------

template <class T, class Cmp>
struct SetMeta {
    typedef Set<T, Cmp> SetType;

    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        SetType& set = *static_cast<SetType*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (stream->IsWrite()) {
            ContainerMeta::WriteElementCount(stream, int(set.size()));
            return ContainerMeta::Result(ContainerMeta::SerializeRange<T>(set.begin(), set.end(), stream));
        }
        MetaClassDescription* c = ContainerMeta::ClassOf<T>();
        const int count = ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(c, stream));
        if (count <= 0)
            return ContainerMeta::Result(count == 0);
        MetaOperation op = ContainerMeta::Handler(c, eMetaOpSerialize, Meta::MetaOperation_Serialize);
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            T value = T();
            if (op(&value, c, nullptr, stream) == eMetaOp_Fail)
                ok = false;
            if (stream->IsBad())
                break;
            set.insert(value);
        }
        return ContainerMeta::Result(ok && !stream->IsBad());
    }
};

template <class T, class Cmp>
struct MetaClassDescriber<Set<T, Cmp>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase;
        static MetaOperationDescription sSerialize, sEquivalence;
        pDesc->mClassFlags |= kMetaClass_Container;
        MetaAddBaseClass<Set<T, Cmp>, ContainerInterface>(pDesc, &sBase, "Baseclass_ContainerInterface");
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, SetMeta<T, Cmp>::Serialize);
        ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence,
                               ContainerMeta::SequenceEquivalence<Set<T, Cmp>, T>);
    }
};

// --- List ---------------------------------------------------------------------------------------

template <class T>
struct ListMeta {
    static MetaOpResult Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
    {
        List<T>& list = *static_cast<List<T>*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (stream->IsWrite()) {
            ContainerMeta::WriteElementCount(stream, int(list.size()));
            return ContainerMeta::Result(ContainerMeta::SerializeRange<T>(list.begin(), list.end(), stream));
        }
        MetaClassDescription* c = ContainerMeta::ClassOf<T>();
        const int count = ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(c, stream));
        if (count <= 0)
            return ContainerMeta::Result(count == 0);
        MetaOperation op = ContainerMeta::Handler(c, eMetaOpSerialize, Meta::MetaOperation_Serialize);
        bool ok = true;
        for (int i = 0; i < count && !stream->IsBad(); ++i) {
            list.push_back(T());
            if (op(&list.back(), c, nullptr, stream) == eMetaOp_Fail)
                ok = false;
        }
        return ContainerMeta::Result(ok && !stream->IsBad());
    }
};

template <class T>
struct MetaClassDescriber<List<T>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription sSerialize, sObjectState, sEquivalence;
        ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, ListMeta<T>::Serialize);
        ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, ContainerMeta::SequenceObjectState<List<T>, T>);
        ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence, ContainerMeta::SequenceEquivalence<List<T>, T>);
    }
};

// --- ContainerInterface -------------------------------------------------------------------------

template <>
struct MetaClassDescriber<ContainerInterface> {
    static void Describe(MetaClassDescription* pDesc);
};

template <class T>
MetaOpResult DCArrayMeta<T>::ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription* m,
                                      void* pUserData)
{
    return ContainerInterface::MetaOperation_ToString(static_cast<ContainerInterface*>(static_cast<Array*>(pObj)),
                                                      ContainerMeta::ClassOf<ContainerInterface>(), m, pUserData);
}

template <class T>
MetaOpResult DCArrayMeta<T>::FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription* m,
                                        void* pUserData)
{
    return ContainerInterface::MetaOperation_FromString(static_cast<ContainerInterface*>(static_cast<Array*>(pObj)),
                                                        ContainerMeta::ClassOf<ContainerInterface>(), m, pUserData);
}
