#pragma once
// RenderObject_Mesh: one mesh resource (D3DMesh) drawn for one agent. The renderable agent module
// makes one for every agent whose property set descends from "module_renderable.prop"
// (MeshRegistration.cpp installs its factory), binds it to the agent and hangs it on the agent's
// node, which deletes it.
//
// The object keeps what belongs to this use of the mesh rather than to the mesh: one parameter
// block pair per triangle set, one record per diffuse and light-map texture name (overrides,
// lighting groups, texture animation), one mixer pair per vertex animation, the render switches,
// fog and shadow settings that follow the agent's properties, and lighting values derived from the
// mesh, which it answers as a material source (ShaderParams).
//
// Where the work lives:
//   RenderObject_Mesh.cpp           data, property binding, SetMesh, overrides, lighting groups
//   RenderObject_MeshDraw.cpp       preparing and queuing render instances
//   RenderObject_MeshAnimation.cpp  texture and vertex animation, alpha streams
//   RenderObject_MeshSelection.cpp  the selection spot
// Main thread only.

#include "core/ServiceSeam.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/math/BoundingBox.h"
#include "core/math/Color.h"
#include "core/math/Sphere.h"
#include "core/math/Vector.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/sets/ShaderParams.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "meta/description/MetaClassNames.h"
#include "render/device/RenderDevice.h"  // ZTestFunction
#include "render_resources/D3DMesh.h"
#include "resources/cache/Handle.h"

class AnimationMixerBase;
class AnimationValueInterfaceBase;
class Camera;
class MetaClassDescription;
class PlaybackController;
class ZqRenderInst;
class ZqRenderInstManager;
class ZqSkinningSkeleton;
class ZqTexture;
class ZqVertexBuffer;
enum CameraFacingTypes : int;

void PtrModifyRefCount(AnimationValueInterfaceBase*, int);

class RenderObject_Mesh : public ListNode<RenderObject_Mesh, 0>, public RenderObjectInterface, public ShaderParams {
public:
    // Mixer slots of a texture record: the eleven texture-coordinate floats in field order, then
    // the texture name and the visibility.
    enum {
        kMixerUVOffsetX = 0,
        kMixerUVOffsetY = 1,
        kMixerUVScaleX = 2,
        kMixerUVScaleY = 3,
        kMixerUVShearX = 4,
        kMixerUVShearY = 5,
        kMixerUVShearOriginX = 6,
        kMixerUVShearOriginY = 7,
        kMixerUVRotation = 8,
        kMixerUVRotationPivotX = 9,
        kMixerUVRotationPivotY = 10,
        kMixerTextureName = 11,
        kMixerVisibility = 12,
        kNumTextureMixers = 13,
    };
    static constexpr int kMaxBoneMatrices = 256;

    // One diffuse or light-map texture name of the mesh as this object uses it. The record owns
    // its mixers: a copy or move takes them over from its source (which is left without any), so
    // no mixer is ever deleted twice.
    struct TextureInstance {
        TextureInstance();
        TextureInstance(const TextureInstance& other);
        TextureInstance(TextureInstance&& other) noexcept;
        TextureInstance& operator=(const TextureInstance& other);
        TextureInstance& operator=(TextureInstance&& other) noexcept;
        ~TextureInstance();
        // Deletes every mixer.
        void DeleteMixers();

        String mName;
        Symbol mNameSymbol;
        Symbol mLightingGroup;
        bool mbHidden = false;
        bool mbScriptOverride = false;
        Vector3 mScale = Vector3(1.0f, 1.0f, 1.0f);
        Vector2 mUVOffset = Vector2(0.0f, 0.0f);
        Vector2 mUVScale = Vector2(1.0f, 1.0f);
        Vector2 mUVShear = Vector2(0.0f, 0.0f);
        Vector2 mUVShearOrigin = Vector2(0.0f, 0.0f);
        float mUVRotation = 0.0f;
        Vector2 mUVRotationPivot = Vector2(0.0f, 0.0f);
        Ptr<AnimationMixerBase> mAnimationMixers[kNumTextureMixers];
        Handle<ZqTexture> mhTexture;

