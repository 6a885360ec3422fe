// The mesh's model and set-up: defaults, descriptions, effect choice, cache figures, bone
// palettes, the alpha stream and shared copies.

#include "effects/EffectServices.h"
#include "effects/ShaderParamsTestHelpers.h"
#include "effects/ZqEffectBinary.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "meta/description/MetaMemberDescription.h"
#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/MeshResourceTestHelpers.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using zqtest::MeshTest;

class GLMeshModelTest : public MeshTest {
protected:
    // Lowercases a copy of the text. Each char is cast to unsigned char before std::tolower,
    // because passing a negative char value to tolower is undefined. For example,
    // "NormalMap3Lights" becomes "normalmap3lights".
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // The effect type a slot's binary is named after: the name up to its first '_' or '.'.
    static std::string SlotType(const D3DMesh::TriangleSet& set, int pass)
    {
        const std::string name = set.mhEffects[pass].GetObjectName().c_str();
        // When the name has neither '_' nor '.', find_first_of gives npos and substr(0, npos)
        // keeps the whole name. For example, "NormalMap3Lights_SKN.zqfxb" gives
        // "normalmap3lights", so the tables below can be written in lowercase without suffixes.
        return Lower(name.substr(0, name.find_first_of("_.")));
    }
};

TEST_F(GLMeshModelTest, DefaultsAndDescriptions)
{
    // A default-constructed set is checked field by field. The later tests rely on these defaults:
    // alpha mode 3 decides the default set's slots, and outline size 3 is halved to 1.5 by its
    // getter.
    const D3DMesh::TriangleSet set;
    EXPECT_EQ(set.mAlphaMode, 3);
    EXPECT_EQ(set.mToonNumShades, 3);
    EXPECT_EQ(set.mToonOutlineSize, 3.0f);
    EXPECT_EQ(set.mReceiveShadowIntensity, -1.0f);
    EXPECT_TRUE(set.mReceiveShadows && set.mCastShadows && set.mbBumpEffectsSpecular && set.mUVScreenSpaceZoom);
    EXPECT_EQ(set.mLightingGroup, Symbol("default"));
    EXPECT_EQ(set.mLocalTransform.mRot.w, 1.0f);
    EXPECT_EQ(set.mToonOutlineColor.r, 1.0f);
    EXPECT_EQ(set.mToonMaterialColor.a, 1.0f);
    EXPECT_EQ(set.mBonePaletteIndex, -1);
    EXPECT_EQ(set.mUVScreenSpaceScaling, 0.5f);
    const D3DMesh mesh;
    EXPECT_EQ(mesh.mTriangleStripState, 1);
    EXPECT_EQ(mesh.GetVertCount(), 0);
    EXPECT_EQ(D3DMesh::AnimatedVertexEntry().mBufferOffset, -1);
    EXPECT_EQ(D3DMesh::AnimatedVertexSubGroupEntry().mNumVertices, -1);

    // Names against tests/data/meta/type_names_render_resources.txt (hashes computed by
    // tools/fixtures/type_name_model.py on its own).
    std::map<std::string, uint64_t> golden;
    // ASSERT_NE ends the test when the golden file cannot be opened, so the hash comparison never
    // runs against an empty map.
    FILE* file = fopen(ZQ_TEST_DATA_DIR "/meta/type_names_render_resources.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[512];
    while (fgets(line, sizeof(line), file)) {
        char name[256];
        unsigned long long hash = 0;
        // Lines starting with '#' are skipped, and a line counts only when sscanf fills both
        // fields. %255s keeps the name within the 256-byte buffer, including its terminator.
        if (line[0] != '#' && sscanf(line, "%255s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    fclose(file);
    const std::map<std::string, uint64_t> described = {
        {"D3DMesh", MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::TriangleSet",
         MetaClassDescription_Typed<D3DMesh::TriangleSet>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::PaletteEntry",
         MetaClassDescription_Typed<D3DMesh::PaletteEntry>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::SkinningEntry",
         MetaClassDescription_Typed<D3DMesh::SkinningEntry>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::BoneEntry", MetaClassDescription_Typed<D3DMesh::BoneEntry>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::VertexAnimation",
         MetaClassDescription_Typed<D3DMesh::VertexAnimation>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::AnimatedVertexEntry",
         MetaClassDescription_Typed<D3DMesh::AnimatedVertexEntry>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::AnimatedVertexGroupEntry",
         MetaClassDescription_Typed<D3DMesh::AnimatedVertexGroupEntry>::GetMetaClassDescription()->mNameHash},
        {"D3DMesh::AnimatedVertexSubGroupEntry",
         MetaClassDescription_Typed<D3DMesh::AnimatedVertexSubGroupEntry>::GetMetaClassDescription()->mNameHash},
        {"Handle<D3DMesh>", MetaClassDescription_Typed<Handle<D3DMesh>>::GetMetaClassDescription()->mNameHash},
    };
    // golden[...] uses operator[], so a type absent from the file reads as 0 and fails. The type
    // name is streamed into the failure message.
    for (const auto& entry : described)
        EXPECT_EQ(golden[entry.first], entry.second) << entry.first;

    const MetaClassDescription* desc = MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription();
    EXPECT_STREQ(desc->mExtension, "d3dmesh");
    int count = 0;
    // The count is raised in the loop's step expression, so it counts every member visited.
    // kMetaMember_ClassResolved is masked out of each flag word, and every other flag must be
    // clear on all D3DMesh members.
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember, ++count)
        EXPECT_EQ(m->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), 0u) << m->mMemberName;
    EXPECT_EQ(count, 30);
    count = 0;
    const MetaMemberDescription* alpha = nullptr;
    // This is the same walk over the triangle set's 65 members, and it also remembers the
    // mAlphaMode entry for the flag check below.
    for (const MetaMemberDescription* m =
             MetaClassDescription_Typed<D3DMesh::TriangleSet>::GetMetaClassDescription()->mpFirstMember;
         m; m = m->mpNextMember, ++count) {
        if (std::string(m->mMemberName) == "mAlphaMode")
            alpha = m;
    }
    EXPECT_EQ(count, 65);
    ASSERT_NE(alpha, nullptr);
    // Apart from the masked resolution flag, mAlphaMode carries exactly kMetaMember_EnumInt and
    // nothing else.
    EXPECT_EQ(alpha->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), uint32_t(kMetaMember_EnumInt));
    // The bone entry is described name, texture index, then the unstored skeleton index.
    const MetaMemberDescription* bone =
        MetaClassDescription_Typed<D3DMesh::BoneEntry>::GetMetaClassDescription()->mpFirstMember;
    // This walks the chain by hand without null checks, so the bone entry must have at least three
    // members for this line and the next to run.
    EXPECT_STREQ(bone->mpNextMember->mMemberName, "mTextureIndex");
    EXPECT_EQ(bone->mpNextMember->mpNextMember->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved),
              uint32_t(kMetaMember_NotSerialized));
}

