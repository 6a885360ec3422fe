// The mesh object's data, its records, the agent binding, SetMesh, overrides, lighting groups and
// destruction.

#include "mesh/RenderObject_Mesh.h"

#include "animated_values/AnimationValueInterface.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/HandleMetaOps.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/RenderableModules.h"
#include "scene/render/LightGroup.h"

ZQ_DEFINE_CLASS_GPOOL(RenderObject_Mesh);

namespace {

// Built on the first call, so it is ready even for callers that run during other static
// initialization; every caller shares this one Symbol.
const Symbol& DefaultGroup()
{
    static const Symbol sDefault("default");
    return sDefault;
}

// Exact float comparison per channel; a NaN channel never compares equal, so such a colour always
// counts as a change.
bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Only a pointer that holds a mixer is deleted, so empty slots can be passed freely.
void DeleteMixer(Ptr<AnimationMixerBase>& mixer)
{
    if (mixer.Get())
        mixer.DeleteObject();
}

// Moves a mixer pointer: the destination's own is deleted first, the source is left empty.
void MoveMixer(Ptr<AnimationMixerBase>& to, Ptr<AnimationMixerBase>& from)
{
    // Moving a slot onto itself would otherwise delete the mixer and then copy the stale pointer
    // back, losing it.
    if (&to == &from)
        return;
    DeleteMixer(to);
    // The destination's old mixer is already gone, so nothing leaks; clearing the source keeps two
    // records from deleting the same mixer.
    to = from.Get();
    from = nullptr;
}

}  // namespace

// --- records -------------------------------------------------------------------------------------

RenderObject_Mesh::TextureInstance::TextureInstance() : mLightingGroup(DefaultGroup()) {}

// Copying takes the source's mixers rather than sharing them, so each mixer has one owner and is
// deleted once, by whichever record holds it last; the source is left with empty slots.
RenderObject_Mesh::TextureInstance::TextureInstance(const TextureInstance& other)
    : mName(other.mName), mNameSymbol(other.mNameSymbol), mLightingGroup(other.mLightingGroup),
      mbHidden(other.mbHidden), mbScriptOverride(other.mbScriptOverride), mScale(other.mScale),
      mUVOffset(other.mUVOffset), mUVScale(other.mUVScale), mUVShear(other.mUVShear),
      mUVShearOrigin(other.mUVShearOrigin), mUVRotation(other.mUVRotation), mUVRotationPivot(other.mUVRotationPivot),
      mhTexture(other.mhTexture)
{
    // The cast lets the const copy signature still empty the source's mixer slots.
    TakeMixers(const_cast<TextureInstance&>(other));
}

// Delegates to the copy, which already moves the mixers, so copy and move leave the source in the
// same state.
RenderObject_Mesh::TextureInstance::TextureInstance(TextureInstance&& other) noexcept : TextureInstance(other) {}

RenderObject_Mesh::TextureInstance& RenderObject_Mesh::TextureInstance::operator=(const TextureInstance& other)
{
    if (this == &other)
        return *this;
    mName = other.mName;
    mNameSymbol = other.mNameSymbol;
    mLightingGroup = other.mLightingGroup;
    mbHidden = other.mbHidden;
    mbScriptOverride = other.mbScriptOverride;
    mScale = other.mScale;
    mUVOffset = other.mUVOffset;
    mUVScale = other.mUVScale;
    mUVShear = other.mUVShear;
    mUVShearOrigin = other.mUVShearOrigin;
    mUVRotation = other.mUVRotation;
    mUVRotationPivot = other.mUVRotationPivot;
    mhTexture = other.mhTexture;
    // Any mixers this record held are deleted slot by slot before the source's are taken.
    TakeMixers(const_cast<TextureInstance&>(other));
    return *this;
}

RenderObject_Mesh::TextureInstance& RenderObject_Mesh::TextureInstance::operator=(TextureInstance&& other) noexcept
{
    return *this = static_cast<const TextureInstance&>(other);
}

// Deletes only the mixers still held; records that gave theirs away hold empty slots.
RenderObject_Mesh::TextureInstance::~TextureInstance() { DeleteMixers(); }

void RenderObject_Mesh::TextureInstance::DeleteMixers()
{
    for (Ptr<AnimationMixerBase>& mixer : mAnimationMixers)
        DeleteMixer(mixer);
}

