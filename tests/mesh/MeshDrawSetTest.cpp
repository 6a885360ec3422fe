// What a triangle set's instance holds: the cull mode from the winding scale, colour mask and
// blend states, the streams in their order, the primitives, the parameter sets of one-bone and
// skinned meshes. Expectations by hand from the instance rules.

#include "mesh/MeshDrawTestHelpers.h"

#include "core/math/Matrix4.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/buffers/ZqVertexBuffer.h"

#include <cmath>
#include <limits>

namespace {

typedef ZqRenderPasses P;
typedef ZqRenderStateBlock RS;
using zqtest::MeshDrawTest;

class MeshDrawSetTest : public MeshDrawTest {
protected:
    const ZqRenderInst& QueueMain(D3DMesh* mesh, const char* name)
    {
        Bind(mesh, name);
        Queue(Passes({P::eRenderPassMain}));
        static const ZqRenderInst sNone;
        const std::vector<const ZqRenderInst*> copies = Instances(P::eRenderPassMain);
        return copies.empty() ? sNone : *copies[0];
    }
    static std::vector<ZqVertexBuffer*> Streams(const ZqRenderInst& instance)
    {
        std::vector<ZqVertexBuffer*> out;
        for (const ZqRenderInst::Stream* s = instance.mpStreams; s; s = s->mpNext)
            out.insert(out.begin(), s->mpBuffer);
        return out;
    }
    static std::vector<std::string> Draws(const ZqRenderInst& instance)
    {
        std::vector<std::string> out;
        for (const ZqRenderInst::DrawCall* d = instance.mpDrawPrimitives; d; d = d->mpNext) {
            out.insert(out.begin(), std::to_string(int(d->mMode)) + "@" + std::to_string(d->mStart) + "+" +
                                        std::to_string(d->mCount));
        }
        return out;
    }
};

TEST_F(MeshDrawSetTest, CullModeFollowsTheWindingScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* mpWhat;
        Vector3 mAxis;
        bool mTexture, mDoubleSided, mToon;
        unsigned mCull;
    };
    const Case kCases[] = {
        {"plain", Vector3(1, 1, 1), true, false, false, 2},
        {"mirrored", Vector3(-1, 1, 1), true, false, false, 3},
        {"mirrored twice", Vector3(-1, -1, 1), true, false, false, 2},
        {"mirrored without a texture instance", Vector3(-1, 1, 1), false, false, false, 2},
        {"double-sided", Vector3(-1, 1, 1), true, true, false, 1},
        {"double-sided toon culls as single-sided", Vector3(-1, 1, 1), true, true, true, 3},
        {"flat scale", Vector3(0, 1, 1), true, false, false, 2},
        {"NaN scale", Vector3(nan, 1, 1), true, false, false, 2},
    };
    for (const Case& c : kCases) {
        D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
        D3DMesh::TriangleSet set = NewSet(kBlendAlphaTest);
        set.mDiffuseTextureIndex = c.mTexture ? 0 : -1;
        set.mbDoubleSided = c.mDoubleSided;
        set.mbToonRendering = c.mToon;
        mesh->mTriangleSets.Push_Back(set);
        Bind(mesh, (std::string(c.mpWhat) + ".d3dmesh").c_str());
        mpObject->mAxisScale = c.mAxis;
        Queue(Passes({P::eRenderPassMain}));
        const std::vector<const ZqRenderInst*> copies = Instances(P::eRenderPassMain);
        ASSERT_EQ(copies.size(), 1u) << c.mpWhat;
        const ZqRenderStateBlock& states = copies[0]->mRenderState;
        EXPECT_EQ(states.InternalGetRenderState(RS::eRSCullMode), c.mCull) << c.mpWhat;
        EXPECT_EQ(states.InternalGetRenderState(RS::eRSColorWriteEnable), 7u) << c.mpWhat;
        ZqRenderStateBlock blend;
        blend.SetBlendMode(kBlendAlphaTest, false);
        EXPECT_EQ(states.InternalGetRenderState(RS::eRSAlphaTestEnable),
                  blend.InternalGetRenderState(RS::eRSAlphaTestEnable))
            << c.mpWhat;
    }
}

