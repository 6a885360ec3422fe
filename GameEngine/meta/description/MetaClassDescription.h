#pragma once
// Run-time description of a described class, and the global registry of descriptions.
//
// Descriptions are static data of MetaClassDescription_Typed<T>, built on first request and
// linked at the head of one global list, which lookups by name hash and by file extension search
// with move-to-front. Main thread only: lookups reorder the lists and take no lock.

#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class String;
class Symbol;
class SerializedVersionInfo;

enum MetaClassFlags : uint32_t {
    kMetaClass_NotSerialized = 0x1,
    kMetaClass_NoBlocking = 0x2,
    kMetaClass_Intrinsic = 0x4,
    kMetaClass_EditorHide = 0x8,
    kMetaClass_Enum = 0x20,
    kMetaClass_Container = 0x100,
    kMetaClass_ScriptEnum = 0x200,
    kMetaClass_HeapAllocated = 0x400,
    kMetaClass_Rule = 0x800,
    kMetaClass_NoObjectState = 0x2000,
    kMetaClass_EnumWrapper = 0x8000,
    kMetaClass_Handle = 0x20000,
    kMetaClass_DependencyLoader = 0x100000,
    kMetaClass_RenderResource = 0x200000,
    kMetaClass_SymbolOrToolProps = 0x400000,
    kMetaClass_Initialized = 0x20000000,
};

// How code that knows a class only by its description makes, copies and destroys its objects.
// Any entry may be empty; the dispatchers of MetaClassDescription then do nothing.
struct MetaClassFunctionTable {
    void* (*mpNew)();
    void (*mpDelete)(void* pObj);
    void (*mpConstruct)(void* pObj);
    void (*mpCopyConstruct)(void* pDest, void* pSrc);
    void (*mpDestroy)(void* pObj);
    void (*mpCastToConcreteObject)(void*& pObj, const MetaClassDescription*& pDesc);
};

class MetaClassDescription {
public:
    static MetaClassDescription* spFirstMetaClassDescription;

    // Names the description (the demangled form is copied into the name heap), hashes the
    // internal name, marks it initialized and links it at the head of the global list.
    void Initialize(const char* typeName);

    // Removes "class ", "struct ", "std::" (each pass left to right), then every space.
    static void MakeInternalTypeName(String& name);
    static int MakeInternalTypeName(char* name);  // in place; returns the new length

    String GetToolDescriptionName() const;
    void GetDescriptionSymbol(Symbol& out) const;
    bool MatchesHash(uint64_t hash) const { return mNameHash == hash; }
    void SetCompiledSerializeVersionObject(void* pInfo) const;

    static MetaClassDescription* FindMetaClassDescription(uint64_t hash);
    static MetaClassDescription* FindMetaClassDescription(const Symbol& name);
    static MetaClassDescription* FindMetaClassDescriptionByExtention(const char* ext);
    static String SubstituteClassNames(const String& name);

    // The first member whose name is exactly `name`.
    MetaMemberDescription* GetMemberDescription(const String& name) const;
    MetaMemberDescription* GetMemberDescription(const char* name) const;
    // Appends a member (builders list members in declaration order) and makes this its host.
    void AddMember(MetaMemberDescription* pMember);

    bool IsDerivedFrom(const MetaClassDescription* pBase) const;
    void* CastToBase(const void* pObj, const MetaClassDescription* pBase) const;

    void* New() const;
    void Delete(void* pObj) const;
    void Construct(void* pObj) const;
    void CopyConstruct(void* pDest, void* pSrc) const;
    void Destroy(void* pObj) const;
    void CastToConcreteObject(void*& pObj, const MetaClassDescription*& pDesc) const;
    // Whether Construct makes an object (the class is not abstract and has a default constructor)
    // and whether CopyConstruct copies one; a class without functions is plain bytes, which both
    // leave as they are.
    bool CanConstruct() const { return !mpFunctionTable || mpFunctionTable->mpConstruct; }
    bool CanCopyConstruct() const { return !mpFunctionTable || mpFunctionTable->mpCopyConstruct; }

    MetaOperation GetOperationSpecialization(int id) const;
    // The same answer as GetOperationSpecialization, and the same reordering, with the common
    // cases inline: an id the class never installed, and the handler at the head of the list.
    [[gnu::always_inline]] MetaOperation FindOperationHandler(int id) const
    {
        if (unsigned(id) < 64 && !(mOperationIds & (uint64_t(1) << id)))
            return nullptr;
        const MetaOperationDescription* head = mpOperations;
        if (head && head->mId == id)
            return head->mpOpFn;
        return GetOperationSpecialization(id);
    }
    // The first record installed for an id stays; a later one for the same id is ignored.
    void InstallSpecializedMetaOperation(MetaOperationDescription* pOp) const;

    // Releases the version record and the member records.
    void Destroy();
    // Engine shutdown: every description is released and the name heap emptied.
    static void Shutdown();

    bool IsInitialized() const { return (mClassFlags & kMetaClass_Initialized) != 0; }

    const char* mExtension = nullptr;
    const char* mTypeName = nullptr;
    uint64_t mNameHash = 0;
    uint32_t mClassFlags = 0;
    int32_t mClassSize = 0;
    mutable SerializedVersionInfo* mpVersionInfo = nullptr;
    MetaMemberDescription* mpFirstMember = nullptr;
    mutable MetaOperationDescription* mpOperations = nullptr;
    MetaClassDescription* mpNextDescription = nullptr;
    const MetaClassFunctionTable* mpFunctionTable = nullptr;
    // The list is linked both ways, so a description found through the index moves to the
    // front without a walk.
    MetaClassDescription* mpPrevDescription = nullptr;
    // One bit per operation id below 64 that has a record in mpOperations (records are only
    // ever linked, by InstallSpecializedMetaOperation), so lookups of the ids a class does not
    // handle skip the walk.
    mutable uint64_t mOperationIds = 0;

private:
    static void MoveToFront(MetaClassDescription* pDesc);
    static void IndexDescription(MetaClassDescription* pDesc);
};

// Fills a class's (static) operation record with an id and its handler and installs it.
inline void InstallMetaOperation(MetaClassDescription* pDesc, MetaOperationDescription& record, int id,
                                 MetaOperation fn)
{
    record.mId = id;
    record.mpOpFn = fn;
    pDesc->InstallSpecializedMetaOperation(&record);
}