void RenderObject_Mesh::TextureInstance::TakeMixers(TextureInstance& from)
{
    // Slot i goes to slot i, so a mixer keeps its slot index across the transfer.
    for (int i = 0; i < kNumTextureMixers; ++i)
        MoveMixer(mAnimationMixers[i], from.mAnimationMixers[i]);
}

// As with TextureInstance, a copy takes the position and normal mixers from the source and leaves
// it none.
RenderObject_Mesh::VertexAnimationInstance::VertexAnimationInstance(const VertexAnimationInstance& other)
{
    TakeMixers(const_cast<VertexAnimationInstance&>(other));
}

RenderObject_Mesh::VertexAnimationInstance::VertexAnimationInstance(VertexAnimationInstance&& other) noexcept
{
    TakeMixers(other);
}

RenderObject_Mesh::VertexAnimationInstance&
RenderObject_Mesh::VertexAnimationInstance::operator=(const VertexAnimationInstance& other)
{
    // No self check is needed: MoveMixer ignores a slot moved onto itself.
    TakeMixers(const_cast<VertexAnimationInstance&>(other));
    return *this;
}

RenderObject_Mesh::VertexAnimationInstance&
RenderObject_Mesh::VertexAnimationInstance::operator=(VertexAnimationInstance&& other) noexcept
{
    TakeMixers(other);
    return *this;
}

RenderObject_Mesh::VertexAnimationInstance::~VertexAnimationInstance() { DeleteMixers(); }

void RenderObject_Mesh::VertexAnimationInstance::DeleteMixers()
{
    DeleteMixer(mPositionMixer);
    DeleteMixer(mNormalMixer);
}

void RenderObject_Mesh::VertexAnimationInstance::TakeMixers(VertexAnimationInstance& from)
{
    MoveMixer(mPositionMixer, from.mPositionMixer);
    MoveMixer(mNormalMixer, from.mNormalMixer);
}

// --- life ----------------------------------------------------------------------------------------

RenderObject_Mesh::RenderObject_Mesh(const Ptr<Scene>& scene) : RenderObjectInterface(scene)
{
    // The box stays zero-sized until SetMesh copies a loaded mesh's bounds.
    mBoundingBox.mMin = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingBox.mMax = Vector3(0.0f, 0.0f, 0.0f);
}

RenderObject_Mesh::~RenderObject_Mesh()
{
    // Setting an empty handle drops the mesh and empties the per-mesh records; when no mesh was
    // ever set, SetMesh returns early and changes nothing.
    Handle<D3DMesh> none;
    SetMesh(none);
    if (mpAgent) {
        // Removes the callbacks SetAgent added with this object as key, so a later property change
        // cannot reach the deleted mesh.
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(static_cast<void*>(this));
    }
    // Still needed after SetMesh, which skips its own stream cleanup when it returns early.
    FreeStreams();
}

void RenderObject_Mesh::FreeStreams()
{
    // Each pointer is nulled after delete, so a second call deletes nothing twice.
    delete mpDynamicAlphaValueStream;
    mpDynamicAlphaValueStream = nullptr;
    delete mpAnimatedPositions;
    mpAnimatedPositions = nullptr;
    delete mpAnimatedNormals;
    mpAnimatedNormals = nullptr;
}

// --- agent binding -------------------------------------------------------------------------------