// Effect choice, cases written from the rules: features by threshold and texture, slot effects by
// alpha mode, toon and UV generation; every slot of one binary shares one record.
TEST_F(GLMeshModelTest, SetupShadersChoosesFeaturesAndSlots)
{
    ZqTexture texture;
    // The same named handle goes into whichever texture slots a case switches on. Only the
    // presence of a texture in a slot varies between rows, never which texture it is.
    const Handle<ZqTexture> named(&texture, "t.d3dtx", true);
    // Each row holds the inputs for one SetupShaders call, then the expected feature word and the
    // lowercased effect type of the main, pre-Z and glow slots. mpWhat labels the row in failure
    // messages.
    struct Case {
        const char* mpWhat;
        float mReflectivity;
        Color mSpecular;
        bool mEnv, mSpecMap, mBump, mLight, mAmbient, mToonLight;
        int mAlphaMode, mShades, mUVGen;
        float mOutline;
        bool mDeformable, mOneBone;
        uint32_t mFeatures;
        const char* mpMain;
        const char* mpPreZ;
        const char* mpGlow;
    };
    const Color white(1, 1, 1, 1), black(0, 0, 0, 1);
    // Reading the rows by alpha mode gives these pairs: 3 gives sceneprezalphatest and
    // sceneglowalphatest; 0 gives sceneprez and sceneglow; 1 gives sceneprez and
    // sceneglowalphablend; 2 and 4 give sceneprezalphatest and sceneglow. Rows 1 and 2 differ only
    // in reflectivity (0.01 vs 0.02) and in the specular map. Row 1 yields 0x00 and row 2 yields
    // 0x50. The first row's label says 0.01 is not above the threshold.
    const Case kCases[] = {
        {"reflectivity 0.01 is not above", 0.01f, white, true, true, false, false, false, false, 3, 3, 0, 3.0f, false,
         false, 0x00, "normalmap3lights", "sceneprezalphatest", "sceneglowalphatest"},
        {"reflectivity above: env and specular", 0.02f, white, true, false, false, false, false, false, 0, 3, 0, 3.0f,
         false, false, 0x50, "normalmap3lights", "sceneprez", "sceneglow"},
        {"black specular, no map", 0.5f, black, false, false, false, false, false, false, 1, 3, 0, 3.0f, false, false,
         0x00, "normalmap3lights", "sceneprez", "sceneglowalphablend"},
        {"specular colour map", 0.5f, black, false, true, true, true, true, false, 2, 3, 0, 3.0f, false, false, 0x6E,
         "normalmap3lights", "sceneprezalphatest", "sceneglow"},
        {"skinned", 0.0f, white, false, false, false, false, false, false, 4, 3, 1, 3.0f, true, false, 0x01,
         "fxscreenspaceuv", "sceneprezalphatest", "sceneglow"},
        {"one bone per set: no skinning", 0.0f, white, false, false, false, false, false, false, 3, 3, 0, 3.0f, true,
         true, 0x00, "normalmap3lights", "sceneprezalphatest", "sceneglowalphatest"},
        {"toon by texture", 0.0f, white, false, false, false, false, false, true, 3, 3, 0, 3.0f, false, false, 0x00,
         "nprendering", "sceneprezalphatest", "sceneglowalphatest"},
        {"toon shades from texture", 0.0f, white, false, false, false, false, false, true, 3, 6, 0, 3.0f, false, false,
         0x00, "nprenderingenv", "sceneprezalphatest", "sceneglowalphatest"},
        {"toon without outline", 0.0f, white, false, false, false, false, false, true, 3, 3, 0, 0.0f, false, false,
         0x00, "nprenderingnosilhouette", "sceneprezalphatest", "sceneglowalphatest"},
    };
    for (const Case& c : kCases) {
        // A fresh mesh and set are built for each row, so no features, flags or slot handles carry
        // over from an earlier case.
        D3DMesh mesh;
        mesh.mbDeformable = c.mDeformable;
        // The deformable rows differ only in this flag. Without it, the expected word is 0x01;
        // with it, it is 0x00.
        if (c.mOneBone)
            mesh.mFlags.Set(D3DMesh::kMeshFlagOneBonePerTriangleSet);
        D3DMesh::TriangleSet set;
        set.mfReflectivity = c.mReflectivity;
        set.mSpecularColor = c.mSpecular;
        if (c.mEnv)
            set.mhEnvMap = named;
        if (c.mSpecMap)
            set.mhSpecularColorMap = named;
        if (c.mBump)
            set.mhBumpMap = named;
        if (c.mLight)
            set.mhLightMap = named;
        if (c.mAmbient)
            set.mhAmbientMap = named;
        if (c.mToonLight)
            set.mhToonLightQuantized = named;
        set.mAlphaMode = c.mAlphaMode;
        set.mToonNumShades = c.mShades;
        set.mUVGenMode = c.mUVGen;
        set.mToonOutlineSize = c.mOutline;
        // SetupShaders writes the set's mEffectFeatures, mbToonRendering and mhEffects slots,
        // which the checks below read back.
        mesh.SetupShaders(set);
        EXPECT_EQ(set.mEffectFeatures, c.mFeatures) << c.mpWhat;
        // Toon rendering is expected exactly when a quantized toon light texture is present. The
        // toon rows then pick among nprendering, nprenderingenv (shades 6) and
        // nprenderingnosilhouette (outline 0).
        EXPECT_EQ(set.mbToonRendering, c.mToonLight) << c.mpWhat;
        EXPECT_EQ(SlotType(set, ZqRenderPasses::eRenderPassMain), c.mpMain) << c.mpWhat;
        EXPECT_EQ(SlotType(set, ZqRenderPasses::eRenderPassPreZ), c.mpPreZ) << c.mpWhat;
        EXPECT_EQ(SlotType(set, ZqRenderPasses::eRenderPassGlow), c.mpGlow) << c.mpWhat;
        // Passes 2, 8, 10 and 13 must share the main slot's HandleObjectInfo record itself, not
        // just an equal name. This is how the test checks that the slots of one binary point at
        // one cache record.
        for (int pass : {2, 8, 10, 13}) {
            EXPECT_EQ(set.mhEffects[pass].GetHandleObjectInfo(),
                      set.mhEffects[ZqRenderPasses::eRenderPassMain].GetHandleObjectInfo())
                << c.mpWhat;
        }
    }

    // The fixed slots, and the shadow-map pair under soft shadows.
    D3DMesh mesh;
    // This is a default set, so alpha mode is 3 as asserted in the defaults test. That mode is why
    // slot 7 is expected to hold the alpha-tested pre-Z effect.
    D3DMesh::TriangleSet set;
    const std::pair<int, const char*> kFixed[] = {{3, "scenedepthoffield"},
                                                  {11, "scenedepthoffield"},
                                                  {4, "sceneshadowmap"},
                                                  {5, "sceneshadowbuffer"},
                                                  {6, "sceneshadowbufferhq"},
                                                  {9, "sceneshadowbufferalpha"},
                                                  {14, "scene2dshadow"},
                                                  {15, "scenenormal"},
                                                  {16, "scenedepth"},
                                                  {17, "scenedepthvisibility"},
                                                  {18, "sceneflatcolor"},
                                                  {19, "sceneenvlighting"},
                                                  {20, "sceneflatcolornoalpha"},
                                                  {21, "sceneflatcolorclearalpha"},
                                                  {7, "sceneprezalphatest"}};
    mesh.SetupShaders(set);
    for (const auto& slot : kFixed) {
        EXPECT_EQ(SlotType(set, slot.first), slot.second) << slot.first;
    }
    // smbUseSoftShadows is static and shared by every mesh, so it is switched off again right
    // after the call. Otherwise later tests in the run would get the soft shadow-map effects.
    D3DMesh::smbUseSoftShadows = true;
    mesh.SetupShaders(set);
    D3DMesh::smbUseSoftShadows = false;
    // Only slots 4 and 5 are checked after the soft-shadow pass. The other fixed slots are not
    // rechecked under the flag.
    EXPECT_EQ(SlotType(set, 4), "scenesoftshadowmap");
    EXPECT_EQ(SlotType(set, 5), "scenesoftshadowbuffer");
}

