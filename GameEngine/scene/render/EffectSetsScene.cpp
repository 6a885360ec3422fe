// What the effect parameter sets ask of cameras, agents and scenes: the matrices set's members that
// read a camera's node and scene, the answers of ZqEffectSceneServices, and the render device's
// field-of-view seam. Installed at program start by the scene's registration file.

#include "effects/sets/ZqEffectParameterSets.h"
#include "effects/sets/ZqEffectSceneServices.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/render/RenderUtility.h"
#include "scene/render/SceneEffectServices.h"

void ZqEffectMatricesInterface::SetMatricesForAgent(const Transform& world, Camera* camera, const Vector3& scale,
                                                    bool cameraFacing, CameraFacingTypes type)
{
    mpCamera = camera;
    Agent* cameraAgent = camera ? camera->GetAgent() : nullptr;
    Node* cameraNode = cameraAgent ? cameraAgent->mpNode.Get() : nullptr;
    if (!cameraFacing || !cameraNode) {
        MatrixTransformation(&mWorldMatrix, scale, world.mRot, world.mTrans);
    } else if (type == eCameraFacing_Facing) {
        const Quaternion rotation = cameraNode->GetGlobalTransform().mRot * Quaternion::kBackward;
        MatrixTransformation(&mWorldMatrix, scale, rotation, world.mTrans);
    } else if (type == eCameraFacing_Upright) {
        Vector3 x = Cross(cameraNode->Up(), cameraNode->Forward());
        x.Normalize();
        Vector3 z(-x.z, 0.0f, x.x);
        z.Normalize();
        Matrix4 rotation;
        rotation.Identity();
        rotation.m[0][0] = x.x;
        rotation.m[0][1] = x.y;
        rotation.m[0][2] = x.z;
        rotation.m[2][0] = z.x;
        rotation.m[2][1] = z.y;
        rotation.m[2][2] = z.z;
        rotation.m[3][0] = world.mTrans.x;
        rotation.m[3][1] = world.mTrans.y;
        rotation.m[3][2] = world.mTrans.z;
        Matrix4 scaling;
        MatrixScaling(&scaling, scale.x, scale.y, scale.z);
        mWorldMatrix = scaling * rotation;
    }
    mEnvMapX = Vector3(1.0f, 0.0f, 0.0f) / world.mRot;
    mEnvMapY = Vector3(0.0f, 1.0f, 0.0f) / world.mRot;
    Scene* scene = cameraAgent ? cameraAgent->mpScene.Get() : nullptr;
    m2DShadowNear = scene ? scene->m2DShadowZMin : 0.0f;
    m2DShadowFar = scene ? scene->m2DShadowZMax : 0.0f;
}

void SceneEffectServices::GetCameraMatrices(Camera* camera, Matrix4& view, Matrix4& projection)
{
    if (!camera) {
        ZqEffectSceneServices::GetCameraMatrices(camera, view, projection);
        return;
    }
    view = camera->GetViewMatrix();
    projection = camera->GetProjectionMatrix();
}

void SceneEffectServices::GetCameraDOF(Camera* camera, float& far, float& near, float& farRamp, float& nearRamp)
{
    if (camera)
        camera->GetDOFParameters(far, near, farRamp, nearRamp);
    else
        ZqEffectSceneServices::GetCameraDOF(camera, far, near, farRamp, nearRamp);
}

float SceneEffectServices::GetCameraPixelScale(Camera* camera, const Vector3& position, float maxDepth, float minDepth)
{
    return camera ? camera->GetPixelScale(position, maxDepth, minDepth) : 0.0f;
}

Transform SceneEffectServices::GetAgentWorldTransform(Agent* agent)
{
    return agent && agent->mpNode ? agent->mpNode->GetGlobalTransform() : Transform::kIdentity;
}

void SceneRenderServices::ResetAllCamerasFOV() { Camera::ResetAllCamerasFOV(); }

void SceneRenderServices::InitRenderUtility() { RenderUtility::Initialize(); }

void SceneRenderServices::ShutdownRenderUtility() { RenderUtility::Shutdown(); }