    private:
        void TakeMixers(TextureInstance& from);
    };

    // The parameter blocks of one triangle set; copies copy both.
    struct TriangleSetInstance {
        ZqEffectMaterialInterface mMaterialParameters;
        ZqEffectLightsInterface mLightParameters;
    };

    // The mixers of one vertex animation of the mesh; owned like a texture record's.
    struct VertexAnimationInstance {
        VertexAnimationInstance() = default;
        VertexAnimationInstance(const VertexAnimationInstance& other);
        VertexAnimationInstance(VertexAnimationInstance&& other) noexcept;
        VertexAnimationInstance& operator=(const VertexAnimationInstance& other);
        VertexAnimationInstance& operator=(VertexAnimationInstance&& other) noexcept;
        ~VertexAnimationInstance();
        void DeleteMixers();

        Ptr<AnimationMixerBase> mPositionMixer;
        Ptr<AnimationMixerBase> mNormalMixer;

    private:
        void TakeMixers(VertexAnimationInstance& from);
    };

    ZQ_DECLARE_CLASS_GPOOL(RenderObject_Mesh)

    // Enters the scene's render list.
    explicit RenderObject_Mesh(const Ptr<Scene>& scene);
    // Lets go of the mesh and its records, removes this object's property callbacks, frees the
    // streams.
    ~RenderObject_Mesh() override;

    // --- binding (RenderObject_Mesh.cpp) ---
    // Binds the agent and its render keys (the table in RenderObject_Mesh.cpp), then applies every
    // key the agent's property set defines.
    void SetAgent(const Ptr<Agent>& agent) override;
    // Rebuilds the records for another mesh; the same mesh again changes nothing.
    void SetMesh(Handle<D3DMesh>& mesh);
    void SetCameraFacing(bool on);
    void SetCameraFacingType(CameraFacingTypes type);
    void SetGlobalScale(float scale);
    void SetAxisScale(const Vector3& scale);
    void SetZTest(bool on);
    void SetZWrite(bool on);
    void SetZWriteAlpha(bool on);
    void Set3DAlpha(bool on);
    // The three below do nothing until the object is prepared to draw (preparing applies them).
    void SetTextureOverrides(const Map<String, String>& overrides);
    void SetLightMapOverrides(const Map<String, String>& overrides);
    void SetLightingGroups(const Map<Symbol, Symbol>& groups);
    void SetColorWrite(bool on);
    // True also turns depth writes on.
    void SetForceAsAlpha(bool on);
    void SetZFunction(ZTestFunction function);
    void SetSharedSkeleton(const String& agentName);
    void SetCulling(bool on);
    void SetCastShadow(bool on);
    void SetHQShadow(bool on);
    void SetReceiveShadow(bool on);
    // The fog and shadow-intensity setters mark the effect parameters dirty on a real change.
    void SetReceiveShadowIntensity(float intensity);
    void SetCast2DShadow(bool on);
    void SetFogOverride(bool on);
    void SetFogEnabled(bool on);
    void SetFogColor(Color& color);
    void SetFogMinDistance(float distance);
    void SetFogMaxDistance(float distance);
    void SetFXRenderCartoon(bool on);

    // The lighting group of every diffuse texture record, keyed by the record's name.
    void GetLightingGroups(Map<Symbol, Symbol>& groups);
    // Whether the agent's scene has a light group of that name that is a shadow light group.
    bool IsShadowLightGroup(const Symbol& group);
    // True while prepared for the mesh object the handle yields now; a replaced or reloaded mesh
    // clears the prepared state.
    bool IsPreparedToDraw();
    const Sphere& GetBoundingSphere() const { return mBoundingSphere; }

    // --- RenderObjectInterface ---
    RenderObject_Mesh* CastToMesh() override { return this; }
    void InvalidateShaderParamters() override { mbEffectParametersDirty = true; }
    BoundingBox* GetBoundingBox() override { return &mBoundingBox; }
    float GetObjectScale() override { return mObjectScale; }
    Vector3 GetObjectAxisScale() override { return mAxisScale; }
    void DoRender(ZqRenderPasses::RenderPass) override {}
    void PrepareToRender() override;
    void Render(const RenderParameters& params) override;
    bool RenderSelectionBox() override;
    bool DoVisibilityTest() override;

