// Preparing a mesh object and the object-level work of queuing: textures loaded with one line per
// failing handle, the property callbacks applied again, the prepared
// state following the mesh object; skeletons posed through a recording skeleton (culled skinned
// meshes in view still posed, rigid or undrawn ones not), the bone array filled up to its 256
// entries.

#include "mesh/MeshDrawTestHelpers.h"

#include "core/math/Matrix4.h"
#include "effects/EffectServices.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "mesh/MeshSkeletonServices.h"
#include "mesh/ZqCullingModes.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/textures/ZqTexture.h"
#include "support/ServiceScope.h"

namespace {

typedef ZqRenderPasses P;
using zqtest::MeshDrawTest;

// A skeleton that counts its posings and reports 300 bones.
class RecordingSkeleton : public ZqSkinningSkeleton {
public:
    Transform GetAgentTransform() override { return Transform(); }
    void UpdateAnimation() override { ++mUpdates; }
    int GetBoneCount() override { return 300; }
    Transform GetBoneGlobalTransform(int) override { return Transform(); }
    Transform GetBoneRestTransform(int) override { return Transform(); }
    int mUpdates = 0;
};

class RecordingSkeletons : public MeshSkeletonServices {
public:
    ZqSkinningSkeleton* GetSkeletonInstance(Agent& agent) override
    {
        return std::string(agent.GetName().c_str()) == "box" ? &mSkeleton : nullptr;
    }
    // The recording skeleton is no skeleton instance: it has no resource to bind palettes to.
    const ZqBonePaletteSkeleton* GetSkeletonResource(ZqSkinningSkeleton&) override { return nullptr; }
    int PrepareLinearBoneArray(ZqSkinningSkeleton& skeleton, Matrix4* out, int capacity) override
    {
        mCapacity = capacity;
        const int count = std::min(skeleton.GetBoneCount(), capacity);
        for (int i = 0; i < count; ++i) {
            out[i].Identity();
            out[i].m[3][0] = float(i);
        }
        return count;
    }
    RecordingSkeleton mSkeleton;
    int mCapacity = 0;
};

// Says every object and set is out of view.
class NothingVisible : public ZqCullingModeInterface {
public:
    bool IsVisible(RenderObjectInterface*, Camera*) override { return false; }
    bool IsVisible(RenderObjectInterface*, D3DMesh::TriangleSet*, Camera*) override { return false; }
};

class MeshDrawPrepareTest : public MeshDrawTest {
protected:
    std::string QueueCulled(ZqCullingModeInterface* culling)
    {
        mManager.Clear();
        RenderParameters params;
        params.mpRenderInstManager = &mManager;
        params.mRenderPasses = Passes({P::eRenderPassMain});
        params.mpCamera = &mCamera;
        params.mpCullingMode = culling;
        mpObject->Render(params);
        return std::to_string(mManager.GetPassCount(P::eRenderPassMain));
    }