// Streams: positions, normals, alpha (the device's default without one), the present UV set 0
// and tangents; weights and bone indices only for a skinned mesh that is not one-bone.
TEST_F(MeshDrawSetTest, StreamsInOrder)
{
    ZqVertexBuffer positions, normals, uv0, tangents, weights, bones, animated, defaultAlpha;
    ZqVertexBuffer* const savedAlpha = RenderDevice::mpDefaultAlphaValueStream;
    RenderDevice::mpDefaultAlphaValueStream = &defaultAlpha;
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mpPositionBuffer = &positions;
    mesh->mpNormalBuffer = &normals;
    mesh->mpUVBuffer0 = &uv0;
    mesh->mpTangentBuffer = &tangents;
    mesh->mpWeightBuffer = &weights;
    mesh->mpBoneIndexBuffer = &bones;
    mesh->mbDeformable = true;
    D3DMesh::TriangleSet set = NewSet();
    set.mbVertexAnimation = true;
    mesh->mTriangleSets.Push_Back(set);
    const ZqRenderInst& skinned = QueueMain(mesh, "skinned.d3dmesh");
    EXPECT_EQ(Streams(skinned),
              (std::vector<ZqVertexBuffer*>{&positions, &normals, &defaultAlpha, &uv0, &tangents, &weights, &bones}));
    // Animated positions count only while valid this frame (a rigid mesh here: a deformable one
    // recomputes the flag from its vertex animations while it is drawn).
    mesh->mbDeformable = false;
    mpObject->mpAnimatedPositions = &animated;
    mpObject->mbAnimatedPositionsValid = false;
    Queue(Passes({P::eRenderPassMain}));
    EXPECT_EQ(Streams(*Instances(P::eRenderPassMain).at(0)).at(0), &positions);
    mpObject->mbAnimatedPositionsValid = true;
    Queue(Passes({P::eRenderPassMain}));
    EXPECT_EQ(Streams(*Instances(P::eRenderPassMain).at(0)).at(0), &animated);
    mpObject->mpAnimatedPositions = nullptr;
    mesh->mbDeformable = true;

    mesh->mFlags.Set(D3DMesh::kMeshFlagOneBonePerTriangleSet);
    Queue(Passes({P::eRenderPassMain}));
    EXPECT_EQ(Streams(*Instances(P::eRenderPassMain).at(0)).size(), 5u);
    RenderDevice::mpDefaultAlphaValueStream = savedAlpha;
    // The mesh must not delete buffers it does not own.
    mesh->mpPositionBuffer = mesh->mpNormalBuffer = mesh->mpUVBuffer0 = mesh->mpTangentBuffer = nullptr;
    mesh->mpWeightBuffer = mesh->mpBoneIndexBuffer = nullptr;
}

TEST_F(MeshDrawSetTest, ListsAndStrips)
{
    struct Case {
        const char* mpWhat;
        int mPrimitives;
        std::vector<unsigned short> mStrips;
        std::vector<std::string> mDraws;
    };
    const Case kCases[] = {
        {"list and two strips", 2, {12, 18, 22}, {"4@6+2", "5@12+4", "5@18+2"}},
        {"one strip entry draws no strip", 2, {12}, {"4@6+2"}},
        {"nothing", 0, {}, {}},
    };
    for (const Case& c : kCases) {
        D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
        D3DMesh::TriangleSet set = NewSet();
        set.mNumPrimitives = c.mPrimitives;
        set.mStartIndex = 6;
        set.mMinVertIndex = 2;
        set.mMaxVertIndex = 9;
        for (unsigned short s : c.mStrips)
            set.mTriStrips.Push_Back(s);
        mesh->mTriangleSets.Push_Back(set);
        const ZqRenderInst& instance = QueueMain(mesh, (std::string(c.mpWhat) + ".d3dmesh").c_str());
        EXPECT_EQ(Draws(instance), c.mDraws) << c.mpWhat;
        EXPECT_EQ(instance.mMinVertIndex, 2u) << c.mpWhat;
        EXPECT_EQ(instance.mMaxVertIndex, 9u) << c.mpWhat;
    }
}

// One bone per set: each set its own matrices premultiplied by its bone's matrix, no skinning set
// even when the features ask for it; an index outside the bone array draws unposed, with one line.
TEST_F(MeshDrawSetTest, OneBoneSetsTakeTheirBoneMatrix)
{
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mbDeformable = true;
    mesh->mFlags.Set(D3DMesh::kMeshFlagOneBonePerTriangleSet);
    for (int bone : {3, 300, -1}) {
        D3DMesh::TriangleSet set = NewSet();
        set.mBoneMatrixIndex = bone;
        set.mEffectFeatures = 1;
        mesh->mTriangleSets.Push_Back(set);
    }
    Bind(mesh, "onebone.d3dmesh");
    Queue(Passes({P::eRenderPassMain}));  // sets the bone array up
    Matrix4 moved;
    moved.Identity();
    moved.m[3][0] = 5.0f;
    RenderObject_Mesh::sBoneMatrices[3] = moved;
    Queue(Passes({P::eRenderPassMain}));
    const std::vector<const ZqRenderInst*> copies = Instances(P::eRenderPassMain);
    ASSERT_EQ(copies.size(), 3u);
    const auto* posed =
        static_cast<const ZqEffectMatricesInterface*>(copies[0]->mpParameters[eEffectInterfaceMatrices]);
    const auto* unposed =
        static_cast<const ZqEffectMatricesInterface*>(copies[1]->mpParameters[eEffectInterfaceMatrices]);
    ASSERT_TRUE(posed && unposed);
    EXPECT_NE(posed, unposed);
    EXPECT_FLOAT_EQ(posed->mWorldMatrix.m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(unposed->mWorldMatrix.m[3][0], 0.0f);
    for (const ZqRenderInst* copy : copies)
        EXPECT_EQ(copy->mpParameters[eEffectInterfaceSkinning], nullptr);
    RenderObject_Mesh::sBoneMatrices[3].Identity();
    // One line for the mesh however many sets and frames.
    EXPECT_EQ(mEntries.With("bone matrix index").size(), 1u);
}

}  // namespace
