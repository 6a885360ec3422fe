#pragma once
// One after effect (a full-screen effect binary with the buffer slots it reads and writes) and a
// chain: the tree of after effects one queued after effect needs drawn first (the glow needs the
// fourth blur level, which needs the third, ...). Chains live one frame; after effects live from
// one device start to the next (effects/after/ZqAfterEffectManager.h).

#include "core/containers/DArray.h"
#include "core/containers/LinkedListBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "resources/cache/Handle.h"

class ZqAfterEffect : public ListNode<ZqAfterEffect, 0> {
public:
    // Appends itself to smAfterEffectsList; the destructor unlinks it.
    explicit ZqAfterEffect(const Handle<ZqEffectBinary>& effect);
    ~ZqAfterEffect();
    ZqAfterEffect(const ZqAfterEffect&) = delete;
    ZqAfterEffect& operator=(const ZqAfterEffect&) = delete;

    void AddInputBuffer(ZqAfterEffectBufferType buffer) { mInputs.Push_Back(buffer); }
    // Writing the scene slot means the chain's picture ends in the back buffer.
    void AddOtputBuffer(ZqAfterEffectBufferType buffer);
    // The binary's effect type, -1 without one.
    int GetEffectType() const;
    int NumShaderPasses() const;
    // True as soon as one of its outputs holds this frame's image.
    bool AllBufferProduced() const;

    Handle<ZqEffectBinary> mhEffect;
    DArray<ZqAfterEffectBufferType> mInputs;
    DArray<ZqAfterEffectBufferType> mOutputs;
    bool mbRenderToBackBuffer = false;

    static LinkedListBase<ZqAfterEffect, 0> smAfterEffectsList;
};

class ZqAfterEffectChainNode {
public:
    explicit ZqAfterEffectChainNode(ZqAfterEffect* effect) : mpEffect(effect) {}
    ~ZqAfterEffectChainNode();
    ZqAfterEffectChainNode(const ZqAfterEffectChainNode&) = delete;
    ZqAfterEffectChainNode& operator=(const ZqAfterEffectChainNode&) = delete;

    // One child per input that another after effect must produce (scene-drawn slots 0, 6, 7, 19,
    // 20, 21 and 23 need none); false when a producer is missing or cannot be prepared.
    bool Prepare();
    // Children whose output is not yet produced this frame, then the node's own passes, the last
    // pass of the last chain into the back buffer. False when a child fails.
    bool ExecuteUseRenderBucket(bool last);
    bool RenderToBackBuffer() const { return mpEffect && mpEffect->mbRenderToBackBuffer; }

    ZqAfterEffect* mpEffect;
    DArray<ZqAfterEffectChainNode*> mChildren;
};