    // --- ShaderParams: the lighting values derived from the mesh ---
    Vector3 GetLightGroupPosition() const override { return mBoundingSphere.mCenter; }
    float GetLightGroupRaius() const override { return mBoundingSphere.mRadius; }
    const Symbol& GetLightGroupName() const override { return mLightGroupName; }
    bool GetSelfIlluminated() const override { return mbSelfIlluminated; }
    bool GetLightMapped() const override { return mbLightMapped; }
    bool GetSimpleLighting() const override { return true; }
    Color GetAmbientColor() const override { return mAmbientColor; }

    // --- drawing (RenderObject_MeshDraw.cpp) ---
    // Loads the textures, makes the animated-vertex buffers and re-applies the property
    // callbacks, once per mesh version.
    void PrepareToDraw();
    // Some triangle set of the loaded mesh blends with kBlendAlpha.
    bool CheckForceZPass() const;
    bool GetNeedLocalPreZPass() const;
    // Refills the material blocks from the triangle sets; clears the dirty flag when a mesh is
    // loaded.
    void _RebuildEffectParameters();
    // Builds one set's instance from the template and queues its copies; false when the set was
    // culled or its texture is hidden.
    bool RenderTriangleSetFX(const ZqRenderPasses& passes, const ZqRenderInst& templateInst, Camera* camera,
                             ZqSkinningSkeleton* skeleton, D3DMesh::TriangleSet& set, TriangleSetInstance& setInstance,
                             Matrix4* boneMatrices, ZqRenderInstManager* manager, ZqCullingModeInterface* culling,
                             ZqCullingModeInterface* shadowCulling);

    // --- animation (RenderObject_MeshAnimation.cpp) ---
    bool AddAnimatedTextureValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value);
    bool AddAnimatedVertexValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value);
    void RemoveAnimation(PlaybackController* controller);
    // Applies the texture mixers; once a frame.
    void UpdateAnimation();
    // Evaluates the vertex mixers into the animated buffers.
    void UpdateVertexAnimation();
    // The change callback of "Render Constant Alpha": 0 or more turns constant alpha on.
    void SetAlphaStream(float value);
    void CreateDynamicAlphaValueStream();
    float GetAverageAlphaStreamValue();
    void AdjustAlphaStream(const Vector3& center, float radius, float amount);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    // Shared by all mesh objects: the bone matrices of the meshes whose sets follow one bone each.
    static Matrix4 sBoneMatrices[kMaxBoneMatrices];

    DCArray<TriangleSetInstance> mTriangleSetInstances;
    Sphere mBoundingSphere;
    BoundingBox mBoundingBox;
    Symbol mLightGroupName;
    bool mbSelfIlluminated = false;
    bool mbLightMapped = false;
    Color mAmbientColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    bool mbDraw = true;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType = CameraFacingTypes(0);
    bool mbZTest = true;
    bool mbZWrite = true;
    bool mbZWriteAlpha = false;
    bool mbZ3DAlpha = false;
    ZTestFunction mZFunc = {4};
    bool mbColorWrite = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBounds = false;
    bool mbCulling = true;
    bool mbForceAsAlpha = false;
    bool mbHasGlow = false;
    bool mbHasAlpha = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale = Vector3(1.0f, 1.0f, 1.0f);
    Handle<D3DMesh> mhD3DMesh;
    String mSharedSkeletonAgentName;
    bool mbShareSkeleton = false;
    bool mbCastShadows = false;
    bool mbHQShadow = false;
    bool mbReceiveShadowsNew = true;
    float mRecShadowsIntensity = 1.0f;
    bool mbFogOverride = false;
    bool mbFogEnabled = false;
    Color mFogColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    float mFogMinDistance = 10.0f;
    float mFogMaxDistance = 100.0f;
    bool mbCast2DShadows = false;
    bool mbFXRenderCartoon = false;
    int mRenderMeshID = -1;
    DCArray<TextureInstance> mTextureInstances;
    DCArray<TextureInstance> mLightMapTextureInstances;
    DCArray<VertexAnimationInstance> mVertexAnimationInstances;
    ZqVertexBuffer* mpDynamicAlphaValueStream = nullptr;  // owned
    ZqVertexBuffer* mpAnimatedPositions = nullptr;        // owned
    ZqVertexBuffer* mpAnimatedNormals = nullptr;          // owned
    float mAlphaStreamValue = -1.0f;
    bool mbConstantAlpha = false;
    bool mbPreparedToDraw = false;
    bool mbAnimatedPositionsValid = false;
    bool mbAnimatedNormalsValid = false;
    bool mbEffectParametersDirty = true;
    mutable bool mbForceZPassChecked = false;
    mutable bool mbForceZPass = false;

