#pragma once
// Bit-packed vertex tracks: CompressedVertexPositionKeys and CompressedVertexNormalKeys, the
// vertex animation of animation files. Each key is a whole vertex sample; the track keeps its
// vertex stream packed in the animation's value memory and holds two decoded keys at a time.
//
// Stored form: the vertex stream's length (uint16) and bytes (key 0 absolute, then each key
// relative to the one before, render_resources/ZqVertexDecompress.h), the key count N (uint16),
// the vertices per key (uint16), then the time stream (CompressedTimeKeys).
//
// Evaluation at t: the time stream's segment b; an earlier segment than the decoded one restarts
// from key 0; decoding moves forward one relative key per key passed; between keys b and b + 1
// the vertices blend linearly at u = (t - time b) / (time b+1 - time b) (u limited to 0..1 when
// the two times are equal); at or after the last key, the last key. The output's contribution is
// 1; the additive flag and the controller's contribution are not used.
//
// Damaged tracks: a stream length past the bytes left, fewer than two keys, or a key that does
// not decode fails the read with a line; a later key that does not decode keeps the keys decoded
// so far, with one line per track. Main thread only: evaluation changes the decoding state.

#include "animated_values/AnimationValueInterface.h"
#include "animation/CompressedTimeKeys.h"
#include "core/io/BitBuffer.h"
#include "render_resources/ZqVertexBufferSample.h"

#include <cstdint>

template <class D>
class CompressedVertexKeys : public AnimationValueInterfaceBase {
public:
    typedef ZqVertexBufferSample<D, ZqHeapAllocator> Sample;

    CompressedVertexKeys() = default;
    // Shares the streams and both decoded stores; decoding state copied.
    CompressedVertexKeys(const CompressedVertexKeys& other);
    CompressedVertexKeys& operator=(const CompressedVertexKeys&) = delete;
    ~CompressedVertexKeys() override = default;

    const MetaClassDescription* GetValueClassDescription() override;
    int SerializeIn(AnimationValueSerializeContext& context, int) override;
    void ComputeValue(void* pComputedValue, float time, float contribution) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<CompressedVertexKeys*>(this); }

    // Back to key 0: both keys 0 and 1 decoded; false when one does not decode.
    bool Initialize();

    static const char* ClassName();
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    CompressedTimeKeys mTimeKeys;
    BitBuffer mVertexBits;
    Sample mCurrentSample;
    Sample mNextSample;
    uint16_t mNumKeys = 0;
    uint16_t mVertexCount = 0;
    uint16_t mCurrentIndex = 0;
    bool mbDamageReported = false;

private:
    bool DecodeNext();
};

typedef CompressedVertexKeys<ZqPositionSampleData> CompressedVertexPositionKeys;
typedef CompressedVertexKeys<ZqNormalSampleData> CompressedVertexNormalKeys;

extern template class CompressedVertexKeys<ZqPositionSampleData>;
extern template class CompressedVertexKeys<ZqNormalSampleData>;

ZQ_META_CLASS_NAME(CompressedVertexPositionKeys);
ZQ_META_CLASS_NAME(CompressedVertexNormalKeys);
