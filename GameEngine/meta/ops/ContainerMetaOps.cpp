/*
 * Gives containers a lower bound on how many bytes a value streams, so that an element count read
 * from a file can be checked before any room is reserved, and supplies the generic handlers of
 * ContainerInterface. MinimumBytes works this bound out from a class's members or a table of known
 * sizes. Readers pass it through MinimumStreamedBytes to ReadElementCount. The ContainerInterface
 * handlers walk elements through the interface's iteration cookie. Describe installs them through
 * static records that the description keeps pointers to.
 */
#include "meta/ops/ContainerMetaOps.h"

#include "core/CoreValueTypesMeta.h"
#include "core/containers/ContainerInterface.h"
#include "resources/files/FileInterface.h"

namespace {

// Values whose own Serialize writes a known number of bytes.
struct KnownSize {
    MetaClassDescription* (*mpGetDescription)();
    int mBytes;
};

// Pairs a class's description getter with the byte count its own Serialize writes, so a table can
// be built without calling the getters at static-initialisation time.
template <class T>
constexpr KnownSize Known(int bytes)
{
    return {&MetaClassDescription_Typed<T>::GetMetaClassDescription, bytes};
}

const KnownSize kKnownSizes[] = {
    Known<bool>(1),           Known<char>(1),
    Known<unsigned char>(1),  Known<short>(2),
    Known<unsigned short>(2), Known<int>(4),
    Known<unsigned int>(4),   Known<ZqLong>(4),
    Known<ZqULong>(4),        Known<unsigned long long>(8),
    Known<float>(4),          Known<double>(8),
    Known<String>(4),         Known<Symbol>(8),
    Known<Vector3>(12),       Known<Quaternion>(16),
};

// Deeper than any described class nests by value.
constexpr int kMaxNesting = 16;

// Member-wise sum over serialized members, for example members int and Vector3 give 4 + 12 = 16.
// On a blocking stream, each member that may be blocked counts 4 instead, so the same class gives
// 8.
int MinimumBytes(const MetaClassDescription* c, bool blocks, int depth)
{
    // The depth limit ends the recursion for a class that reaches itself through members by value.
    // Past it, the bound is 0, which only weakens the check.
    if (!c || (c->mClassFlags & kMetaClass_NotSerialized) || depth > kMaxNesting)
        return 0;
    // A class that serializes itself has a stream form that its members do not describe, so only
    // the table and the container or handle flags can bound it.
    if (c->GetOperationSpecialization(eMetaOpSerialize)) {
        for (const KnownSize& known : kKnownSizes) {
            if (known.mpGetDescription() == c)
                return known.mBytes;
        }
        // DCArray, Map and Set: at least their count; handles: at least their name's length.
        return (c->mClassFlags & (kMetaClass_Container | kMetaClass_Handle)) ? 4 : 0;
    }
    int total = 0;
    for (const MetaMemberDescription* m = c->mpFirstMember; m; m = m->mpNextMember) {
        const MetaClassDescription* memberClass = m->GetMemberClassDescription();
        // Skipped members add nothing, matching what the member-wise Serialize writes.
        if (!memberClass || (memberClass->mClassFlags & kMetaClass_NotSerialized) ||
            (m->mMemberFlags & kMetaMember_NotSerialized))
            continue;
        const bool blocked = blocks && !(memberClass->mClassFlags & kMetaClass_NoBlocking) &&
                             !(m->mMemberFlags & kMetaMember_NoBlocking);
        // A blocked member's class is not walked at all.
        total += blocked ? 4 : MinimumBytes(memberClass, blocks, depth + 1);
    }
    return total;
}

}  // namespace

