// The mesh object's data, agent binding, SetMesh, overrides and lighting groups, over real agents,
// property sets and a scene built in memory. Expected values come from the object's documented
// defaults and key table, written out here by hand.

#include "MeshTestHelpers.h"

#include "animated_values/AnimationValueInterface.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaMemberDescription.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqTexture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using zqtest::MeshSpec;
using zqtest::SetSpec;

// Compares all four channels with exact float equality and no tolerance, so expected colours must
// be written exactly as the object stores them; a NaN channel never compares equal.
bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Every member the object starts with, as documented.
void ExpectDefaults(RenderObject_Mesh& m)
{
    // Used both on a freshly constructed object and on the object of an agent whose sets define no
    // keys, so each expectation pins a construction value that key binding must leave alone when a
    // key is absent.
    EXPECT_EQ(m.mTriangleSetInstances.mSize, 0);
    EXPECT_FALSE(m.mbSelfIlluminated);
    EXPECT_FALSE(m.mbLightMapped);
    EXPECT_TRUE(SameColor(m.mAmbientColor, Color(0, 0, 0, 1)));
    EXPECT_TRUE(m.mbDraw);
    EXPECT_FALSE(m.mbCameraFacing);
    EXPECT_EQ(int(m.mCamFacingType), 0);
    EXPECT_TRUE(m.mbZTest);
    EXPECT_TRUE(m.mbZWrite);
    EXPECT_FALSE(m.mbZWriteAlpha);
    EXPECT_FALSE(m.mbZ3DAlpha);
    // The depth function value 4 and the camera facing type 0 are checked as raw numbers, as the
    // object holds them.
    EXPECT_EQ(m.mZFunc.mZTestType, 4);
    EXPECT_TRUE(m.mbColorWrite);
    EXPECT_FALSE(m.mbShowNormals || m.mbShowTangents || m.mbShowBounds);
    EXPECT_TRUE(m.mbCulling);
    EXPECT_FALSE(m.mbForceAsAlpha || m.mbHasGlow || m.mbHasAlpha);
    EXPECT_EQ(m.mObjectScale, 1.0f);
    EXPECT_EQ(m.mAxisScale, Vector3(1, 1, 1));
    EXPECT_TRUE(m.mhD3DMesh.IsEmpty());
    EXPECT_TRUE(m.mSharedSkeletonAgentName.empty());
    EXPECT_FALSE(m.mbShareSkeleton);
    EXPECT_FALSE(m.mbCastShadows || m.mbHQShadow);
    EXPECT_TRUE(m.mbReceiveShadowsNew);
    EXPECT_EQ(m.mRecShadowsIntensity, 1.0f);
    EXPECT_FALSE(m.mbFogOverride || m.mbFogEnabled);
    EXPECT_TRUE(SameColor(m.mFogColor, Color(1, 1, 1, 1)));
    EXPECT_EQ(m.mFogMinDistance, 10.0f);
    EXPECT_EQ(m.mFogMaxDistance, 100.0f);
    EXPECT_FALSE(m.mbCast2DShadows || m.mbFXRenderCartoon);
    EXPECT_EQ(m.mRenderMeshID, -1);
    EXPECT_EQ(m.mTextureInstances.mSize + m.mLightMapTextureInstances.mSize + m.mVertexAnimationInstances.mSize, 0);
    EXPECT_EQ(m.mpDynamicAlphaValueStream, nullptr);
    EXPECT_EQ(m.mpAnimatedPositions, nullptr);
    EXPECT_EQ(m.mpAnimatedNormals, nullptr);
    // -1 is also the value the constant-alpha test expects after a negative alpha switches
    // constant alpha off, so it reads as "no constant alpha stored".
    EXPECT_EQ(m.mAlphaStreamValue, -1.0f);
    EXPECT_FALSE(m.mbConstantAlpha || m.mbPreparedToDraw);
    EXPECT_FALSE(m.mbAnimatedPositionsValid || m.mbAnimatedNormalsValid);
    EXPECT_TRUE(m.mbEffectParametersDirty);
    EXPECT_EQ(m.GetRenderLayer(), 0);
}

// Adds nothing to the agent fixture; AddMesh, AddFile, NewMeshAgent, MeshOf, Runtime, MarkPrepared
// and RenderObjectCount used below all come from it.
class MeshObjectTest : public zqtest::MeshAgentTest {};