// Heap: the sizes of the objects held; video memory: the buffers' estimates. Nothing is stored
// for a mesh without video memory.
TEST_F(GLMeshModelTest, AddToCacheReportsSizesFromTheObjects)
{
    D3DMesh mesh;
    ASSERT_TRUE(Read("cube_raw", mesh));
    // The expected video memory is the sum of the four buffers that cube_raw fills: index,
    // position, normal and the first UV set.
    const uint32_t vram = mesh.mpIndexBuffer->GetEstimatedVramUsage() + mesh.mpPositionBuffer->GetEstimatedVramUsage() +
                          mesh.mpNormalBuffer->GetEstimatedVramUsage() + mesh.mpUVBuffer0->GetEstimatedVramUsage();
    // The expected heap figure counts the objects cube_raw holds: the mesh, one index buffer,
    // three vertex buffers, two triangle sets and three vertex animations. This matches how
    // AddToCache is expected to size the heap from the objects.
    const size_t heap = sizeof(D3DMesh) + sizeof(ZqIndexBuffer) + 3 * sizeof(ZqVertexBuffer) +
                        2 * sizeof(D3DMesh::TriangleSet) + 3 * sizeof(D3DMesh::VertexAnimation);
    // The record starts from a bare allocation by name. AddToCache is the only thing that writes
    // its usage figures here.
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc("x.d3dmesh", nullptr, nullptr);
    // A zero total would make the rounded kilobyte check pass trivially, so a non-zero figure is
    // required first.
    ASSERT_GT(vram, 0u);
    EXPECT_EQ(D3DMesh::MetaOperation_AddToCache(&mesh, nullptr, nullptr, record.Get()), eMetaOp_Succeed);
    // Figures are rounded up to whole kilobytes: 1024 bytes gives (1024 + 1023) / 1024 = 1, and
    // 1025 bytes gives 2. The uint16_t cast matches the field's width.
    EXPECT_EQ(record->mVramUsageKB, uint16_t((vram + 1023) / 1024));
    EXPECT_EQ(record->mHeapUsageKB, uint16_t((heap + 1023) / 1024));

    D3DMesh empty;
    Ptr<HandleObjectInfo> none = HandleObjectInfo::Alloc("y.d3dmesh", nullptr, nullptr);
    // A mesh with no buffers still succeeds. Only the heap figure is checked, and it stays 0.
    EXPECT_EQ(D3DMesh::MetaOperation_AddToCache(&empty, nullptr, nullptr, none.Get()), eMetaOp_Succeed);
    EXPECT_EQ(none->mHeapUsageKB, 0);
}

