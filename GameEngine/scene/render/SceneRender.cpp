// The scene's render lists and the calls by which the frame draws a scene: prepared once per
// activation, rendered with a camera (handing the after-effect settings over first), its
// viewports gathering through their own cameras, emptied at the frame's end.

#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Viewport.h"

namespace {

// Walks skip what is hidden and what is not yet bound to an agent: an object is made and bound in
// one call of its module, but a walk may meet one in between.
bool Hidden(Agent* agent) { return !agent || agent->mbHidden; }

}  // namespace

// RenderInstances owns its instance manager, made and deleted with it. Render and RenderObject
// pass the manager to each object through RenderParameters and sort its passes, and RenderEnd
// clears it.
Scene::RenderInstances::RenderInstances() : mpManager(new ZqRenderInstManager()) {}

Scene::RenderInstances::~RenderInstances() { delete mpManager; }

void Scene::AddRenderObject(RenderObjectInterface* object)
{
    // Keeps mRenderObjects sorted by mRenderLayer, lowest first. The new object goes after every
    // object of an equal or lower layer, so objects of one layer stay in the order they were
    // added. Example: with layers 0, 2, 2, 5, a new layer-2 object lands between the second 2 and
    // the 5.
    const int layer = object->mRenderLayer;
    auto pos = mRenderObjects.begin();
    while (pos != mRenderObjects.end() && (*pos)->mRenderLayer <= layer)
        ++pos;
    mRenderObjects.insert(pos, object);
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) { mRenderObjects.remove(object); }

void Scene::AddRenderViewport(RenderObject_Viewport* viewport) { mViewports.push_back(viewport); }

void Scene::RemoveRenderViewport(RenderObject_Viewport* viewport) { mViewports.remove(viewport); }

int Scene::GetViewportCount()
{
    // Counts only viewports whose agent exists and is shown, which are the same ones Render draws.
    int count = 0;
    for (RenderObject_Viewport* viewport : mViewports) {
        if (!Hidden(viewport->mpAgent))
            ++count;
    }
    return count;
}

void Scene::PrepareRenderObjects()
{
    for (RenderObjectInterface* object : mRenderObjects) {
        if (!Hidden(object->GetAgent()))
            object->PrepareToRender();
    }
}

void Scene::PrepareToRender()
{
    // While mbPreparedToRender is set, a repeated call prepares nothing.
    if (mbPreparedToRender)
        return;
    PrepareRenderObjects();
    mbPreparedToRender = true;
}

void Scene::Render(Camera* camera, ZqCullingModeInterface* culling, const ZqRenderPasses& passes)
{
    // A null camera still hands over the settings and still renders the viewports; only the
    // scene's own objects need a camera.
    if (mbHidden)
        return;
    // These settings are static members of ZqAfterEffectManager, shared by every scene. Each
    // Render overwrites them with this scene's values before anything draws.
    ZqAfterEffectManager::m2DShadowIntensityB = m2DShadowBIntensity;
    ZqAfterEffectManager::m2DShadowIntensityC = m2DShadowCIntensity;
    ZqAfterEffectManager::mHRDLightmaps = mbHDRLightMap;
    ZqAfterEffectManager::mHDRLightmapsIntensity = mHDRLightMapIntensity;
    // With after effects disabled, the colour, levels, saturation and cartoon values are left as
    // some earlier Render call set them.
    if (mbAfterEffectEnabled) {
        if (camera && camera->mFXColorActive) {
            ZqAfterEffectManager::mFXColorOpacity = camera->mFXColorOpacity;
            ZqAfterEffectManager::mFXColorTint = camera->mFXColor;
        } else {
            ZqAfterEffectManager::mFXColorOpacity = mFXColorOpacity;
            ZqAfterEffectManager::mFXColorTint = mFXColor;
        }
        // One switch, the camera's mFXLevelsActive, governs levels and saturation together. They
        // come all from the camera or all from the scene, never a mix, while the cartoon switch
        // always comes from the scene.
        const bool cameraLevels = camera && camera->mFXLevelsActive;
        ZqAfterEffectManager::mFXLevelsBlackPoint = cameraLevels ? camera->mFXLevelsBlack : mFXLevelsBlack;
        ZqAfterEffectManager::mFXLevelsWhitePoint = cameraLevels ? camera->mFXLevelsWhite : mFXLevelsWhite;
        ZqAfterEffectManager::mFXIntensity = cameraLevels ? camera->mFXLevelsIntensity : mFXLevelsIntensity;
        ZqAfterEffectManager::mFXSaturationR = cameraLevels ? camera->mFXSatR : mFXSatR;
        ZqAfterEffectManager::mFXSaturationG = cameraLevels ? camera->mFXSatG : mFXSatG;
        ZqAfterEffectManager::mFXSaturationB = cameraLevels ? camera->mFXSatB : mFXSatB;
        ZqAfterEffectManager::mFXSaturationRGB = cameraLevels ? camera->mFXSatRGB : mFXSatRGB;
        ZqAfterEffectManager::mFXCartoonEnabled = mbFXCartoonActive;
    }
    if (camera) {
        RenderParameters params;
        params.mpRenderInstManager = mRenderInstManager.mpManager;
        params.mRenderPasses = passes;
        params.mpCamera = camera;
        params.mpCullingMode = culling;
        params.mReserved = 0;
        // The walk follows layer order, so lower layers submit their instances first.
        for (RenderObjectInterface* object : mRenderObjects) {
            if (!Hidden(object->GetAgent()))
                object->Render(params);
        }
        // Sorting runs once, after every object has submitted, so the passes are ordered for the
        // scene as a whole.
        mRenderInstManager.mpManager->SortPasses(passes);
    }
    // Viewports render after the scene's objects, each gathering through its own camera.
    for (RenderObject_Viewport* viewport : mViewports) {
        if (!Hidden(viewport->mpAgent))
            viewport->Render(passes);
    }
}

void Scene::RenderObject(RenderObjectInterface* object, Camera* camera, ZqCullingModeInterface* culling,
                         const ZqRenderPasses& passes)
{
    if (mbHidden)
        return;
    // Unlike Render, only the 2D shadow intensities are handed over here, and no viewports are
    // drawn. A null camera or object returns right after these two assignments.
    ZqAfterEffectManager::m2DShadowIntensityB = m2DShadowBIntensity;
    ZqAfterEffectManager::m2DShadowIntensityC = m2DShadowCIntensity;
    if (!camera || !object)
        return;
    RenderParameters params;
    params.mpRenderInstManager = mRenderInstManager.mpManager;
    params.mRenderPasses = passes;
    params.mpCamera = camera;
    params.mpCullingMode = culling;
    params.mReserved = 0;
    object->Render(params);
    mRenderInstManager.mpManager->SortPasses(passes);
}

void Scene::RenderEnd()
{
    // Empties the instances gathered this frame, so the next frame's Render starts from nothing.
    mRenderInstManager.mpManager->Clear();
    for (RenderObject_Viewport* viewport : mViewports)
        viewport->RenderEnd();
}

// The bool argument is ignored. Without a shadow light manager the answer is false.
bool Scene::BeginFrameShadowLights(bool&) { return mpShadowLightManager ? mpShadowLightManager->Begin() : false; }

void Scene::EndFrameShadowLights()
{
    if (mpShadowLightManager)
        mpShadowLightManager->End();
}
