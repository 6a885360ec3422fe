// Drawing a mesh object: preparing it for the mesh its handle yields (textures, animated-vertex
// buffers, the property callbacks again), and queuing its drawing each frame. Render builds one
// template instance per object (matrices, after-effect values); every triangle set makes its own
// instance from it (parameter sets, render states, streams, primitives) and queues copies of it
// into the pass lists its settings and the requested passes call for, each with the set's effect
// of the list's slot. Nothing is drawn here and nothing comes from the engine heap while queuing:
// instances, records and most parameter sets live in the manager's per-frame heap.
//
// When that heap runs dry the object stops queuing for the frame (one console line); what it had
// queued stays valid. Main thread only.

#include "mesh/RenderObject_Mesh.h"

#include "core/debug/ConsoleBase.h"
#include "core/math/Matrix4.h"
#include "effects/EffectServices.h"
#include "mesh/MeshSkeletonServices.h"
#include "mesh/ZqCullingModes.h"

#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "effects/sets/ZqEffectShadowsInterface.h"
#include "render/RenderServices.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/render/LightGroup.h"

#include <algorithm>
#include <cmath>

// Render is the per-frame entry point. It resets the failure flag, picks the skeleton, culls,
// calls PrepareToDraw and fills a template instance, then calls RenderTriangleSetFX once per
// triangle set; that method builds the set's instance through BuildTriangleSetInstance and copies
// it into lists. The object holds the state these calls share. mbQueueFailed stops every loop and
// lambda once ReportQueueFailure has run, mpSkinningMesh is rebuilt in the heap each frame for
// skinned sets, and mbEffectParametersDirty lets cartoon sets force the next frame's material
// rebuild. sBoneMatrices, defined here, is one static array shared by all mesh objects; Render
// refills it for a one-bone mesh just before that mesh's sets read it, so its contents belong to
// whichever object is queuing.
Matrix4 RenderObject_Mesh::sBoneMatrices[RenderObject_Mesh::kMaxBoneMatrices];
namespace {

typedef ZqRenderPasses P;
typedef ZqRenderStateBlock RS;

// The outline constants of cartoon objects.
constexpr float kOutlineBias = 0.01f;
constexpr float kOutlineScale = 10.0f;
constexpr float kOutlineReferenceWidth = 1024.0f;
constexpr float kOutlineDepthBefore = 1.5f;
constexpr float kOutlineDepthRange = 3.0f;
// Written as the depth comparison of every copy queued in the alpha and alpha depth-of-field
// lists, replacing the object's own z function there.
constexpr unsigned kZFuncLessEqual = 4;

bool HasPass(const ZqRenderPasses& passes, int pass) { return passes.Test(pass); }

// A parameter set of kind T from the render heap, never destroyed, put in its slot of the instance.
template <class T>
T* NewParameterSet(ZqRenderInst& instance)
{
    // Null when the heap is exhausted; the slot is then left as it was, so callers must check the
    // result and report the failure themselves.
    T* set = ZqRenderInstManager::smRenderHeap.NewNoDestruct<T>();
    if (set)
        instance.mpParameters[ZqEffectInterfaceSlot<T>::kSlot] = set;
    return set;
}

}  // namespace

// The set's shadows: a shadows set from the render heap gathers the scene's shadow maps for the
// agent (every map visible for a deformable mesh, the bone matrix as the local matrix of a one-bone
// set) and is committed when shadows fall on it.
bool MeshShadowServices::SetShadowsForAgent(ZqRenderInst& instance, Agent* agent, Camera* camera, bool deformable,
                                            bool oneBone, const Matrix4* boneMatrix)
{
    // The set is placed in the instance's shadows slot before the agent is looked at; on a false
    // return BuildTriangleSetInstance clears receiveShadows, so no shadow-buffer copy is queued
    // for the set.
    ZqEffectShadowsInterface* shadows = NewParameterSet<ZqEffectShadowsInterface>(instance);
    if (!shadows)
        return false;
    // The bone matrix is passed only for a one-bone mesh; otherwise null goes down.
    if (!shadows->SetShadowsForAgent(agent, camera, deformable, oneBone, oneBone ? boneMatrix : nullptr))
        return false;
    shadows->Commit();
    return true;
}

