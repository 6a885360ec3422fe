/*
 * Streams the tool-properties marker of a resource as one character byte. On reading, a marker of
 * '1' is followed by a property set, which is parsed into a temporary set and thrown away. A
 * per-thread depth count stops sets that hold tool properties that hold sets again.
 */
#include "meta/props/ToolProps.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"

namespace {

// A set may hold tool properties that hold a set again: a damaged file must not nest without end.
constexpr int kMaxNestedSets = 8;
// Counts the sets being read through this path on the current thread; thread_local, so streams
// read on other threads keep their own depth.
thread_local int tNestedSets = 0;

}  // namespace

MetaOpResult ToolProps::MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    ToolProps* props = static_cast<ToolProps*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWrite()) {
        props->mbHasProps = false;
        int8_t none = '0';
        stream->serialize_int8(none);
        return eMetaOp_Succeed;
    }
    int8_t present = '0';
    stream->serialize_int8(present);
    props->mbHasProps = present == '1';
    if (stream->IsBad())
        return eMetaOp_Fail;
    if (!props->mbHasProps)
        return eMetaOp_Succeed;
    if (tNestedSets >= kMaxNestedSets) {
        stream->MarkBad("tool properties nested too deep");
        return eMetaOp_Fail;
    }
    // The count rises only around the nested read and falls again whether that read works or
    // fails, so a failed set does not lower the limit for later reads on this thread.
    ++tNestedSets;
    PropertySet discarded;
    const bool ok = PerformMetaSerialize(stream, &discarded);
    --tNestedSets;
    return ok && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ToolProps::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sHasProps;
    static MetaOperationDescription sSerialize;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_SymbolOrToolProps;
    ZQ_META_MEMBER(pDesc, sHasProps, ToolProps, mbHasProps, 0);
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &ToolProps::MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
