#pragma once
// Identities of dialog-graph objects. Every object of a graph (the graph, its folders, nodes,
// children and conditions) has a DlgObjID, a 64-bit symbol stored in the graph's file; objects
// refer to each other by id, never by pointer, and runtime state is keyed by ids.
//
// The null id is the symbol of "_*_**_TheEnd_**_*_", not 0: the value 0 is an ordinary id. It is a
// constant made when the program is built, so objects made before main (the example nodes of the
// class registry) hold it too.
//
// DlgObjIDOwner is the base of everything that has an id; TaskOwner of what carries the id of an
// authoring task (stored, never read at run time). Objects derived from DlgObjIDOwner that live on
// the heap (graphs, nodes, children, folders) come from the engine heap.

#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstddef>
#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

class DlgObjID {
public:
    // The null id.
    static const DlgObjID msNULL;

    constexpr DlgObjID();
    constexpr explicit DlgObjID(const Symbol& id) : mID(id) {}

    // A new value, different from every id made before in this process and, with a clock and the
    // process id in it, from those of other runs.
    void Generate();

    bool IsNull() const;
    uint64_t GetValue() const { return mID.mCrc64; }

    friend bool operator==(const DlgObjID& a, const DlgObjID& b) { return a.mID.mCrc64 == b.mID.mCrc64; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Symbol mID;
};

inline constexpr DlgObjID DlgObjID::msNULL = DlgObjID(Symbol::Constant("_*_**_TheEnd_**_*_"));
constexpr DlgObjID::DlgObjID() : mID(Symbol::Constant("_*_**_TheEnd_**_*_")) {}
inline bool DlgObjID::IsNull() const { return *this == msNULL; }

// Equality of both halves.
struct DlgNodeIDPredicate {
    bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a == b; }
};

// Unsigned 64-bit order, high word first.
struct DlgObjIDLess {
    bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a.mID.mCrc64 < b.mID.mCrc64; }
};

// The low 32 bits.
struct DlgNodeIDHash {
    size_t operator()(const DlgObjID& id) const { return size_t(uint32_t(id.mID.mCrc64)); }
};

class DlgObjIDOwner {
public:
    DlgObjIDOwner() = default;
    explicit DlgObjIDOwner(const DlgObjID& id) : mDlgObjID(id) {}
    virtual ~DlgObjIDOwner() = default;

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<DlgObjIDOwner*>(this); }

    const DlgObjID& GetID() const { return mDlgObjID; }

    // From the engine heap, for every object with an id; null when the heap refuses.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // A new id for the object, then for each of its members (authoring copies need fresh ids).
    static MetaOpResult MetaOperation_GenerateID(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    DlgObjID mDlgObjID;
};

class TaskOwner {
public:
    virtual ~TaskOwner() = default;
    virtual bool CanGenerateTask() { return false; }
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<TaskOwner*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ZqULong mTaskID;
};

// An operation that does nothing and succeeds (the tool panel's and others the run time skips).
MetaOpResult DlgMetaOperation_Nothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

ZQ_META_CLASS_NAME(DlgObjID);
// The comparator only names the maps it orders (the execution counts); it is never described.
template <>
struct MetaClassName<DlgObjIDLess> {
    static void Append(MetaTypeNameBuilder& builder) { builder.Add("DlgObjIDLess"); }
};
ZQ_META_CLASS_NAME(DlgObjIDOwner);
ZQ_META_CLASS_NAME(TaskOwner);