// A skeleton double whose FindEntryIndex does a linear search. It compares Symbols built from the
// stored names and returns the first matching position, or -1. With duplicate names, the earliest
// one wins.
class Skeleton : public ZqBonePaletteSkeleton {
public:
    explicit Skeleton(std::vector<std::string> names) : mNames(std::move(names)) {}
    int FindEntryIndex(const Symbol& name) const override
    {
        for (size_t i = 0; i < mNames.size(); ++i) {
            if (Symbol(mNames[i].c_str()) == name)
                return int(i);
        }
        return -1;
    }
    std::vector<std::string> mNames;
};

// Once per mesh: names found or -1, a one-bone set's matrix index replaced; later skeletons change
// nothing; without a skeleton one line and nothing bound.
TEST_F(GLMeshModelTest, BonePalettesResolveOnce)
{
    D3DMesh mesh;
    ASSERT_TRUE(Read("cube_raw", mesh));  // palette {root, hand}; set 0 uses entry 1; one bone per set
    // Calling twice with no skeleton must log the message only once and leave the palette
    // unresolved. That is what lets the later call with a real skeleton still bind.
    mesh.ResolveBonePalette(nullptr);
    mesh.ResolveBonePalette(nullptr);
    EXPECT_EQ(mMemory->mLines.CountOf("bone palettes need a skeleton"), 1);
    EXPECT_FALSE(mesh.mbBonePaletteResolved);

    const Skeleton first({"spine", "hand", "head"});
    // The palette {root, hand} resolves against {spine, hand, head}. Root is absent, giving -1;
    // hand is at position 1, giving 1. Set 0 uses palette entry 1 and the mesh has one bone per
    // set, so its matrix index becomes hand's skeleton index, 1.
    mesh.ResolveBonePalette(&first);
    EXPECT_TRUE(mesh.mbBonePaletteResolved);
    EXPECT_EQ(mesh.mBonePalettes[0][0].mSkeletonIndex, -1);
    EXPECT_EQ(mesh.mBonePalettes[0][1].mSkeletonIndex, 1);
    EXPECT_EQ(mesh.mTriangleSets[0].mBoneMatrixIndex, 1);
    const Skeleton second({"hand", "root"});
    // In the second skeleton, root sits at 0 and hand at 1. Had this call resolved again, entry 0
    // would become 1. The unchanged -1 shows the palette resolves once per mesh.
    mesh.ResolveBonePalette(&second);
    EXPECT_EQ(mesh.mBonePalettes[0][0].mSkeletonIndex, -1);
    EXPECT_EQ(mesh.mTriangleSets[0].mBoneMatrixIndex, 1);
}

// The alpha stream: made at 1.0 on demand; raised and lowered within the radius, clamped; a mesh
// without vertices averages 1.0; without a stream, adjusting changes nothing.
TEST_F(GLMeshModelTest, AlphaStream)
{
    D3DMesh mesh;
    ASSERT_TRUE(Read("quad_min", mesh));  // corners (0,0,0) (1,0,0) (1,1,0) (0,1,0)
    // Before a stream exists, adjusting does nothing and no buffer is created.
    mesh.AdjustAlphaStream(Vector3(0, 0, 0), 1.0f, -0.5f);
    EXPECT_EQ(mesh.mpAlphaBuffer, nullptr);
    // Asking for the average is what creates the stream. Every vertex starts at 1.0, so the
    // average is 1.0 and vertex alpha support is switched on.
    EXPECT_EQ(mesh.GetAverageAlphaStreamValue(), 1.0f);
    ASSERT_NE(mesh.mpAlphaBuffer, nullptr);
    EXPECT_TRUE(mesh.mbVertexAlphaSupport);

    mesh.AdjustAlphaStream(Vector3(0, 0, 0), 1.0f, -0.5f);  // (1,0,0) lies on the radius: unchanged
    // From the values asserted below, each vertex within the radius moves to clamp(old + amount *
    // f * f, 0, 1), where f = 1 - distance / radius.
    mesh.AdjustAlphaStream(Vector3(1, 1, 0), 2.0f, -4.0f);  // (1,1,0) at the centre: down to 0
    // The buffer is locked before its floats are read through GetData and unlocked afterwards. The
    // same pattern is repeated below.
    ASSERT_TRUE(mesh.mpAlphaBuffer->Lock(true));
    const float* a = static_cast<const float*>(mesh.mpAlphaBuffer->GetData());
    const float d = sqrtf(2.0f);
    const float f0 = 1.0f - d / 2.0f;
    // Vertex 0 sat at the first call's centre, so f = 1 there and it went to 1 - 0.5 = 0.5. Now it
    // is √2 ≈ 1.414 from (1,1,0), giving f ≈ 0.293. Its value becomes 0.5 - 4 × 0.0858 ≈ 0.157.
    const float expected0 = std::max(0.0f, 0.5f - 4.0f * f0 * f0);
    EXPECT_FLOAT_EQ(a[0], expected0);
    EXPECT_FLOAT_EQ(a[1], 0.0f);  // 1 - 4 x (1 - 1/2)^2 = 0
    // Vertex 2 is at the centre, so 1 - 4 = -3, which clamps to 0. Vertex 3, like vertex 1, is at
    // distance 1, giving 1 - 4 × 0.25 = 0.
    EXPECT_FLOAT_EQ(a[2], 0.0f);
    EXPECT_FLOAT_EQ(a[3], 0.0f);
    mesh.mpAlphaBuffer->Unlock();
    // Vertex 2 is again at the centre, so f = 1 and 0 + 3 = 3, which clamps to 1.
    mesh.AdjustAlphaStream(Vector3(1, 1, 0), 1.0f, 3.0f);  // up, clamped to 1
    ASSERT_TRUE(mesh.mpAlphaBuffer->Lock(true));
    EXPECT_EQ(static_cast<const float*>(mesh.mpAlphaBuffer->GetData())[2], 1.0f);
    mesh.mpAlphaBuffer->Unlock();

    D3DMesh empty;
    // With no vertices and no stream, the average is still 1.0 rather than a division by a zero
    // count.
    EXPECT_EQ(empty.GetAverageAlphaStreamValue(), 1.0f);
}

