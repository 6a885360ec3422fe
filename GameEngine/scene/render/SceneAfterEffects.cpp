// What the after-effect manager asks of scenes: the wanted after effects of a scene and its view
// camera, the shadow maps the visible scenes produced, its own camera's release, and the render
// utility drawing the chains' full-screen passes.

#include "core/containers/List.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderBucket.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/render/RenderUtility.h"
#include "scene/render/SceneEffectServices.h"

void ZqAfterEffectManager::PrepareActiveEffectsList(Scene* scene)
{
    if (!scene)
        return;
    ZqAfterEffectSceneState state;
    state.mb2DShadowEnabled = scene->mb2DShadowEnabled;
    state.mbFXColorActive = scene->mFXColorActive;
    state.mbFXLevelsActive = scene->mFXLevelsActive;
    if (Camera* camera = scene->GetViewCamera()) {
        state.mbHasCamera = true;
        state.mbCameraDOFEnabled = camera->mbDOFEnabled;
        state.mbCameraFXColorActive = camera->mFXColorActive;
        state.mbCameraFXLevelsActive = camera->mFXLevelsActive;
    }
    PrepareActiveEffectsList(state);
}

void ZqAfterEffectManager::ReleaseResources()
{
    delete mpOrthoCamera;
    mpOrthoCamera = nullptr;
}

void SceneRenderServices::ReleaseAfterEffectResources() { ZqAfterEffectManager::ReleaseResources(); }

namespace {

// The k-th shadow map of the first visible active scene whose shadow-light manager produced more
// than k: every record's maps, records in the manager's order.
ZqRenderTarget* SceneShadowMap(int k)
{
    List<ZqRenderTarget*> maps;
    for (Scene* scene : Scene::msActiveSceneList) {
        if (scene->IsHidden() || !scene->mpShadowLightManager)
            continue;
        if (!scene->mpShadowLightManager->GetProducedShadowMaps(maps))
            continue;
        int index = 0;
        for (ZqRenderTarget* map : maps) {
            if (index++ == k)
                return map;
        }
    }
    return nullptr;
}

}  // namespace

void InstallAfterEffectSeams()
{
    ZqAfterEffectBufferManager::smShadowMapSource = &SceneShadowMap;
    if (!ZqRenderBucket::smDrawFullScreenEffect)
        ZqRenderBucket::smDrawFullScreenEffect = &RenderUtility::DrawFullScreenEffect;
}

void RemoveAfterEffectSeams()
{
    if (ZqAfterEffectBufferManager::smShadowMapSource == &SceneShadowMap)
        ZqAfterEffectBufferManager::smShadowMapSource = nullptr;
    if (ZqRenderBucket::smDrawFullScreenEffect == &RenderUtility::DrawFullScreenEffect)
        ZqRenderBucket::smDrawFullScreenEffect = nullptr;
}