    RecordingSkeletons mSkeletons;
    zqtest::ServiceScope<MeshSkeletonServices> mSkeletonsScope{&mSkeletons};
};

TEST_F(MeshDrawPrepareTest, PreparingLoadsReportsAndAppliesTheProperties)
{
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    D3DMesh::TriangleSet set = NewSet();
    set.mhBumpMap = Handle<ZqTexture>("missing_bump.d3dtx");
    mesh->mTriangleSets.Push_Back(set);
    ZqTexture* other = zqtest::CacheNew<ZqTexture>();
    mpCache->AddCachedObject<ZqTexture>("other.d3dtx", other);
    // An override waits for the object to be prepared.
    Map<String, String> overrides;
    overrides[String("box.d3dtx")] = String("other.d3dtx");
    SceneSet(mpAgent).SetKeyValue(Symbol("Render Texture Overrides"), overrides);
    RenderObject_Mesh& object = Bind(mesh);
    EXPECT_FALSE(object.IsPreparedToDraw());
    EXPECT_NE(object.mTextureInstances[0].mhTexture.GetObjectName(), String("other.d3dtx"));

    object.PrepareToRender();
    EXPECT_TRUE(object.IsPreparedToDraw());
    EXPECT_EQ(object.mRenderMeshID, mesh->mRenderID);
    EXPECT_EQ(mEntries.With("Mesh: \"box.d3dmesh\" failed to load bump map \"missing_bump.d3dtx\".").size(), 1u);
    EXPECT_EQ(object.mTextureInstances[0].mhTexture.GetObjectName(), String("other.d3dtx"));

    // Prepared once: a second preparation writes no line and keeps the buffers.
    object.PrepareToDraw();
    EXPECT_EQ(mEntries.With("failed to load").size(), 1u);
    // Another mesh object behind the handle (a reload) prepares again.
    mesh->mRenderID += 1000;
    EXPECT_FALSE(object.IsPreparedToDraw());
    object.PrepareToDraw();
    EXPECT_TRUE(object.IsPreparedToDraw());
    EXPECT_EQ(mEntries.With("failed to load").size(), 2u);
}

TEST_F(MeshDrawPrepareTest, SkeletonsArePosedWhereTheyShow)
{
    NothingVisible culling;
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mTriangleSets.Push_Back(NewSet());
    mesh->mbDeformable = true;
    RenderObject_Mesh& object = Bind(mesh);
    int& updates = mSkeletons.mSkeleton.mUpdates;

    // Culled but its unposed box in view (the camera culls nothing): posed, nothing queued.
    EXPECT_EQ(QueueCulled(&culling), "0");
    EXPECT_EQ(updates, 1);
    // Not culled: queued; a skinned mesh's posing is the skinning set's business.
    EXPECT_EQ(QueueCulled(nullptr), "1");
    // Culling off: no test at all.
    object.mbCulling = false;
    EXPECT_EQ(QueueCulled(&culling), "1");
    // Not drawn: nothing.
    updates = 0;
    object.mbDraw = false;
    EXPECT_EQ(QueueCulled(nullptr), "0");
    EXPECT_EQ(updates, 0);
    object.mbDraw = true;
    object.mbCulling = true;

    // A rigid mesh out of view: nothing posed.
    mesh->mbDeformable = false;
    EXPECT_EQ(QueueCulled(&culling), "0");
    EXPECT_EQ(updates, 0);

    // One bone per set: posed once and the bone array filled, up to its 256 entries.
    mesh->mbDeformable = true;
    mesh->mFlags.Set(D3DMesh::kMeshFlagOneBonePerTriangleSet);
    EXPECT_EQ(QueueCulled(nullptr), "1");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(mSkeletons.mCapacity, RenderObject_Mesh::kMaxBoneMatrices);
    EXPECT_EQ(RenderObject_Mesh::sBoneMatrices[255].m[3][0], 255.0f);
    for (Matrix4& m : RenderObject_Mesh::sBoneMatrices)
        m.Identity();

    // A shared skeleton of an agent that does not exist: drawn with none.
    object.mbShareSkeleton = true;
    object.mSharedSkeletonAgentName = "nobody";
    EXPECT_EQ(QueueCulled(nullptr), "1");
    EXPECT_EQ(updates, 1);
}

// The shadow colour as one word: alpha, red, green, blue, each channel x 255 truncated.
TEST(MeshShadowColour, PacksAsARGB)
{
    EXPECT_EQ(RenderObject_Mesh::PackShadowColor(Color(1.0f, 0.5f, 0.25f, 0.5f)), 0x7FFF7F3Fu);
    EXPECT_EQ(RenderObject_Mesh::PackShadowColor(Color(0.0f, 0.0f, 0.0f, 1.0f)), 0xFF000000u);
    EXPECT_EQ(RenderObject_Mesh::PackShadowColor(Color(2.0f, -1.0f, 0.999f, 0.0f)), 0x00FF00FEu);
}

}  // namespace