namespace ContainerMeta {

int MinimumStreamedBytes(const MetaClassDescription* c, const MetaStream* stream)
{
    return MinimumBytes(c, stream->HasBlocking(), 0);
}

int ReadElementCount(MetaStream* stream, int minBytes)
{
    if (stream->IsBad())
        return -1;
    int32_t count = 0;
    stream->serialize_int32(count);
    if (stream->IsBad())
        return -1;
    // A count below 1 reads nothing: the container stays as it was.
    if (count <= 0)
        return 0;
    // With no size per element, the bytes left cannot bound the count, so only the fixed ceiling
    // applies: 2,000,000 passes, and 1,048,577 is refused.
    if (minBytes <= 0 && count > kMaxUnsizedElements) {
        stream->MarkBad("an element count too large for any container");
        return -1;
    }
    // The stream judges whether count elements of minBytes each fit in what it has left, and on a
    // refusal it marks itself bad.
    return stream->CheckElementCount(count, minBytes) ? count : -1;
}

void WriteElementCount(MetaStream* stream, int count)
{
    int32_t value = count;
    stream->serialize_int32(value);
}

// The record is linked into the description, not copied, so it must outlive the description; every
// caller here passes a static.
void Install(MetaClassDescription* pDesc, MetaOperationDescription& record, int id, MetaOperation fn)
{
    record.mId = id;
    record.mpOpFn = fn;
    pDesc->InstallSpecializedMetaOperation(&record);
}

}  // namespace ContainerMeta

// Runs operation `id` on every element through the interface's walk; the results are not
// combined (a container's digest or collection never fails as a whole).
static MetaOpResult ApplyToElements(void* pObj, int id, MetaOperation fallback, void* pUserData)
{
    ContainerInterface* container = static_cast<ContainerInterface*>(pObj);
    // An empty container starts no iteration, since the walk below runs its body once before the
    // first AdvanceIteration.
    if (!container || container->GetNumberOfElements() <= 0)
        return eMetaOp_Succeed;
    MetaClassDescription* c = container->GetContainerDataClassDescription();
    // With no element class there is nothing to dispatch on, and the container counts as handled.
    void* cookie = c ? container->BeginIteration() : nullptr;
    if (!cookie)
        return eMetaOp_Succeed;
    // The handler is looked up once, not for each element, since every element shares the class.
    MetaOperation op = ContainerMeta::Handler(c, id, fallback);
    do {
        // Each element goes in with the element class and no member, as a top-level value would.
        op(container->GetIteratedElement(cookie), c, nullptr, pUserData);
    } while (container->AdvanceIteration(cookie));
    return eMetaOp_Succeed;
}

// Each element's own digest, in the container's order. (The elements' storage is not digested
// as raw bytes: for strings and pointers those bytes are addresses, different on every run.)
MetaOpResult ContainerInterface::MetaOperation_ObjectState(void* pObj, const MetaClassDescription*,
                                                           const MetaMemberDescription*, void* pUserData)
{
    return ApplyToElements(pObj, eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData);
}

MetaOpResult ContainerInterface::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void* pUserData)
{
    return ApplyToElements(pObj, eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, pUserData);
}

MetaOpResult ContainerInterface::MetaOperation_ScriptLock(void*, const MetaClassDescription*,
                                                          const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult ContainerInterface::MetaOperation_ScriptUnlock(void*, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult ContainerInterface::MetaOperation_ToString(void*, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult ContainerInterface::MetaOperation_FromString(void* pObj, const MetaClassDescription*,
                                                          const MetaMemberDescription*, void*)
{
    ContainerInterface* container = static_cast<ContainerInterface*>(pObj);
    // Keyed containers keep their entries, and only sequences are emptied.
    if (container && !container->KeyedContainer())
        container->ClearElements();
    return eMetaOp_Succeed;
}

void MetaClassDescriber<ContainerInterface>::Describe(MetaClassDescription* pDesc)
{
    // Statics, because Install links each record into pDesc and the description outlives this
    // call.
    static MetaOperationDescription sScriptLock, sScriptUnlock, sCollectTyped, sObjectState;
    ContainerMeta::Install(pDesc, sScriptLock, eMetaOpScriptLock, ContainerInterface::MetaOperation_ScriptLock);
    ContainerMeta::Install(pDesc, sScriptUnlock, eMetaOpScriptUnlock, ContainerInterface::MetaOperation_ScriptUnlock);
    ContainerMeta::Install(pDesc, sCollectTyped, eMetaOpCollectTyped, ContainerInterface::MetaOperation_CollectTyped);
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, ContainerInterface::MetaOperation_ObjectState);
}