TEST_F(MeshObjectTest, NewObjectHoldsTheDefaultsAndItsDescriptionListsTheMembers)
{
    // Built with the fixture's scene but no agent; RenderObjectCount going from 1 back to 0 around
    // the delete shows that construction and destruction each change that count.
    auto* mesh = new RenderObject_Mesh(Ptr<Scene>(mpScene));
    ASSERT_NE(mesh, nullptr);
    ExpectDefaults(*mesh);
    EXPECT_EQ(mesh->CastToMesh(), mesh);
    EXPECT_EQ(mesh->GetBoundingBox(), &mesh->mBoundingBox);
    EXPECT_TRUE(mesh->GetSimpleLighting());
    EXPECT_EQ(RenderObjectCount(), 1);
    delete mesh;
    EXPECT_EQ(RenderObjectCount(), 0);

    // The names must match the meta description's member chain in exactly this order, base class
    // first; adding, removing or reordering a described member breaks the comparison.
    const char* const kMembers[] = {
        "Baseclass_RenderObjectInterface",
        "mbDraw",
        "mbCameraFacing",
        "mCamFacingType",
        "mbZTest",
        "mbZWrite",
        "mbZWriteAlpha",
        "mbZ3DAlpha",
        "mZFunc",
        "mbColorWrite",
        "mbCulling",
        "mbShowNormals",
        "mbShowTangents",
        "mbShowBounds",
        "mObjectScale",
        "mAxisScale",
        "mhD3DMesh",
        "mSharedSkeletonAgentName",
        "mbShareSkeleton",
        "mRenderMeshID",
        "mTextureInstances",
        "mbPreparedToDraw",
        "mLightMapTextureInstances",
        "mbCastShadows",
        "mbReceiveShadowsNew",
        "mbCast2DShadows",
        "mRecShadowsIntensity",
        "mbConstantAlpha",
        "mAlphaStreamValue",
        "mbForceAsAlpha",
        "mbHasGlow",
        "mbHasAlpha",
    };
    const MetaClassDescription* desc = MetaClassDescription_Typed<RenderObject_Mesh>::GetMetaClassDescription();
    std::vector<std::string> names;
    // Walks the description's singly linked member chain from its head; names grows by one per
    // member, so names.size() == 1 holds on the first step only.
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember) {
        names.push_back(m->mMemberName);
        // The base-class flag must be set on the first member and on no other, which the size
        // check expresses without a separate counter.
        EXPECT_EQ((m->mMemberFlags & kMetaMember_BaseClass) != 0, names.size() == 1) << m->mMemberName;
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kMembers), std::end(kMembers)));
}

// Each key of the agent's class set reaches its member; keys the sets do not define leave the
// construction values; a later change arrives through the callback.
TEST_F(MeshObjectTest, EveryKeyReachesItsMemberAndAbsentKeysKeepDefaults)
{
    // Registers a one-set mesh so that the "D3D Mesh" case below can expect exactly one triangle
    // set record after binding.
    AddMesh("crate.d3dmesh", MeshSpec{.sets = {SetSpec{}}, .diffuse = {"crate.d3dtx"}});
    struct Case {
        const char* key;
        std::function<void(PropertySet&, const Symbol&)> set;
        std::function<bool(RenderObject_Mesh&)> reached;
    };
    // Each case pairs a key with a setter that writes a non-default value and a predicate that
    // checks only that key's member, so cases can be applied one after another without disturbing
    // each other.
    const Case cases[] = {
        {"D3D Mesh", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, Handle<D3DMesh>("crate.d3dmesh")); },
         [](RenderObject_Mesh& m) {
             return m.mhD3DMesh.GetObjectName() == "crate.d3dmesh" && m.mTriangleSetInstances.mSize == 1;
         }},
        {"Camera Facing", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbCameraFacing; }},
        {"Camera Facing Type", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, CameraFacingTypes(1)); },
         [](RenderObject_Mesh& m) { return int(m.mCamFacingType) == 1; }},
        {"Render Global Scale", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, 2.5f); },
         [](RenderObject_Mesh& m) { return m.mObjectScale == 2.5f; }},
        {"Render Axis Scale", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, Vector3(1, 2, 3)); },
         [](RenderObject_Mesh& m) { return m.mAxisScale == Vector3(1, 2, 3); }},
        {"Render Layer", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, 7); },
         [](RenderObject_Mesh& m) { return m.GetRenderLayer() == 7; }},
        {"Render Depth Test", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, false); },
         [](RenderObject_Mesh& m) { return !m.mbZTest; }},
        {"Render Depth Write", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, false); },
         [](RenderObject_Mesh& m) { return !m.mbZWrite; }},
        {"Render Depth Write Alpha", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbZWriteAlpha; }},
        {"Render 3D Alpha", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbZ3DAlpha; }},
        {"Render Color Write", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, false); },
         [](RenderObject_Mesh& m) { return !m.mbColorWrite; }},
        {"Render Depth Test Function", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, ZTestFunction{7}); },
         [](RenderObject_Mesh& m) { return m.mZFunc.mZTestType == 7; }},
        {"Render Share Skeleton With Agent", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, String("Boss")); },
         [](RenderObject_Mesh& m) { return m.mbShareSkeleton && m.mSharedSkeletonAgentName == "Boss"; }},
        {"Render Cull", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, false); },
         [](RenderObject_Mesh& m) { return !m.mbCulling; }},
        {"Cast Shadow", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbCastShadows; }},
        {"High Quality Shadow", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbHQShadow; }},
        {"Receive Shadows", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, false); },
         [](RenderObject_Mesh& m) { return !m.mbReceiveShadowsNew; }},
        {"Receive Shadow Intensity", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, 0.25f); },
         [](RenderObject_Mesh& m) { return m.mRecShadowsIntensity == 0.25f; }},
        {"Cast 2D Shadow", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbCast2DShadows; }},
        {"Fog Override settings", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbFogOverride; }},
        {"Fog Mesh Enabled", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbFogEnabled; }},
        {"Fog Mesh Color", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, Color(0.1f, 0.2f, 0.3f, 0.4f)); },
         [](RenderObject_Mesh& m) { return SameColor(m.mFogColor, Color(0.1f, 0.2f, 0.3f, 0.4f)); }},
        {"Fog Mesh Near Plane", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, 3.0f); },
         [](RenderObject_Mesh& m) { return m.mFogMinDistance == 3.0f; }},
        {"Fog Mesh Far Plane", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, 30.0f); },
         [](RenderObject_Mesh& m) { return m.mFogMaxDistance == 30.0f; }},
        {"Render FX Cartoon", [](PropertySet& p, const Symbol& k) { p.SetKeyValue(k, true); },
         [](RenderObject_Mesh& m) { return m.mbFXRenderCartoon; }},
    };
    // Each key alone on its own agent: that key reaches its member, and the rest stay default.
    for (const Case& c : cases) {
        // The agent is named after the key so each case gets its own agent; the lambda captures c
        // by reference, which stays valid because it runs inside this iteration.
        Agent* agent = NewMeshAgent(c.key, [&](PropertySet& set) { c.set(set, Symbol(c.key)); });
        RenderObject_Mesh* mesh = MeshOf(agent);
        ASSERT_NE(mesh, nullptr) << c.key;
        EXPECT_TRUE(c.reached(*mesh)) << c.key;
    }
    // No key at all: every default.
    Agent* plain = NewMeshAgent("Plain");
    ASSERT_NE(MeshOf(plain), nullptr);
    ExpectDefaults(*MeshOf(plain));
    // Later changes to the agent's own set arrive through the callbacks.
    for (const Case& c : cases) {
        c.set(Runtime(plain), Symbol(c.key));
        // Flushes the queued property changes so the object's callbacks have run before the
        // predicate reads the member.
        PropertySet::UpdatePropertyChanges();
        EXPECT_TRUE(c.reached(*MeshOf(plain))) << c.key << " (changed later)";
    }
}

