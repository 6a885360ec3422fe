/*
 * Builds a scene's shadow maps each frame by pairing casting meshes with shadow lights, then
 * giving each pair one light camera and one pooled render target and drawing the mesh alone into
 * it. Begin's steps run in a fixed order because each one reads what the one before left in
 * mShadowLights. The pairing fills each light's mesh list, and the camera step sizes the light's
 * cameras to that list. The map step takes one target per list entry, and drawing walks the lists
 * by index. mMeshes and mLights keep the previous frame's lists, so the pairing is rebuilt only
 * when one of them differs.
 */
#include "mesh/ZqMeshShadowLightManager.h"

#include "core/containers/Map.h"
#include "core/math/Color.h"
#include "core/math/Sphere.h"
#include "core/text/Symbol.h"
#include "effects/instances/ZqRenderBucket.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectFaces.h"
#include "mesh/MeshSkeletonServices.h"
#include "mesh/RenderObject_Mesh.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderTargetManager.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

#include <algorithm>

namespace {

// It matches the slot that InstallCullingModes fills with ZqCullingModeNone.
constexpr int kCullingNone = 1;  // the culling manager's mode that accepts everything
// GenerateObjectEnclosingSphere applies this extra widening only when the largest axis scale is
// not exactly 1.
constexpr float kScaledSphereFactor = 1.3f;

}  // namespace

std::vector<RenderObject_Mesh*> ZqMeshShadowLightManager::smScratchMeshes;
std::vector<LightInstance*> ZqMeshShadowLightManager::smScratchLights;

ZqMeshShadowLightManager::ZqMeshShadowLightManager(Scene* scene) : ZqRenderShadowLightManager(scene) {}

bool ZqMeshShadowLightManager::Begin()
{
    if (!PrepareLightsAndAgentsForShadow())
        return false;
    // total is filled in by GenerateShadowLightsCameras, but Begin does not read it afterwards.
    long total = 0;
    if (!GenerateShadowLightsCameras(total))
        return false;
    if (!PrepareShadowMaps())
        return false;
    // The depth buffer is made once per manager at mShadowMapSize square and kept across frames.
    if (!mpZBuffer) {
        mpZBuffer = ZqRenderTargetManager::CreateZBuffer(mShadowMapSize, mShadowMapSize, false);
        if (!mpZBuffer)
            return false;
    }
    // RenderShadowMaps' result is not checked: once the maps are prepared, Begin reports success.
    RenderShadowMaps();
    return true;
}

bool ZqMeshShadowLightManager::PrepareLightsAndAgentsForShadow()
{
    smScratchMeshes.clear();
    smScratchLights.clear();
    const bool meshes = FindCastingShadowMeshes(smScratchMeshes);
    const bool lights = FindCastingShadowLights(smScratchLights);
    if (!meshes || !lights) {
        // Forget the pairing: its lights may be gone by the time the shadows set reads them.
        // The next frame with casters and lights pairs afresh.
        ReleaseShadowMaps();
        mShadowLights.clear();
        mMeshes.clear();
        mLights.clear();
        return false;
    }
    // The != comparison is element by element, so the same meshes in another order count as a
    // change and force a new pairing.
    const bool meshesChanged = HasMeshVectorChanged(smScratchMeshes);
    if (meshesChanged)
        mMeshes = smScratchMeshes;
    const bool lightsChanged = HasLightVectorChanged(smScratchLights);
    if (lightsChanged)
        mLights = smScratchLights;
    if (meshesChanged || lightsChanged)
        return UpdateShadowLightMap();
    // When nothing changed, last frame's records are reused unchanged.
    return !mShadowLights.empty();
}

bool ZqMeshShadowLightManager::FindCastingShadowMeshes(std::vector<RenderObject_Mesh*>& meshes)
{
    if (!mpScene)
        return false;
    meshes.clear();
    bool any = false;
    for (RenderObjectInterface* object : mpScene->mRenderObjects) {
        // Every render object sets this, not only casters, so a scene with objects but no casting
        // mesh still passes; UpdateShadowLightMap then finds no records and the frame fails there.
        any = true;
        RenderObject_Mesh* mesh = object->CastToMesh();
        Agent* agent = object->GetAgent();
        if (mesh && mesh->mbCastShadows && agent && !agent->IsHidden())
            meshes.push_back(mesh);
    }
    return any;
}

