#pragma once
// Unique ids: a container derives from UID::Generator and hands out ids in
// increasing order; its elements derive from UID::Owner and keep theirs.
// Valid ids run from 1 to 0x7FFFFFFE; -1 means "no id".

#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

#include <cstdint>

class MetaClassDescription;

class UID {
public:
    static constexpr int32_t msFirstUID = 1;
    static constexpr int32_t msUninitUID = -1;
    static constexpr int32_t kWrapUID = 0x7FFFFFFF;  // never handed out

    class Generator;
    class Owner;
};

class UID::Generator {
public:
    Generator() : miNextUniqueID(msFirstUID) {}
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    virtual ~Generator() {}
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<Generator*>(this); }

    void Reset() { miNextUniqueID = msFirstUID; }
    static int32_t UninitUID() { return msUninitUID; }
    // Answers the next id and moves past it when `advance` is set.  Ids
    // handed out after the wrap may repeat ids still in use.
    int32_t GetNextUniqueID(bool advance);

    int32_t miNextUniqueID;
};

class UID::Owner {
public:
    Owner() : miUniqueID(msUninitUID) {}
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    explicit Owner(Generator& generator) : miUniqueID(generator.GetNextUniqueID(true)) {}
    virtual ~Owner() {}
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<Owner*>(this); }

    int32_t miUniqueID;
};

// Generators belong to their owners; pointers count nothing.
inline void PtrModifyRefCount(UID::Generator*, int) {}

ZQ_META_CLASS_NAME_AS(UID::Generator, "UID::Generator");
ZQ_META_CLASS_NAME_AS(UID::Owner, "UID::Owner");

// Machine-unique id text; this platform has none to give.
String GetSystemGUIDString();