// The fog and shadow-intensity setters mark the effect parameters dirty only on a real change,
// so re-applying unchanged properties costs no rebuild.
TEST_F(MeshObjectTest, DirtyOnlyOnARealChange)
{
    struct Case {
        const char* key;
        std::function<void(PropertySet&, const Symbol&, bool)> set;  // false: the stored value again
    };
    // The "false" values equal the defaults that ExpectDefaults checks (intensity 1, fog off,
    // white fog, planes 10 and 100), so the first write of each case stores the same value again.
    const Case cases[] = {
        {"Receive Shadow Intensity",
         [](PropertySet& p, const Symbol& k, bool other) { p.SetKeyValue(k, other ? 0.5f : 1.0f); }},
        {"Fog Override settings", [](PropertySet& p, const Symbol& k, bool other) { p.SetKeyValue(k, other); }},
        {"Fog Mesh Enabled", [](PropertySet& p, const Symbol& k, bool other) { p.SetKeyValue(k, other); }},
        {"Fog Mesh Color", [](PropertySet& p, const Symbol& k,
                              bool other) { p.SetKeyValue(k, other ? Color(1, 1, 1, 0.5f) : Color(1, 1, 1, 1)); }},
        {"Fog Mesh Near Plane",
         [](PropertySet& p, const Symbol& k, bool other) { p.SetKeyValue(k, other ? 11.0f : 10.0f); }},
        {"Fog Mesh Far Plane",
         [](PropertySet& p, const Symbol& k, bool other) { p.SetKeyValue(k, other ? 99.0f : 100.0f); }},
    };
    Agent* agent = NewMeshAgent("Lamp");
    RenderObject_Mesh* mesh = MeshOf(agent);
    ASSERT_NE(mesh, nullptr);
    // Each case starts from a clean flag, so the first expectation sees only the effect of
    // re-storing the unchanged value and the second only the effect of a real change.
    for (const Case& c : cases) {
        mesh->mbEffectParametersDirty = false;
        c.set(Runtime(agent), Symbol(c.key), false);
        PropertySet::UpdatePropertyChanges();
        EXPECT_FALSE(mesh->mbEffectParametersDirty) << c.key;
        c.set(Runtime(agent), Symbol(c.key), true);
        PropertySet::UpdatePropertyChanges();
        EXPECT_TRUE(mesh->mbEffectParametersDirty) << c.key;
    }
    // Other keys never mark it.
    mesh->mbEffectParametersDirty = false;
    // Scale and shadow casting are changed together in one flush; neither may set the flag.
    Runtime(agent).SetKeyValue(Symbol("Render Global Scale"), 3.0f);
    Runtime(agent).SetKeyValue(Symbol("Cast Shadow"), true);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(mesh->mbEffectParametersDirty);
    // The explicit call is the way to mark the parameters dirty without any property change.
    mesh->InvalidateShaderParamters();
    EXPECT_TRUE(mesh->mbEffectParametersDirty);
}

