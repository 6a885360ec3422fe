// The scene's camera layers, its view camera and the scripts' camera-change callbacks.

#include "core/containers/DCArray.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/CameraLayer.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

#include <vector>

// Keeps each scene's camera layers, works out the scene's view camera from them and tells Lua
// script functions when that camera changes. Each layer holds a stack of weak camera references
// with its top at the front, and CreateCameraLayer inserts new layers at the head of the scene's
// list. The view camera is the top live camera of the first layer, walking from the head, that has
// one; it is cached in mViewCamera until DoCameraChangeCallback clears it. Pushes always trigger
// that callback, and pops and destroys trigger it when they removed the current view camera; the
// callback calls each registered global Lua function by name with the camera agent's name.
ZQ_DEFINE_CLASS_GPOOL(Scene::CameraLayer);

// --- one layer -------------------------------------------------------------------------------------

Camera* Scene::CameraLayer::GetCamera()
{
    // Expired weak entries at the front are dropped as they are met, so the stack's top is always
    // live after this; entries deeper in the stack are left until they surface.
    while (!mCameras.empty()) {
        if (Camera* camera = mCameras.front().Get())
            return camera;
        mCameras.pop_front();
    }
    return nullptr;
}

void Scene::CameraLayer::PushCamera(Ptr<Camera> camera)
{
    // Pushing null or the camera already on top is a no-op with no callback, so repeated pushes of
    // one camera don't stack duplicates.
    if (!camera || camera.Get() == GetCamera())
        return;
    mCameras.push_front(WeakPtr<Camera>(camera.Get()));
    mpScene->DoCameraChangeCallback();
}

void Scene::CameraLayer::PopCamera(Ptr<Camera> camera)
{
    if (!camera)
        return;
    // The view is read before erasing, so the callback fires only when the popped camera was the
    // view before the pop.
    Camera* view = mpScene->GetViewCamera();
    bool found = false;
    // Every entry for the camera is removed, not just the top one, so a camera pushed twice with
    // others between is fully gone.
    for (auto it = mCameras.begin(); it != mCameras.end();) {
        if (it->Get() == camera.Get()) {
            found = true;
            it = mCameras.erase(it);
        } else {
            ++it;
        }
    }
    if (found && camera.Get() == view)
        mpScene->DoCameraChangeCallback();
}

void Scene::CameraLayer::SetCamera(Ptr<Camera> camera)
{
    // A layer holding only this camera is left alone, so no callback fires; any other state is
    // rebuilt from empty.
    if (mCameras.size() == 1 && mCameras.front().Get() == camera.Get())
        return;
    mCameras.clear();
    // A null camera leaves the layer empty and still announces the change; otherwise PushCamera
    // announces it, since after the clear its top is null and the push cannot be skipped.
    if (!camera)
        mpScene->DoCameraChangeCallback();
    else
        PushCamera(camera);
}

void Scene::CameraLayer::SetCamera(const String& agentName)
{
    AgentInfo* entry = mpScene->FindAgentInfo(Symbol(agentName));
    // An unknown agent name empties the layer, while a known entry whose agent is gone leaves the
    // layer as it was.
    if (!entry) {
        SetCamera(Ptr<Camera>());
        return;
    }
    Agent* agent = entry->mpAgent.Get();
    if (!agent)
        return;
    SetCamera(Ptr<Camera>(GetAgentModule<Camera>(*agent)));
}

// --- the scene's layers ----------------------------------------------------------------------------

Scene::CameraLayer* Scene::CreateCameraLayer(const String& name, int id)
{
    CameraLayer* layer = new CameraLayer(this, name, id);
    LinkedListBase<CameraLayer, 0>::iterator front = mCameraLayers.begin();
    // Inserted at the head, the newest layer is searched first by GetViewCamera, and the earliest
    // one still present sits at the tail.
    mCameraLayers.insert(front, layer);
    return layer;
}

