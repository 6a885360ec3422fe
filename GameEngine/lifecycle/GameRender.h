#pragma once
// The frame's passes: draws every active scene once a frame, through the after effects or
// straight into the back buffer. The engine frame calls RenderFX_AfterEffects when the device has
// pixel shaders and, when that answers false (nothing queued, or no pixel shaders),
// RenderFX_NoAfterEffects(false).
//
// With after effects each visible scene that allows them is drawn in six steps into the
// after-effect buffers (scene colour, cartoon colour, 2D shadow, glow, cartoon depth), once for
// the scene and once for each visible viewport object; the chains then combine the buffers into
// the back buffer, and scenes without after effects are drawn over that. Without after effects
// every visible scene is drawn into the back buffer, only the first clearing its colour.
//
// Each drawing is one render bucket over the render-instance manager of the scene or viewport
// object, without a depth buffer of its own and keeping the device's. Viewport objects name their
// rectangle from the top of the screen; the passes hand it to the device in OpenGL rows.
//
// GameRender holds no state. Main thread only.

#include "render/device/ZqRenderStateBlock.h"  // ZqRenderPasses

class RenderObject_Viewport;
class Scene;
class ZqRenderInstManager;
struct ZqRenderViewport;

class GameRender {
public:
    // The frame through the after effects; false, having drawn nothing, when no after effect is
    // queued for it.
    static bool RenderFX_AfterEffects();
    // The frame without after effects; with the flag, scenes named "fx_overlayColorTint..." are
    // left out. True.
    static bool RenderFX_NoAfterEffects(bool skipColorTintOverlays);

    // One step (0 to 5) of a scene, or of one of its viewport objects. True.
    static bool RenderSceneFX_AfterEffects(int step, Scene* scene, RenderObject_Viewport* viewport, bool shadows,
                                           bool finalize);
    // A scene or viewport object into the back buffer with the clears asked for. True.
    static bool RenderSceneFX_NoAfterEffects(Scene* scene, RenderObject_Viewport* viewport, bool clearColor,
                                             bool clearZ);

    // The pass functions of the steps: each draws at most one bucket, executed with `finalize`,
    // and answers whether it drew. `viewport` is in OpenGL rows, null for the scene itself.
    static bool RenderScenePass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool shadows,
                                bool envLighting, bool finalize);
    static bool RenderGlowPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool finalize);
    static bool Render2DShadowPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                   bool finalize);
    static bool RenderCartoonFlatColorPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                           bool finalize);
    static bool RenderCartoonAlphaClearPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                            bool finalize);
    static bool RenderCartoonVisibilityPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                            bool intoColorBuffer, bool finalize);
    static bool RenderCartoonDepthPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                       bool finalize);

    // The pass sets the scenes collect. With after effects: from the active-effect bits, whether
    // the technique is low (0 to 2), whether shadow lights were begun, and the cartoon settings.
    // Without: the shadow-buffer passes only at technique 0.
    static ZqRenderPasses AfterEffectPasses(int activeEffects, bool lowTechnique, bool shadowLightsBegun, bool cartoon,
                                            int toonQuality);
    static ZqRenderPasses NoAfterEffectPasses(int technique);

    // A viewport object's rectangle in OpenGL rows of a target `targetHeight` rows high.
    static void GetViewportRect(RenderObject_Viewport* viewport, int targetHeight, ZqRenderViewport& rect);
};