TEST_F(MeshObjectTest, ForcedAlphaAndConstantAlphaTurnDepthWritesOn)
{
    AddMesh("glass.d3dmesh", MeshSpec{.sets = {SetSpec{}}});
    // Both keys come from the same class set; the object ends up writing depth even though "Render
    // Depth Write" is false, because forced alpha turns depth writes on.
    Agent* agent = NewMeshAgent("Glass", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Render Depth Write"), false);
        set.SetKeyValue(Symbol("Render Force As Alpha"), true);
    });
    RenderObject_Mesh* mesh = MeshOf(agent);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->mbForceAsAlpha);
    EXPECT_TRUE(mesh->mbZWrite);
    // Forced alpha off leaves depth writes on until "Render Depth Write" itself changes.
    Runtime(agent).SetKeyValue(Symbol("Render Force As Alpha"), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(mesh->mbForceAsAlpha);
    EXPECT_TRUE(mesh->mbZWrite);
    // The stored depth-write value is still false, so it is set to true and then back to false to
    // make the key change, letting the final false reach the member through its callback.
    Runtime(agent).SetKeyValue(Symbol("Render Depth Write"), true);
    PropertySet::UpdatePropertyChanges();
    Runtime(agent).SetKeyValue(Symbol("Render Depth Write"), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(mesh->mbZWrite);

    // Constant alpha without a mesh is switched on but keeps its old value; with the mesh it is
    // stored and turns depth writes on; a negative value switches it off.
    Runtime(agent).SetKeyValue(Symbol("Render Constant Alpha"), 0.5f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(mesh->mbConstantAlpha);
    EXPECT_EQ(mesh->mAlphaStreamValue, -1.0f);
    EXPECT_FALSE(mesh->mbZWrite);
    // The mesh and the new alpha are queued in the same flush, mesh first, so by the time the
    // alpha is applied the mesh is bound and the value is stored.
    Runtime(agent).SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>("glass.d3dmesh"));
    Runtime(agent).SetKeyValue(Symbol("Render Constant Alpha"), 0.25f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mesh->mAlphaStreamValue, 0.25f);
    EXPECT_TRUE(mesh->mbZWrite);
    // Any value below 0 switches constant alpha off and puts the stored value back to -1.
    Runtime(agent).SetKeyValue(Symbol("Render Constant Alpha"), -0.1f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(mesh->mbConstantAlpha);
    EXPECT_EQ(mesh->mAlphaStreamValue, -1.0f);
}

TEST_F(MeshObjectTest, SetMeshBuildsTheRecordsAndTheLightingValues)
{
    // Only "baked.d3dtx" is made to exist; "gone.d3dtx" is never added, so the second set's light
    // map counts as missing.
    AddFile("baked.d3dtx", "texture bytes");
    // Three sets with different ambient colours, blend modes, glow and light maps, so each derived
    // flag on the object comes from a different set.
    D3DMesh* house =
        AddMesh("house.d3dmesh",
                MeshSpec{.sets = {SetSpec{.ambient = Color(0.3f, 0, 0, 1), .alphaMode = 3},
                                  SetSpec{.ambient = Color(0, 0.6f, 0, 1), .glow = 0.5f, .lightMap = "gone.d3dtx"},
                                  SetSpec{.ambient = Color(0, 0, 0.9f, 1),
                                          .alphaMode = 1,
                                          .selfIlluminated = true,
                                          .lightMap = "baked.d3dtx"}},
                         .diffuse = {"wall.d3dtx", "roof.d3dtx"},
                         .lightMaps = {"baked.d3dtx"},
                         .vertexAnimations = {"flag", "smoke"},
                         .box = BoundingBox(Vector3(-2, 0, -3), Vector3(2, 5, 3)),
                         .sphere = Sphere(Vector3(0, 2.5f, 0), 4.3f)});
    // An object with no scene and no agent, fed through SetMesh directly, so no property set takes
    // part in what follows.
    RenderObject_Mesh mesh{Ptr<Scene>()};
    Handle<D3DMesh> handle("house.d3dmesh");
    mesh.SetMesh(handle);
    ASSERT_EQ(mesh.mTriangleSetInstances.mSize, 3);
    // (0.3 + 0 + 0) / 3 and so on, alpha (1 + 1 + 1) / 3.
    EXPECT_NEAR(mesh.mAmbientColor.r, 0.1f, 1e-6f);
    EXPECT_NEAR(mesh.mAmbientColor.g, 0.2f, 1e-6f);
    EXPECT_NEAR(mesh.mAmbientColor.b, 0.3f, 1e-6f);
    EXPECT_NEAR(mesh.mAmbientColor.a, 1.0f, 1e-6f);
    EXPECT_TRUE(mesh.mbHasGlow);
    EXPECT_TRUE(mesh.mbHasAlpha);  // blend mode 1; mode 3 alone would not count
    EXPECT_TRUE(mesh.mbSelfIlluminated);
    EXPECT_TRUE(mesh.mbLightMapped);  // "baked" exists, "gone" does not
    EXPECT_EQ(mesh.GetLightGroupName(), Symbol("default"));
    // The light group position and radius are taken from the mesh's bounding sphere centre (0,
    // 2.5, 0) and radius 4.3.
    EXPECT_EQ(mesh.GetLightGroupPosition(), Vector3(0, 2.5f, 0));
    EXPECT_EQ(mesh.GetLightGroupRaius(), 4.3f);
    EXPECT_EQ(mesh.mBoundingBox.mMax, Vector3(2, 5, 3));
    ASSERT_EQ(mesh.mTextureInstances.mSize, 2);
    EXPECT_EQ(mesh.mTextureInstances[1].mName, String("roof.d3dtx"));
    // Comparing against an upper-case spelling checks the case folding of the record's name
    // symbol, which the override and lighting-group tests below depend on.
    EXPECT_EQ(mesh.mTextureInstances[1].mNameSymbol, Symbol("ROOF.d3dtx"));
    EXPECT_EQ(mesh.mTextureInstances[1].mhTexture.GetObjectName(), String("roof.d3dtx"));
    EXPECT_EQ(mesh.mTextureInstances[1].mLightingGroup, Symbol("default"));
    ASSERT_EQ(mesh.mLightMapTextureInstances.mSize, 1);
    EXPECT_EQ(mesh.mLightMapTextureInstances[0].mName, String("baked.d3dtx"));
    EXPECT_EQ(mesh.mVertexAnimationInstances.mSize, 2);

    // The same mesh again changes nothing: not the records, not the prepared state.
    zqtest::MeshAgentTest::MarkPrepared(mesh);
    mesh.mTextureInstances[0].mbHidden = true;
    mesh.mbEffectParametersDirty = false;
    Handle<D3DMesh> same("house.d3dmesh");
    mesh.SetMesh(same);
    EXPECT_TRUE(mesh.mbPreparedToDraw);
    EXPECT_TRUE(mesh.mTextureInstances[0].mbHidden);
    EXPECT_FALSE(mesh.mbEffectParametersDirty);
    EXPECT_TRUE(mesh.IsPreparedToDraw());
    // Another mesh object behind the handle (a reload) ends the prepared state.
    mesh.mRenderMeshID = house->mRenderID - 1;
    EXPECT_FALSE(mesh.IsPreparedToDraw());

    // Another mesh: an empty one without sets, whose streams the object lets go of.
    AddMesh("empty.d3dmesh", MeshSpec{});
    // These streams are allocated here and handed to the object; after SetMesh with another mesh
    // all three pointers are expected to be null.
    mesh.mpAnimatedPositions = new ZqVertexBuffer();
    mesh.mpAnimatedNormals = new ZqVertexBuffer();
    mesh.mpDynamicAlphaValueStream = new ZqVertexBuffer();
    mesh.mbConstantAlpha = true;
    Handle<D3DMesh> empty("empty.d3dmesh");
    mesh.SetMesh(empty);
    EXPECT_EQ(mesh.mTriangleSetInstances.mSize, 0);
    EXPECT_TRUE(SameColor(mesh.mAmbientColor, Color(0, 0, 0, 1)));
    EXPECT_FALSE(mesh.mbHasGlow || mesh.mbHasAlpha || mesh.mbSelfIlluminated || mesh.mbLightMapped);
    EXPECT_EQ(mesh.mTextureInstances.mSize + mesh.mLightMapTextureInstances.mSize, 0);
    EXPECT_EQ(mesh.mVertexAnimationInstances.mSize, 0);
    EXPECT_EQ(mesh.mpAnimatedPositions, nullptr);
    EXPECT_EQ(mesh.mpAnimatedNormals, nullptr);
    EXPECT_EQ(mesh.mpDynamicAlphaValueStream, nullptr);
    EXPECT_TRUE(mesh.mbEffectParametersDirty);
    EXPECT_TRUE(mesh.mbConstantAlpha);  // not the mesh's business
}

// Meshes that fail to load, or are not there, leave an object without records; the handle stays.
TEST_F(MeshObjectTest, MeshesThatDoNotLoadLeaveNoRecords)
{
    // "broken" exists with bytes that are not a mesh, while "missing" is never added, so the loop
    // covers a failed load and an absent file.
    AddFile("broken.d3dmesh", "not a mesh at all");
    AddMesh("good.d3dmesh", MeshSpec{.sets = {SetSpec{}, SetSpec{}}, .diffuse = {"a.d3dtx"}});
    for (const char* name : {"broken.d3dmesh", "missing.d3dmesh"}) {
        // A fresh object per name that first binds the two-set mesh, so the bad load is seen
        // removing existing records rather than just adding none.
        RenderObject_Mesh mesh{Ptr<Scene>()};
        Handle<D3DMesh> good("good.d3dmesh");
        mesh.SetMesh(good);
        ASSERT_EQ(mesh.mTriangleSetInstances.mSize, 2);
        Handle<D3DMesh> bad(name);
        mesh.SetMesh(bad);
        // The handle keeps the failed name even though nothing loaded behind it.
        EXPECT_EQ(mesh.mhD3DMesh.GetObjectName(), String(name));
        EXPECT_EQ(mesh.mTriangleSetInstances.mSize, 0) << name;
        EXPECT_EQ(mesh.mTextureInstances.mSize, 0) << name;
        EXPECT_FALSE(mesh.IsPreparedToDraw());
        // An empty handle likewise.
        Handle<D3DMesh> none;
        mesh.SetMesh(none);
        EXPECT_TRUE(mesh.mhD3DMesh.IsEmpty());
    }
}

// Seven texture files exist, including "Wood.d3dtx" as a second spelling of "wood.d3dtx"; the shed
// mesh has three diffuse and two light-map records and is bound through the agent's class set.
class TextureOverrideTest : public zqtest::MeshAgentTest {
protected:
    void SetUp() override
    {
        MeshAgentTest::SetUp();
        for (const char* name :
             {"wood.d3dtx", "Wood.d3dtx", "metal.d3dtx", "rust.d3dtx", "bake1.d3dtx", "bake2.d3dtx", "night.d3dtx"})
            AddFile(name, "texture bytes");
        AddMesh("shed.d3dmesh", MeshSpec{.sets = {SetSpec{}},
                                         .diffuse = {"wood.d3dtx", "Wood.d3dtx", "metal.d3dtx"},
                                         .lightMaps = {"bake1.d3dtx", "bake2.d3dtx"}});
        mpAgent = NewMeshAgent(
            "Shed", [](PropertySet& set) { set.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>("shed.d3dmesh")); });
        mpMesh = MeshOf(mpAgent);
        ASSERT_NE(mpMesh, nullptr);
    }
    // Writes the map into the agent's runtime set and flushes it, so the override callback has run
    // when Set returns.
    void Set(const char* key, const Map<String, String>& map)
    {
        Runtime(mpAgent).SetKeyValue(Symbol(key), map);
        PropertySet::UpdatePropertyChanges();
    }
    // The name of the texture that diffuse record i currently points at, which is what an override
    // replaces.
    String Shown(int i) const { return mpMesh->mTextureInstances[i].mhTexture.GetObjectName(); }

    Agent* mpAgent = nullptr;
    RenderObject_Mesh* mpMesh = nullptr;
};

TEST_F(TextureOverrideTest, DiffuseOverridesWaitForPreparationThenReplaceHideAndReset)
{
    Map<String, String> overrides;
    overrides[String("metal.d3dtx")] = String("rust.d3dtx");
    overrides[String("WOOD.d3dtx")] = String("");  // folds case: names the first "wood" record only
    Set("Render Texture Overrides", overrides);
    EXPECT_EQ(Shown(2), String("metal.d3dtx"));  // not prepared: dropped
    EXPECT_FALSE(mpMesh->mTextureInstances[0].mbHidden);

    // Preparing replays the callbacks, which applies the map still in the set.
    MarkPrepared(*mpMesh);
    Runtime(mpAgent).CallAllCallbacks(static_cast<void*>(mpMesh));
    EXPECT_EQ(Shown(2), String("rust.d3dtx"));
    EXPECT_TRUE(mpMesh->mTextureInstances[0].mbHidden);
    // Record 1 ("Wood.d3dtx") stays visible even though it folds to the same name as record 0.
    EXPECT_FALSE(mpMesh->mTextureInstances[1].mbHidden);

    // A replacement that does not exist leaves the reset texture; a map without the hidden
    // record's name shows it again, unless a script took the record over.
    mpMesh->mTextureInstances[2].mbScriptOverride = true;
    Map<String, String> next;
    next[String("wood.d3dtx")] = String("missing.d3dtx");
    Set("Render Texture Overrides", next);
    EXPECT_FALSE(mpMesh->mTextureInstances[0].mbHidden);
    EXPECT_EQ(Shown(0), String("wood.d3dtx"));
    EXPECT_EQ(Shown(2), String("rust.d3dtx"));  // the script's record is not reset
    next[String("metal.d3dtx")] = String("night.d3dtx");
    Set("Render Texture Overrides", next);
    // A map that names the script's record does apply to it and clears the script flag.
    EXPECT_EQ(Shown(2), String("night.d3dtx"));
    EXPECT_FALSE(mpMesh->mTextureInstances[2].mbScriptOverride);  // taken back from the script
}

TEST_F(TextureOverrideTest, LightMapOverridesMatchTheTextureShownNow)
{
    // Prepared before the first map, so each Set applies at once without a callback replay.
    MarkPrepared(*mpMesh);
    Map<String, String> overrides;
    // The upper-case key still matches the "bake2.d3dtx" record, index 1.
    overrides[String("BAKE2.d3dtx")] = String("night.d3dtx");
    Set("Render LightMap Overrides", overrides);
    EXPECT_EQ(mpMesh->mLightMapTextureInstances[1].mhTexture.GetObjectName(), String("night.d3dtx"));
    // A second map applied to the reset records; one naming the replacement matches nothing once
    // the reset has put the mesh's own name back.
    Map<String, String> hide;
    hide[String("bake1.d3dtx")] = String("");
    hide[String("night.d3dtx")] = String("rust.d3dtx");
    Set("Render LightMap Overrides", hide);
    // The "bake1.d3dtx" key hides record 0.
    EXPECT_TRUE(mpMesh->mLightMapTextureInstances[0].mbHidden);
    // The "night.d3dtx" key found no record, since record 1 was reset to "bake2.d3dtx" before
    // matching.
    EXPECT_EQ(mpMesh->mLightMapTextureInstances[1].mhTexture.GetObjectName(), String("bake2.d3dtx"));
    EXPECT_FALSE(mpMesh->mLightMapTextureInstances[1].mbHidden);
}

TEST_F(TextureOverrideTest, LightingGroups)
{
    // Lighting groups are keyed by symbol, so "wood.d3dtx" also matches the "Wood.d3dtx" record
    // once names fold.
    Map<Symbol, Symbol> groups;
    groups[Symbol("metal.d3dtx")] = Symbol("shiny");
    groups[Symbol("wood.d3dtx")] = Symbol("warm");
    Runtime(mpAgent).SetKeyValue(Symbol("Render Lighting Groups"), groups);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpMesh->mTextureInstances[2].mLightingGroup, Symbol("default"));  // not prepared yet

    MarkPrepared(*mpMesh);
    Runtime(mpAgent).CallAllCallbacks(static_cast<void*>(mpMesh));
    EXPECT_EQ(mpMesh->mTextureInstances[0].mLightingGroup, Symbol("warm"));
    EXPECT_EQ(mpMesh->mTextureInstances[1].mLightingGroup, Symbol("warm"));  // "Wood" folds to "wood"
    EXPECT_EQ(mpMesh->mTextureInstances[2].mLightingGroup, Symbol("shiny"));
    // Light-map records are not matched by the diffuse names in this map and stay in the default
    // group.
    EXPECT_EQ(mpMesh->mLightMapTextureInstances[0].mLightingGroup, Symbol("default"));
    // The object's group is that of the smallest key in the map's order.
    EXPECT_EQ(mpMesh->GetLightGroupName(), groups.begin()->second);
    Map<Symbol, Symbol> read;
    mpMesh->GetLightingGroups(read);
    EXPECT_EQ(read.size(), 2u);  // the two "wood" names fold together
    EXPECT_EQ(read[Symbol("metal.d3dtx")], Symbol("shiny"));

    // An empty map returns every record and the object itself to the "default" group.
    Runtime(mpAgent).SetKeyValue(Symbol("Render Lighting Groups"), Map<Symbol, Symbol>());
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpMesh->GetLightGroupName(), Symbol("default"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mpMesh->mTextureInstances[i].mLightingGroup, Symbol("default"));
    // No such light group in the scene: not a shadow group.
    EXPECT_FALSE(mpMesh->IsShadowLightGroup(Symbol("warm")));
}