// Predictions on plain arrays: a degenerate UV triangle contributes its unscaled gradient; NaN
// positions give (0, 0) and at most 50 console lines in a run.
TEST_F(GLMeshModelTest, PredictionEdgeCases)
{
    D3DMesh mesh;
    // One set with one primitive makes the predictors walk exactly the three indices given.
    mesh.mTriangleSets.Push_Back(D3DMesh::TriangleSet());
    mesh.mTriangleSets[0].mNumPrimitives = 1;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[6] = {0, 0, 1, 1, 2, 2};  // collinear: d = 0
    const uint16_t indices[3] = {0, 1, 2};
    Vector2 out[3];
    // The strides are in bytes: 12 for packed float3 positions and normals, 8 for float2 UVs.
    // Three vertices are predicted, and their spherical angles are written to out.
    mesh.PredictTangents(positions, 12, normals, 12, uvs, 8, 3, indices, out);
    // T = (p1 - p0) x 2 - (p2 - p0) x 1 = (2, -1, 0), normalised.
    const float length = sqrtf(5.0f);
    const float tx = 2.0f * (1.0f / length), ty = -1.0f * (1.0f / length);
    // The x angle is atan2 of the tangent's y and x. The y angle is acos of its z, which is 0
    // here, giving π/2. Both use exact equality, so the expected values repeat the same float
    // steps as the code under test.
    EXPECT_EQ(out[0].x, float(atan2(double(ty), double(tx))));
    EXPECT_EQ(out[0].y, acosf(0.0f));

    const float nan = std::nanf("");
    // The index list runs 0..89 and there are 30 primitives, so every one of the 90 positions is
    // used. All of them are NaN.
    std::vector<float> bad(3 * 90, nan);
    std::vector<uint16_t> many(90);
    for (int i = 0; i < 90; ++i)
        many[size_t(i)] = uint16_t(i);
    mesh.mTriangleSets[0].mNumPrimitives = 30;
    // The outputs are prefilled with 5 so that the zeros checked below must have been written by
    // PredictNormals.
    std::vector<Vector2> predicted(90, Vector2(5.0f, 5.0f));
    mesh.PredictNormals(bad.data(), 12, 90, many.data(), predicted.data());
    EXPECT_EQ(predicted[89].x, 0.0f);
    EXPECT_EQ(predicted[89].y, 0.0f);
    // The second call brings the run's invalid normals to 180, well past the 50-line cap that the
    // check below relies on.
    mesh.PredictNormals(bad.data(), 12, 90, many.data(), predicted.data());
    // 180 invalid normals; the line is said 50 times in a run at most (fewer here when an earlier
    // test of the same run used some of them).
    EXPECT_LE(mMemory->mLines.CountOf("NormalToSpherical - given invalid normal"), 50);
}

