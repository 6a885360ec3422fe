// Which lists a mesh object's triangle sets are queued into, with which effect slot and which
// render-state changes. Every case's expectation is read off the queuing rules by hand: a list
// gets a copy when its row's condition holds for the set (opaque or translucent, pre-Z, local
// pre-Z, glow, cartoon, depth of field, shadows) and the list is asked for.

#include "mesh/MeshDrawTestHelpers.h"

#include "core/memory/MacHeap.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "support/ConsoleCapture.h"

namespace {

// Short aliases for the pass set and the render state block, used for the pass names in the cases
// and the state queries in the depth test.
typedef ZqRenderPasses P;
typedef ZqRenderStateBlock RS;
using zqtest::MeshDrawTest;

// The fixture adds nothing; Bind, Queue, Passes, Instances, NewSet, mCamera, mManager and mEntries
// all come from MeshDrawTest.
class MeshDrawQueueTest : public MeshDrawTest {};

// One row of the table: the object's settings, then the set's, then the passes asked for and the
// copies expected.
struct QueueCase {
    const char* mpWhat;
    // The object.
    float mConstantAlpha;  // below 0: off
    // These map one to one onto the object fields set in the loop below, except mDOF, which
    // switches depth of field on the shared camera rather than on the object.
    bool mZ3DAlpha, mZWriteAlpha, mColorWrite, mCartoon, mCastShadows, mCast2D, mDOF;
    // The set.
    int mAlphaMode;
    // Glow intensity of the set; 0 gives no glow copy, as in the "opaque: pre-Z and main" row,
    // while 0.5 or 1 adds the glow lists.
    float mGlow;
    // Copied into the set's mCastShadows; the object must also cast (mCastShadows) before the
    // shadow map list takes a copy.
    bool mSetCastsShadows;
    // Turned into the pass mask by Passes, so a list outside this set never takes a copy, whatever
    // the set's rules say.
    std::initializer_list<int> mPasses;
    // What Queue returns: space-separated tokens read as list:slot, so "8:7 8:8" is two copies in
    // list 8 with slots 7 and 8; "" means nothing was queued.
    const char* mpExpected;
};

// Every row runs in one test, and the streamed mpWhat names the row that fails.
TEST_F(MeshDrawQueueTest, ListsAndSlotsFollowTheSetAndThePasses)
{
    const QueueCase kCases[] = {
        {"opaque: pre-Z and main",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassPreZ, P::eRenderPassMain},
         "0:0 1:1"},
        {"alpha test is opaque, without pre-Z while colours are written",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendAlphaTest,
         0,
         true,
         {P::eRenderPassPreZ, P::eRenderPassMain},
         "1:1"},
        {"colour write off: only pre-Z",
         -1,
         false,
         false,
         false,
         false,
         true,
         true,
         false,
         kBlendAlphaTest,
         1,
         true,
         {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassGlow, P::eRenderPassShadowMap, P::eRenderPass2DShadow},
         "0:0"},
        {"translucent set: main alpha only",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendAlpha,
         0,
         true,
         {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha},
         "8:8"},
        {"3D alpha on a blended mesh: local pre-Z first",
         -1,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendAlpha,
         0,
         true,
         {P::eRenderPassMainAlpha},
         "8:7 8:8"},
        {"local pre-Z with colour write off",
         -1,
         true,
         false,
         false,
         false,
         false,
         false,
         false,
         kBlendAlpha,
         0,
         true,
         {P::eRenderPassMainAlpha},
         "8:7"},
        {"constant alpha 1.0 and 3D alpha: translucent, no local pre-Z",
         1.0f,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha},
         "8:8"},
        {"constant alpha 0.5 and 3D alpha: local pre-Z",
         0.5f,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassMainAlpha},
         "8:7 8:8"},
        {"opaque glow",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0.5f,
         true,
         {P::eRenderPassMain, P::eRenderPassGlowMain, P::eRenderPassGlow},
         "1:1 2:2 12:12"},
        {"translucent glow",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendAlpha,
         0.5f,
         true,
         {P::eRenderPassMainAlpha, P::eRenderPassGlowMainAlpha, P::eRenderPassGlow},
         "8:8 10:10 12:12"},
        {"cartoon: the cartoon lists, no main, no alpha clear",
         -1,
         false,
         false,
         true,
         true,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassCartoonDepth, P::eRenderPassCartoonVisibility,
          P::eRenderPassCartoonFlatColor, P::eRenderPassEnvLighting, P::eRenderPassCartoonFlatColorNoAlpha,
          P::eRenderPassCartoonAlphaClear},
         "16:16 17:17 18:18 19:19 20:20"},
        {"not cartoon: main and alpha clear",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassCartoonDepth, P::eRenderPassEnvLighting, P::eRenderPassCartoonAlphaClear},
         "1:1 21:21"},
        {"shadow map from a casting object",
         -1,
         false,
         false,
         true,
         false,
         true,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassShadowMap},
         "1:1 4:4"},
        {"shadow map skips a set that casts none",
         -1,
         false,
         false,
         true,
         false,
         true,
         false,
         false,
         kBlendNormal,
         0,
         false,
         {P::eRenderPassMain, P::eRenderPassShadowMap},
         ""},
        {"shadow map asked of an object that casts none",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassShadowMap},
         "1:1"},
        {"2D shadow",
         -1,
         false,
         false,
         true,
         false,
         false,
         true,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPass2DShadow},
         "14:14"},
        {"depth of field",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         true,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassDepthOfField},
         "1:1 3:3"},
        {"depth of field off in the camera",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         kBlendNormal,
         0,
         true,
         {P::eRenderPassMain, P::eRenderPassDepthOfField},
         "1:1"},
        {"translucent depth of field needs alpha depth write",
         -1,
         false,
         true,
         true,
         false,
         false,
         false,
         true,
         kBlendAlpha,
         0,
         true,
         {P::eRenderPassMainAlpha, P::eRenderPassDepthOfFieldAlpha},
         "8:8 11:11"},
        {"translucent depth of field without it",
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         true,
         kBlendAlpha,
         0,
         true,
         {P::eRenderPassMainAlpha, P::eRenderPassDepthOfFieldAlpha},
         "8:8"},
    };
    // Each row gets a fresh mesh bound under its own name, so no object state carries over; the
    // camera is shared, which is why its depth of field is set on every row.
    for (const QueueCase& c : kCases) {
        D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
        // NewSet takes the row's alpha mode, which decides opaque against translucent before any
        // object flag is looked at.
        D3DMesh::TriangleSet set = NewSet(c.mAlphaMode);
        set.mGlowIntensity = c.mGlow;
        set.mCastShadows = c.mSetCastsShadows;
        mesh->mTriangleSets.Push_Back(set);
        RenderObject_Mesh& object = Bind(mesh, (std::string(c.mpWhat) + ".d3dmesh").c_str());
        // A negative mConstantAlpha turns constant alpha off and stores -1; 0.5 gives
        // mbConstantAlpha true with a stream value of 0.5, and 1.0 still counts as on, which is
        // what makes the "constant alpha 1.0" row translucent.
        object.mbConstantAlpha = c.mConstantAlpha >= 0.0f;
        object.mAlphaStreamValue = c.mConstantAlpha >= 0.0f ? c.mConstantAlpha : -1.0f;
        object.mbZ3DAlpha = c.mZ3DAlpha;
        object.mbZWriteAlpha = c.mZWriteAlpha;
        object.mbColorWrite = c.mColorWrite;
        object.mbFXRenderCartoon = c.mCartoon;
        object.mbCastShadows = c.mCastShadows;
        object.mbCast2DShadows = c.mCast2D;
        // Set for every row, so a row with mDOF false really runs with depth of field off even
        // after a row that turned it on.
        mCamera.SetDOFEnabled(c.mDOF);
        EXPECT_EQ(Queue(Passes(c.mPasses)), c.mpExpected) << c.mpWhat;
    }
}

