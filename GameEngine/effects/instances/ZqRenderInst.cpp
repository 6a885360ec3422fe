// Render instances: their draw and stream records and the variance they ask for.

#include "effects/instances/ZqRenderInst.h"

#include "effects/ZqEffect.h"
#include "effects/instances/ZqRenderInstManager.h"

#include <type_traits>

LinearHeap& ZqRenderInst::Heap() { return ZqRenderInstManager::smRenderHeap; }

bool ZqRenderInst::AddStream(ZqVertexBuffer* buffer)
{
    // Prepended, so mpStreams lists buffers newest first: adding A and then B gives B, A.
    Stream* stream = Heap().NewNoDestruct<Stream>();
    if (!stream)
        return false;
    stream->mpBuffer = buffer;
    stream->mpNext = mpStreams;
    mpStreams = stream;
    return true;
}

bool ZqRenderInst::DrawPrimitive(ZqPrimitiveMode mode, int start, int count)
{
    DrawCall* draw = Heap().NewNoDestruct<DrawCall>();
    if (!draw)
        return false;
    // Negative values are clamped to 0 before the unsigned conversion: start -3 with count 10
    // records 0 and 10.
    draw->mStart = start > 0 ? uint32_t(start) : 0u;
    draw->mCount = count > 0 ? uint32_t(count) : 0u;
    draw->mMode = mode;
    draw->mpNext = mpDrawPrimitives;
    mpDrawPrimitives = draw;
    return true;
}

uint32_t ZqRenderInst::CommitParameters() const
{
    // The render states' variance is combined by OR with every set present, so empty slots add no
    // bits.
    uint32_t variance = mRenderState.GetVariance();
    for (const ZqEffectParameterInterface* set : mpParameters)
        if (set)
            variance |= set->mVariance;
    return variance;
}

// Renderers copy a template instance into each instance they queue.
static_assert(std::is_trivially_copyable_v<ZqRenderInst>, "a render instance copies bitwise");
