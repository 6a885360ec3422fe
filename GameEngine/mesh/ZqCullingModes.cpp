// The three culling modes and their installation in the culling manager.

#include "mesh/ZqCullingModes.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "effects/sets/ZqEffectFaces.h"  // ZqSkinningSkeleton
#include "mesh/MeshSkeletonServices.h"
#include "mesh/RenderObject_Mesh.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"

namespace ZqCulling {

// An object scale of 2 with axis scale (1, 0.5, 1) gives (2, 1, 2).
Vector3 GetScaleVector(RenderObjectInterface& object)
{
    const float scale = object.GetObjectScale();
    const Vector3 axis = object.GetObjectAxisScale();
    return Vector3(scale * axis.x, scale * axis.y, scale * axis.z);
}

bool IsUnscaled(const Vector3& scale)
{
    const float dx = scale.x - 1.0f, dy = scale.y - 1.0f, dz = scale.z - 1.0f;
    // The test uses the sum of squared differences from 1. For example, (1.00001, 1, 1) gives
    // 1e-10 and counts as unscaled, while (1.001, 1, 1) gives 1e-6 and counts as scaled.
    return dx * dx + dy * dy + dz * dz < 1e-8f;
}

Sphere GetSetSphere(const D3DMesh::TriangleSet& set, const Vector3& scale)
{
    Sphere sphere = set.mBoundingSphere;
    if (!IsUnscaled(scale)) {
        const Vector3& lo = set.mBoundingBox.mMin;
        const Vector3& hi = set.mBoundingBox.mMax;
        // For a scaled object, the stored centre is dropped for the midpoint of the per-axis
        // scaled box, and the radius is kept. A box whose x runs from -1 to 3, with scale.x 2,
        // gives a centre x of 0.5 × (-2 + 6) = 2.
        sphere.mCenter = Vector3(0.5f * (scale.x * lo.x + scale.x * hi.x), 0.5f * (scale.y * lo.y + scale.y * hi.y),
                                 0.5f * (scale.z * lo.z + scale.z * hi.z));
    }
    return sphere;
}

}  // namespace ZqCulling

namespace {

using ZqCulling::GetScaleVector;

// The global transform of the agent's node, the identity without one.
Transform AgentNodeTransform(RenderObjectInterface& object)
{
    Agent* agent = object.GetAgent();
    Node* node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetGlobalTransform() : Transform::kIdentity;
}

// Where a deformable mesh's box stands: its skeleton's "root" bone, G x R^-1. False when the
// object is no deformable mesh with such a bone.
bool RootBonePlacement(RenderObjectInterface& object, Transform& placement)
{
    RenderObject_Mesh* mesh = object.CastToMesh();
    // The empty handle is checked before ObjectPointer, so an unset handle goes no further.
    if (!mesh || mesh->mhD3DMesh.IsEmpty())
        return false;
    D3DMesh* resource = mesh->mhD3DMesh.ObjectPointer();  // stamps the record and loads on demand
    Agent* agent = object.GetAgent();
    if (!resource || !resource->mbDeformable || !agent)
        return false;
    MeshSkeletonServices& skeletons = MeshSkeletonServices::Get();
    ZqSkinningSkeleton* skeleton = skeletons.GetSkeletonInstance(*agent);
    if (!skeleton)
        return false;
    static const Symbol sRoot("root");
    const int bone = skeletons.FindBone(*skeleton, sRoot);
    // A negative index means the skeleton has no bone of that name.
    if (bone < 0)
        return false;
    placement = skeleton->GetBoneGlobalTransform(bone) * ~skeleton->GetBoneRestTransform(bone);
    return true;
}

// These live for the whole program because the manager keeps raw pointers to them. The interface's
// destructor is protected, so the manager cannot delete them through it.
ZqCullingModeDefault sDefaultCulling;
ZqCullingModeNone sCullingNone;
ZqCullingModeShadows sShadowCulling;

}  // namespace

void InstallCullingModes()
{
    // The slot numbers matter: the shadow-light manager fetches slot 1 to draw its maps unculled.
    ZqRenderCullingManager::SetCullingMode(0, &sDefaultCulling);
    ZqRenderCullingManager::SetCullingMode(1, &sCullingNone);
    ZqRenderCullingManager::SetCullingMode(2, &sShadowCulling);
}

void RemoveCullingModes()
{
    // Three is the number of slots that InstallCullingModes fills.
    for (int mode = 0; mode < 3; ++mode)
        ZqRenderCullingManager::SetCullingMode(mode, nullptr);
}

// --- default -------------------------------------------------------------------------------------

