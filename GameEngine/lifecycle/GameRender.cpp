// The frame's passes: both paths, the six steps of a scene and the seven pass functions.

#include "lifecycle/GameRender.h"

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderBucket.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "input/GameWindow.h"
#include "lifecycle/GameRenderAfterEffects.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderTargetManager.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/Viewport.h"

#include <initializer_list>

namespace {

// Short aliases for the pass enumeration and the after-effects singleton.
typedef ZqRenderPasses P;
typedef GameRenderAfterEffects FX;

// A viewport with no agent counts as hidden and is skipped.
bool Hidden(Agent* agent) { return !agent || agent->mbHidden; }

// The frame's effect bits as the after effects report them.
int ActiveEffects()
{
    // ORs the bits of the four effects reported active. For example, with only glow active the
    // result is eEffectGlow alone.
    int bits = 0;
    for (int bit : {FX::eEffectDepthOfField, FX::eEffectGlow, FX::eEffectDimSelection, FX::eEffect2DShadow})
        if (FX::Get().IsEffectActive(bit))
            bits |= bit;
    return bits;
}

void RenderPreScene()
{
    // Without a game window there is nothing to draw before the scenes.
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->RenderPreScene();
}

// Every visible scene is rendered from its own view camera, with the same pass set and culling
// mode 0.
void RenderScenes(const ZqRenderPasses& passes)
{
    ZqCullingModeInterface* culling = ZqRenderCullingManager::GetCullingMode(0);
    for (Scene* scene : Scene::msActiveSceneList)
        if (!scene->IsHidden())
            scene->Render(scene->GetViewCamera(), culling, passes);
}

// One bucket into an after-effect buffer (the back buffer when the buffer has no target), keeping
// the device's depth buffer. A null clear colour is the device's.
bool DrawIntoBuffer(int buffer, ZqRenderInstManager* manager, ZqRenderViewport* viewport, const Color* clearColor,
                    bool clearColorBuffer, bool clearZ, std::initializer_list<P::RenderPass> passes,
                    const ZqRenderPasses& optional, bool finalize)
{
    // The bucket targets the buffer's render target. The clear flags come from the arguments, and
    // a null colour keeps the device's.
    ZqRenderBucket bucket(FX::Get().GetBufferAsRenderTarget(buffer), false, viewport);
    if (clearColor)
        bucket.SetClearColor(*clearColor);
    bucket.mbClearColor = clearColorBuffer;
    bucket.mbClearZ = clearZ;
    if (manager) {
        // The manager goes in first, then the required passes, then every optional pass that is
        // set, in ascending index order. With a null manager the bucket executes with no passes,
        // so it only clears.
        bucket << *manager;
        for (P::RenderPass pass : passes)
            bucket << pass;
        for (int pass = 0; pass < P::eRenderPassCount; ++pass)
            if (optional.Test(pass))
                bucket << P::RenderPass(pass);
    }
    return bucket.Execute(finalize);
}

// Keeps red, green and blue, and replaces only the alpha.
Color WithAlpha(const Color& color, float alpha) { return Color(color.r, color.g, color.b, alpha); }

// At toon quality 3 the cartoon buffers are not used, and AfterEffectPasses adds the
// environment-lighting pass instead.
bool CartoonBuffers()
{
    return ZqAfterEffectManager::mFXCartoonEnabled && ZqAfterEffectManager::mToonShaderQuality != 3;
}

}  // namespace

// Pre-Z, main and main-alpha are always set. The effect passes are added only with a low
// technique, and dim selection wins over glow. For example, glow and dim selection both active
// with a low technique give the three base passes plus DimSelection, and no glow pass.
ZqRenderPasses GameRender::AfterEffectPasses(int activeEffects, bool lowTechnique, bool shadowLightsBegun, bool cartoon,
                                             int toonQuality)
{
    ZqRenderPasses passes;
    for (int pass : {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha})
        passes.Set(pass);
    if ((activeEffects & FX::eEffectDepthOfField) && lowTechnique) {
        passes.Set(P::eRenderPassDepthOfField);
        passes.Set(P::eRenderPassDepthOfFieldAlpha);
    }
    if ((activeEffects & FX::eEffect2DShadow) && lowTechnique)
        passes.Set(P::eRenderPass2DShadow);
    if ((activeEffects & FX::eEffectDimSelection) && lowTechnique) {
        passes.Set(P::eRenderPassDimSelection);
    } else if ((activeEffects & FX::eEffectGlow) && lowTechnique) {
        passes.Set(P::eRenderPassGlowMain);
        passes.Set(P::eRenderPassGlowMainAlpha);
        passes.Set(P::eRenderPassGlow);
    }
    if (shadowLightsBegun) {
        passes.Set(P::eRenderPassShadowBuffer);
        passes.Set(P::eRenderPassShadowBufferHQ);
        passes.Set(P::eRenderPassShadowBufferAlpha);
    }
    // Quality 3 adds only environment lighting. Any other quality adds every pass from
    // CartoonDepth to CartoonAlphaClear, inclusive, by index.
    if (cartoon && toonQuality == 3) {
        passes.Set(P::eRenderPassEnvLighting);
    } else if (cartoon) {
        for (int pass = P::eRenderPassCartoonDepth; pass <= P::eRenderPassCartoonAlphaClear; ++pass)
            passes.Set(pass);
    }
    return passes;
}