void Scene::DestroyCameraLayer(const String& name, int id)
{
    Camera* view = GetViewCamera();
    CameraLayer* layer = mCameraLayers.mpHead;
    while (layer && !(layer->mName == name && layer->mID == id))
        layer = layer->mpNext;
    if (!layer)
        return;
    // The check is made before deletion because the layer's cameras are gone afterwards; only the
    // layer's top camera counts.
    const bool carriedView = view && layer->GetCamera() == view;
    mCameraLayers.remove(layer);
    delete layer;
    if (carriedView)
        DoCameraChangeCallback();
    // Raises the render device's delay to at least one frame after a layer is removed; a larger
    // delay is kept.
    if (RenderDevice::mRenderDelayFrames < 1)
        RenderDevice::mRenderDelayFrames = 1;
}

void Scene::DeleteCameraLayers()
{
    mCameraLayers.clear_and_delete();
    // No callback here; clearing the cache only keeps GetViewCamera from answering a camera of the
    // deleted layers.
    mViewCamera = nullptr;
}

Camera* Scene::GetViewCamera()
{
    // The cached camera is used while it is live; once its camera is gone the layers are searched
    // again.
    if (Camera* cached = mViewCamera.Get())
        return cached;
    for (CameraLayer* layer = mCameraLayers.mpHead; layer; layer = layer->mpNext) {
        if (Camera* camera = layer->GetCamera()) {
            mViewCamera = camera;
            return camera;
        }
    }
    return nullptr;
}

void Scene::PushViewCamera(Ptr<Camera> camera)
{
    // The push, pop and set view-camera calls act on the tail layer, and do nothing when the scene
    // has no layers.
    if (CameraLayer* layer = mCameraLayers.mpTail)
        layer->PushCamera(camera);
}

void Scene::PopViewCamera(Ptr<Camera> camera)
{
    if (CameraLayer* layer = mCameraLayers.mpTail)
        layer->PopCamera(camera);
}

void Scene::SetViewCamera(Ptr<Camera> camera)
{
    if (CameraLayer* layer = mCameraLayers.mpTail)
        layer->SetCamera(camera);
}

void Scene::SetViewCamera(String layerAndCamera)
{
    String layerName = layerAndCamera;
    String cameraName = layerAndCamera;
    // Without a colon, the whole text names both the layer and the camera agent; "Main:Cam1" sets
    // agent Cam1's camera on every layer named Main.
    const size_t colon = layerAndCamera.find(':');
    if (colon != String::npos) {
        layerName = String(layerAndCamera.substr(0, colon));
        cameraName = String(layerAndCamera.substr(colon + 1));
    }
    if (layerName.empty())
        return;
    // The matching layers are taken first and each is looked for again before its turn: a
    // camera change calls Lua, which may destroy layers.
    std::vector<CameraLayer*> matching;
    for (CameraLayer* layer = mCameraLayers.mpHead; layer; layer = layer->mpNext) {
        // With an empty camera part, as in "Main:", the tail layer is left out even when its name
        // matches.
        if (cameraName.empty() && layer == mCameraLayers.mpTail)
            continue;
        if (layer->mName == layerName)
            matching.push_back(layer);
    }
    for (CameraLayer* layer : matching) {
        bool listed = false;
        for (CameraLayer* l = mCameraLayers.mpHead; l && !listed; l = l->mpNext)
            listed = l == layer;
        if (listed)
            layer->SetCamera(cameraName);
    }
}

// The cache is cleared before any early return, so the next GetViewCamera recomputes even when no
// script is told.
void Scene::DoCameraChangeCallback()
{
    mViewCamera = nullptr;
    lua_State* L = ScriptManager::GetState();
    if (!L || mCameraChangeCallbacks.mSize == 0)
        return;
    Camera* camera = GetViewCamera();
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    if (!agent)
        return;
    // Over copies: a function may add names, or delete the camera's agent.
    const DCArray<String> names = mCameraChangeCallbacks;
    const String agentName = agent->mName;
    for (int i = 0; i < names.mSize; ++i) {
        const String& name = names[i];
        if (name.empty())
            continue;
        const int top = lua_gettop(L);
        lua_getglobal(L, name.c_str());
        lua_pushstring(L, agentName.c_str());
        // ExecuteNoThread gets the stack index top + 1, where the global was pushed, with the
        // agent name above it; lua_settop then drops whatever is left, so each call starts from
        // the same stack.
        ScriptManager::ExecuteNoThread(L, top + 1);
        lua_settop(L, top);
    }
}
