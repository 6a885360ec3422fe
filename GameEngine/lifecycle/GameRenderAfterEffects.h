#pragma once
// What the frame's passes ask of the after effects (the after-effect manager, its buffers and
// chains), in one place. Each call is named after the manager's static it stands for, and the
// defaults call it: a step table below the lifecycle, not an upward seam. Tests may install their
// own. Main thread only.

#include "core/ServiceSeam.h"

class Scene;
class ZqRenderTarget;

class GameRenderAfterEffects : public ServiceSeam<GameRenderAfterEffects> {
public:
    // The buffers the scene steps draw into.
    enum Buffer {
        eBufferScene = 0,
        eBufferGlow = 6,
        eBuffer2DShadow = 7,
        eBufferCartoonColor = 19,
        eBufferCartoonDepth = 21,
    };
    // The active-effect bits the passes read.
    enum EffectBit {
        eEffectDepthOfField = 1,
        eEffectGlow = 2,
        eEffectDimSelection = 4,
        eEffect2DShadow = 8,
    };

    virtual ~GameRenderAfterEffects() = default;

    // ZqAfterEffectManager::PrepareActiveEffectsList: decides and queues the scene's effects.
    virtual void PrepareActiveEffectsList(Scene* scene);
    // Whether nothing is queued for the frame.
    virtual bool QueueEmpty();
    // ZqAfterEffectManager::IsEffectActive: any of the bits set.
    virtual bool IsEffectActive(int bits);
    // ZqAfterEffectBufferManager::BeginFrame, ZqAfterEffectManager::BeginFrame (chains built).
    virtual void BufferManagerBeginFrame();
    virtual void ManagerBeginFrame();
    // ZqAfterEffectBufferManager::GetBufferAsRenderTarget; null when the buffer has no target.
    virtual ZqRenderTarget* GetBufferAsRenderTarget(int buffer);
    // Marks the buffer as holding this frame's image.
    virtual void SetProduced(int buffer);
    // ZqAfterEffectBufferManager::End3DRendering with the flip: the scene image becomes the input.
    virtual void End3DRendering();
    // The number of chains built for the frame.
    virtual int ChainCount();
    // ZqAfterEffectManager::Execute: false for an empty chain entry; `intoScene` tells whether
    // the chain's root draws into the scene buffer.
    virtual bool Execute(unsigned long index, bool last, bool& intoScene);
    // ZqAfterEffectBufferManager::EndChainRender with the flip flag.
    virtual void EndChainRender(bool flip);
    // ZqAfterEffectBufferManager::EndFrame, ZqAfterEffectManager::EndFrame.
    virtual void BufferManagerEndFrame();
    virtual void ManagerEndFrame();
};