// A mixer that counts its deletions.
class CountedMixer : public AnimationMixerBase {
public:
    // Counts each destruction through the shared int so the test can check that every mixer is
    // deleted exactly once.
    explicit CountedMixer(int* deleted) : mpDeleted(deleted) {}
    ~CountedMixer() override { ++*mpDeleted; }
    // Reports float as its value class; ComputeValue does nothing, since only ownership is tested
    // here.
    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<float>::GetMetaClassDescription();
    }
    void ComputeValue(void*, float, float) override {}
    int* mpDeleted;
};

// Records own their mixers: a copy takes them over, so arrays that copy or grow never delete a
// mixer twice (ASan checks) nor lose one.
TEST_F(MeshObjectTest, CopiedRecordsHandTheirMixersOver)
{
    // Five mixers are made in total: four held by the first records and one by the assigned
    // record.
    int deleted = 0;
    {
        DCArray<RenderObject_Mesh::TextureInstance> textures;
        DCArray<RenderObject_Mesh::VertexAnimationInstance> animations;
        RenderObject_Mesh::TextureInstance* record = textures.Push_Back();
        record->mName = "wood.d3dtx";
        record->mAnimationMixers[RenderObject_Mesh::kMixerUVOffsetX] = new CountedMixer(&deleted);
        record->mAnimationMixers[RenderObject_Mesh::kMixerVisibility] = new CountedMixer(&deleted);
        RenderObject_Mesh::VertexAnimationInstance* animation = animations.Push_Back();
        animation->mPositionMixer = new CountedMixer(&deleted);
        animation->mNormalMixer = new CountedMixer(&deleted);
        AnimationMixerBase* first = record->mAnimationMixers[0];
        for (int i = 0; i < 40; ++i) {  // growth moves the records
            textures.Push_Back();
            animations.Push_Back();
        }
        // The mixer pointer survives the array growing, so moving records during growth hands the
        // mixers along.
        EXPECT_EQ(textures[0].mAnimationMixers[0].Get(), first);

        // Copy construction moves ownership: each copy holds the mixer pointers and the source
        // records are left with null.
        DCArray<RenderObject_Mesh::TextureInstance> textureCopy(textures);
        DCArray<RenderObject_Mesh::VertexAnimationInstance> animationCopy(animations);
        EXPECT_EQ(textureCopy[0].mAnimationMixers[0].Get(), first);
        EXPECT_EQ(textureCopy[0].mName, String("wood.d3dtx"));
        EXPECT_EQ(textures[0].mAnimationMixers[0].Get(), nullptr);
        EXPECT_NE(animationCopy[0].mPositionMixer.Get(), nullptr);
        EXPECT_EQ(animations[0].mPositionMixer.Get(), nullptr);

        // This record owns a mixer of its own before the assignment.
        RenderObject_Mesh::TextureInstance assigned;
        assigned.mAnimationMixers[1] = new CountedMixer(&deleted);
        assigned = textureCopy[0];  // its own mixer goes, the copied ones arrive
        // Assignment deletes the record's own mixer, the first and only deletion so far.
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(assigned.mAnimationMixers[0].Get(), first);
        // Reading the assigned mixers deletes nothing further.
        EXPECT_EQ(deleted, 1);
    }
    // Leaving the scope destroys the arrays and records; a total of 5 means each of the five
    // mixers was deleted once, none twice and none lost.
    EXPECT_EQ(deleted, 5);
}