// Through the cache: a mesh loads by name and reports its memory; a bad one gives no object. A
// set's effect for a pass and variance: the binary (or its variant) loaded and stamped as locked
// for this frame; textures are stamped for rendering, six of the nine.
TEST_F(GLMeshModelTest, CacheLoadsEffectsAndTextureStamps)
{
    // Both meshes live in the in-memory file system, so the handles below load them through the
    // cache by name.
    mMemory->AddFile("cube.d3dmesh", Fixture("cube_raw.d3dmesh"));
    mMemory->AddFile("broken.d3dmesh", Fixture("bad_index_past_vertices.d3dmesh"));
    {
        Handle<D3DMesh> handle("cube.d3dmesh");
        ASSERT_NE(handle.ObjectPointer(), nullptr);
        EXPECT_EQ(handle->GetVertCount(), 24);
        EXPECT_GT(handle.GetHandleObjectInfo()->mVramUsageKB, 0);
        EXPECT_GT(handle.GetHandleObjectInfo()->mHeapUsageKB, 0);
        Handle<D3DMesh> broken("broken.d3dmesh");
        // The fixture name says an index points past the vertices. Loading it leaves the handle
        // with no object rather than a partly built mesh.
        EXPECT_EQ(broken.ObjectPointer(), nullptr);
    }

    const std::string binary = "NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC";
    // The base binary and its one-light variant are stored under lowercased names. The handle
    // below uses the mixed-case name, so the test relies on the lookup matching regardless of
    // case.
    for (const std::string& name : {binary, binary + "_1LGT"})
        mMemory->AddFile(Lower(name) + ".zqfxb", zqtest::MemoryFileSysScope::ReadFixture("effect/" + name + ".zqfxb"));
    D3DMesh::TriangleSet set;
    EXPECT_EQ(set.GetEffect(ZqRenderPasses::eRenderPassMain, 0), nullptr);  // an empty slot
    set.mhEffects[ZqRenderPasses::eRenderPassMain] = Handle<ZqEffectBinary>((binary + ".zqfxb").c_str());
    // GetEffect stamps the lock frame from smCurrentLockFrame. 77 is set first so the stamp can be
    // told apart from earlier values.
    HandleObjectInfo::smCurrentLockFrame = 77;
    ZqEffect* effect = set.GetEffect(ZqRenderPasses::eRenderPassMain, 0);
    HandleObjectInfo* record = set.mhEffects[ZqRenderPasses::eRenderPassMain].GetHandleObjectInfo();
    ASSERT_NE(record->mpHandleObject, nullptr);
    EXPECT_EQ(record->mFrameLastLocked, 77);
    // The pointer returned is the effect held by the binary that the slot's record now points at.
    EXPECT_EQ(effect, static_cast<ZqEffectBinary*>(record->mpHandleObject)->GetEffect());
    HandleObjectInfo::smCurrentLockFrame = 78;
    // At frame 78, asking for the one-light variance stamps only the variant binary's record. The
    // base record keeps 77.
    set.GetEffect(ZqRenderPasses::eRenderPassMain, ZqEffectsManager::kVariance1Light);
    Handle<ZqEffectBinary> variant =
        static_cast<ZqEffectBinary*>(record->mpHandleObject)->GetVariance(ZqEffectsManager::kVariance1Light);
    ASSERT_NE(variant.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(variant.GetHandleObjectInfo()->mFrameLastLocked, 78);
    EXPECT_EQ(record->mFrameLastLocked, 77);

    ZqTexture texture;
    Handle<ZqTexture> handles[9];
    for (int i = 0; i < 9; ++i)
        handles[i] = Handle<ZqTexture>(&texture, String(("t" + std::to_string(i)).c_str()), true);
    Handle<ZqTexture>* slots[9] = {&set.mhDetailMap,        &set.mhBumpMap,    &set.mhEnvMap,
                                   &set.mhSpecularColorMap, &set.mhAmbientMap, &set.mhToonLightQuantized,
                                   &set.mhDiffuseMap,       &set.mhLightMap,   &set.mhOutlineDiscontinuityMap};
    for (int i = 0; i < 9; ++i) {
        *slots[i] = handles[i];
        // Stamps are reset to 0 so that only LockTexturesForRendering can produce 79.
        slots[i]->GetHandleObjectInfo()->mFrameLastLocked = 0;
    }
    HandleObjectInfo::smCurrentLockFrame = 79;
    set.LockTexturesForRendering();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(slots[i]->GetHandleObjectInfo()->mFrameLastLocked, i < 6 ? 79 : 0) << i;
    // The shared lock frame goes back to 0 so later tests start unstamped.
    HandleObjectInfo::smCurrentLockFrame = 0;
}

// Copies share buffers and octrees; whichever goes last deletes them (ASan reports the rest).
TEST_F(GLMeshModelTest, CopiesShareBuffersAndOctrees)
{
    // The original is on the heap so it can be destroyed mid-test while the copy is still in use.
    auto original = std::make_unique<D3DMesh>();
    ASSERT_TRUE(Read("cube_raw", *original));
    D3DMesh copy(*original);
    EXPECT_EQ(copy.mpPositionBuffer, original->mpPositionBuffer);
    EXPECT_EQ(copy.mTriangleSets[1].GetOctree(), original->mTriangleSets[1].GetOctree());
    // Once the original is gone, the copy must still read its vertex count, lock the shared
    // position buffer and reach the octree root. Per this test's comment, the memory checker
    // reports any early delete.
    original.reset();
    EXPECT_EQ(copy.GetVertCount(), 24);
    ASSERT_TRUE(copy.mpPositionBuffer->Lock(true));
    copy.mpPositionBuffer->Unlock();
    EXPECT_NE(copy.mTriangleSets[1].GetOctree()->mpRoot, nullptr);
    D3DMesh third;
    third = copy;
    // The alpha stream is made after the assignment, so only the third mesh gets one. The copy's
    // alpha pointer stays null.
    third.CreateAlphaValueStream();  // its own stream; the copy keeps none
    EXPECT_EQ(copy.mpAlphaBuffer, nullptr);
    EXPECT_EQ(third.mTriangleSets[0].GetEffect(ZqRenderPasses::eRenderPassMain, 0), nullptr);  // no binary
}

}  // namespace