private:
    // Deletes the three owned streams.
    void FreeStreams();

    // --- drawing (RenderObject_MeshDraw.cpp) ---
public:
    // The colour as 0xAARRGGBB, each channel times 255 truncated (kept within 0..255).
    static uint32_t PackShadowColor(const Color& color);

    // The bound mesh's bone palettes as this frame's skinning sets read them (render heap).
    class ZqSkinningMesh* mpSkinningMesh = nullptr;
    // Set when the render heap ran dry during this frame's Render.
    bool mbQueueFailed = false;
    bool mbReportedBoneMatrixIndex = false;

private:
    void SetCartoonOutlineValues(Camera* camera);
    void ReportQueueFailure();
    TextureInstance* GetSetTextureInstance(const D3DMesh::TriangleSet& set);
    bool IsTranslucent(const D3DMesh::TriangleSet& set) const;
    bool IsPartialAlpha() const;
    bool GetAlphaDepthWrite() const;
    void WriteEnvLightPosition(D3DMesh::TriangleSet& set);
    bool BuildTriangleSetInstance(ZqRenderInst& instance, const ZqRenderPasses& passes, Camera* camera,
                                  ZqSkinningSkeleton* skeleton, D3DMesh::TriangleSet& set,
                                  TriangleSetInstance& setInstance, TextureInstance* texture, Matrix4* boneMatrices,
                                  bool partialAlpha, bool wantSortDepth, bool& receiveShadows, uint32_t& variance);
    // The set's entry of the bone array, or the identity (one line per object) for an index
    // outside it.
    const Matrix4& SetBoneMatrix(const D3DMesh::TriangleSet& set, const Matrix4* boneMatrices);

    // --- mesh animation (RenderObject_MeshAnimation.cpp) ---
public:
    // The values of the dynamic alpha stream, one per vertex: a locked dynamic stream gets fresh
    // write-only storage, so the values live here and are written whole after every change.
    DCArray<float> mDynamicAlphaValues;

private:
    // The loaded mesh, or null with the "could not be loaded" line of the operation.
    D3DMesh* _GetAnimatedMesh(const char* operation);
    // Writes mDynamicAlphaValues into the dynamic alpha stream.
    void _UploadDynamicAlphaValues();
};

// Mesh objects belong to their agent's node, which deletes them; nothing counts them.
inline void PtrModifyRefCount(RenderObject_Mesh*, int) {}

ZQ_META_CLASS_NAME(RenderObject_Mesh);
ZQ_META_CLASS_NAME_AS(RenderObject_Mesh::TextureInstance, "RenderObject_Mesh::TextureInstance");

// Fills the shadows set of a triangle set's instance (taking it from the render heap) and answers
// whether shadows fall on the set. The default reads the agent's scene's shadow-light manager;
// a test installs its own answer.
class MeshShadowServices : public ServiceSeam<MeshShadowServices> {
public:
    virtual ~MeshShadowServices() = default;
    virtual bool SetShadowsForAgent(ZqRenderInst& instance, Agent* agent, Camera* camera, bool deformable, bool oneBone,
                                    const Matrix4* boneMatrix);
};
