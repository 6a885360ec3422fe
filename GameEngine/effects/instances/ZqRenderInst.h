#pragma once
// A render instance: one draw of one render object in one render pass. It names the effect that
// draws it (null: the object draws itself through DoRender), the seven parameter sets the effect
// reads, the render states, the vertex streams, the index stream and the primitive ranges.
//
// Instances, their draw and stream records and most parameter sets live for one frame in
// ZqRenderInstManager::smRenderHeap and are never freed one by one; the engine frame rewinds the
// heap after presenting. An instance owns nothing that needs destroying, so a renderer may build
// one template instance and copy it into each instance it queues.
//
// The draw and stream lists hold their records newest first. Draw records and index ranges hold
// 32 bits, so draws from 32-bit index buffers are never cut short.

#include "core/memory/LinearHeap.h"
#include "effects/ZqEffectParameters.h"  // EffectInterfaceType
#include "render/device/ZqPrimitiveMode.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>

class RenderObjectInterface;
class ZqEffect;
class ZqEffectParameterInterface;
class ZqIndexBuffer;
class ZqVertexBuffer;
class ZqEffectMatricesInterface;
class ZqEffectSkinningInterface;
class ZqEffectMaterialInterface;
class ZqEffectTexturesInterface;
class ZqEffectLightsInterface;
class ZqEffectShadowsInterface;
class ZqEffectAEScreenSpaceInterface;

// The slot of each parameter-set kind in ZqRenderInst::mpParameters.
template <class T>
struct ZqEffectInterfaceSlot;
template <>
struct ZqEffectInterfaceSlot<ZqEffectMatricesInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceMatrices;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectSkinningInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceSkinning;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectMaterialInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceMaterial;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectTexturesInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceTextures;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectLightsInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceLights;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectShadowsInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceShadows;
};
template <>
struct ZqEffectInterfaceSlot<ZqEffectAEScreenSpaceInterface> {
    static constexpr EffectInterfaceType kSlot = eEffectInterfaceAEScreenSpace;
};

class ZqRenderInst {
public:
    // One primitive range: a triangle list gives its first index and its number of triangles, a
    // strip its first index and the triangles in the strip.
    struct DrawCall {
        uint32_t mStart = 0;
        uint32_t mCount = 0;
        ZqPrimitiveMode mMode = ePrimitiveTriangles;
        DrawCall* mpNext = nullptr;
    };
    struct Stream {
        ZqVertexBuffer* mpBuffer = nullptr;
        Stream* mpNext = nullptr;
    };

    // Render states start as ZqRenderStateBlock::kDefault.
    ZqRenderInst() = default;

    // Puts a stream record (from smRenderHeap) at the head of mpStreams. False only when the heap
    // has no memory left; nothing is recorded then.
    bool AddStream(ZqVertexBuffer* buffer);
    void SetIndexStream(ZqIndexBuffer* buffer) { mpIndexBuffer = buffer; }
    // The lowest and highest vertex index the draws use.
    void SetIndexRange(unsigned minIndex, unsigned maxIndex)
    {
        mMinVertIndex = minIndex;
        mMaxVertIndex = maxIndex;
    }
    // Puts a draw record (from smRenderHeap) at the head of mpDrawPrimitives. Negative start or
    // count read as 0. False only when the heap has no memory left.
    bool DrawPrimitive(ZqPrimitiveMode mode, int start, int count);
    // The effect variance the instance asks for: the render states' variance OR-ed with the
    // variance bits of every parameter set present (each set was committed by whoever filled it).
    uint32_t CommitParameters() const;

    // A parameter set of kind T from smRenderHeap (destroyed when the heap is rewound), stored in
    // the slot of its kind; null when the heap has no memory left (the slot is then unchanged).
    template <class T>
    T* CreateParameterInterface()
    {
        return CreateParameterInterface<T>(ZqEffectInterfaceSlot<T>::kSlot);
    }
    // The same into a given slot, for sets derived from the seven kinds.
    template <class T>
    T* CreateParameterInterface(EffectInterfaceType slot);

    // ZqRenderInstManager::smRenderHeap.
    static LinearHeap& Heap();

    RenderObjectInterface* mpRenderObject = nullptr;
    ZqEffect* mpEffect = nullptr;
    // Indexed by EffectInterfaceType: matrices, skinning, material, textures, lights, shadows,
    // after-effect screen space.
    ZqEffectParameterInterface* mpParameters[kEffectInterfaceCount] = {};
    ZqRenderStateBlock mRenderState;
    float mSortDepth = 0.0f;  // the pre-Z pass draws nearer (smaller) depths first
    DrawCall* mpDrawPrimitives = nullptr;
    Stream* mpStreams = nullptr;
    ZqIndexBuffer* mpIndexBuffer = nullptr;
    uint32_t mMinVertIndex = 0;
    uint32_t mMaxVertIndex = 0xFFFF;
    // Link in the manager's list of the pass the instance was added to.
    ZqRenderInst* mpNext = nullptr;
    // Position in that pass's order of adding (set by ZqRenderInstManager::AddRenderInst); the
    // sort keeps ties in this order.
    uint32_t mAddOrder = 0;
};

template <class T>
T* ZqRenderInst::CreateParameterInterface(EffectInterfaceType slot)
{
    T* set = Heap().New<T>();
    if (set && int(slot) >= 0 && int(slot) < kEffectInterfaceCount)
        mpParameters[slot] = set;
    return set;
}