// The triangle set's material getters against its stored members: every member the getters read
// set to a value unlike its default, the expected readings written out by hand (the outline size
// halved; simple lighting, size, offset and colour keep the base answers).
TEST_F(GLMeshModelTest, TriangleSetAnswersTheMaterialGetters)
{
    D3DMesh::TriangleSet set;
    // Each handle points at its own texture, so every texture getter can be checked by address.
    ZqTexture textures[8];
    Handle<ZqTexture>* slots[8] = {&set.mhBumpMap,    &set.mhLightMap,          &set.mhOutlineDiscontinuityMap,
                                   &set.mhEnvMap,     &set.mhSpecularColorMap,  &set.mhAmbientMap,
                                   &set.mhDiffuseMap, &set.mhToonLightQuantized};
    for (int i = 0; i < 8; ++i)
        *slots[i] = Handle<ZqTexture>(&textures[i], String(("t" + std::to_string(i)).c_str()), true);
    set.mfBumpHeight = 0.25f;
    set.mfEccentricity = 0.5f;
    set.mSpecularColor = Color(0.1f, 0.2f, 0.3f, 0.4f);
    set.mAmbientColor = Color(0.5f, 0.6f, 0.7f, 0.8f);
    set.mbSelfIlluminated = true;
    // The integer alpha mode 7 is read back as the float 7.0f.
    set.mAlphaMode = 7;
    set.mfReflectivity = 0.01f;
    set.mToonSphericalNormals = true;
    set.mToonSphericalNormalBoneName = "head";
    set.mEnvLightSphericalNormalPosition = Vector3(1.0f, 2.0f, 3.0f);
    set.mBoundingSphere = Sphere(Vector3(4.0f, 5.0f, 6.0f), 7.0f);
    set.mLightingGroup = Symbol("group");
    set.mReceiveShadowIntensity = 0.375f;
    set.mReceiveShadows = false;
    set.mToonOutlineColor = Color(0.9f, 0.8f, 0.7f, 0.6f);
    set.mToonMaterialColor = Color(0.2f, 0.3f, 0.4f, 0.5f);
    // The stored 5.0 reads back as 2.5 through GetToonOutlineSize, because the getter halves it.
    // The min and max Z-constant sizes are returned as stored.
    set.mToonOutlineSize = 5.0f;
    set.mToonOffset = Vector2(0.25f, -0.5f);
    set.mToonMaxZConstOutlineSize = 6.0f;
    set.mToonMinZConstOutlineSize = 2.5f;
    set.mbToonRendering = true;
    set.mNeedSWSkinning = true;
    set.mNeedComputeOutline = true;
    set.mNeedRenderOutline = true;
    set.mGlowIntensity = 0.75f;
    set.mbBumpAsNormalMap = true;
    set.mSpecularOnAlpha = 0.125f;

    using zqtest::Rb, zqtest::Rc, zqtest::Rf, zqtest::Rp, zqtest::Rv;
    const ShaderParams& params = set;
    // A few readings come from differently named members. The light-group position and radius are
    // the bounding sphere's centre (4, 5, 6) and radius 7. The spherical-normal flag comes from
    // mToonSphericalNormals. GetLightMapped is true because a light map handle is set.
    zqtest::ExpectReadings(params, {
                                       {"GetBumpDepth", Rf(0.25f)},
                                       {"GetBumpMap", Rp(&textures[0])},
                                       {"GetLightMap", Rp(&textures[1])},
                                       {"GetDiscontinuityMap", Rp(&textures[2])},
                                       {"GetEccentricity", Rf(0.5f)},
                                       {"GetSpecularColor", Rc(Color(0.1f, 0.2f, 0.3f, 0.4f))},
                                       {"GetAmbientColor", Rc(Color(0.5f, 0.6f, 0.7f, 0.8f))},
                                       {"GetSelfIlluminated", Rb(true)},
                                       {"GetLightMapped", Rb(true)},
                                       {"GetSimpleLighting", Rb(false)},
                                       {"GetAlphaMode", Rf(7.0f)},
                                       {"GetEnvMap", Rp(&textures[3])},
                                       {"GetSpecularColorMap", Rp(&textures[4])},
                                       {"GetAmbientMap", Rp(&textures[5])},
                                       {"GetDiffuseMap", Rp(&textures[6])},
                                       {"GetReflectivity", Rf(0.01f)},
                                       {"GetSize", Rv(Vector3(1.0f, 1.0f, 1.0f))},
                                       {"GetOffset", Rv(Vector3(0.0f, 0.0f, 0.0f))},
                                       {"GetColor", Rc(Color(1.0f, 1.0f, 1.0f, 1.0f))},
                                       {"GetProjectionMat", Rp(&RenderDevice::mProjTransform)},
                                       {"GetViewMat", Rp(&RenderDevice::mViewTransform)},
                                       {"GetWorldMat", Rp(&RenderDevice::mWorldTransform)},
                                       {"GetEnvLightUseSphericalNormal", Rb(true)},
                                       {"GetEnvLightSphericalNormalPosition", Rv(Vector3(1.0f, 2.0f, 3.0f))},
                                       {"GetLightGroupPosition", Rv(Vector3(4.0f, 5.0f, 6.0f))},
                                       {"GetLightGroupRaius", Rf(7.0f)},
                                       {"GetDynamicShadowsIntensity", Rf(0.375f)},
                                       {"GetReceiveShadows", Rb(false)},
                                       {"GetToonLightMap", Rp(&textures[7])},
                                       {"GetToonOutlineColor", Rc(Color(0.9f, 0.8f, 0.7f, 0.6f))},
                                       {"GetToonMaterialColor", Rc(Color(0.2f, 0.3f, 0.4f, 0.5f))},
                                       {"GetToonOutlineSize", Rf(2.5f)},
                                       {"GetToonOutlineOffset", Rv(Vector2(0.25f, -0.5f))},
                                       {"GetToonZConstMaxOutlineSize", Rf(6.0f)},
                                       {"GetToonZConstMinOutlineSize", Rf(2.5f)},
                                       {"UseCartoonRendering", Rb(true)},
                                       {"GetSWSkinning", Rb(true)},
                                       {"GetComputeOutline", Rb(true)},
                                       {"GetRenderOutline", Rb(true)},
                                       {"GetGlowIntensity", Rf(0.75f)},
                                       {"GetBumpIsNormalMap", Rb(true)},
                                       {"GetSpecularOnAlpha", Rf(0.125f)},
                                   });
    // The texture getters give the handles' own objects; the matrices are the device's.
    const ZqTexture* got[8] = {params.GetBumpMap(),    params.GetLightMap(),         params.GetDiscontinuityMap(),
                               params.GetEnvMap(),     params.GetSpecularColorMap(), params.GetAmbientMap(),
                               params.GetDiffuseMap(), params.GetToonLightMap()};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], &textures[i]) << i;
    EXPECT_EQ(params.GetProjectionMat(), &RenderDevice::mProjTransform);
    EXPECT_EQ(params.GetViewMat(), &RenderDevice::mViewTransform);
    EXPECT_EQ(params.GetWorldMat(), &RenderDevice::mWorldTransform);
    // The bone name and light group are not part of the readings table, so they are compared here
    // as String and Symbol.
    EXPECT_EQ(params.GetEnvLightUseSphericalNormalBoneName(), String("head"));
    EXPECT_EQ(params.GetLightGroupName(), Symbol("group"));

    // A fresh set: half of its outline size 3, -1 for "the object's shadow value", the default
    // light group, and no textures (empty handles) hence not light-mapped.
    const D3DMesh::TriangleSet fresh;
    // Half of the default outline size 3 is 1.5.
    EXPECT_EQ(fresh.GetToonOutlineSize(), 1.5f);
    EXPECT_EQ(fresh.GetDynamicShadowsIntensity(), -1.0f);
    EXPECT_EQ(fresh.GetLightGroupName(), Symbol("default"));
    EXPECT_EQ(fresh.GetBumpMap(), nullptr);
    EXPECT_FALSE(fresh.GetLightMapped());
}