namespace {

// One channel as a byte: times 255, truncated toward zero, kept within 0..255.
uint32_t ChannelByte(float value)
{
    // Examples: 0.5 gives 127.5 and truncates to 127; 1.2 gives 306 and clamps to 255; negative
    // values and NaN fail the greater-than test and give 0.
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

// A mesh's bone palettes as the skin cache reads them. The palettes are bound to the skeleton
// resource by Render before any set is skinned.
class MeshSkinningPalettes final : public ZqSkinningMesh {
public:
    // Holds only the mesh pointer it was built with; Render constructs it in the per-frame heap
    // and it is never destroyed.
    explicit MeshSkinningPalettes(D3DMesh* mesh) : mpMesh(mesh) {}
    // Does nothing; a resolve request from the skin cache is ignored here.
    void ResolveBonePalette(ZqSkinningSkeleton*) override {}
    int GetBonePaletteCount() override { return mpMesh->mBonePalettes.mSize; }
    int GetBonePaletteSize(int palette) override
    {
        // An out-of-range palette reads as empty, size 0, which makes GetBonePaletteBoneIndex
        // return -1 for every entry of it.
        return palette >= 0 && palette < mpMesh->mBonePalettes.mSize ? mpMesh->mBonePalettes[palette].mSize : 0;
    }
    int GetBonePaletteBoneIndex(int palette, int entry) override
    {
        if (entry < 0 || entry >= GetBonePaletteSize(palette))
            return -1;
        return mpMesh->mBonePalettes[palette][entry].mSkeletonIndex;
    }

    D3DMesh* mpMesh;
};

}  // namespace

uint32_t RenderObject_Mesh::PackShadowColor(const Color& color)
{
    // Packs alpha, red, green, blue from high byte to low; for example a 1, r 0.5, g 0, b 0.25
    // gives 0xFF7F003F.
    return ChannelByte(color.a) << 24 | ChannelByte(color.r) << 16 | ChannelByte(color.g) << 8 | ChannelByte(color.b);
}

// --- preparing -----------------------------------------------------------------------------------

void RenderObject_Mesh::PrepareToRender() { PrepareToDraw(); }

void RenderObject_Mesh::PrepareToDraw()
{
    // Preparation runs once per object: after mbPreparedToDraw is set, later calls return at once.
    if (mhD3DMesh.IsEmpty() || IsPreparedToDraw())
        return;
    // The mesh is read through a lock held until the function returns.
    HandleLock<D3DMesh> lock;
    lock = mhD3DMesh;
    D3DMesh* mesh = lock.ObjectPointer();
    if (!mesh)
        return;

    // Indexed in step with the textures array below, so the two lists must keep the same seven
    // entries in the same order.
    static const char* const kKinds[] = {"diffuse map", "detail map",         "light map",  "env map",
                                         "bump map",    "specular color map", "ambient map"};
    for (int i = 0; i < mesh->mTriangleSets.mSize; ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        Handle<ZqTexture>* const textures[] = {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap,
                                               &set.mhEnvMap,     &set.mhBumpMap,   &set.mhSpecularColorMap,
                                               &set.mhAmbientMap};
        for (int k = 0; k < 7; ++k) {
            Handle<ZqTexture>& texture = *textures[k];
            HandleObjectInfo* record = texture.GetHandleObjectInfo();
            // Handles without a record are skipped.
            if (!record)
                continue;
            // A load is requested only for a texture not yet loaded; the check after it catches a
            // load that failed now or before, so each failed texture is logged once per set that
            // names it, on this one preparing call.
            if (!texture.Loaded())
                record->Load(String());
            if (texture.LoadFailed()) {
                ConsoleBase::Log(0) << "Mesh: \"" << mesh->mName << "\" failed to load " << kKinds[k] << " \""
                                    << texture.GetObjectName() << "\".\n";
            }
        }
    }

    // Both buffers are sized from the mesh's animated vertex count and created only if absent.
    if (mesh->mAnimatedVertexCount > 0) {
        if (!mpAnimatedPositions) {
            mpAnimatedPositions = new ZqVertexBuffer();
            mpAnimatedPositions->CreateStream(mesh->mAnimatedVertexCount, 12, 1, 1);
            mpAnimatedPositions->AddVertexComponent(0, 0, 3, 1);
        }
        if (!mpAnimatedNormals) {
            mpAnimatedNormals = new ZqVertexBuffer();
            mpAnimatedNormals->CreateStream(mesh->mAnimatedVertexCount, 12, 2, 1);
            mpAnimatedNormals->AddVertexComponent(2, 0, 3, 1);
        }
    }

    // The callbacks run after the prepared flag is set, so a callback that calls PrepareToDraw
    // again returns at once.
    mRenderMeshID = mesh->mRenderID;
    mbPreparedToDraw = true;
    if (Agent* agent = GetAgent()) {
        if (PropertySet* props = agent->GetRuntimeProperties())
            props->CallAllCallbacks(this);
    }
}

bool RenderObject_Mesh::DoVisibilityTest()
{
    // Only culling-enabled rigid meshes take the visibility test; deformable meshes, empty handles
    // and a null object pointer report false.
    if (!mbCulling || mhD3DMesh.IsEmpty())
        return false;
    const D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    return mesh && !mesh->mbDeformable;
}

bool RenderObject_Mesh::CheckForceZPass() const
{
    const D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.ObjectPointer();
    if (!mesh)
        return false;
    // A mesh forces the alpha pre-Z pass when any one of its sets uses kBlendAlpha.
    for (int i = 0; i < mesh->mTriangleSets.mSize; ++i) {
        if (mesh->mTriangleSets[i].mAlphaMode == kBlendAlpha)
            return true;
    }
    return false;
}

bool RenderObject_Mesh::GetNeedLocalPreZPass() const
{
    // The scan runs only on the first call for this object; its answer is cached in mbForceZPass.
    if (!mbForceZPassChecked) {
        mbForceZPass = CheckForceZPass();
        mbForceZPassChecked = true;
    }
    // With a forced mesh mbZ3DAlpha alone decides; otherwise the object also needs a constant
    // alpha from 0 up to but not including 1, so 0.5 qualifies and 1.0 does not.
    if (mbForceZPass)
        return mbZ3DAlpha;
    return mbZ3DAlpha && mbConstantAlpha && mAlphaStreamValue >= 0.0f && mAlphaStreamValue < 1.0f;
}

void RenderObject_Mesh::_RebuildEffectParameters()
{
    D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.ObjectPointer();
    if (!mesh)
        return;
    // The shorter of the two lists decides; sets without a matching instance, or instances without
    // a set, are left untouched.
    const int count = std::min(mTriangleSetInstances.mSize, mesh->mTriangleSets.mSize);
    for (int i = 0; i < count; ++i) {
        ZqEffectMaterialInterface& material = mTriangleSetInstances[i].mMaterialParameters;
        material.SetParameters(mesh->mTriangleSets[i], this);
        material.Commit();
    }
    // The flag is cleared even when some instances were skipped, so the rebuild runs again only
    // when something sets the flag.
    mbEffectParametersDirty = false;
}

// --- queuing -------------------------------------------------------------------------------------

void RenderObject_Mesh::SetCartoonOutlineValues(Camera* camera)
{
    Agent* agent = GetAgent();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    // Without an agent, scene, camera or node, the after-effect values keep whatever the last
    // cartoon object wrote.
    if (!agent || !scene || !camera || !agent->GetNode())
        return;
    const float a = scene->mFXCartoonSize;
    const float b = scene->mFXCartoonColorSize;
    // Both sizes are clamped into 0..1, with non-positive values giving 0. Example: size 0.5 and
    // pixel scale s give d1 = (1 - 0.5 + 0.01) * 10 * s = 5.1 * s.
    const float nearSize = a > 0.0f ? std::min(a, 1.0f) : 0.0f;
    const float farSize = b > 0.0f ? std::min(b, 1.0f) : 0.0f;
    // The node's origin carried through its global transform, i.e. its world position.
    const Vector3 origin = Vector3(0.0f, 0.0f, 0.0f) * agent->GetNode()->GetGlobalTransform();
    const float s = camera->GetPixelScale(origin);
    const float d1 = (1.0f - nearSize + kOutlineBias) * kOutlineScale * s;
    const float d2 = (1.0f - farSize + kOutlineBias) * kOutlineScale * s;
    unsigned long width = 0, height = 0;
    RenderDevice::GetBackBufferResolution(width, height);
    // width / 2 is integer division on the back buffer width; at 1920 it is 960, and t is 1024 /
    // 960, about 1.067.
    const float t = kOutlineReferenceWidth / float(width / 2);
    // These are global after-effect statics, so the last cartoon object queued in a frame decides
    // them.
    ZqAfterEffectManager::mOutlineDistanceFader = 1.0f / (d1 * t);
    ZqAfterEffectManager::mOutlineDistanceFaderColor = 1.0f / (d2 * t);
    ZqAfterEffectManager::mOutlineAlpha = 1.0f;
    // Depth defaults to the world z of the origin; when the camera has an agent with a node, it is
    // the z of the origin divided by that node's global transform.
    float z = origin.z;
    if (Agent* cameraAgent = camera->GetAgent()) {
        if (cameraAgent->GetNode())
            z = (origin / cameraAgent->GetNode()->GetGlobalTransform()).z;
    }
    // The outline depth window starts 1.5 before the object and spans 3: z 5 gives 3.5..6.5, and z
    // 1 is clamped to start at 0.01, giving 0.01..3.01.
    const float zmin = std::max(0.01f, z - kOutlineDepthBefore);
    ZqAfterEffectManager::mOutineMinZ = zmin;
    ZqAfterEffectManager::mOutineMaxZ = zmin + kOutlineDepthRange;
}

void RenderObject_Mesh::Render(const RenderParameters& params)
{
    if (!mbDraw || !RenderWindowServices::Get().HasGameWindow() || mhD3DMesh.IsEmpty())
        return;
    // The lock frame is stamped before the object pointer is read, so the mesh counts as used this
    // frame even when it is then culled.
    if (HandleObjectInfo* record = mhD3DMesh.GetHandleObjectInfo())
        record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    if (!mesh)
        return;
    Agent* agent = GetAgent();
    Camera* camera = params.mpCamera;
    // Cleared once per frame so that ReportQueueFailure logs at most one line per object per frame
    // and the loops below run again.
    mbQueueFailed = false;

    // An object hung on another agent follows that agent's current pose.
    if (agent && agent->GetNode()) {
        Node* parent = agent->GetNode()->mpParent;
        if (parent && parent->GetAgent()) {
            if (ZqSkinningSkeleton* parentSkeleton =
                    MeshSkeletonServices::Get().GetSkeletonInstance(*parent->GetAgent()))
                parentSkeleton->UpdateAnimation();
        }
    }

    // Only deformable meshes get a skeleton. A shared skeleton is found by agent name each frame,
    // and a missing agent leaves it null.
    ZqSkinningSkeleton* skeleton = nullptr;
    if (mesh->mbDeformable) {
        if (mbShareSkeleton) {
            Agent* shared = Agent::FindAgent(Symbol(mSharedSkeletonAgentName));
            skeleton = shared ? MeshSkeletonServices::Get().GetSkeletonInstance(*shared) : nullptr;
        } else if (agent) {
            skeleton = MeshSkeletonServices::Get().GetSkeletonInstance(*agent);
        }
    }

    // The same per-axis scale that BuildTriangleSetInstance recomputes per set; object scale 2 and
    // axis scale (1, -1, 1) give (2, -2, 2).
    const Vector3 scale(mObjectScale * mAxisScale.x, mObjectScale * mAxisScale.y, mObjectScale * mAxisScale.z);
    // A culled object queues nothing, not even shadow casts.
    if (mbCulling && params.mpCullingMode && !params.mpCullingMode->IsVisible(this, camera)) {
        // A skinned character just outside the test keeps its pose while its unposed box is in view.
        if (mesh->mbDeformable && agent && agent->GetNode() && camera) {
            const Transform& world = agent->GetNode()->GetGlobalTransform();
            if (camera->Visible(mesh->mBoundingBox, world, scale) && skeleton)
                skeleton->UpdateAnimation();
        }
        return;
    }

    ZqCullingModeInterface* shadowCulling = nullptr;
    // Rigid meshes get a shadow-receiving culling mode only when a shadow-buffer pass is requested
    // and the object passes that mode; deformable meshes never get one, so their opaque sets never
    // receive shadows.
    if (!mesh->mbDeformable && mbReceiveShadowsNew &&
        (HasPass(params.mRenderPasses, P::eRenderPassShadowBuffer) ||
         HasPass(params.mRenderPasses, P::eRenderPassShadowBufferHQ))) {
        ZqCullingModeInterface* mode = ZqRenderCullingManager::GetCullingMode(2);
        if (mode && mode->IsVisible(this, camera))
            shadowCulling = mode;
    }

    // Objects without an agent are not prepared here; they keep whatever an earlier
    // PrepareToRender left.
    if (agent)
        PrepareToDraw();

    if (mbFXRenderCartoon)
        SetCartoonOutlineValues(camera);

    // The identity fill happens once per process; afterwards the array keeps whatever the last
    // one-bone mesh wrote.
    static bool sbBoneMatricesReady = false;
    if (!sbBoneMatricesReady) {
        for (Matrix4& m : sBoneMatrices)
            m.Identity();
        sbBoneMatricesReady = true;
    }

    // The template holds the object-wide parameter slots. Each set copies it by value, so the
    // template itself is never queued.
    ZqRenderInst* templ = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
    if (!templ) {
        ReportQueueFailure();
        return;
    }
    templ->mRenderState = ZqRenderStateBlock::kDefault;

    if (mesh->mbDeformable)
        UpdateVertexAnimation();

    const bool oneBone = mesh->mFlags.Test(D3DMesh::kMeshFlagOneBonePerTriangleSet);
    // Reset each frame because the previous object lives in last frame's heap. One-bone meshes
    // leave it null, and for them BuildTriangleSetInstance never reads it.
    mpSkinningMesh = nullptr;
    if (!oneBone) {
        // Placement-constructed and never destroyed; it holds only the mesh pointer.
        void* memory = ZqRenderInstManager::smRenderHeap.Alloc(int(sizeof(MeshSkinningPalettes)),
                                                               int(alignof(MeshSkinningPalettes)));
        if (!memory) {
            ReportQueueFailure();
            return;
        }
        mpSkinningMesh = new (memory) MeshSkinningPalettes(mesh);
    }
    // A one-bone mesh puts no matrices in the template. Each set gets its own in
    // BuildTriangleSetInstance, pre-multiplied by its entry of sBoneMatrices, so the array must be
    // filled here before any set is queued.
    if (oneBone) {
        if (skeleton) {
            mesh->ResolveBonePalette(MeshSkeletonServices::Get().GetSkeletonResource(*skeleton));
            skeleton->UpdateAnimation();
            // A skeleton of more bones than the array holds fills only the array.
            MeshSkeletonServices::Get().PrepareLinearBoneArray(*skeleton, sBoneMatrices, kMaxBoneMatrices);
        }
    } else {
        // Other meshes share one object matrices block across their sets, except sets that face
        // the camera on their own.
        ZqEffectMatricesInterface* matrices = templ->CreateParameterInterface<ZqEffectMatricesInterface>();
        if (!matrices) {
            ReportQueueFailure();
            return;
        }
        const Transform world = agent && agent->GetNode() ? agent->GetNode()->GetGlobalTransform() : Transform();
        matrices->SetMatricesForAgent(world, camera, scale, mbCameraFacing, mCamFacingType);
        matrices->Commit();
    }

    ZqEffectAEScreenSpaceInterface* screenSpace = templ->CreateParameterInterface<ZqEffectAEScreenSpaceInterface>();
    if (!screenSpace) {
        ReportQueueFailure();
        return;
    }
    screenSpace->SetParameters();
    screenSpace->Commit();

    // Must run before the sets are queued, because each instance points at its set's material
    // block.
    if (mbEffectParametersDirty)
        _RebuildEffectParameters();

    const int count = std::min(mesh->mTriangleSets.mSize, mTriangleSetInstances.mSize);
    // A separate first pass over every set adds each set's pre-Z copy before any of the colour
    // copies; unlike the loop below, it does not skip octree sets.
    if (HasPass(params.mRenderPasses, P::eRenderPassMainAlpha) && GetNeedLocalPreZPass()) {
        ZqRenderPasses preZOnly;
        preZOnly.Set(P::eRenderPassPreZAlpha);
        for (int i = 0; i < count && !mbQueueFailed; ++i) {
            RenderTriangleSetFX(preZOnly, *templ, camera, skeleton, mesh->mTriangleSets[i], mTriangleSetInstances[i],
                                sBoneMatrices, params.mpRenderInstManager, params.mpCullingMode, shadowCulling);
        }
    }
    // Both loops stop at the first heap failure; copies queued before it stay queued.
    for (int i = 0; i < count && !mbQueueFailed; ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        // A rigid mesh's sets that carry an octree are collision geometry.
        if (!mesh->mbDeformable && set.GetOctree())
            continue;
        RenderTriangleSetFX(params.mRenderPasses, *templ, camera, skeleton, set, mTriangleSetInstances[i],
                            sBoneMatrices, params.mpRenderInstManager, params.mpCullingMode, shadowCulling);
    }
}

void RenderObject_Mesh::ReportQueueFailure()
{
    // Logs only on the first failure of the frame; later calls just keep the flag set.
    if (!mbQueueFailed) {
        const D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.ObjectPointer();
        ConsoleBase::Log(0) << "Mesh: \"" << (mesh ? mesh->mName : String()) << "\": render heap exhausted, "
                            << "the rest of the mesh is not drawn this frame.\n";
    }
    mbQueueFailed = true;
}

// --- one triangle set ----------------------------------------------------------------------------

RenderObject_Mesh::TextureInstance* RenderObject_Mesh::GetSetTextureInstance(const D3DMesh::TriangleSet& set)
{
    // The set's diffuse texture index picks the per-object texture instance; without an agent, or
    // with an index out of range, no instance is used.
    if (!GetAgent() || set.mDiffuseTextureIndex < 0 || set.mDiffuseTextureIndex >= mTextureInstances.mSize)
        return nullptr;
    return &mTextureInstances[set.mDiffuseTextureIndex];
}

bool RenderObject_Mesh::IsTranslucent(const D3DMesh::TriangleSet& set) const
{
    // A set counts as opaque only when its blend mode is normal or alpha-test and neither constant
    // nor forced alpha is on; an alpha-test set with constant alpha on is translucent.
    return (set.mAlphaMode != kBlendNormal && set.mAlphaMode != kBlendAlphaTest) || mbConstantAlpha || mbForceAsAlpha;
}

bool RenderObject_Mesh::IsPartialAlpha() const
{
    // Alpha 0.5 is partial; 1.0 and negative values are not.
    return mbConstantAlpha && mAlphaStreamValue >= 0.0f && mAlphaStreamValue < 1.0f;
}

bool RenderObject_Mesh::GetAlphaDepthWrite() const
{
    // First match wins: forced alpha with the device switch, then constant alpha at exactly 0 or 1
    // with mbZ3DAlpha, else the object's own alpha z-write setting.
    if (mbForceAsAlpha && RenderDevice::sbForcedAlphaEnablesZWrite)
        return true;
    if (mbConstantAlpha && mbZ3DAlpha && (mAlphaStreamValue == 0.0f || mAlphaStreamValue == 1.0f))
        return true;
    return mbZWriteAlpha;
}

void RenderObject_Mesh::WriteEnvLightPosition(D3DMesh::TriangleSet& set)
{
    Vector3 position(0.0f, 0.0f, 0.0f);
    Agent* agent = GetAgent();
    // The position stays at the origin unless the agent has a skeleton with a node for the set's
    // named bone. It is written into the mesh's set, not into this object.
    if (ZqSkinningSkeleton* skeleton = agent ? MeshSkeletonServices::Get().GetSkeletonInstance(*agent) : nullptr) {
        const String boneName = set.GetEnvLightUseSphericalNormalBoneName();
        if (Node* node = MeshSkeletonServices::Get().GetBoneNode(*skeleton, Symbol(boneName)))
            position = node->GetGlobalTransform().mTrans;
    }
    set.mEnvLightSphericalNormalPosition = position;
}

bool RenderObject_Mesh::RenderTriangleSetFX(const ZqRenderPasses& passes, const ZqRenderInst& templateInst,
                                            Camera* camera, ZqSkinningSkeleton* skeleton, D3DMesh::TriangleSet& set,
                                            TriangleSetInstance& setInstance, Matrix4* boneMatrices,
                                            ZqRenderInstManager* manager, ZqCullingModeInterface* cullingMode,
                                            ZqCullingModeInterface* shadowCullingMode)
{
    D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.ObjectPointer();
    if (!mesh || !manager)
        return false;
    Agent* agent = GetAgent();

    // Early exits.
    if (!mesh->mbDeformable && mbCulling && cullingMode && !cullingMode->IsVisible(this, &set, camera))
        return false;
    TextureInstance* texture = GetSetTextureInstance(set);
    if (texture && texture->mbHidden)
        return false;
    // A set that casts no shadow is dropped from every list when the shadow-map pass is requested,
    // not only from the shadow map.
    if (HasPass(passes, P::eRenderPassShadowMap) && !set.mCastShadows)
        return true;

    // Conditions.
    const bool partialAlpha = IsPartialAlpha();
    const bool alphaDepthWrite = GetAlphaDepthWrite();
    const bool translucent = IsTranslucent(set);
    const bool opaque = !translucent;
    // Pre-Z needs z-write and the pass; a colour-writing set that is not normal-blended, or is
    // toon-rendered, loses it.
    bool preZ = mbZWrite && HasPass(passes, P::eRenderPassPreZ);
    if (mbColorWrite && (set.mAlphaMode != kBlendNormal || set.mbToonRendering))
        preZ = false;
    const bool localPreZ = GetNeedLocalPreZPass() && HasPass(passes, P::eRenderPassPreZAlpha);
    const Symbol& lightGroup = texture ? texture->mLightingGroup : Symbol::EmptySymbol;
    const bool dofPasses =
        HasPass(passes, P::eRenderPassDepthOfField) || HasPass(passes, P::eRenderPassDepthOfFieldAlpha);
    // In effect: a DOF pass is requested, there is a camera, and the camera has DOF enabled.
    const bool depthOfField = (preZ || dofPasses) && camera && camera->mbDOFEnabled && dofPasses;
    const bool glow = set.mGlowIntensity > 0.0f;
    const bool cartoon = mbFXRenderCartoon;

    // Shadow receiving.
    bool receiveShadows = false;
    // The scene's light group is looked up only when a shadow-receiving list is asked for.
    const auto shadowGroup = [&] {
        return mbReceiveShadowsNew && set.GetReceiveShadows() && IsShadowLightGroup(lightGroup);
    };
    // Opaque sets receive shadows only through the shadow-buffer passes. Translucent sets receive
    // them through the alpha shadow-buffer pass, where a deformable mesh is forced off and a rigid
    // one needs the shadow culling mode to see the set.
    if (HasPass(passes, P::eRenderPassShadowBuffer) || HasPass(passes, P::eRenderPassShadowBufferHQ)) {
        receiveShadows = opaque && !mesh->mbDeformable && shadowCullingMode && shadowGroup() &&
                         shadowCullingMode->IsVisible(this, &set, camera);
    }
    if (HasPass(passes, P::eRenderPassShadowBufferAlpha) && translucent && shadowGroup()) {
        if (mesh->mbDeformable)
            receiveShadows = false;
        else if (shadowCullingMode && shadowCullingMode->IsVisible(this, &set, camera))
            receiveShadows = true;
    }

    // The set's instance.
    ZqRenderInst instance = templateInst;
    // receiveShadows and variance are outputs: receiveShadows drops to false if the shadows set
    // could not be built, and variance selects the effect variant for every copy below.
    uint32_t variance = 0;
    if (!BuildTriangleSetInstance(instance, passes, camera, skeleton, set, setInstance, texture, boneMatrices,
                                  partialAlpha, preZ || dofPasses, receiveShadows, variance))
        return true;  // the heap ran dry; reported

    // Queuing.
    const auto queue = [&](int slot) -> ZqRenderInst* {
        if (mbQueueFailed)
            return nullptr;
        ZqRenderInst* copy = static_cast<ZqRenderInst*>(
            ZqRenderInstManager::smRenderHeap.Alloc(int(sizeof(ZqRenderInst)), int(alignof(ZqRenderInst))));
        if (!copy) {
            ReportQueueFailure();
            return nullptr;
        }
        new (copy) ZqRenderInst(instance);
        copy->mpEffect = set.GetEffect(slot, variance);
        return copy;
    };
    const auto add = [&](int list, ZqRenderInst* copy) {
        if (copy)
            manager->AddRenderInst(ZqRenderPasses::RenderPass(list), copy);
    };
    const auto queueSame = [&](int list) { add(list, queue(list)); };

    // The pre-Z alpha copy uses the pre-Z alpha effect but joins the main alpha list.
    if (translucent && localPreZ)
        add(P::eRenderPassMainAlpha, queue(P::eRenderPassPreZAlpha));
    if (opaque && preZ)
        queueSame(P::eRenderPassPreZ);
    // Objects that write no colour stop after their pre-Z copies, with no colour, glow, shadow or
    // 2D-shadow copies.
    if (!mbColorWrite)
        return true;

    // Packed once per set as the blend factor of both shadow-buffer copies; without an agent or
    // scene it is 0.
    const uint32_t shadowColour = agent && agent->GetScene() ? PackShadowColor(agent->GetScene()->mShadowColor) : 0u;
    if (translucent) {
        if (HasPass(passes, P::eRenderPassMainAlpha)) {
            if (ZqRenderInst* copy = queue(P::eRenderPassMainAlpha)) {
                // Alpha copies replace the instance's z-write with GetAlphaDepthWrite and use a
                // less-equal compare.
                copy->mRenderState.InternalSetRenderState(RS::eRSZWriteEnable, alphaDepthWrite);
                copy->mRenderState.InternalSetRenderState(RS::eRSZFunc, kZFuncLessEqual);
                add(P::eRenderPassMainAlpha, copy);
            }
        }
        // The alpha DOF copy is queued only when the set writes depth, either directly or through
        // the local pre-Z copy.
        if (depthOfField && (alphaDepthWrite || localPreZ)) {
            if (ZqRenderInst* copy = queue(P::eRenderPassDepthOfFieldAlpha)) {
                copy->mRenderState.InternalSetRenderState(RS::eRSZWriteEnable, alphaDepthWrite);
                copy->mRenderState.InternalSetRenderState(RS::eRSZFunc, kZFuncLessEqual);
                add(P::eRenderPassDepthOfFieldAlpha, copy);
            }
        }
        if (glow && HasPass(passes, P::eRenderPassGlowMainAlpha)) {
            if (ZqRenderInst* copy = queue(P::eRenderPassGlowMainAlpha)) {
                // Glow copies test depth but never write it.
                copy->mRenderState.InternalSetRenderState(RS::eRSZWriteEnable, 0);
                copy->mRenderState.InternalSetRenderState(RS::eRSZEnable, 1);
                add(P::eRenderPassGlowMainAlpha, copy);
            }
        }
        if (receiveShadows) {
            if (ZqRenderInst* copy = queue(P::eRenderPassShadowBufferAlpha)) {
                copy->mRenderState.InternalSetRenderState(RS::eRSBlendFactor, shadowColour);
                add(P::eRenderPassShadowBufferAlpha, copy);
            }
        }
    } else {
        // Cartoon objects rebuild their material blocks every frame.
        if (cartoon)
            mbEffectParametersDirty = true;
        // Opaque cartoon sets skip the main list and go to the four cartoon lists below;
        // non-cartoon sets go to the cartoon alpha-clear list instead.
        if (!cartoon && HasPass(passes, P::eRenderPassMain))
            queueSame(P::eRenderPassMain);
        if (depthOfField)
            queueSame(P::eRenderPassDepthOfField);
        if (glow && HasPass(passes, P::eRenderPassGlowMain))
            queueSame(P::eRenderPassGlowMain);
        for (int list : {P::eRenderPassCartoonDepth, P::eRenderPassCartoonVisibility, P::eRenderPassCartoonFlatColor,
                         P::eRenderPassCartoonFlatColorNoAlpha}) {
            if (cartoon && HasPass(passes, list))
                queueSame(list);
        }
        if (!cartoon && HasPass(passes, P::eRenderPassCartoonAlphaClear))
            queueSame(P::eRenderPassCartoonAlphaClear);
        if (cartoon && HasPass(passes, P::eRenderPassEnvLighting)) {
            // The bone position is written into the set before its env-lighting copy is queued.
            WriteEnvLightPosition(set);
            queueSame(P::eRenderPassEnvLighting);
        }
        if (receiveShadows) {
            if (ZqRenderInst* copy = queue(P::eRenderPassShadowBuffer)) {
                copy->mRenderState.InternalSetRenderState(RS::eRSBlendFactor, shadowColour);
                add(P::eRenderPassShadowBuffer, copy);
            }
        }
    }
    // Glow, shadow-map and 2D-shadow copies are queued for opaque and translucent sets alike.
    if (glow && HasPass(passes, P::eRenderPassGlow))
        queueSame(P::eRenderPassGlow);
    // mbCastShadows is the object switch; the set's own switch was checked at the top.
    if (HasPass(passes, P::eRenderPassShadowMap) && mbCastShadows)
        queueSame(P::eRenderPassShadowMap);
    if (HasPass(passes, P::eRenderPass2DShadow) && mbCast2DShadows)
        queueSame(P::eRenderPass2DShadow);
    return true;
}

// The passes argument is unused. It returns false only after ReportQueueFailure, when the heap has
// run dry; the instance is then only partly built and must not be queued.
bool RenderObject_Mesh::BuildTriangleSetInstance(ZqRenderInst& instance, const ZqRenderPasses&, Camera* camera,
                                                 ZqSkinningSkeleton* skeleton, D3DMesh::TriangleSet& set,
                                                 TriangleSetInstance& setInstance, TextureInstance* texture,
                                                 Matrix4* boneMatrices, bool partialAlpha, bool wantSortDepth,
                                                 bool& receiveShadows, uint32_t& variance)
{
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    Agent* agent = GetAgent();
    const bool oneBone = mesh->mFlags.Test(D3DMesh::kMeshFlagOneBonePerTriangleSet);
    // Only one-bone meshes read a bone matrix; an index outside the array yields the identity.
    const Matrix4* boneMatrix = oneBone ? &SetBoneMatrix(set, boneMatrices) : nullptr;

    // Texture instance.
    Vector3 instanceScale(1.0f, 1.0f, 1.0f);
    Vector3 windingScale(1.0f, 1.0f, 1.0f);
    const Symbol& lightGroup = texture ? texture->mLightingGroup : Symbol::EmptySymbol;
    ZqTexture* diffuse = nullptr;
    if (texture) {
        instanceScale = texture->mScale;
        // Object, axis and instance scale combined; only the sign of its product is used, to
        // choose the cull mode below.
        windingScale =
            Vector3(mAxisScale.x * instanceScale.x * mObjectScale, mAxisScale.y * instanceScale.y * mObjectScale,
                    mAxisScale.z * instanceScale.z * mObjectScale);
        // The texture is stamped as used this frame and loaded on demand if loadable; until it has
        // loaded, the set is drawn with a null diffuse texture.
        if (HandleObjectInfo* record = texture->mhTexture.GetHandleObjectInfo()) {
            record->mFrameLastUsed = HandleObjectInfo::smCurrentFrame;
            if (!texture->mhTexture.Loaded() && record->IsLoadable())
                record->Load(String());
            diffuse = texture->mhTexture.Loaded() ? texture->mhTexture.ObjectPointer() : nullptr;
        }
    }
    const Transform world = agent && agent->GetNode() ? agent->GetNode()->GetGlobalTransform() : Transform();
    const Vector3 objectScale(mObjectScale * mAxisScale.x, mObjectScale * mAxisScale.y, mObjectScale * mAxisScale.z);

    // Matrices: per set when it follows one bone or faces the camera on its own.
    if (oneBone || set.mbCameraFacing) {
        ZqEffectMatricesInterface* matrices = NewParameterSet<ZqEffectMatricesInterface>(instance);
        if (!matrices) {
            ReportQueueFailure();
            return false;
        }
        // The set's own camera-facing setting wins over the object's.
        const bool facing = set.mbCameraFacing ? true : mbCameraFacing;
        const CameraFacingTypes type =
            set.mbCameraFacing ? CameraFacingTypes(set.mCameraFacingType) : CameraFacingTypes(mCamFacingType);
        // The node's world transform is combined with the set's local transform; for one-bone sets
        // the bone matrix is then pre-multiplied onto the result.
        matrices->SetMatricesForAgent(world * set.mLocalTransform, camera, objectScale, facing, type);
        if (oneBone)
            matrices->PreMultiplyWorldMatrix(*boneMatrix);
        matrices->Commit();
    }
    // Bit 0 of the set's effect features requests the skinning block; one-bone meshes never get
    // one.
    if (!oneBone && (set.mEffectFeatures & 1u)) {
        ZqEffectSkinningInterface* skinning = NewParameterSet<ZqEffectSkinningInterface>(instance);
        if (!skinning) {
            ReportQueueFailure();
            return false;
        }
        skinning->SetParameters(skeleton, mpSkinningMesh, set.mBonePaletteIndex, instanceScale);
        skinning->Commit();
    }

    // Shadows.
    if (receiveShadows) {
        receiveShadows = MeshShadowServices::Get().SetShadowsForAgent(instance, agent, camera, mesh->mbDeformable,
                                                                      oneBone, boneMatrix);
    }

    // Material: toon sets refresh their outline size every frame.
    if (set.mbToonRendering) {
        const Vector3 position = agent && agent->GetNode() ? agent->GetNode()->GetGlobalTransform().mTrans : Vector3();
        setInstance.mMaterialParameters.SetCartoonOutlineSize(set, position, camera);
        setInstance.mMaterialParameters.Commit();
    }
    // The material and light blocks live in the object's set instance, not in the heap, so every
    // copy of this set across all lists points at the same block.
    instance.mpParameters[eEffectInterfaceMaterial] = &setInstance.mMaterialParameters;

    // Lights.
    const float objectAlpha = mbConstantAlpha ? mAlphaStreamValue : 1.0f;
    setInstance.mLightParameters.SetLightsForAgent(agent, set, objectAlpha, lightGroup, oneBone, boneMatrix);
    setInstance.mLightParameters.Commit();
    instance.mpParameters[eEffectInterfaceLights] = &setInstance.mLightParameters;

    // Textures.
    ZqEffectTexturesInterface* textures = NewParameterSet<ZqEffectTexturesInterface>(instance);
    if (!textures) {
        ReportQueueFailure();
        return false;
    }
    // The set's textures are locked before SetParameters reads them.
    set.LockTexturesForRendering();
    textures->SetParameters(set, set.mToonNumShades);
    if (texture) {
        textures->SetDiffuseTexture(diffuse);
        // Camera-space UV generation centres on the set's bounding box: a box from (0,0,0) to
        // (2,4,6) gives a centre of (1,2,3).
        if (set.mUVGenMode == D3DMesh::TriangleSet::eUVGENPositionCameraSpace) {
            const Vector3 centre((set.mBoundingBox.mMin.x + set.mBoundingBox.mMax.x) * 0.5f,
                                 (set.mBoundingBox.mMin.y + set.mBoundingBox.mMax.y) * 0.5f,
                                 (set.mBoundingBox.mMin.z + set.mBoundingBox.mMax.z) * 0.5f);
            textures->SetScreenSpaceUVMode(agent ? agent->GetViewCamera() : nullptr, agent,
                                           RenderDevice::GetCurrentAspectRatio(), set.mUVScreenSpaceScaling, centre,
                                           set.mUVScreenSpaceZoom);
        } else {
            textures->SetTextureMatrix(texture->mUVOffset, texture->mUVScale, texture->mUVShear,
                                       texture->mUVShearOrigin, texture->mUVRotation, texture->mUVRotationPivot,
                                       Vector2(1.0f, 1.0f));
        }
    }
    // -1 leaves the lightmap unset; any other index outside the instances sets a null lightmap.
    if (set.mLightMapTextureIndex != -1) {
        ZqTexture* lightMap = nullptr;
        if (set.mLightMapTextureIndex >= 0 && set.mLightMapTextureIndex < mLightMapTextureInstances.mSize) {
            Handle<ZqTexture>& handle = mLightMapTextureInstances[set.mLightMapTextureIndex].mhTexture;
            lightMap = handle.IsEmpty() ? nullptr : handle.ObjectPointer();
        }
        textures->SetLightmapTexture(lightMap);
    }
    textures->Commit();

    // Sort depth: the view distance to the near side of the set's bounding sphere.
    instance.mSortDepth = 0.0f;
    // Computed only when pre-Z or a DOF pass is involved; otherwise it stays 0.
    if (wantSortDepth) {
        const auto* matrices =
            static_cast<const ZqEffectMatricesInterface*>(instance.mpParameters[eEffectInterfaceMatrices]);
        if (matrices && camera) {
            const Vector3& c = set.mBoundingSphere.mCenter;
            const Vector4 inWorld = Vector4(c.x, c.y, c.z, 1.0f) * matrices->mWorldMatrix;
            const Vector4 inView = inWorld * camera->GetViewMatrix();
            // Example: a sphere centre at view z -10 with radius 2 gives a sort depth of 8.
            instance.mSortDepth = -inView.z - set.mBoundingSphere.mRadius;
        }
    }

    instance.mpRenderObject = this;

    // Render states.
    instance.mRenderState.InternalSetRenderState(RS::eRSZEnable, mbZTest);
    instance.mRenderState.InternalSetRenderState(RS::eRSZWriteEnable, mbZWrite);
    instance.mRenderState.InternalSetRenderState(RS::eRSZFunc, unsigned(mZFunc.mZTestType));
    // Double-sided sets that are not toon-rendered get cull mode 1. Otherwise a negative
    // winding-scale product (one or three negative axes) gets 3, and anything else, zero included,
    // gets 2.
    unsigned cullMode = 2;
    if (set.mbDoubleSided && !set.mbToonRendering)
        cullMode = 1;
    else if (windingScale.x * windingScale.y * windingScale.z < 0.0f)
        cullMode = 3;
    instance.mRenderState.InternalSetRenderState(RS::eRSCullMode, cullMode);
    instance.mRenderState.SetBlendMode(unsigned(set.mAlphaMode), partialAlpha);
    instance.mRenderState.InternalSetRenderState(RS::eRSColorWriteEnable, 7);

    // Called after every parameter slot above is written; its result keys the effect lookup for
    // each queued copy.
    variance = instance.CommitParameters();

    // Streams, in this order.
    bool ok = true;
    // Once one step fails, the later streams and draws are skipped by short-circuit, and the
    // failure is reported once at the end.
    const auto stream = [&](ZqVertexBuffer* buffer) { ok = ok && instance.AddStream(buffer); };
    // Animated positions replace the mesh's own only for vertex-animated sets whose animated
    // buffer holds valid data; normals work the same way.
    stream(set.mbVertexAnimation && mbAnimatedPositionsValid && mpAnimatedPositions ? mpAnimatedPositions
                                                                                    : mesh->mpPositionBuffer);
    stream(set.mbVertexAnimation && mbAnimatedNormalsValid && mpAnimatedNormals ? mpAnimatedNormals
                                                                                : mesh->mpNormalBuffer);
    // The alpha stream falls back from the object's dynamic stream to the mesh's alpha buffer to
    // the device default.
    stream(mpDynamicAlphaValueStream ? mpDynamicAlphaValueStream
           : mesh->mpAlphaBuffer     ? mesh->mpAlphaBuffer
                                     : RenderDevice::mpDefaultAlphaValueStream);
    // Optional streams are added only when present, keeping the order of those that exist.
    for (ZqVertexBuffer* buffer :
         {mesh->mpUVBuffer0, mesh->mpUVBuffer1, mesh->mpTangentBuffer, mesh->mpSmoothNormalBuffer}) {
        if (buffer)
            stream(buffer);
    }
    // Weights and bone indices come last, only for skinned meshes that are not one-bone.
    if (mesh->mbDeformable && !oneBone) {
        stream(mesh->mpWeightBuffer);
        stream(mesh->mpBoneIndexBuffer);
    }

    // Indices and primitives.
    instance.SetIndexStream(mesh->mpIndexBuffer);
    // Negative vertex indices are clamped to 0.
    instance.SetIndexRange(unsigned(std::max(0, set.mMinVertIndex)), unsigned(std::max(0, set.mMaxVertIndex)));
    if (set.mNumPrimitives > 0)
        ok = ok && instance.DrawPrimitive(ePrimitiveTriangles, set.mStartIndex, set.mNumPrimitives);
    // mTriStrips holds each strip's start index followed by the next start or an end marker; n
    // indices make n - 2 triangles, so entries {0, 10, 16} give strips of 8 and 4 triangles.
    for (int i = 0; i + 1 < set.mTriStrips.mSize; ++i) {
        const int start = set.mTriStrips[i];
        ok = ok && instance.DrawPrimitive(ePrimitiveTriangleStrip, start, int(set.mTriStrips[i + 1]) - start - 2);
    }
    if (!ok) {
        ReportQueueFailure();
        return false;
    }
    return true;
}

const Matrix4& RenderObject_Mesh::SetBoneMatrix(const D3DMesh::TriangleSet& set, const Matrix4* boneMatrices)
{
    // Built on first use and shared by every object.
    static Matrix4 sIdentity = Matrix4().Identity();
    // Any index out of range, negative included, gets the identity and is logged once per object.
    if (set.mBoneMatrixIndex >= 0 && set.mBoneMatrixIndex < kMaxBoneMatrices)
        return boneMatrices[set.mBoneMatrixIndex];
    if (!mbReportedBoneMatrixIndex) {
        const D3DMesh* mesh = mhD3DMesh.ObjectPointer();
        ConsoleBase::Log(0) << "Mesh: \"" << (mesh ? mesh->mName : String()) << "\": bone matrix index "
                            << int(set.mBoneMatrixIndex) << " is outside 0..255, drawn unposed.\n";
        mbReportedBoneMatrixIndex = true;
    }
    return sIdentity;
}
