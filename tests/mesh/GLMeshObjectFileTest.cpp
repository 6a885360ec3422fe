// A mesh object over meshes read from the fixtures of tests/data/mesh/
// (tools/fixtures/make_mesh_fixtures.py lays them out from the file form): the records follow the file,
// a reload of the same name ends the prepared state, and damaged files leave no records.

#include "mesh/RenderObject_Mesh.h"
#include "render_resources/MeshResourceTestHelpers.h"
#include "resources/cache/HandleObjectInfo.h"

namespace {

using zqtest::MeshTest;

class GLMeshObjectFileTest : public MeshTest {};

TEST_F(GLMeshObjectFileTest, RecordsFollowTheFileAndAReloadEndsThePreparedState)
{
    mMemory->AddFile("cube.d3dmesh", Fixture("cube_raw.d3dmesh"));
    RenderObject_Mesh object{Ptr<Scene>()};
    Handle<D3DMesh> handle("cube.d3dmesh");
    object.SetMesh(handle);
    D3DMesh* mesh = handle.ObjectPointer();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(object.mTriangleSetInstances.mSize, 2);
    EXPECT_TRUE(object.mbHasAlpha);  // the second set blends with mode 2
    ASSERT_EQ(object.mTextureInstances.mSize, mesh->mDiffuseTextureNames.mSize);
    for (int i = 0; i < mesh->mDiffuseTextureNames.mSize; ++i)
        EXPECT_EQ(object.mTextureInstances[i].mName, mesh->mDiffuseTextureNames[i]);
    EXPECT_EQ(object.mBoundingBox.mMin, mesh->mBoundingBox.mMin);
    EXPECT_EQ(object.GetBoundingSphere().mRadius, mesh->mBoundingSphere.mRadius);

    // Prepared for this mesh object; the cache then drops it and reads the file again: another
    // object with another render id, so the object is no longer prepared.
    object.mbPreparedToDraw = true;
    object.mRenderMeshID = mesh->mRenderID;
    EXPECT_TRUE(object.IsPreparedToDraw());
    ASSERT_TRUE(handle.GetHandleObjectInfo()->Unload());
    D3DMesh* reloaded = handle.ObjectPointer();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded->mRenderID, object.mRenderMeshID);
    EXPECT_FALSE(object.IsPreparedToDraw());
}

TEST_F(GLMeshObjectFileTest, DamagedFilesLeaveNoRecords)
{
    for (const char* fixture :
         {"bad_truncated", "bad_bit_flipped", "bad_index_past_vertices", "bad_huge_count", "bad_texture_missing"}) {
        const std::string name = std::string(fixture) + ".d3dmesh";
        mMemory->AddFile(name, Fixture(name));
        RenderObject_Mesh object{Ptr<Scene>()};
        Handle<D3DMesh> handle(name.c_str());
        object.SetMesh(handle);
        EXPECT_EQ(object.mhD3DMesh.GetObjectName(), String(name.c_str())) << fixture;
        EXPECT_EQ(object.mTriangleSetInstances.mSize, 0) << fixture;
        EXPECT_EQ(object.mTextureInstances.mSize + object.mVertexAnimationInstances.mSize, 0) << fixture;
        EXPECT_FALSE(object.IsPreparedToDraw()) << fixture;
    }
}

}  // namespace
