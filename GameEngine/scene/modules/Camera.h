#pragma once
// The camera agent module. An agent whose property set descends from "module_camera.prop" gets
// one Camera, hung on its node, that turns the agent's transform and camera keys into a view
// matrix, a projection matrix and frustum planes; scenes render with their top camera, and render
// objects, shadows, picking and scripts ask it what is visible and where window positions lie.
//
// Camera space: forward +z, up +y, Vector3::Right (-1, 0, 0); window y grows downward; relative
// viewport positions run from (0, 0) top left to (1, 1) bottom right. The stored field of view is
// the horizontal angle in degrees of a 4:3 picture: the vertical angle is mHFOV / (4/3), and the
// horizontal one that times the screen's aspect ratio (both linear in the angle).
//
// The screen rectangle is the render device's logical viewport with the game's content aspect
// ratio while the aspect ratio is forced (letter-boxing), else the game window's device rectangle
// and its own ratio. Without a game window field-of-view queries leave their outputs alone, planes
// are not rebuilt and conversions return fixed vectors; a zero-sized rectangle makes direction
// queries return (0, 0, 1).
//
// The perspective projection is rebuilt at most once a frame (stamped with the frame number); the
// world planes and view matrix only after the node moved or a plane changed (the dirty flag, set
// by OnTransformChanged). Besides agent cameras a pool of shared orthographic cameras made from a
// ready projection matrix serves 2D drawing; they are locked and live until Shutdown.
// Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/math/BoundingBox.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Plane.h"
#include "core/math/Sphere.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"

class Agent;
class Camera;
class MetaClassDescription;

// Cameras are owned by their agent's node or the ortho list, not counted.
inline void PtrModifyRefCount(Camera*, int) {}

class Camera : public WeakPointerID, public NodeListener, public ListNode<Camera, 0>, public ListNode<Camera, 1> {
public:
    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Cameras come from the engine heap.
    static void* operator new(size_t bytes) { return MacHeap::Alloc(int(bytes)); }
    static void operator delete(void* block) { MacHeap::Free(block); }

    void OnTransformChanged() override { mbTransformDirty = true; }

    // Module set-up: a camera for an agent whose set descends from the module file.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    // Installs OnSetupAgent in the module table (scene registration at program start).
    static void InstallModule();

    void SetAgent(Ptr<Agent> agent);
    Agent* GetAgent() const { return mpAgent; }

    void SetHFOV(float degrees);
    void SetNearClip(float distance);
    void SetFarClip(float distance);
    void PushCamera(bool push);
    void SetCullObjects(bool cull) { mbCullObjects = cull; }
    void SetDOFEnabled(bool on) { mbDOFEnabled = on; }
    void SetDOFNear(float v) { mDOFNear = v; }
    void SetDOFFar(float v) { mDOFFar = v; }
    void SetDOFNearFallOff(float v) { mDOFNearRamp = v; }
    void SetDOFFarFallOff(float v) { mDOFFarRamp = v; }
    void SetFXColorActive(bool on) { mFXColorActive = on; }
    void SetFXColor(Color c) { mFXColor = c; }
    void SetFXColorOpacity(float v) { mFXColorOpacity = v; }
    void SetFXLevelsActive(bool on) { mFXLevelsActive = on; }
    void SetFXLevelsBlack(float v) { mFXLevelsBlack = v; }
    void SetFXLevelsWhite(float v) { mFXLevelsWhite = v; }
    void SetFXLevelsIntensity(float v) { mFXLevelsIntensity = v; }
    void SetFXSatR(float v) { mFXSatR = v; }
    void SetFXSatG(float v) { mFXSatG = v; }
    void SetFXSatB(float v) { mFXSatB = v; }
    void SetFXSatRGB(float v) { mFXSatRGB = v; }

    void SetOrthoCamera(bool ortho);
    void SetOrthoParameters(float left, float right, float bottom, float top, float nearZ, float farZ);

    // Horizontal and vertical field of view in radians; untouched without a game window.
    void GetAdjustedFOV(float& horizontal, float& vertical);
    Matrix4& GetProjectionMatrix();
    Matrix4& GetViewMatrix();

    bool Visible(const BoundingBox& box, const Transform& transform, const Vector3& scale);
    bool Visible(const Sphere& sphere, const Transform& transform, const Vector3& scale);
    bool PointInFrustrum(const Vector3& cameraSpacePoint);

    Vector2 DeviceToViewport(const Vector2& windowPosition);
    Vector2 ViewportRelativeToAbsolute(const Vector2& relative);
    Vector3 ViewportPosToDirVector(int x, int y);
    Vector3 DevicePosToDirVector(int x, int y);
    Vector3 ScreenPosToViewportPos(int x, int y, float depth, bool clamp);
    Vector3 WorldPosToViewportPos(const Vector3& world);
    float GetPixelScale(const Vector3& world);
    float GetPixelScale(const Vector3& world, float maxDepth, float minDepth);

    bool FitOrthoCameraToSphere(const Sphere& sphere, const Vector3& direction);
    void GetDOFParameters(float& farDistance, float& nearDistance, float& farRamp, float& nearRamp) const;

    static Camera* GetOrthoCamera(const Matrix4& projection);
    static void ResetAllCamerasFOV();
    static void Shutdown();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Matrix4 mViewMatrix;
    Matrix4 mProjectionMatrix;
    int mProjectionFrame = -1;
    Ptr<Agent> mpAgent;
    float mHFOV = -1.0f;
    float mNearClip = -1.0f;
    float mFarClip = -1.0f;
    bool mbCullObjects = false;
    bool mbOrthoCamera = false;
    bool mbOrthoLocked = false;
    float mOrthoLeft = 0.0f, mOrthoRight = 1.0f, mOrthoTop = 0.0f, mOrthoBottom = 1.0f, mOrthoNear = 0.0f,
          mOrthoFar = 1.0f;
    bool mFXColorActive = false;
    Color mFXColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mFXColorOpacity = 0.0f;
    bool mFXLevelsActive = false;
    float mFXLevelsBlack = 0.0f, mFXLevelsWhite = 0.0f, mFXLevelsIntensity = 0.0f;
    float mFXSatR = 0.0f, mFXSatG = 0.0f, mFXSatB = 0.0f, mFXSatRGB = 0.0f;
    Plane mNearPlane, mFarPlane;
    enum { eSideRight, eSideLeft, eSideBottom, eSideTop };
    Plane mSidePlanes[4];
    bool mbPushed = false;
    bool mbTransformDirty = true;
    // Near, right, left, bottom, top.
    Plane mWorldPlanes[5];
    float mDOFNear = 2.0f, mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f, mDOFFarRamp = 4.0f;
    bool mbDOFEnabled = false;
    // The strength of the shadow this camera maps when it is a light camera: written by the
    // scene's shadow-light manager each frame, read by the shadow parameters of the effects.
    float mShadowStrength = 1.0f;

    static LinkedListBase<Camera, 0> smCameraList;
    static LinkedListBase<Camera, 1> smOrthoCameraList;

private:
    // The screen rectangle (left, top, width, height) and its aspect ratio; false without a window.
    static bool GetScreenRect(float& left, float& top, float& width, float& height, float& aspect);
    void RebuildPlanes();
    void RebuildOrthoProjection();
    void UpdateTransform();
    Transform NodeTransform();
};

ZQ_META_CLASS_NAME(Camera);
