#pragma once
// What the render device asks of the renderer parts above or beside it that come later: the
// effect system, the after effects and the render-target pool, the render utility and the
// cursors, the cameras and the game window. Each of those installs a
// subclass when it exists; until then (and with null) the defaults answer as an engine without
// them: nothing to start or release, no effect system, no game window. The target pool is part of
// the renderer: its default empties the pool.

class RenderServices {
public:
    virtual ~RenderServices() = default;

    // The installed services (never null: the defaults when none is installed). Installing
    // answers the previous ones (null for the defaults).
    static RenderServices& Get();
    static RenderServices* Install(RenderServices* services);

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

    // The render utility and the cursors' resources.
    virtual void InitRenderUtility() {}
    virtual void ShutdownRenderUtility() {}
    virtual void ReleaseCursorResources() {}

    // Every camera's field of view applied again.
    virtual void ResetAllCamerasFOV() {}

    // The game window: resizing its client area, and its device rectangle (left, top, right,
    // bottom); false without a window.
    virtual void ResizeClient(int, int) {}
    virtual bool GetDeviceRect(int& left, int& top, int& right, int& bottom)
    {
        left = top = right = bottom = 0;
        return false;
    }
};