TEST_F(MeshObjectTest, SharedSkeletonNames)
{
    RenderObject_Mesh mesh{Ptr<Scene>()};
    // A non-empty name switches sharing on and stores the name even though no such agent exists.
    mesh.SetSharedSkeleton("Nobody");
    EXPECT_TRUE(mesh.mbShareSkeleton);
    EXPECT_EQ(mesh.mSharedSkeletonAgentName, String("Nobody"));
    // An empty name switches sharing off and clears the stored name.
    mesh.SetSharedSkeleton("");
    EXPECT_FALSE(mesh.mbShareSkeleton);
    EXPECT_TRUE(mesh.mSharedSkeletonAgentName.empty());
}

// The renderable module makes one mesh object per set-up agent of the module, from the class
// pool; freeing the agent deletes it (ASan checks the callbacks it left behind are gone).
TEST_F(MeshObjectTest, TheModuleMakesOneObjectPerAgentAndTheAgentDeletesIt)
{
    // The scene services must be installed for the renderable module to create mesh objects at
    // all.
    ASSERT_TRUE(SceneMeshServices::IsInstalled());
    AddMesh("barrel.d3dmesh", MeshSpec{.sets = {SetSpec{}}, .diffuse = {"barrel.d3dtx"}});
    // The pool's byte count before any agent, so the creation and the free below can each be
    // checked as one cell.
    const int pooled = RenderObject_Mesh::smMyGPool.GetNumAllocatedBytes();
    Agent* barrel = NewMeshAgent(
        "Barrel", [](PropertySet& set) { set.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>("barrel.d3dmesh")); });
    // An agent whose only set is "lamp.prop" and which has no mesh key; it gets no mesh object.
    Agent* lamp = NewAgent("Lamp", mpScene, {NewSet("lamp.prop")});
    Agent::SetupNewAgents();
    EXPECT_EQ(MeshOf(lamp), nullptr);
    RenderObject_Mesh* mesh = MeshOf(barrel);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetAgent(), barrel);
    EXPECT_EQ(mesh->GetScene(), mpScene);
    EXPECT_EQ(mesh->mTriangleSetInstances.mSize, 1);
    EXPECT_EQ(RenderObjectCount(), 1);
    // Exactly one pool cell was taken for the single mesh object.
    EXPECT_EQ(RenderObject_Mesh::smMyGPool.GetNumAllocatedBytes(), pooled + RenderObject_Mesh::smMyGPool.GetCellSize());

    // The handle keeps the barrel's class set alive after the agent is freed, so it can still be
    // changed below.
    Handle<PropertySet> classSet("Barrel.prop");
    Ptr<Agent> gone = barrel;
    gone->DetatchNode();
    Agent::FreeAgent(gone);
    EXPECT_EQ(RenderObjectCount(), 0);
    EXPECT_EQ(RenderObject_Mesh::smMyGPool.GetNumAllocatedBytes(), pooled);
    // Changing the class set after the free would run any callback still registered for the
    // deleted object, which is what ASan would report.
    classSet.ObjectPointer()->SetKeyValue(Symbol("Render Global Scale"), 4.0f);
    PropertySet::UpdatePropertyChanges();
}