bool ZqMeshShadowLightManager::FindCastingShadowLights(std::vector<LightInstance*>& lights)
{
    if (!mpScene)
        return false;
    lights.clear();
    for (LightInstance* light : mpScene->mLightInstances) {
        const int type = light->GetType();
        // Only the two shadow-casting light types that are switched on qualify.
        if ((type == LightType::eDirectionalShadows || type == LightType::ePointShadows) && light->IsOn())
            lights.push_back(light);
    }
    return !lights.empty();
}

bool ZqMeshShadowLightManager::UpdateShadowLightMap()
{
    ReleaseShadowMaps();  // none is held between frames; this keeps a missed End from leaking
    mShadowLights.clear();
    if (mLights.empty())
        return false;
    for (LightInstance* light : mLights) {
        // A null light fails the whole pairing, but any records made before it stay in
        // mShadowLights.
        if (!light)
            return false;
        ZqShadowLight record;
        record.mpLight = light;
        FindMeshAffectedByLight(record);
        if (!record.mMeshes.empty())
            mShadowLights[light] = record;
    }
    return !mShadowLights.empty();
}

void ZqMeshShadowLightManager::FindMeshAffectedByLight(ZqShadowLight& record)
{
    for (RenderObject_Mesh* mesh : mMeshes) {
        LightGroup* group = GetMeshLightGroup(mesh);
        if (!group)
            continue;
        for (const Ptr<LightInstance>& member : group->mLights) {
            // There is no break, so a group that lists the light twice adds the mesh twice, and
            // each copy later gets its own camera and map.
            if (member.Get() == record.mpLight)
                record.mMeshes.push_back(mesh);
        }
    }
}

LightGroup* ZqMeshShadowLightManager::GetMeshLightGroup(RenderObject_Mesh* mesh)
{
    if (!mpScene || !mesh)
        return nullptr;
    Map<Symbol, Symbol> groups;
    mesh->GetLightingGroups(groups);
    // Map iterates in key order, and the first group the scene knows wins.
    for (const auto& entry : groups) {
        if (LightGroup* group = mpScene->GetLightGroup(entry.second, false))
            return group;
    }
    return nullptr;
}

bool ZqMeshShadowLightManager::GenerateShadowLightsCameras(long& total)
{
    if (mShadowLights.empty()) {
        total = 0;
        return false;
    }
    for (auto& entry : mShadowLights) {
        ZqShadowLight& record = entry.second;
        LightInstance* light = record.mpLight;
        if (!light) {
            total = 0;
            return false;
        }
        // This sizes the light's cameras to the mesh count before camera i is read for mesh i
        // below.
        light->UpdateLightCamera(int(record.mMeshes.size()));
        Agent* lightAgent = light->GetAgent();
        Node* lightNode = lightAgent ? lightAgent->GetNode() : nullptr;
        for (size_t i = 0; i < record.mMeshes.size(); ++i) {
            Camera* camera = light->GetLightCameraNum(int(i));
            // A missing camera or light node fails the step without touching total, which Begin
            // started at 0.
            if (!camera || !lightNode)
                return false;
            RenderObject_Mesh* mesh = record.mMeshes[i];
            const Sphere sphere = GenerateObjectEnclosingSphere(mesh);
            if (light->GetType() == LightType::ePointShadows) {
                // A point light aims from its node's position toward the sphere centre: the camera
                // is fitted along that direction, then its node is turned to look at the centre.
                Vector3 direction = sphere.mCenter - lightNode->GetGlobalTransform().mTrans;
                direction.Normalize();
                camera->FitOrthoCameraToSphere(sphere, direction);
                if (Agent* cameraAgent = camera->GetAgent(); cameraAgent && cameraAgent->GetNode())
                    cameraAgent->GetNode()->LookAt(sphere.mCenter);
            } else if (light->GetType() == LightType::eDirectionalShadows) {
                camera->FitOrthoCameraToSphere(sphere, lightNode->Forward());
            }
            // Each camera carries the strength of the one mesh it will draw.
            camera->mShadowStrength = GetShadowStrength(mesh);
        }
    }
    // total counts the pairs: two lights with 3 and 1 meshes give 4.
    total = 0;
    for (const auto& entry : mShadowLights)
        total += long(entry.second.mMeshes.size());
    return true;
}