// Texture getters resolve through the cache: they stamp the record's frame and load a loadable
// texture on the spot. The light-map flag asks only whether the resource is there, loading nothing.
TEST_F(GLMeshModelTest, TriangleSetTexturesResolveThroughTheCache)
{
    // Both handles use the same fixture file under different names, so each gets its own cache
    // record.
    mMemory->AddFile("bump.d3dtx", zqtest::MemoryFileSysScope::ReadFixture("texture/d3dtx/l8.d3dtx"));
    mMemory->AddFile("light.d3dtx", zqtest::MemoryFileSysScope::ReadFixture("texture/d3dtx/l8.d3dtx"));
    D3DMesh::TriangleSet set;
    set.mhBumpMap = Handle<ZqTexture>("bump.d3dtx");
    set.mhLightMap = Handle<ZqTexture>("light.d3dtx");
    HandleObjectInfo* bump = set.mhBumpMap.GetHandleObjectInfo();
    HandleObjectInfo* light = set.mhLightMap.GetHandleObjectInfo();
    ASSERT_NE(bump, nullptr);
    ASSERT_NE(light, nullptr);

    EXPECT_TRUE(set.GetLightMapped());
    // GetLightMapped only checks that the resource exists. The record stays unloaded.
    EXPECT_EQ(light->mpHandleObject, nullptr);  // there, not loaded
    set.mhEnvMap = Handle<ZqTexture>("missing.d3dtx");
    // A name with no file behind it gives a null texture rather than failing.
    EXPECT_EQ(set.GetEnvMap(), nullptr);
    D3DMesh::TriangleSet unlit;
    unlit.mhLightMap = Handle<ZqTexture>("missing.d3dtx");
    // A light map handle whose file is missing does not count as light-mapped.
    EXPECT_FALSE(unlit.GetLightMapped());

    const int savedFrame = HandleObjectInfo::smCurrentFrame;
    // Texture getters stamp mFrameLastUsed from smCurrentFrame, not the lock frame used for
    // effects. The old value is saved and restored after the check.
    HandleObjectInfo::smCurrentFrame = 41;
    EXPECT_EQ(bump->mpHandleObject, nullptr);
    // The bump map is loaded on demand by the getter. The returned pointer is the object the
    // record now holds.
    ZqTexture* texture = set.GetBumpMap();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, bump->mpHandleObject);
    EXPECT_EQ(bump->mFrameLastUsed, 41);
    HandleObjectInfo::smCurrentFrame = savedFrame;
}

// The parameter sets read a real triangle set: the material block's exponent 1/(0.5 * 0.5), bump
// 0.5 * 2.6, and a shadow intensity of -1 deferring to the object; the textures block picks the
// set's own toon light map for the "use texture" shade setting.
TEST_F(GLMeshModelTest, ParameterSetsReadATriangleSet)
{
    D3DMesh::TriangleSet set;
    set.mfEccentricity = 0.5f;
    set.mfBumpHeight = 0.5f;
    ZqMaterialContext context;
    context.mbHasScene = true;
    context.mObjectShadowIntensity = 0.7f;
    ZqEffectMaterialInterface material;
    // From the expected values, the exponent is 1 / (0.5 × 0.5) = 4 and the bump depth is 0.5 ×
    // 2.6 = 1.3. The set's default intensity of -1 takes the context's object value, 0.7.
    material.SetParameters(set, context);
    EXPECT_FLOAT_EQ(material.mSpecularExponent, 4.0f);
    EXPECT_FLOAT_EQ(material.mBumpDepth, 1.3f);
    EXPECT_FLOAT_EQ(material.mShadowIntensity, 0.7f);
    set.mReceiveShadowIntensity = -0.999f;
    // -0.999 is passed through as it is, so only the exact default of -1 defers to the object's
    // value.
    material.SetParameters(set, context);
    EXPECT_FLOAT_EQ(material.mShadowIntensity, -0.999f);

    ZqTexture own;
    set.mbToonRendering = true;
    // The shade count is set to the "use texture" value, so the textures block must take the set's
    // own quantized toon light map.
    set.mToonNumShades = D3DMesh::TriangleSet::kNumToonShadesUseTexture;
    set.mhToonLightQuantized = Handle<ZqTexture>(&own, "ramp.d3dtx", true);
    ZqEffectTexturesInterface textures;
    textures.SetParameters(set, set.mToonNumShades);
    EXPECT_EQ(textures.mpToonLightingTexture, &own);
}
