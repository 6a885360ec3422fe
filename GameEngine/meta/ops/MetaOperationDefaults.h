#pragma once
// Default meta operations: what a described class gets without handlers of its
// own. They walk the members through the description, which is how a plain class
// streams, digests, compares and collects. Callers pass the matching Meta::
// default to PerformMetaOperation; a class's own handler may call it for the
// part it does not change.

#include <cstdint>

#include "core/containers/DArray.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"

class MetaStream;

// Runs `id` on every member (base classes included, whatever the flags). 1 when
// no member returned 0, else 0; a failing member does not stop the walk.
MetaOpResult PerformMetaOperationOnMembers(void* pObj, const MetaClassDescription* pClassDescription,
                                           const MetaMemberDescription* pContextDescription, int id,
                                           MetaOperation defaultHandler, void* pUserData);

// Comparison (41) of a against b. test: 0 equal, 1 less, 2 greater, 3 equal or
// less, 4 equal or greater; anything else false.
bool PerformMeta_Comparison(const MetaClassDescription* pClassDescription, void* a, void* b, int test);

namespace Meta {

// Argument records of the operations.
struct ConvertFromInfo {
    const void* mpFrom;
    const MetaClassDescription* mpFromObjDescription;
};

struct EquivalenceInfo {
    bool mbEqual;
    const void* mpOther;
};

struct ObjectStateInfo {
    uint32_t mState;
    bool mbVerbose;
};

struct ComparisonInfo {
    bool mbEqual;
    bool mbGreater;
    bool mbLess;
    const void* mpOther;
};

enum ArithmeticOp { eArithmetic_Add = 0, eArithmetic_Subtract = 1 };

struct ArithmeticInfo {
    int mOperation;
    const void* mpOther;
    void* mpResult;
};

struct InterpolateInfo {
    float mT;
    const void* mpOther;
};

struct LoadInfo {
    String mName;
    int32_t mSize;
    void* mpObject;
    bool mbLoaded;
};

struct ExistsResourceInfo {
    String mName;
    bool mbExists;
};

// Addresses of every object of the wanted class found inside an object.
struct CollectTypedInfo {
    enum { kCollectDerived = 2 };

    explicit CollectTypedInfo(const MetaClassDescription* pWanted);
    ~CollectTypedInfo();
    CollectTypedInfo(const CollectTypedInfo&) = delete;
    CollectTypedInfo& operator=(const CollectTypedInfo&) = delete;

    DArray<void*>* mpObjects;
    const MetaClassDescription* mpWantedDescription;
    int32_t mFlags;
};

MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_CreateAnimMixer(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_Equivalence(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_LoadDependantResources(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_PrepareToArchive(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
// The two halves of the default Serialize, for a class whose own handler streams its members in
// steps: BeginSerialize records (writing) or checks (reading) the class's version, giving Invalid
// for a class or member that is not serialized and Fail (the stream marked bad) for a version the
// stream lacks or holds otherwise; SerializeMember streams one member as the default does (in its
// own block where the stream has blocks), true unless it failed; through `handler` where one is
// given, in place of the class's own or the default. `m` may be null.
MetaOpResult BeginSerialize(const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, MetaStream* stream);
bool SerializeMember(void* pMember, MetaClassDescription* memberClass, const MetaMemberDescription* m,
                     MetaStream* stream, MetaOperation handler = nullptr);
MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_GetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ResourceUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ResourceLock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_GenerateID(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_Comparison(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_Arithmetic(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_CreateComputedValue(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

// Steps of the type registry's start-up list with nothing to do.
void MetaAllocHandleObjectInfo_Initialize();
void MetaCreateKeyFramedValue_InitializeIntrinsics();

}  // namespace Meta

// Runs the Serialize operation of T's description on `object` with the stream;
// true unless it failed.
template <class T>
bool PerformMetaSerialize(MetaStream* stream, T* object)
{
    return PerformMetaOperation(object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail;
}
