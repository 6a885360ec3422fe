/*
 * Implements the camera module. Set-up binds the agent's camera property keys to setters and
 * replays their stored values through them. The setters keep clip and side planes in camera space,
 * and view and culling queries fold those planes into world space through the node transform only
 * while the dirty flag is set. Every camera joins smCameraList when constructed, so
 * ResetAllCamerasFOV can rebuild all planes; shared ortho cameras also sit in smOrthoCameraList
 * until Shutdown frees them. Window conversions all derive a focal distance in pixels from the
 * vertical field of view and the screen rectangle's height.
 */
#include "scene/modules/Camera.h"

#include "core/debug/Metrics.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"

#include <cmath>
#include <cstring>

namespace {

// pi / 180: the stored angles are degrees, the math routines take radians.
constexpr float kDegreesToRadians = 0.017453292f;

// Registers one callback per key that calls the setter on this camera with the key's new value;
// each key gets its own Method1 object.
template <class A>
void Bind(PropertySet* props, const char* key, Camera* camera, void (Camera::*setter)(A))
{
    props->AddCallback(Symbol(key), new Method1<Camera, A>(camera, setter));
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

LinkedListBase<Camera, 0> Camera::smCameraList;
LinkedListBase<Camera, 1> Camera::smOrthoCameraList;

Camera::Camera()
{
    mViewMatrix.Identity();
    mProjectionMatrix.Identity();
    // The links of both lists start null so the camera counts as detached before push_back; the
    // ortho links stay null unless GetOrthoCamera adds the camera.
    ListNode<Camera, 0>::mpPrev = ListNode<Camera, 0>::mpNext = nullptr;
    ListNode<Camera, 1>::mpPrev = ListNode<Camera, 1>::mpNext = nullptr;
    smCameraList.push_back(this);
}

Camera::~Camera()
{
    // A pushed camera is taken off its scene's view stack first, while the agent and its scene can
    // still be reached.
    if (mbPushed) {
        if (Agent* agent = mpAgent.Get(); agent && agent->mpScene)
            agent->mpScene->PopViewCamera(this);
        mbPushed = false;
    }
    if (Agent* agent = mpAgent.Get()) {
        // Removes every key binding made by SetAgent that would call back into this camera.
        if (PropertySet* props = agent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    smCameraList.remove(this);
    smOrthoCameraList.remove(this);
    mpAgent = nullptr;
    RemoveFromNode();
}

void Camera::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Only agents with runtime properties whose module flag is on get a camera.
    if (!agent || !agent->GetRuntimeProperties() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    Camera* camera = new Camera;
    camera->SetAgent(agent);
    AttachAgentModule(*agent, camera);
}

void Camera::InstallModule() { SetAgentModuleSetup(eModuleCamera, &Camera::OnSetupAgent); }

void Camera::SetAgent(Ptr<Agent> agent)
{
    // Leaves the old node and drops the old agent's bindings first, so a retargeted camera no
    // longer reacts to its previous agent.
    RemoveFromNode();
    if (Agent* old = mpAgent.Get()) {
        if (PropertySet* props = old->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = agent;
    // Forces the next view or culling query to refold the planes through the new node.
    mbTransformDirty = true;
    if (!agent)
        return;
    // As a node listener the camera gets OnTransformChanged, which sets the dirty flag, whenever
    // the node moves.
    if (agent->mpNode)
        agent->mpNode->AddListener(this);
    PropertySet* props = agent->GetRuntimeProperties();
    if (!props)
        return;
    Bind<float>(props, "Field of View", this, &Camera::SetHFOV);
    Bind<float>(props, "Clip Plane - Near", this, &Camera::SetNearClip);
    Bind<float>(props, "Clip Plane - Far", this, &Camera::SetFarClip);
    Bind<bool>(props, "Camera Push", this, &Camera::PushCamera);
    Bind<bool>(props, "Cull Objects", this, &Camera::SetCullObjects);
    Bind<bool>(props, "Depth Of Field Enabled", this, &Camera::SetDOFEnabled);
    Bind<float>(props, "Depth Of Field - Near", this, &Camera::SetDOFNear);
    Bind<float>(props, "Depth Of Field - Far", this, &Camera::SetDOFFar);
    Bind<float>(props, "Depth Of Field Fall Off - Near", this, &Camera::SetDOFNearFallOff);
    Bind<float>(props, "Depth Of Field Fall Off - Far", this, &Camera::SetDOFFarFallOff);
    Bind<bool>(props, "FX Color Enabled", this, &Camera::SetFXColorActive);
    Bind<Color>(props, "FX Color Tint", this, &Camera::SetFXColor);
    Bind<float>(props, "FX Color Opacity", this, &Camera::SetFXColorOpacity);
    Bind<bool>(props, "FX Levels Enabled", this, &Camera::SetFXLevelsActive);
    Bind<float>(props, "FX Levels Black Point", this, &Camera::SetFXLevelsBlack);
    Bind<float>(props, "FX Levels White Point", this, &Camera::SetFXLevelsWhite);
    Bind<float>(props, "FX Levels Intensity", this, &Camera::SetFXLevelsIntensity);
    Bind<float>(props, "FX Levels Saturation R", this, &Camera::SetFXSatR);
    Bind<float>(props, "FX Levels Saturation G", this, &Camera::SetFXSatG);
    Bind<float>(props, "FX Levels Saturation B", this, &Camera::SetFXSatB);
    Bind<float>(props, "FX Levels Saturation RGB", this, &Camera::SetFXSatRGB);
    // Replays each key's current value through the setters just bound, so the camera starts with
    // the agent's stored settings; with the -1 defaults the first field of view and clip values
    // always differ and so take effect.
    props->CallAllCallbacks(this);
}

// --- screen and field of view -----------------------------------------------------------------------

bool Camera::GetScreenRect(float& left, float& top, float& width, float& height, float& aspect)
{
    // The device rectangle gates every query: without a game window the method fails even when the
    // aspect is forced.
    int l = 0, t = 0, r = 0, b = 0;
    if (!RenderWindowServices::Get().GetDeviceRect(l, t, r, b))
        return false;
    if (RenderDevice::sbForceAspectRatio) {
        const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
        l = viewport.mLeft;
        t = viewport.mTop;
        r = viewport.mRight;
        b = viewport.mBottom;
    }
    left = float(l);
    top = float(t);
    width = float(r - l);
    height = float(b - t);
    if (RenderDevice::sbForceAspectRatio)
        aspect = RenderDevice::GetGameContentAspectRatio();
    else
        aspect = height != 0.0f ? width / height : 0.0f;  // a zero-sized window has no shape
    return true;
}

void Camera::GetAdjustedFOV(float& horizontal, float& vertical)
{
    float left, top, width, height, aspect;
    if (!GetScreenRect(left, top, width, height, aspect))
        return;
    // Example: mHFOV 60 gives a vertical angle of 45 degrees, 0.785 radians; on a 16:9 screen
    // (aspect 1.778) the horizontal angle is 1.396 radians, 80 degrees.
    vertical = mHFOV / 1.3333334f * kDegreesToRadians;
    horizontal = vertical * aspect;
}

void Camera::SetHFOV(float degrees)
{
    if (degrees == mHFOV)
        return;
    mHFOV = degrees;
    // Without a window mHFOV still changes, but the planes keep their old shape until
    // RebuildPlanes next succeeds.
    RebuildPlanes();
}

void Camera::RebuildPlanes()
{
    float left, top, width, height, aspect;
    if (!GetScreenRect(left, top, width, height, aspect))
        return;
    // Ortho sides are axis-aligned with distance 0 here; SetOrthoParameters later sets their
    // distances.
    if (mbOrthoCamera) {
        mSidePlanes[eSideRight] = Plane(Vector3(-1.0f, 0.0f, 0.0f), 0.0f);
        mSidePlanes[eSideLeft] = Plane(Vector3(1.0f, 0.0f, 0.0f), 0.0f);
        mSidePlanes[eSideBottom] = Plane(Vector3(0.0f, -1.0f, 0.0f), 0.0f);
        mSidePlanes[eSideTop] = Plane(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    } else {
        float h = 0.0f, v = 0.0f;
        GetAdjustedFOV(h, v);
        // Each perspective side normal is turned by half the field of view about Up or Right, so
        // all four planes pass through the eye (distance 0); with h 1.396 each side turns by 0.698
        // radians.
        mSidePlanes[eSideRight] = Plane(Vector3(-1.0f, 0.0f, 0.0f) * Quaternion(Vector3::Up, h * 0.5f), 0.0f);
        mSidePlanes[eSideLeft] = Plane(Vector3(1.0f, 0.0f, 0.0f) * Quaternion(Vector3::Up, -h * 0.5f), 0.0f);
        mSidePlanes[eSideBottom] = Plane(Vector3(0.0f, -1.0f, 0.0f) * Quaternion(Vector3::Right, v * 0.5f), 0.0f);
        mSidePlanes[eSideTop] = Plane(Vector3(0.0f, 1.0f, 0.0f) * Quaternion(Vector3::Right, -v * 0.5f), 0.0f);
    }
    mbTransformDirty = true;
}

void Camera::ResetAllCamerasFOV()
{
    // The side planes depend on the screen aspect, so every camera, agent or shared, is rebuilt.
    for (Camera* camera = smCameraList.mpHead; camera; camera = camera->ListNode<Camera, 0>::mpNext)
        camera->RebuildPlanes();
}

void Camera::SetNearClip(float distance)
{
    if (distance == mNearClip)
        return;
    mNearClip = distance;
    // The plane lies at z equal to the distance with its normal facing +z, the view direction.
    mNearPlane = Plane(Vector3(0.0f, 0.0f, 1.0f), -distance);
    mbTransformDirty = true;
}

void Camera::SetFarClip(float distance)
{
    if (distance == mFarClip)
        return;
    mFarClip = distance;
    mFarPlane = Plane(Vector3(0.0f, 0.0f, -1.0f), distance);
    mbTransformDirty = true;
}

void Camera::PushCamera(bool push)
{
    // The equality check keeps a repeated push from stacking the camera twice; the flag records
    // the request even when there is no scene to push to.
    if (push == mbPushed)
        return;
    mbPushed = push;
    Agent* agent = mpAgent.Get();
    if (!agent || !agent->mpScene)
        return;
    if (push)
        agent->mpScene->PushViewCamera(this);
    else
        agent->mpScene->PopViewCamera(this);
}

// --- projections ------------------------------------------------------------------------------------

void Camera::SetOrthoCamera(bool ortho)
{
    // Shared cameras from GetOrthoCamera are locked, so their ready projection is never rebuilt.
    if (mbOrthoLocked)
        return;
    mbOrthoCamera = ortho;
    RebuildOrthoProjection();
}

void Camera::SetOrthoParameters(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    if (mbOrthoLocked)
        return;
    mOrthoLeft = left;
    mOrthoRight = right;
    mOrthoBottom = bottom;
    mOrthoTop = top;
    mOrthoNear = nearZ;
    mOrthoFar = farZ;
    RebuildOrthoProjection();
    // Only plane distances change here; the normals stay as RebuildPlanes last built them.
    mNearPlane.mD = nearZ;
    mFarPlane.mD = farZ;
    mSidePlanes[eSideRight].mD = std::fabs(left);
    mSidePlanes[eSideLeft].mD = std::fabs(right);
    mSidePlanes[eSideBottom].mD = std::fabs(bottom);
    mSidePlanes[eSideTop].mD = std::fabs(top);
    mbTransformDirty = true;
}

void Camera::RebuildOrthoProjection()
{
    if (!mbOrthoCamera)
        return;
    // Agent cameras get a right-handed matrix to match MatrixLookAtRH in UpdateTransform;
    // agentless ones get a left-handed one.
    if (mpAgent)
        MatrixOrthographicOffCenterRH(&mProjectionMatrix, mOrthoLeft, mOrthoRight, mOrthoBottom, mOrthoTop, mOrthoNear,
                                      mOrthoFar);
    else
        MatrixOrthographicOffCenterLH(&mProjectionMatrix, mOrthoLeft, mOrthoRight, mOrthoBottom, mOrthoTop, mOrthoNear,
                                      mOrthoFar);
    // UpdateTransform replaces this identity view for cameras with a node.
    mViewMatrix.Identity();
}

Matrix4& Camera::GetProjectionMatrix()
{
    // Ortho projections stay as built; a perspective one is built once per frame, so a
    // field-of-view or clip change later in the same frame shows from the next frame. The -1 start
    // stamp forces the first build.
    if (mbOrthoCamera || mProjectionFrame == Metrics::mFrameNum)
        return mProjectionMatrix;
    float left, top, width, height, aspect;
    if (!GetScreenRect(left, top, width, height, aspect) || height == 0.0f)
        return mProjectionMatrix;
    float h = 0.0f, v = 0.0f;
    GetAdjustedFOV(h, v);
    if (RenderDevice::sbForceAspectRatio) {
        MatrixPerspectiveFovRH(&mProjectionMatrix, v, aspect, mNearClip, mFarClip);
    } else {
        // c is the view height at the near plane and c times the screen ratio its width; near 0.1
        // and v 0.785 give c 0.0828, and an 800 by 600 window gives width 0.1105.
        const float c = 2.0f * mNearClip * std::tan(v * 0.5f);
        MatrixPerspectiveRH(&mProjectionMatrix, c * width / height, c, mNearClip, mFarClip);
    }
    mProjectionFrame = Metrics::mFrameNum;
    return mProjectionMatrix;
}

Transform Camera::NodeTransform()
{
    Agent* agent = mpAgent.Get();
    // Without an agent or node the camera sits at the origin looking down +z.
    return agent && agent->mpNode ? agent->mpNode->GetGlobalTransform() : Transform::kIdentity;
}

void Camera::UpdateTransform()
{
    if (!mbTransformDirty)
        return;
    const Transform world = NodeTransform();
    // Order near, right, left, bottom, top; the far plane is not folded in, so culling tests five
    // planes.
    mWorldPlanes[0] = mNearPlane;
    for (int i = 0; i < 4; ++i)
        mWorldPlanes[i + 1] = mSidePlanes[i];
    for (Plane& plane : mWorldPlanes)
        plane.TransformBy(world);
    Agent* agent = mpAgent.Get();
    if (agent && agent->mpNode) {
        const Vector3 eye = world.mTrans;
        MatrixLookAtRH(&mViewMatrix, eye, eye + agent->mpNode->Forward(), agent->mpNode->Up());
    } else if (!mbOrthoCamera) {
        mViewMatrix.Identity();
    }
    mbTransformDirty = false;
}

Matrix4& Camera::GetViewMatrix()
{
    // Shared ortho cameras have no agent and skip the update, keeping their identity view.
    if (!mbOrthoCamera || mpAgent)
        UpdateTransform();
    return mViewMatrix;
}

// --- visibility -------------------------------------------------------------------------------------

bool Camera::Visible(const BoundingBox& box, const Transform& transform, const Vector3& scale)
{
    if (!mbCullObjects)
        return true;
    if (mbOrthoCamera && !mpAgent)
        return true;  // no world planes: everything is drawn
    UpdateTransform();
    Matrix4 object;
    // The corners are moved into world space by scale, then rotation, then translation, to be
    // tested against the world planes.
    MatrixTransformation(&object, scale, transform.mRot, transform.mTrans);
    Vector3 corners[8];
    box.GetCorners(corners);
    for (Vector3& corner : corners) {
        const Vector4 p = Vector4(corner, 1.0f) * object;
        corner = Vector3(p.x, p.y, p.z);
    }
    // A box is culled only when all eight corners lie behind one plane; a box near a frustum edge
    // but outside it may still count as visible.
    for (const Plane& plane : mWorldPlanes) {
        bool anyInside = false;
        for (const Vector3& corner : corners)
            anyInside = anyInside || plane.Distance(corner) > 0.0f;
        if (!anyInside)
            return false;
    }
    return true;
}

bool Camera::Visible(const Sphere& sphere, const Transform& transform, const Vector3& scale)
{
    if (mbOrthoCamera && !mpAgent)
        return true;
    UpdateTransform();
    const Vector3 centre = sphere.mCenter * transform;
    // The radius grows by the largest axis scale: radius 1 with scale (1, 3, 2) becomes 3, so a
    // centre 2.5 behind a plane is kept.
    float largest = scale.x;
    if (scale.y > largest)
        largest = scale.y;
    if (scale.z > largest)
        largest = scale.z;
    const float radius = sphere.mRadius * largest;
    for (const Plane& plane : mWorldPlanes) {
        const float d = plane.Distance(centre);
        if (d < 0.0f && -d > radius)
            return false;
    }
    return true;
}

bool Camera::PointInFrustrum(const Vector3& p)
{
    // The point is in camera space: depth is tested on z against the clip distances, and the sides
    // against the camera-space side planes, which pass through the eye.
    if (!(mNearClip <= p.z && p.z <= mFarClip))
        return false;
    for (const Plane& plane : mSidePlanes) {
        if (!(plane.Distance(p) >= 0.0f))
            return false;
    }
    return true;
}

// --- window and viewport conversions ----------------------------------------------------------------

Vector2 Camera::DeviceToViewport(const Vector2& p)
{
    int l = 0, t = 0, r = 0, b = 0;
    if (!RenderWindowServices::Get().GetDeviceRect(l, t, r, b))
        return Vector2(0.0f, 0.0f);
    const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
    // Only the logical viewport's origin is subtracted; the device rectangle merely gates the
    // call.
    return Vector2(p.x - float(viewport.mLeft), p.y - float(viewport.mTop));
}

Vector2 Camera::ViewportRelativeToAbsolute(const Vector2& r)
{
    const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
    // Clamped to 0..1, then scaled: (0.5, 2) on an 800 by 600 viewport gives (400, 600).
    return Vector2(Clamp(r.x, 0.0f, 1.0f) * float(viewport.mRight - viewport.mLeft),
                   Clamp(r.y, 0.0f, 1.0f) * float(viewport.mBottom - viewport.mTop));
}

Vector3 Camera::ViewportPosToDirVector(int x, int y)
{
    float left, top, w, h, aspect;
    if (!GetScreenRect(left, top, w, h, aspect) || w == 0.0f || h == 0.0f)
        return Vector3(0.0f, 0.0f, 1.0f);
    float fx = float(x), fy = float(y);
    if (RenderDevice::sbForceAspectRatio) {
        // Positions are clamped to the rectangle only while the aspect is forced.
        fx = Clamp(fx, 0.0f, w);
        fy = Clamp(fy, 0.0f, h);
    }
    float hfov = 0.0f, vfov = 0.0f;
    GetAdjustedFOV(hfov, vfov);
    // The z term is the focal distance in pixels: 600 high with v 0.785 gives 300 / 0.414 = 724.
    // Screen x and y are flipped about the centre because camera right is -x and window y grows
    // downward; the centre pixel maps to straight ahead.
    Vector3 dir(w * 0.5f - fx, h * 0.5f - fy, (h * 0.5f) / std::tan(vfov * 0.5f));
    // Only the node's rotation applies: the result is a world direction, not a position.
    dir = dir * NodeTransform().mRot;
    dir.Normalize();
    return dir;
}

Vector3 Camera::DevicePosToDirVector(int x, int y)
{
    const Vector2 p = DeviceToViewport(Vector2(float(x), float(y)));
    // The viewport position is truncated to whole pixels.
    return ViewportPosToDirVector(int(p.x), int(p.y));
}

Vector3 Camera::ScreenPosToViewportPos(int x, int y, float depth, bool clamp)
{
    float left, top, w, h, aspect;
    if (!GetScreenRect(left, top, w, h, aspect))
        return Vector3(0.0f, 0.0f, 0.0f);
    if (w == 0.0f || h == 0.0f)
        return Vector3(0.0f, 0.0f, 1.0f);
    float fx = float(x), fy = float(y);
    // Only when clamping are left and top subtracted; otherwise positions are taken as already
    // relative to the rectangle.
    if (clamp) {
        fx = Clamp(fx - left, 0.0f, w);
        fy = Clamp(fy - top, 0.0f, h);
    }
    const Transform world = NodeTransform();
    // The depth is taken into camera space through the inverse world transform, and k scales pixel
    // offsets from the centre to camera units at that depth before the point goes back to world
    // space.
    const float z = (Vector3(0.0f, 0.0f, depth) / world).z;
    float hfov = 0.0f, vfov = 0.0f;
    GetAdjustedFOV(hfov, vfov);
    const float k = z / ((h * 0.5f) / std::tan(vfov * 0.5f));
    return Vector3(k * (w * 0.5f - fx), k * (h * 0.5f - fy), z) * world;
}

Vector3 Camera::WorldPosToViewportPos(const Vector3& p)
{
    float left, top, w, h, aspect;
    if (!GetScreenRect(left, top, w, h, aspect) || w == 0.0f || h == 0.0f)
        return Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 c = p / NodeTransform();
    // A zero depth becomes a tiny negative one to avoid dividing by zero, and the returned z
    // carries it. A point on the view axis maps to (0.5, 0.5); points behind the camera have
    // negative z.
    const float z = c.z == 0.0f ? -0.000001f : c.z;
    float hfov = 0.0f, vfov = 0.0f;
    GetAdjustedFOV(hfov, vfov);
    const float m = (h * 0.5f) / std::tan(vfov * 0.5f);
    return Vector3((w * 0.5f - m * c.x / z) / w, (h * 0.5f - m * c.y / z) / h, z);
}

float Camera::GetPixelScale(const Vector3& world) { return GetPixelScale(world, 0.0f, 0.0f); }

float Camera::GetPixelScale(const Vector3& world, float maxDepth, float minDepth)
{
    float z = (world / NodeTransform()).z;
    // Only the truncated magnitude is compared, and a zero bound is off; the clamp keeps the sign.
    // Example: z -123.7 with maxDepth 100 gives a 123, so z becomes -100.
    const float sign = z >= 0.0f ? 1.0f : -1.0f;
    // The depth truncated to a whole number (as a float: no overflow for any input).
    const float a = std::trunc(std::fabs(z));
    if (maxDepth != 0.0f && a > maxDepth)
        z = sign * maxDepth;
    if (minDepth != 0.0f && minDepth > a)
        z = sign * minDepth;
    float h = 0.0f, v = 0.0f;
    GetAdjustedFOV(h, v);
    // The scale grows linearly with depth and with the tangent of half the horizontal field of
    // view.
    return 0.2f * std::tan(h * 0.5f) * z;
}

bool Camera::FitOrthoCameraToSphere(const Sphere& sphere, const Vector3& direction)
{
    Agent* agent = mpAgent.Get();
    if (!agent || !mbOrthoCamera)
        return false;
    float r = sphere.mRadius, backOff, farDistance;
    // Spheres of radius 0.005 or less are treated as 0.005. Example: r 10 gives a back-off of 11
    // and a far distance of 60; r 2 gives 2.2 and the floor of 50.
    if (r > 0.005f) {
        backOff = 1.1f * r;
        farDistance = 6.0f * r > 50.0f ? 6.0f * r : 50.0f;
    } else {
        r = 0.005f;
        backOff = 0.0055f;
        farDistance = 50.0f;
    }
    // Bounds go in as left -r, right r, bottom r, top -r, with the clip planes set to match.
    SetOrthoParameters(-r, r, r, -r, 0.1f, farDistance);
    SetNearClip(0.1f);
    SetFarClip(farDistance);
    // The camera is placed 1.1 radii back from the centre against the direction, so the sphere
    // lies between the 0.1 near plane and the far plane.
    if (agent->mpNode)
        agent->mpNode->SetWorldPosition(sphere.mCenter - direction * backOff);
    return true;
}

void Camera::GetDOFParameters(float& farDistance, float& nearDistance, float& farRamp, float& nearRamp) const
{
    farDistance = mDOFFar;
    nearDistance = mDOFNear;
    farRamp = mDOFFarRamp;
    nearRamp = mDOFNearRamp;
}

// --- shared orthographic cameras --------------------------------------------------------------------

Camera* Camera::GetOrthoCamera(const Matrix4& projection)
{
    for (Camera* camera = smOrthoCameraList.mpHead; camera; camera = camera->ListNode<Camera, 1>::mpNext) {
        // Matches by exact bytes, so equal floats with different bits (0 and -0) get separate
        // cameras.
        if (std::memcmp(&camera->mProjectionMatrix, &projection, sizeof(Matrix4)) == 0)
            return camera;
    }
    Camera* camera = new Camera;
    // Locked, so the ortho setters never change the shared matrix; with no agent the view stays
    // identity and both Visible checks return true.
    camera->mbOrthoCamera = true;
    camera->mbOrthoLocked = true;
    camera->mProjectionMatrix = projection;
    camera->mViewMatrix.Identity();
    smOrthoCameraList.push_back(camera);
    return camera;
}

void Camera::Shutdown()
{
    // The list is emptied before each delete, which also runs the destructor's list removals.
    while (Camera* camera = smOrthoCameraList.mpHead) {
        smOrthoCameraList.remove(camera);
        delete camera;
    }
}

void Camera::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static storage gives each member description program lifetime.
    static MetaMemberDescription sAgent, sHFOV, sNear, sFar, sDOFNear, sDOFFar, sDOFNearRamp, sDOFFarRamp, sDOFEnabled,
        sColorActive, sColor, sColorOpacity, sLevelsActive, sLevelsBlack, sLevelsWhite, sLevelsIntensity;
    ZQ_META_MEMBER(pDesc, sAgent, Camera, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, sHFOV, Camera, mHFOV, 0);
    ZQ_META_MEMBER(pDesc, sNear, Camera, mNearClip, 0);
    ZQ_META_MEMBER(pDesc, sFar, Camera, mFarClip, 0);
    ZQ_META_MEMBER(pDesc, sDOFNear, Camera, mDOFNear, 0);
    ZQ_META_MEMBER(pDesc, sDOFFar, Camera, mDOFFar, 0);
    ZQ_META_MEMBER(pDesc, sDOFNearRamp, Camera, mDOFNearRamp, 0);
    ZQ_META_MEMBER(pDesc, sDOFFarRamp, Camera, mDOFFarRamp, 0);
    ZQ_META_MEMBER(pDesc, sDOFEnabled, Camera, mbDOFEnabled, 0);
    ZQ_META_MEMBER(pDesc, sColorActive, Camera, mFXColorActive, 0);
    ZQ_META_MEMBER(pDesc, sColor, Camera, mFXColor, 0);
    ZQ_META_MEMBER(pDesc, sColorOpacity, Camera, mFXColorOpacity, 0);
    ZQ_META_MEMBER(pDesc, sLevelsActive, Camera, mFXLevelsActive, 0);
    ZQ_META_MEMBER(pDesc, sLevelsBlack, Camera, mFXLevelsBlack, 0);
    ZQ_META_MEMBER(pDesc, sLevelsWhite, Camera, mFXLevelsWhite, 0);
    ZQ_META_MEMBER(pDesc, sLevelsIntensity, Camera, mFXLevelsIntensity, 0);
}
