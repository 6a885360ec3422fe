#pragma once
// What the render device asks of the parts above it, one services class per answering folder
// (core/ServiceSeam.h). Each is installed by its folder's registration; until then the defaults
// answer as an engine without that part: no effect system, no render utility or cameras, no game
// window. The target pool is part of the renderer: its default empties the pool.
//
//   RenderEffectServices   effects/: the effect system, its first technique, the after effects
//                          and their buffers
//   RenderSceneServices    scene/: the render utility's start and stop, every camera's field of
//                          view applied again
//   RenderWindowServices   input/: the game window's client area and device rectangle, the
//                          cursors' resources and their drawing

#include "core/ServiceSeam.h"

class RenderEffectServices : public ServiceSeam<RenderEffectServices> {
public:
    virtual ~RenderEffectServices() = default;

    // The effect system (ZqEffectsManager).
    virtual bool EffectsSystemExists() { return false; }
    virtual void InitEffectsSystem() {}
    virtual void ReleaseEffectsSystem() {}
    virtual void SetEffectTechnique(int) {}

    // After effects (ZqAfterEffectManager, ZqAfterEffectBufferManager) and the target pool
    // (ZqRenderTargetManager::FreeAllRenderTargets by default).
    virtual void ForgetAfterEffectRenderTarget() {}
    virtual void ReleaseAllAfterEffectBuffers() {}
    virtual void ReleaseAllAfterEffects() {}
    virtual void ReleaseAfterEffectResources() {}
    virtual void PrepareAfterEffects() {}
    virtual void InitAfterEffectBuffers() {}
    virtual void FreeAllRenderTargets();
};

class RenderSceneServices : public ServiceSeam<RenderSceneServices> {
public:
    virtual ~RenderSceneServices() = default;

    // The render utility's quad and effects, made and released with the device's resources.
    virtual void InitRenderUtility() {}
    virtual void ShutdownRenderUtility() {}

    // Every camera's field of view applied again.
    virtual void ResetAllCamerasFOV() {}
};

class RenderWindowServices : public ServiceSeam<RenderWindowServices> {
public:
    virtual ~RenderWindowServices() = default;

    // Whether a game window exists.
    virtual bool HasGameWindow() { return false; }
    // Resizing the game window's client area.
    virtual void ResizeClient(int, int) {}
    // The game window's device rectangle (left, top, right, bottom); false (and all zero)
    // without a window.
    virtual bool GetDeviceRect(int& left, int& top, int& right, int& bottom)
    {
        left = top = right = bottom = 0;
        return false;
    }

    // The cursors' resources, released with the device's; drawing the cursors over the frame.
    virtual void ReleaseCursorResources() {}
    virtual void DrawCursors() {}
};