// Shadow passes come only with technique 0, the same case in which RenderFX_NoAfterEffects begins
// the shadow lights.
ZqRenderPasses GameRender::NoAfterEffectPasses(int technique)
{
    ZqRenderPasses passes;
    for (int pass : {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha})
        passes.Set(pass);
    if (technique == 0) {
        passes.Set(P::eRenderPassShadowBuffer);
        passes.Set(P::eRenderPassShadowBufferHQ);
        passes.Set(P::eRenderPassShadowBufferAlpha);
    }
    return passes;
}

// Measures Y from the opposite edge of the target. For example, a target height of 720 with mY 100
// and mHeight 200 gives 720−100−200 = 420.
void GameRender::GetViewportRect(RenderObject_Viewport* viewport, int targetHeight, ZqRenderViewport& rect)
{
    viewport->GetViewport(rect);
    rect.mY = targetHeight - rect.mY - rect.mHeight;
}

// Builds the effect lists and returns false when no visible after-effect scene queued anything.
// Otherwise it begins the shadow lights, collects the passes, and runs the six steps per scene. It
// then executes the chains, draws the scenes without after effects over the result, and ends the
// frames.
bool GameRender::RenderFX_AfterEffects()
{
    FX& fx = FX::Get();
    ZqRenderTargetManager::BeginFrame();
    // Techniques 0 to 2 count as low. The unsigned cast makes any negative value fail; for
    // example, -1 becomes a large unsigned value above 2.
    const bool lowTechnique = unsigned(ZqEffectsManager::mCurrentTechnique) <= 2u;
    // Shadow quality 2 turns shadows off even with a low technique.
    const bool shadowsAllowed = lowTechnique && ZqAfterEffectManager::mShadowQuality != 2;

    for (Scene* scene : Scene::msActiveSceneList)
        if (!scene->IsHidden() && scene->mbAfterEffectEnabled)
            fx.PrepareActiveEffectsList(scene);
    // Returning here leaves the after-effect buffers and manager without a begun frame, and the
    // caller then draws through the no-after-effects path.
    if (fx.QueueEmpty())
        return false;

    // Only the first visible scene's shadow lights are begun.
    bool shadowLightsBegun = false;
    // The loop stops at the first visible scene, so only that scene's shadow lights are begun.
    for (Scene* scene : Scene::msActiveSceneList) {
        if (scene->IsHidden())
            continue;
        // 16:9 rendering is off while the shadow lights are begun and on again afterwards.
        RenderDevice::m16By9RenderingEnabled = false;
        if (shadowsAllowed) {
            bool unused = false;
            shadowLightsBegun = scene->BeginFrameShadowLights(unused);
        }
        RenderDevice::m16By9RenderingEnabled = true;
        break;
    }

    fx.BufferManagerBeginFrame();
    fx.ManagerBeginFrame();
    RenderPreScene();
    RenderDevice::m16By9RenderingEnabled = true;

    // The pass set is computed once and used for every visible scene.
    RenderScenes(AfterEffectPasses(ActiveEffects(), lowTechnique, shadowLightsBegun,
                                   ZqAfterEffectManager::mFXCartoonEnabled, ZqAfterEffectManager::mToonShaderQuality));

    bool sceneDrawn = false;
    for (Scene* scene : Scene::msActiveSceneList) {
        // Scenes without after effects are drawn at the end instead. A failed BeginScene skips the
        // scene without counting it as drawn.
        if (scene->IsHidden() || !scene->mbAfterEffectEnabled || !RenderDevice::BeginScene())
            continue;
        const int viewports = scene->GetViewportCount();
        // For each step, the scene-wide call comes first, then one call per visible viewport. The
        // scene-wide call finalizes only when the scene has no viewports. A viewport call
        // finalizes when its visible number equals GetViewportCount; for example, with two visible
        // viewports the second finalizes.
        for (int step = 0; step < 6; ++step) {
            RenderSceneFX_AfterEffects(step, scene, nullptr, shadowLightsBegun, viewports == 0);
            int count = 0;
            for (RenderObject_Viewport* viewport : scene->mViewports) {
                if (Hidden(viewport->mpAgent))
                    continue;
                ++count;
                RenderSceneFX_AfterEffects(step, scene, viewport, shadowLightsBegun, count == viewports);
            }
        }
        RenderDevice::EndScene();
        // Depth is cleared after each scene, so the next scene is not tested against this one's
        // depth.
        RenderDevice::ClearZ();
        sceneDrawn = true;
    }

    RenderDevice::m16By9RenderingEnabled = false;
    // The device depth buffer is pushed around the chain execution and popped afterwards.
    RenderDevice::PushCurrentDepthBuffer();
    fx.End3DRendering();
    // The chains run only if some scene drew and BeginScene succeeds. Only the last chain gets
    // true as its second argument.
    if (sceneDrawn && RenderDevice::BeginScene()) {
        const int chains = fx.ChainCount();
        for (int i = 0; i < chains; ++i) {
            bool intoScene = false;
            fx.Execute((unsigned long)i, i == chains - 1, intoScene);
            fx.EndChainRender(intoScene);
        }
        RenderDevice::EndScene();
    }
    RenderDevice::PopCurrentDepthBuffer();
    RenderDevice::ClearLetterBoxes();
    RenderDevice::m16By9RenderingEnabled = true;

    // Scenes that do without after effects go over the chains' picture.
    for (Scene* scene : Scene::msActiveSceneList) {
        // This time scenes with after effects are skipped, along with hidden scenes and those
        // whose BeginScene fails.
        if (scene->IsHidden() || scene->mbAfterEffectEnabled || !RenderDevice::BeginScene())
            continue;
        // The scene-wide call clears neither colour nor depth, keeping the chains' picture. Each
        // viewport's call clears colour within its own rectangle.
        RenderSceneFX_NoAfterEffects(scene, nullptr, false, false);
        for (RenderObject_Viewport* viewport : scene->mViewports)
            if (!Hidden(viewport->mpAgent))
                RenderSceneFX_NoAfterEffects(scene, viewport, true, false);
        RenderDevice::EndScene();
        RenderDevice::ClearZ();
    }

    fx.BufferManagerEndFrame();
    fx.ManagerEndFrame();
    // EndFrameShadowLights is called for every scene in the list, hidden ones included.
    for (Scene* scene : Scene::msActiveSceneList)
        scene->EndFrameShadowLights();
    return true;
}