void RenderObject_Mesh::SetAgent(const Ptr<Agent>& agent)
{
    // The base records the agent first; an agent without runtime properties gets no callbacks and
    // the fields keep their present values.
    RenderObjectInterface::SetAgent(agent);
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!props)
        return;
    using M = RenderObject_Mesh;
    // Each key is tied to one setter of this object.
    auto add = [&](const char* key, FunctionBase* callable) { props->AddCallback(Symbol(key), callable); };
    add("D3D Mesh", new Method1<M, Handle<D3DMesh>>(this, &M::SetMesh));
    add("Camera Facing", new Method1<M, bool>(this, &M::SetCameraFacing));
    add("Camera Facing Type", new Method1<M, CameraFacingTypes>(this, &M::SetCameraFacingType));
    add("Render Global Scale", new Method1<M, float>(this, &M::SetGlobalScale));
    add("Render Axis Scale", new Method1<M, Vector3>(this, &M::SetAxisScale));
    // The cast picks the int overload of SetRenderLayer and gives it the member-pointer type
    // Method1 expects.
    add("Render Layer",
        new Method1<M, int>(this, static_cast<void (M::*)(int)>(&RenderObjectInterface::SetRenderLayer)));
    add("Render Depth Test", new Method1<M, bool>(this, &M::SetZTest));
    add("Render Depth Write", new Method1<M, bool>(this, &M::SetZWrite));
    add("Render Depth Write Alpha", new Method1<M, bool>(this, &M::SetZWriteAlpha));
    add("Render 3D Alpha", new Method1<M, bool>(this, &M::Set3DAlpha));
    add("Render Texture Overrides", new Method1<M, Map<String, String>>(this, &M::SetTextureOverrides));
    add("Render LightMap Overrides", new Method1<M, Map<String, String>>(this, &M::SetLightMapOverrides));
    add("Render Lighting Groups", new Method1<M, Map<Symbol, Symbol>>(this, &M::SetLightingGroups));
    add("Render Constant Alpha", new Method1<M, float>(this, &M::SetAlphaStream));
    add("Render Color Write", new Method1<M, bool>(this, &M::SetColorWrite));
    add("Render Force As Alpha", new Method1<M, bool>(this, &M::SetForceAsAlpha));
    add("Render Depth Test Function", new Method1<M, ZTestFunction>(this, &M::SetZFunction));
    add("Render Share Skeleton With Agent", new Method1<M, String>(this, &M::SetSharedSkeleton));
    add("Render Cull", new Method1<M, bool>(this, &M::SetCulling));
    add("Cast Shadow", new Method1<M, bool>(this, &M::SetCastShadow));
    add("High Quality Shadow", new Method1<M, bool>(this, &M::SetHQShadow));
    add("Receive Shadows", new Method1<M, bool>(this, &M::SetReceiveShadow));
    add("Receive Shadow Intensity", new Method1<M, float>(this, &M::SetReceiveShadowIntensity));
    add("Cast 2D Shadow", new Method1<M, bool>(this, &M::SetCast2DShadow));
    add("Fog Override settings", new Method1<M, bool>(this, &M::SetFogOverride));
    add("Fog Mesh Enabled", new Method1<M, bool>(this, &M::SetFogEnabled));
    add("Fog Mesh Color", new Method1<M, Color>(this, &M::SetFogColor));
    add("Fog Mesh Near Plane", new Method1<M, float>(this, &M::SetFogMinDistance));
    add("Fog Mesh Far Plane", new Method1<M, float>(this, &M::SetFogMaxDistance));
    add("Render FX Cartoon", new Method1<M, bool>(this, &M::SetFXRenderCartoon));
    // Runs this object's callbacks once now, so the fields pick up the agent's present settings
    // instead of waiting for the first change.
    props->CallAllCallbacks(static_cast<void*>(this));
}

// --- setters -------------------------------------------------------------------------------------

void RenderObject_Mesh::SetCameraFacing(bool on) { mbCameraFacing = on; }
void RenderObject_Mesh::SetCameraFacingType(CameraFacingTypes type) { mCamFacingType = type; }
void RenderObject_Mesh::SetGlobalScale(float scale) { mObjectScale = scale; }
void RenderObject_Mesh::SetAxisScale(const Vector3& scale) { mAxisScale = scale; }
void RenderObject_Mesh::SetZTest(bool on) { mbZTest = on; }
void RenderObject_Mesh::SetZWrite(bool on) { mbZWrite = on; }
void RenderObject_Mesh::SetZWriteAlpha(bool on) { mbZWriteAlpha = on; }
void RenderObject_Mesh::Set3DAlpha(bool on) { mbZ3DAlpha = on; }
void RenderObject_Mesh::SetColorWrite(bool on) { mbColorWrite = on; }
void RenderObject_Mesh::SetZFunction(ZTestFunction function) { mZFunc = function; }
void RenderObject_Mesh::SetCulling(bool on) { mbCulling = on; }
void RenderObject_Mesh::SetCastShadow(bool on) { mbCastShadows = on; }
void RenderObject_Mesh::SetHQShadow(bool on) { mbHQShadow = on; }
void RenderObject_Mesh::SetReceiveShadow(bool on) { mbReceiveShadowsNew = on; }
void RenderObject_Mesh::SetCast2DShadow(bool on) { mbCast2DShadows = on; }
void RenderObject_Mesh::SetFXRenderCartoon(bool on) { mbFXRenderCartoon = on; }