// The state changes of the copies: translucent lists test less-or-equal and write depth by the
// alpha rule; the translucent glow list never writes depth; the main copy keeps the object's.
TEST_F(MeshDrawQueueTest, CopiesChangeTheirDepthStates)
{
    // One translucent set with glow, so a single queue fills the main alpha, glow alpha and glow
    // lists at once.
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    D3DMesh::TriangleSet set = NewSet(kBlendAlpha);
    set.mGlowIntensity = 1.0f;
    mesh->mTriangleSets.Push_Back(set);
    RenderObject_Mesh& object = Bind(mesh);
    // 8 is set only so the copies that keep the object's test can be told apart from the one that
    // replaces it.
    object.mZFunc.mZTestType = 8;
    object.mbZWriteAlpha = true;
    // Asks for exactly the three lists whose copies are read below; each holds one copy, so at(0)
    // is that copy.
    Queue(Passes({P::eRenderPassMainAlpha, P::eRenderPassGlowMainAlpha, P::eRenderPassGlow}));
    const ZqRenderInst* main = Instances(P::eRenderPassMainAlpha).at(0);
    EXPECT_EQ(main->mRenderState.InternalGetRenderState(RS::eRSZWriteEnable), 1u);
    // The main alpha copy reports 4 instead of the object's 8, and writes depth because
    // mbZWriteAlpha was set above.
    EXPECT_EQ(main->mRenderState.InternalGetRenderState(RS::eRSZFunc), 4u);
    const ZqRenderInst* glow = Instances(P::eRenderPassGlowMainAlpha).at(0);
    // The translucent glow copy turns depth writing off but keeps depth testing on with the
    // object's function.
    EXPECT_EQ(glow->mRenderState.InternalGetRenderState(RS::eRSZWriteEnable), 0u);
    EXPECT_EQ(glow->mRenderState.InternalGetRenderState(RS::eRSZEnable), 1u);
    EXPECT_EQ(glow->mRenderState.InternalGetRenderState(RS::eRSZFunc), 8u);
    const ZqRenderInst* plain = Instances(P::eRenderPassGlow).at(0);
    // The plain glow copy keeps both the object's function and depth writing.
    EXPECT_EQ(plain->mRenderState.InternalGetRenderState(RS::eRSZFunc), 8u);
    EXPECT_EQ(plain->mRenderState.InternalGetRenderState(RS::eRSZWriteEnable), 1u);
    // Every copy is the one instance: the parameter sets are shared.
    EXPECT_EQ(main->mpParameters[eEffectInterfaceTextures], glow->mpParameters[eEffectInterfaceTextures]);
    // The copy points back at the bound object, not at a duplicate of it.
    EXPECT_EQ(main->mpRenderObject, &object);
}