bool GameRender::RenderFX_NoAfterEffects(bool skipColorTintOverlays)
{
    ZqRenderTargetManager::BeginFrame();
    RenderPreScene();
    const int technique = int(ZqEffectsManager::mCurrentTechnique);
    // Technique 0 begins the shadow lights of every scene in the list, hidden ones included.
    if (technique == 0) {
        for (Scene* scene : Scene::msActiveSceneList) {
            bool unused = false;
            scene->BeginFrameShadowLights(unused);
        }
    }
    RenderScenes(NoAfterEffectPasses(technique));

    // Only the first scene actually drawn clears colour with its scene-wide call. A skipped scene
    // does not use up that first clear.
    bool first = true;
    for (Scene* scene : Scene::msActiveSceneList) {
        if (scene->IsHidden())
            continue;
        // Scenes whose names start with "fx_overlayColorTint" are skipped only when the caller
        // asks.
        if (skipColorTintOverlays && scene->GetName().StartsWith(String("fx_overlayColorTint")))
            continue;
        if (!RenderDevice::BeginScene())
            continue;
        RenderSceneFX_NoAfterEffects(scene, nullptr, first, false);
        first = false;
        for (RenderObject_Viewport* viewport : scene->mViewports)
            if (!Hidden(viewport->mpAgent))
                RenderSceneFX_NoAfterEffects(scene, viewport, true, false);
        RenderDevice::EndScene();
        RenderDevice::ClearZ();
    }

    if (technique == 0)
        for (Scene* scene : Scene::msActiveSceneList)
            scene->EndFrameShadowLights();
    return true;
}