void RenderObject_Mesh::SetForceAsAlpha(bool on)
{
    mbForceAsAlpha = on;
    // Turning it on also forces depth writes; turning it off leaves mbZWrite as it was.
    if (on)
        mbZWrite = true;
}

void RenderObject_Mesh::SetSharedSkeleton(const String& agentName)
{
    // An empty name turns sharing off and clears the stored name; any other name is kept as given.
    mbShareSkeleton = !agentName.empty();
    mSharedSkeletonAgentName = mbShareSkeleton ? agentName : String();
}

void RenderObject_Mesh::SetReceiveShadowIntensity(float intensity)
{
    // Only a real change marks the effect parameters dirty, so repeated equal values leave the
    // flag alone; the fog setters below follow the same rule.
    if (mRecShadowsIntensity == intensity)
        return;
    mRecShadowsIntensity = intensity;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetFogOverride(bool on)
{
    if (mbFogOverride == on)
        return;
    mbFogOverride = on;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetFogEnabled(bool on)
{
    if (mbFogEnabled == on)
        return;
    mbFogEnabled = on;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetFogColor(Color& color)
{
    if (SameColor(mFogColor, color))
        return;
    mFogColor = color;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetFogMinDistance(float distance)
{
    if (mFogMinDistance == distance)
        return;
    mFogMinDistance = distance;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetFogMaxDistance(float distance)
{
    if (mFogMaxDistance == distance)
        return;
    mFogMaxDistance = distance;
    mbEffectParametersDirty = true;
}

void RenderObject_Mesh::SetAlphaStream(float value)
{
    // Any negative value switches constant alpha off and stores -1 as the value.
    if (value < 0.0f) {
        mbConstantAlpha = false;
        mAlphaStreamValue = -1.0f;
        return;
    }
    mbConstantAlpha = true;
    // The value is stored, and depth writes forced on, only when it differs and a mesh is loaded;
    // otherwise constant alpha is on but the old value stays, so 0.5 with no mesh after a -2
    // leaves mAlphaStreamValue at -1.
    if (value != mAlphaStreamValue && mhD3DMesh.ObjectPointer()) {
        mAlphaStreamValue = value;
        mbZWrite = true;
    }
}

// --- the mesh ------------------------------------------------------------------------------------

void RenderObject_Mesh::SetMesh(Handle<D3DMesh>& mesh)
{
    // Setting the same handle again returns here, so records, overrides and streams of the current
    // mesh survive.
    if (mhD3DMesh.EqualTo(mesh))
        return;
    // Derived state is reset before the new mesh is read; the scan below raises these flags again
    // from its triangle sets.
    mLightGroupName = DefaultGroup();
    mbSelfIlluminated = false;
    mbLightMapped = false;
    mAmbientColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    mbPreparedToDraw = false;
    mbEffectParametersDirty = true;

    mhD3DMesh = mesh;
    delete mpDynamicAlphaValueStream;
    mpDynamicAlphaValueStream = nullptr;
    mbHasGlow = false;
    mbHasAlpha = false;
    mTriangleSetInstances.Clear(0);

    D3DMesh* loaded = mhD3DMesh.ObjectPointer();
    if (loaded) {
        const int sets = loaded->mTriangleSets.mSize;
        // One triangle-set record per triangle set of the mesh, pushed before the scan below.
        for (int i = 0; i < sets; ++i)
            mTriangleSetInstances.Push_Back();
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        for (int i = 0; i < sets; ++i) {
            const D3DMesh::TriangleSet& set = loaded->mTriangleSets[i];
            // Each flag is set when any single triangle set qualifies; nothing in the loop clears
            // it.
            if (set.mGlowIntensity > 0.0f)
                mbHasGlow = true;
            if (set.mAlphaMode != 0 && set.mAlphaMode != 3)
                mbHasAlpha = true;
            if (set.mbSelfIlluminated)
                mbSelfIlluminated = true;
            if (set.mhLightMap.HasObject())
                mbLightMapped = true;
            // Ambient colour is the plain mean over triangle sets: two sets with red 0.2 and 0.6
            // give 0.4.
            r += set.mAmbientColor.r;
            g += set.mAmbientColor.g;
            b += set.mAmbientColor.b;
            a += set.mAmbientColor.a;
        }
        // With no triangle sets the reset colour (0, 0, 0, 1) stays and the division by zero is
        // skipped.
        if (sets > 0) {
            const float inverse = 1.0f / float(sets);
            mAmbientColor = Color(r * inverse, g * inverse, b * inverse, a * inverse);
        }
    }

    // These records are emptied even when the new handle loads no mesh, so an unloaded mesh leaves
    // none behind.
    mTextureInstances.Clear(0);
    mVertexAnimationInstances.Clear(0);
    mLightMapTextureInstances.Clear(0);

    if (loaded) {
        mBoundingSphere = loaded->mBoundingSphere;
        mBoundingBox = loaded->mBoundingBox;
        auto fill = [](DCArray<TextureInstance>& records, const DCArray<String>& names) {
            records.Resize(names.mSize);
            for (int i = 0; i < names.mSize; ++i) {
                TextureInstance* record = records.Push_Back();
                // A failed push stops the fill, leaving fewer records than names.
                if (!record)
                    return;
                record->mName = names[i];
                // Each record starts with the texture of its own name; mNameSymbol is the key
                // SetTextureOverrides matches on.
                record->mhTexture = Handle<ZqTexture>(names[i]);
                record->mNameSymbol = Symbol(names[i]);
            }
        };
        fill(mTextureInstances, loaded->mDiffuseTextureNames);
        fill(mLightMapTextureInstances, loaded->mLightmapTextureNames);
        // One vertex-animation record per vertex animation of the mesh, in the same order.
        mVertexAnimationInstances.Resize(loaded->mVertexAnimations.mSize);
        for (int i = 0; i < loaded->mVertexAnimations.mSize; ++i)
            mVertexAnimationInstances.Push_Back();
    }

    // The animated position and normal buffers were made for the previous mesh and are dropped.
    delete mpAnimatedPositions;
    mpAnimatedPositions = nullptr;
    delete mpAnimatedNormals;
    mpAnimatedNormals = nullptr;
}

bool RenderObject_Mesh::IsPreparedToDraw()
{
    if (mbPreparedToDraw) {
        // A mesh whose render id no longer equals mRenderMeshID drops the flag: with mRenderMeshID
        // 5 and the mesh now at 6, this answers false until the flag is set again. Without a
        // loaded mesh the flag stands.
        if (D3DMesh* mesh = mhD3DMesh.ObjectPointer(); mesh && mesh->mRenderID != mRenderMeshID)
            mbPreparedToDraw = false;
    }
    return mbPreparedToDraw;
}

// --- overrides and lighting groups ---------------------------------------------------------------

namespace {

// An empty replacement hides the record; one that exists replaces its texture; both take the
// record back from a script. A replacement that does not exist changes nothing.
void ApplyOverride(RenderObject_Mesh::TextureInstance& record, const String& replacement)
{
    if (replacement.empty()) {
        record.mbHidden = true;
        record.mbScriptOverride = false;
        return;
    }
    // The replacement name becomes a texture handle; only one that holds an object is taken.
    Handle<ZqTexture> texture(replacement);
    if (texture.HasObject()) {
        record.mhTexture = texture;
        record.mbScriptOverride = false;
    }
}

}  // namespace

void RenderObject_Mesh::SetTextureOverrides(const Map<String, String>& overrides)
{
    // Until the mesh is prepared to draw, the whole map is ignored, not kept for later.
    if (!IsPreparedToDraw())
        return;
    // First every record not under script control gets its own texture back and is shown again, so
    // an entry missing from this map undoes its earlier override.
    for (int i = 0; i < mTextureInstances.mSize; ++i) {
        TextureInstance& record = mTextureInstances[i];
        if (record.mbScriptOverride)
            continue;
        record.mhTexture = Handle<ZqTexture>(record.mName);
        record.mbHidden = false;
    }
    // Keys are matched as symbols against mNameSymbol; the first matching record takes the entry,
    // keys with no record are ignored, and a record under script control is still overridden here,
    // which clears its flag.
    for (const auto& entry : overrides) {
        const Symbol key(entry.first);
        for (int i = 0; i < mTextureInstances.mSize; ++i) {
            if (mTextureInstances[i].mNameSymbol == key) {
                ApplyOverride(mTextureInstances[i], entry.second);
                break;
            }
        }
    }
}

void RenderObject_Mesh::SetLightMapOverrides(const Map<String, String>& overrides)
{
    if (!IsPreparedToDraw())
        return;
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    // Light maps are reset by index only while the mesh's name list still lines up one to one with
    // the records; otherwise they keep their current textures.
    if (mesh && mesh->mLightmapTextureNames.mSize == mLightMapTextureInstances.mSize) {
        for (int i = 0; i < mLightMapTextureInstances.mSize; ++i) {
            TextureInstance& record = mLightMapTextureInstances[i];
            if (record.mbScriptOverride)
                continue;
            record.mhTexture = Handle<ZqTexture>(mesh->mLightmapTextureNames[i]);
            record.mbHidden = false;
        }
    }
    for (const auto& entry : overrides) {
        for (int i = 0; i < mLightMapTextureInstances.mSize; ++i) {
            // Matched by the name of the record's current texture: after the reset that is the
            // original light map, but a record that skipped the reset must be named by its
            // replacement.
            if (mLightMapTextureInstances[i].mhTexture.GetObjectName().IsEquivalentTo(entry.first)) {
                ApplyOverride(mLightMapTextureInstances[i], entry.second);
                break;
            }
        }
    }
}

void RenderObject_Mesh::SetLightingGroups(const Map<Symbol, Symbol>& groups)
{
    if (!IsPreparedToDraw())
        return;
    // The mesh's own group is the value of the first entry in the map's order, or the default
    // group for an empty map.
    mLightGroupName = groups.empty() ? DefaultGroup() : groups.begin()->second;
    for (int i = 0; i < mTextureInstances.mSize; ++i) {
        TextureInstance& record = mTextureInstances[i];
        // Records are looked up by name; one the map does not mention goes back to the default
        // group.
        auto found = groups.find(Symbol(record.mName));
        record.mLightingGroup = found != groups.end() ? found->second : DefaultGroup();
    }
}

void RenderObject_Mesh::GetLightingGroups(Map<Symbol, Symbol>& groups)
{
    // Adds to the caller's map without clearing it; records with the same name write the same key,
    // the later one winning.
    for (int i = 0; i < mTextureInstances.mSize; ++i)
        groups[Symbol(mTextureInstances[i].mName)] = mTextureInstances[i].mLightingGroup;
}

bool RenderObject_Mesh::IsShadowLightGroup(const Symbol& group)
{
    // Without an agent, a scene or a group of that name the answer is false.
    Scene* scene = mpAgent ? mpAgent->GetScene() : nullptr;
    LightGroup* found = scene ? scene->GetLightGroup(group, false) : nullptr;
    return found && found->IsShadowLightGroup();
}

// --- class description ---------------------------------------------------------------------------

void RenderObject_Mesh::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static so the descriptions outlive this call; m has exactly 31 slots for the 31 members
    // below, so adding a member needs a larger array.
    static MetaMemberDescription sBase;
    static MetaMemberDescription m[31];
    MetaAddBaseClass<RenderObject_Mesh, RenderObjectInterface>(pDesc, &sBase, "Baseclass_RenderObjectInterface");
    int n = 0;
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbDraw, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbCameraFacing, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mCamFacingType, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbZTest, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbZWrite, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbZWriteAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbZ3DAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mZFunc, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbColorWrite, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbCulling, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbShowNormals, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbShowTangents, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbShowBounds, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mObjectScale, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mAxisScale, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mhD3DMesh, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mSharedSkeletonAgentName, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbShareSkeleton, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mRenderMeshID, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mTextureInstances, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbPreparedToDraw, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mLightMapTextureInstances, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbCastShadows, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbReceiveShadowsNew, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbCast2DShadows, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mRecShadowsIntensity, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbConstantAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mAlphaStreamValue, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbForceAsAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbHasGlow, 0);
    ZQ_META_MEMBER(pDesc, m[n++], RenderObject_Mesh, mbHasAlpha, 0);
}