Sphere ZqMeshShadowLightManager::GenerateObjectEnclosingSphere(RenderObject_Mesh* mesh)
{
    Sphere sphere = mesh->GetBoundingSphere();
    const Vector3 axis = mesh->mAxisScale;
    const Vector3 scale(mesh->mObjectScale * axis.x, mesh->mObjectScale * axis.y, mesh->mObjectScale * axis.z);
    // For scale (1, 1, 1) the factor stays 1. For (2, 1, 1) it becomes 2 × 1.3 = 2.6. For (0.5,
    // 0.5, 0.5) it becomes 0.65.
    float factor = std::max(scale.x, std::max(scale.y, scale.z));
    if (factor != 1.0f)
        factor *= kScaledSphereFactor;
    Agent* agent = mesh->GetAgent();
    Transform place = Transform::kIdentity;
    if (agent && agent->GetNode())
        place = agent->GetNode()->GetGlobalTransform();
    if (ZqSkinningSkeleton* skeleton = agent ? MeshSkeletonServices::Get().GetSkeletonInstance(*agent) : nullptr) {
        static const Symbol kRoot("root");
        Node* root = MeshSkeletonServices::Get().GetBoneNode(*skeleton, kRoot);
        const int bone = MeshSkeletonServices::Get().FindBone(*skeleton, kRoot);
        // The root placement needs both the bone node and its index; otherwise the node transform
        // above stands.
        if (root && bone >= 0)
            place = root->GetGlobalTransform() * ~skeleton->GetBoneRestTransform(bone);
    }
    // The mesh is drawn scaled in its own axes before it is placed: so is the centre.
    const Vector3 scaled(sphere.mCenter.x * scale.x, sphere.mCenter.y * scale.y, sphere.mCenter.z * scale.z);
    // A centre of (1, 0, 0) with scale (2, 1, 1) becomes (2, 0, 0) before placement.
    sphere.mCenter = scaled * place;
    sphere.mRadius *= factor;
    return sphere;
}

float ZqMeshShadowLightManager::GetShadowStrength(RenderObject_Mesh* mesh)
{
    // The value -1 marks a mesh with no constant alpha.
    return mesh->mAlphaStreamValue == -1.0f ? 1.0f : mesh->mAlphaStreamValue;
}

bool ZqMeshShadowLightManager::PrepareShadowMaps()
{
    if (mShadowLights.empty())
        return false;
    for (auto& entry : mShadowLights) {
        ZqShadowLight& record = entry.second;
        for (ZqRenderTarget* map : record.mShadowMaps) {
            if (map)  // only after a frame without End
                ZqRenderTargetManager::ReleaseRenderTarget(map);
        }
        record.mShadowMaps.clear();
        for (size_t i = 0; i < record.mMeshes.size(); ++i) {
            // If a take fails partway, the targets already taken stay in the record until the next
            // PrepareShadowMaps or ReleaseShadowMaps.
            ZqRenderTarget* map =
                ZqRenderTargetManager::GetRenderTarget(mShadowMapSize, mShadowMapSize, true, true, false);
            if (!map)
                return false;
            record.mShadowMaps.push_back(map);
        }
    }
    return true;
}

bool ZqMeshShadowLightManager::RenderShadowMaps()
{
    if (mShadowLights.empty() || !mpScene)
        return false;
    RenderDevice::BeginScene();
    // The push here and the pop after the loop restore the caller's depth buffer around the shadow
    // drawing.
    RenderDevice::PushCurrentDepthBuffer();
    ZqRenderPasses passes;
    passes.Set(ZqRenderPasses::eRenderPassShadowMap);
    ZqCullingModeInterface* none = ZqRenderCullingManager::GetCullingMode(kCullingNone);
    for (auto& entry : mShadowLights) {
        ZqShadowLight& record = entry.second;
        // Bounding i by both sizes keeps mesh i and map i paired.
        for (size_t i = 0; i < record.mMeshes.size() && i < record.mShadowMaps.size(); ++i) {
            ZqRenderBucket bucket(record.mShadowMaps[i], mpZBuffer, nullptr);
            bucket.SetClearColor(Color::White);
            // Camera i was fitted to mesh i, and the accept-all mode keeps the mesh from being
            // culled by that camera.
            mpScene->RenderObject(record.mMeshes[i], record.mpLight->GetLightCameraNum(int(i)), none, passes);
            bucket << *mpScene << ZqRenderPasses::eRenderPassShadowMap;
            bucket.Execute(true);
            // Clearing the instances after each bucket keeps the next map from drawing earlier
            // meshes.
            mpScene->GetRenderInstManager().Clear();
        }
    }
    RenderDevice::PopCurrentDepthBuffer();
    RenderDevice::EndScene();
    return true;
}