// Dispatches one of six steps to its pass function. A null rectangle means the whole target.
// Always returns true, whatever the pass returned.
bool GameRender::RenderSceneFX_AfterEffects(int step, Scene* scene, RenderObject_Viewport* viewport, bool shadows,
                                            bool finalize)
{
    ZqRenderInstManager* manager = viewport ? &viewport->mRenderInstManager : &scene->GetRenderInstManager();
    ZqRenderViewport rect;
    ZqRenderViewport* rectInRows = nullptr;
    // A viewport's rectangle is computed against the back buffer's height.
    if (viewport) {
        unsigned long width = 0, height = 0;
        RenderDevice::GetBackBufferResolution(width, height);
        GetViewportRect(viewport, int(height), rect);
        rectInRows = &rect;
    }
    const bool cartoonBuffers = CartoonBuffers();
    const int toonQuality = ZqAfterEffectManager::mToonShaderQuality;
    switch (step) {
    // Step 0 draws the cartoon colour buffer, and adds the alpha-clear pass only at toon quality
    // 2.
    case 0:
        if (cartoonBuffers) {
            RenderCartoonFlatColorPass(scene, manager, rectInRows, finalize);
            if (toonQuality == 2)
                RenderCartoonAlphaClearPass(scene, manager, rectInRows, finalize);
        }
        break;
    case 1:
        // The environment-lighting pass is requested whenever cartoon is enabled.
        RenderScenePass(scene, manager, rectInRows, shadows, ZqAfterEffectManager::mFXCartoonEnabled, finalize);
        break;
    case 2:
        Render2DShadowPass(scene, manager, rectInRows, finalize);
        break;
    case 3:
        RenderGlowPass(scene, manager, rectInRows, finalize);
        break;
    case 4:
        // Steps 4 and 5 run only with cartoon buffers and a toon quality other than 2. Visibility
        // in step 4 precedes the depth pass of step 5.
        if (cartoonBuffers && toonQuality != 2)
            RenderCartoonVisibilityPass(scene, manager, rectInRows, false, finalize);
        break;
    case 5:
        if (cartoonBuffers && toonQuality != 2)
            RenderCartoonDepthPass(scene, manager, rectInRows, finalize);
        break;
    default:
        break;
    }
    return true;
}

// Draws the three base passes straight into the back buffer, which is the null target, and
// finalizes every time.
bool GameRender::RenderSceneFX_NoAfterEffects(Scene* scene, RenderObject_Viewport* viewport, bool clearColor,
                                              bool clearZ)
{
    ZqRenderInstManager* manager = viewport ? &viewport->mRenderInstManager : &scene->GetRenderInstManager();
    ZqRenderViewport rect;
    ZqRenderViewport* rectInRows = nullptr;
    if (viewport) {
        unsigned long width = 0, height = 0;
        RenderDevice::GetBackBufferResolution(width, height);
        GetViewportRect(viewport, int(height), rect);
        rectInRows = &rect;
    }
    ZqRenderBucket bucket(nullptr, false, rectInRows);
    bucket.mbClearColor = clearColor;
    bucket.mbClearZ = clearZ;
    bucket << *manager << P::eRenderPassPreZ << P::eRenderPassMain << P::eRenderPassMainAlpha;
    bucket.Execute(true);
    return true;
}

bool GameRender::RenderScenePass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool shadows,
                                 bool envLighting, bool finalize)
{
    ZqRenderPasses optional;
    if (shadows) {
        optional.Set(P::eRenderPassShadowBuffer);
        optional.Set(P::eRenderPassShadowBufferHQ);
        optional.Set(P::eRenderPassShadowBufferAlpha);
    }
    if (envLighting)
        optional.Set(P::eRenderPassEnvLighting);
    if (FX::Get().IsEffectActive(FX::eEffectDepthOfField)) {
        optional.Set(P::eRenderPassDepthOfField);
        optional.Set(P::eRenderPassDepthOfFieldAlpha);
    }
    // The scene buffer is cleared to the device clear colour with alpha 0.5, and both colour and
    // depth are cleared.
    const Color clear = WithAlpha(RenderDevice::mClearColor, 0.5f);
    const bool drawn =
        DrawIntoBuffer(FX::eBufferScene, manager, viewport, &clear, true, true,
                       {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha}, optional, finalize);
    // The scene buffer is marked produced even when Execute returns false.
    FX::Get().SetProduced(FX::eBufferScene);
    return drawn;
}

