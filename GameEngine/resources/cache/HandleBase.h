#pragma once
// A reference to a named resource: one pointer to its cache record, holding one handle count
// of it. Nothing is read when a handle is made; the object loads the first time the handle is
// asked for it. Copying a handle moves a count and never touches the cache.
//
// A failed lookup gives the not-found record (kNotFound), never an empty handle: such a handle
// answers null objects and LoadFailed.

#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/HandleObjectInfo.h"

class MetaClassDescription;
class MetaMemberDescription;

class HandleBase {
public:
    constexpr HandleBase() : mpHandleObjectInfo(nullptr) {}
    HandleBase(HandleObjectInfo* record) : mpHandleObjectInfo(nullptr) { SetObject(record); }
    HandleBase(const Ptr<HandleObjectInfo>& record) : mpHandleObjectInfo(nullptr) { SetObject(record.Get()); }
    HandleBase(const HandleBase& other) : mpHandleObjectInfo(nullptr) { SetObject(other.mpHandleObjectInfo); }
    ~HandleBase() { Clear(); }

    HandleBase& operator=(const HandleBase& other)
    {
        SetObject(other.mpHandleObjectInfo);
        return *this;
    }
    HandleBase& operator=(const Ptr<HandleObjectInfo>& record)
    {
        SetObject(record.Get());
        return *this;
    }

    // Empties the handle, then drops the old record's count.
    void Clear();
    // Counts the new record before releasing the old, so re-pointing at the same record is safe.
    void SetObject(HandleObjectInfo* record);
    // The cache's record for the name and class; without a cache the handle becomes empty.
    void SetObject(const String& name, const MetaClassDescription* cls);

    // The object, loaded on first use; null for an empty handle or a missing resource.
    void* GetHandleObjectPointer() const;
    const String& GetObjectName() const;
    const MetaClassDescription* GetHandleMetaClassDescription() const;
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleObjectInfo; }

    bool IsEmpty() const { return mpHandleObjectInfo == nullptr; }
    // Whether the resource is there (loaded, or known or found to exist).
    bool HasObject() const;
    // For a user that needs the resource and cannot have it: when it is not there at all (its
    // class finds no such resource), one console line "<user>: "<name>" is missing" (true). A
    // damaged one was named by its reader, and an empty handle names nothing: no line (false).
    bool LogIfMissing(const char* user) const;
    bool Loaded() const;
    bool LoadFailed() const;
    bool EqualTo(const HandleBase& other) const;
    bool QuickSave() const;

    // Make and release the not-found record (the object cache's constructor and destructor).
    static void Initialize();
    static void Shutdown();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Operations of every handle kind; the typed handles add their own over these.
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static MetaOpResult MetaOperation_Equivalence(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    static HandleBase kEmptyHandle;
    static HandleBase kNotFound;

    HandleObjectInfo* mpHandleObjectInfo;
};

ZQ_META_CLASS_NAME(HandleBase);

// A handle is one pointer: copying it moves one count.
static_assert(sizeof(HandleBase) == sizeof(void*));