// Values no sane file holds still bind without harm.
TEST_F(MeshObjectTest, OddValuesBindWithoutHarm)
{
    // NaN scales, a negative and a zero axis, a mesh that does not exist and a NaN alpha all
    // arrive in one class set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Agent* agent = NewMeshAgent("Odd", [&](PropertySet& set) {
        set.SetKeyValue(Symbol("Render Global Scale"), nan);
        set.SetKeyValue(Symbol("Render Axis Scale"), Vector3(nan, -1, 0));
        set.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>("nowhere.d3dmesh"));
        set.SetKeyValue(Symbol("Render Constant Alpha"), nan);
    });
    RenderObject_Mesh* mesh = MeshOf(agent);
    ASSERT_NE(mesh, nullptr);
    // The NaN scale is stored unchanged and read back through the accessor.
    EXPECT_TRUE(std::isnan(mesh->GetObjectScale()));
    EXPECT_EQ(mesh->GetObjectAxisScale().y, -1.0f);
    // The missing mesh leaves no triangle set records, as with any mesh that does not load.
    EXPECT_EQ(mesh->mTriangleSetInstances.mSize, 0);
    EXPECT_TRUE(mesh->mbConstantAlpha);  // NaN is not below 0; without a mesh nothing is stored
    EXPECT_EQ(mesh->mAlphaStreamValue, -1.0f);
}

}  // namespace