bool GameRender::RenderGlowPass(Scene* scene, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool finalize)
{
    FX& fx = FX::Get();
    bool drawn = false;
    // Dim selection takes priority over glow, as in AfterEffectPasses. It clears with the device's
    // colour, while glow clears with the scene's glow colour at alpha 0.
    if (fx.IsEffectActive(FX::eEffectDimSelection)) {
        drawn = DrawIntoBuffer(FX::eBufferGlow, manager, viewport, nullptr, true, false, {P::eRenderPassDimSelection},
                               ZqRenderPasses(), finalize);
    } else if (fx.IsEffectActive(FX::eEffectGlow)) {
        // A viewport's glow comes from its own manager, as every other pass of it does.
        const Color clear = WithAlpha(scene->mGlowClearColor, 0.0f);
        drawn = DrawIntoBuffer(FX::eBufferGlow, manager, viewport, &clear, true, false,
                               {P::eRenderPassGlowMain, P::eRenderPassGlowMainAlpha, P::eRenderPassGlow},
                               ZqRenderPasses(), finalize);
    }
    // Marked even when nothing was drawn: the chains then read the buffer as it is.
    fx.SetProduced(FX::eBufferGlow);
    return drawn;
}

bool GameRender::Render2DShadowPass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool finalize)
{
    FX& fx = FX::Get();
    // When 2D shadow is inactive, nothing is drawn and the buffer is not marked produced.
    if (!fx.IsEffectActive(FX::eEffect2DShadow))
        return false;
    const Color clear(1.0f, 1.0f, 1.0f, 0.0f);
    const bool drawn = DrawIntoBuffer(FX::eBuffer2DShadow, manager, viewport, &clear, true, false,
                                      {P::eRenderPass2DShadow}, ZqRenderPasses(), finalize);
    fx.SetProduced(FX::eBuffer2DShadow);
    return drawn;
}

bool GameRender::RenderCartoonFlatColorPass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                            bool finalize)
{
    // At quality 2 the buffer clears with alpha 0 and the no-alpha flat-colour pass is used. Any
    // other quality clears with alpha 0.5.
    const bool noAlpha = ZqAfterEffectManager::mToonShaderQuality == 2;
    const Color clear = WithAlpha(RenderDevice::mClearColor, noAlpha ? 0.0f : 0.5f);
    const bool drawn = DrawIntoBuffer(
        FX::eBufferCartoonColor, manager, viewport, &clear, true, false,
        {noAlpha ? P::eRenderPassCartoonFlatColorNoAlpha : P::eRenderPassCartoonFlatColor}, ZqRenderPasses(), finalize);
    FX::Get().SetProduced(FX::eBufferCartoonColor);
    return drawn;
}

bool GameRender::RenderCartoonAlphaClearPass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                             bool finalize)
{
    // Clears nothing, so it draws over the flat colour already in the buffer.
    return DrawIntoBuffer(FX::eBufferCartoonColor, manager, viewport, nullptr, false, false,
                          {P::eRenderPassCartoonAlphaClear}, ZqRenderPasses(), finalize);
}

bool GameRender::RenderCartoonVisibilityPass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport,
                                             bool intoColorBuffer, bool finalize)
{
    const Color clear(0.0f, 0.0f, 0.0f, 0.0f);
    // Drawing into the colour buffer keeps its contents. Drawing into the depth buffer clears its
    // colour to transparent black first. The callers in this file always pass false.
    return DrawIntoBuffer(intoColorBuffer ? FX::eBufferCartoonColor : FX::eBufferCartoonDepth, manager, viewport,
                          &clear, !intoColorBuffer, false, {P::eRenderPassCartoonVisibility}, ZqRenderPasses(),
                          finalize);
}

bool GameRender::RenderCartoonDepthPass(Scene*, ZqRenderInstManager* manager, ZqRenderViewport* viewport, bool finalize)
{
    // Clears depth only, keeping the colour the visibility pass wrote before it. The cartoon depth
    // buffer is marked produced here, not in the visibility pass.
    const bool drawn = DrawIntoBuffer(FX::eBufferCartoonDepth, manager, viewport, nullptr, false, true,
                                      {P::eRenderPassCartoonDepth}, ZqRenderPasses(), finalize);
    FX::Get().SetProduced(FX::eBufferCartoonDepth);
    return drawn;
}