// Sets that are not drawn: a hidden texture (in no list at all), a rigid mesh's octree set; the
// same octree set of a deformable mesh is drawn. mbDraw clear queues nothing.
TEST_F(MeshDrawQueueTest, HiddenOctreeAndUndrawnSetsQueueNothing)
{
    const ZqRenderPasses all(0x3FFFFF);
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    D3DMesh::TriangleSet set = NewSet();
    set.mGlowIntensity = 1.0f;
    mesh->mTriangleSets.Push_Back(set);
    RenderObject_Mesh& object = Bind(mesh);
    // Both shadow kinds are turned on so that the shadow lists would take copies too if the set
    // were drawn.
    object.mbCastShadows = object.mbCast2DShadows = true;
    // The index [0] below relies on the one set giving exactly one texture instance.
    ASSERT_EQ(object.mTextureInstances.mSize, 1);
    object.mTextureInstances[0].mbHidden = true;
    // A hidden texture instance keeps the set out of every list, even with all passes asked for.
    EXPECT_EQ(Queue(all), "");
    object.mTextureInstances[0].mbHidden = false;
    // Un-hiding alone brings copies back; the exact lists do not matter here, only that some
    // appear.
    EXPECT_NE(Queue(all), "");
    object.mbDraw = false;
    // mbDraw clear queues nothing even with the texture visible again.
    EXPECT_EQ(Queue(all), "");

    D3DMesh* rigid = zqtest::CacheNew<D3DMesh>();
    rigid->mTriangleSets.Push_Back(NewSet());
    // Two sets, so the expected string shows per set whether it was queued: one token means only
    // the first set took a copy.
    rigid->mTriangleSets.Push_Back(NewSet());
    // The octree on the second set is what keeps it out of a rigid mesh's queue.
    rigid->mTriangleSets[1].SetOctree(new Octree_Triangles());
    Bind(rigid, "rigid.d3dmesh");
    EXPECT_EQ(Queue(Passes({P::eRenderPassMain})), "1:1");
    rigid->mbDeformable = true;
    // Made deformable, the same octree set is queued as well, giving two main copies.
    EXPECT_EQ(Queue(Passes({P::eRenderPassMain})), "1:1 1:1");
}

// A render heap that cannot grow ends the object's queuing for the frame with one line; the next
// frame queues again. A null camera queues as usual (the sets have no sort depth).
TEST_F(MeshDrawQueueTest, ExhaustedHeapAndNullCamera)
{
    // Two sets, so a normal frame yields two tokens and a stopped frame yields none at all.
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mTriangleSets.Push_Back(NewSet());
    mesh->mTriangleSets.Push_Back(NewSet());
    Bind(mesh);
    const ZqRenderPasses main = Passes({P::eRenderPassMain});
    EXPECT_EQ(Queue(main), "1:1 1:1");
    // The manager and the render heap are emptied first, so the next queue has to allocate from
    // the heap.
    mManager.Clear();
    ZqRenderInstManager::smRenderHeap.ReleaseAll();
    // The call with 1 leaves the heap unable to grow for this thread; 0 at the next call ends that
    // before the log is checked.
    MacHeap::FailThreadAllocation(1);
    EXPECT_EQ(Queue(main), "");
    MacHeap::FailThreadAllocation(0);
    // One line in total for both sets: queuing stops at the first failure instead of reporting
    // each set.
    EXPECT_EQ(mEntries.With("render heap").size(), 1u);
    // The following frame queues both sets again, so the failure leaves nothing behind on the
    // object.
    EXPECT_EQ(Queue(main), "1:1 1:1");

    // Depth writing on the object is what lets the pre-Z list take copies of these opaque sets.
    mpObject->mbZWrite = true;
    const std::string queued = Queue(Passes({P::eRenderPassPreZ, P::eRenderPassMain}), nullptr, true);
    EXPECT_EQ(queued, "0:0 0:0 1:1 1:1");
    // With no camera, the copies carry a sort depth of 0.
    EXPECT_EQ(Instances(P::eRenderPassPreZ).at(0)->mSortDepth, 0.0f);
}
}  // namespace