bool ZqCullingModeDefault::IsVisible(RenderObjectInterface* object, Camera* camera)
{
    // The camera is tested first, so a null camera makes even a null object visible.
    if (!camera)
        return true;
    if (!object)
        return false;
    BoundingBox* box = object->GetBoundingBox();
    if (!box)
        return true;  // nothing to test against
    Transform placement;
    // placement is written only when RootBonePlacement succeeds; otherwise the node transform is
    // used.
    if (!RootBonePlacement(*object, placement))
        placement = AgentNodeTransform(*object);
    // Scale goes to the test separately, so the box stays in unscaled mesh space.
    return camera->Visible(*box, placement, GetScaleVector(*object));
}

bool ZqCullingModeDefault::IsVisible(RenderObjectInterface* object, D3DMesh::TriangleSet* set, Camera* camera)
{
    if (!camera)
        return true;
    if (!object || !set)
        return false;
    const Vector3 scale = GetScaleVector(*object);
    const Sphere sphere = ZqCulling::GetSetSphere(*set, scale);
    Agent* agent = object->GetAgent();
    // Unlike the box test, the set's sphere is placed by the agent's world transform and takes no
    // root-bone step.
    Transform transform = agent ? agent->GetWorldTransform() : Transform::kIdentity;
    if (set->mbCameraFacing)
        transform = transform * set->mLocalTransform;
    return camera->Visible(sphere, transform, scale);
}

// --- shadows -------------------------------------------------------------------------------------

bool ZqCullingModeShadows::GetCastingShadowLights(RenderObjectInterface* object, List<LightInstance*>& lights)
{
    Agent* agent = object ? object->GetAgent() : nullptr;
    Scene* scene = agent ? agent->GetScene() : nullptr;
    if (!scene)
        return false;
    // The list is cleared only once a scene is found; with no scene, the caller's list is left as
    // it was.
    lights.clear();
    if (ZqRenderShadowLightManager* manager = scene->mpShadowLightManager) {
        for (const auto& entry : manager->mShadowLights)
            lights.push_back(entry.first);
    }
    // A scene with no shadow-light manager gives an empty list and false.
    return !lights.empty();
}

bool ZqCullingModeShadows::CheckLightVisibility(RenderObjectInterface* object, LightInstance* light, Sphere sphere,
                                                float factor)
{
    if (!object || !light)
        return false;
    // A radius of 1.5 with factor 2 becomes 1.5 × 2 × 2 = 6.
    sphere.mRadius *= 2.0f * factor;
    const Transform transform = AgentNodeTransform(*object);
    const Vector3 scale = GetScaleVector(*object);
    bool any = false;
    for (int i = 0; i < light->GetNumLightCameras(); ++i) {
        Camera* lightCamera = light->GetLightCameraNum(i);
        if (!lightCamera)
            continue;
        const bool visible = lightCamera->Visible(sphere, transform, scale);
        light->SetLightCameraVisible(i, visible);
        // The loop does not stop early: each camera's flag is written even after an earlier camera
        // has seen the sphere.
        any = any || visible;
    }
    return any;
}

bool ZqCullingModeShadows::IsVisible(RenderObjectInterface* object, D3DMesh::TriangleSet* set, Camera*)
{
    if (!object || !set)
        return false;
    const Vector3 scale = GetScaleVector(*object);
    const Sphere sphere = ZqCulling::GetSetSphere(*set, scale);
    // For scale (2, 1, 0.5) the factor is 2, which makes the radius four times larger in
    // CheckLightVisibility. An unscaled object keeps factor 1, so the radius only doubles.
    const float factor = ZqCulling::IsUnscaled(scale) ? 1.0f : std::max(scale.x, std::max(scale.y, scale.z));
    List<LightInstance*> lights;
    if (!GetCastingShadowLights(object, lights))
        return false;
    bool any = false;
    for (LightInstance* light : lights) {
        if (CheckLightVisibility(object, light, sphere, factor))
            any = true;
    }
    return any;
}

bool ZqCullingModeShadows::IsVisible(RenderObjectInterface* object, Camera*)
{
    List<LightInstance*> lights;
    // The object is checked before the lights are gathered.
    if (!object || !GetCastingShadowLights(object, lights))
        return false;
    BoundingBox* box = object->GetBoundingBox();
    if (!box)
        return false;
    const Transform transform = AgentNodeTransform(*object);
    const Vector3 scale = GetScaleVector(*object);
    for (LightInstance* light : lights) {
        for (int i = 0; i < light->GetNumLightCameras(); ++i) {
            Camera* lightCamera = light->GetLightCameraNum(i);
            if (lightCamera && lightCamera->Visible(*box, transform, scale))
                return true;
        }
    }
    return false;
}
