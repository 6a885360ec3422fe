// Mesh files read into real OpenGL buffers and written back: the fixtures of tests/data/mesh/
// (tools/fixtures/make_mesh_fixtures.py, laid out from the file format on its own, with predictions
// computed there in float32).

#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render_resources/MeshResourceTestHelpers.h"

#include <cmath>
#include <vector>

namespace {

using zqtest::MeshTest;

class GLMeshFileTest : public MeshTest {};

std::vector<float> Floats(ZqVertexBuffer* buffer)
{
    std::vector<float> out;
    if (!buffer || !buffer->Lock(true))
        return out;
    const size_t count = size_t(buffer->mNumVerts) * size_t(buffer->mVertSize) / 4;
    out.resize(count);
    std::memcpy(out.data(), buffer->GetData(), count * 4);
    buffer->Unlock();
    return out;
}

std::vector<float> FixtureFloats(const std::string& name)
{
    const std::string bytes = MeshTest::Fixture(name);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Bit for bit, NaNs included.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
}

// The raw cube: members, tables, buffers with the types and components the blocks give them, the
// rest positions of the animated vertices, the octree and placeholder strings of its two sets.
TEST_F(GLMeshFileTest, ReadsTheRawCube)
{
    RenderDevice::mbLowQualityRender = false;
    D3DMesh mesh;
    ASSERT_TRUE(Read("cube_raw", mesh));
    EXPECT_EQ(mesh.mName, "cube_raw.d3dmesh");
    EXPECT_EQ(mesh.mVersion, 1);
    EXPECT_FALSE(mesh.mbLowQualityRender);  // the file says true; the device says false
    EXPECT_FALSE(mesh.mbDeformable);
    EXPECT_EQ(mesh.GetVertCount(), 24);
    ASSERT_NE(mesh.mpIndexBuffer, nullptr);
    EXPECT_EQ(mesh.mpIndexBuffer->mNumIndicies, 36);
    ASSERT_NE(mesh.mpNormalBuffer, nullptr);
    ASSERT_NE(mesh.mpUVBuffer0, nullptr);
    EXPECT_EQ(mesh.mpWeightBuffer, nullptr);
    EXPECT_EQ(mesh.mpPositionBuffer->mType, 1);
    EXPECT_EQ(mesh.mpNormalBuffer->mType, 2);
    EXPECT_EQ(mesh.mpUVBuffer0->mType, 3);
    EXPECT_EQ(mesh.mpPositionBuffer->GetComponent(eVertexStreamPosition).mCount, 3u);
    EXPECT_EQ(mesh.mpNormalBuffer->GetComponent(eVertexStreamNormal).mCount, 3u);
    EXPECT_EQ(mesh.mpUVBuffer0->GetComponent(eVertexStreamUV0).mCount, 2u);
    EXPECT_EQ(mesh.mpUVBuffer0->GetComponent(eVertexStreamUV0).mType, int(eVertexComponentFloat));

    ASSERT_EQ(mesh.mTriangleSets.mSize, 2);
    EXPECT_TRUE(mesh.mTriangleSets[0].mbHasPixelShader_RemoveMe);
    EXPECT_EQ(mesh.mTriangleSets[0].GetOctree(), nullptr);
    ASSERT_NE(mesh.mTriangleSets[1].GetOctree(), nullptr);
    EXPECT_EQ(mesh.mTriangleSets[1].GetOctree()->mNumIndexBuffers, 1);
    EXPECT_EQ(mesh.mTriangleSets[1].mAlphaMode, 2);
    EXPECT_EQ(mesh.mTriangleSets[0].mhDiffuseMap.GetObjectName(), "cube_d.d3dtx");
    ASSERT_EQ(mesh.mBonePalettes.mSize, 1);
    EXPECT_EQ(mesh.mBonePalettes[0][1].mBoneName, Symbol("hand"));
    ASSERT_EQ(mesh.mBoneData.mSize, 2);
    EXPECT_EQ(mesh.mBoneData[1].mTextureIndex, 1u);
    EXPECT_EQ(mesh.mDiffuseTextureNames.mSize, 1);
    EXPECT_EQ(mesh.mToolAnimatedVertexEntries.mSize, 1);

    // Two animations named "blink": the first in array order is found.
    ASSERT_NE(mesh.GetVertexAnimationByName(Symbol("blink")), nullptr);
    EXPECT_EQ(mesh.GetVertexAnimationByName(Symbol("blink"))->mNumVertices, 2);
    EXPECT_EQ(mesh.GetVertexAnimationByName(Symbol("blink")), &mesh.mVertexAnimations[0]);
    EXPECT_EQ(mesh.GetVertexAnimationByName(Symbol("nothing")), nullptr);

    // The first four positions, kept as rest positions; normals likewise.
    const std::vector<float> positions = Floats(mesh.mpPositionBuffer);
    ASSERT_EQ(mesh.GetInitialAnimatedPositions().GetNumVerts(), 4);
    EXPECT_EQ(std::memcmp(mesh.GetInitialAnimatedPositions().GetData(), positions.data(), 48), 0);
    const std::vector<float> normals = Floats(mesh.mpNormalBuffer);
    ASSERT_EQ(mesh.GetInitialAnimatedNormals().GetNumVerts(), 4);
    EXPECT_EQ(std::memcmp(mesh.GetInitialAnimatedNormals().GetData(), normals.data(), 48), 0);
}

// The raw cube written back equals the fixture's body byte for byte (the class table may list
// the classes in another order).
TEST_F(GLMeshFileTest, WritesTheRawCubeBackByteForByte)
{
    RenderDevice::mbLowQualityRender = true;  // the value the fixture carries
    D3DMesh mesh;
    ASSERT_TRUE(Read("cube_raw", mesh));
    const std::string written = Write(mesh);
    const std::string expected = Body(Fixture("cube_raw.d3dmesh"), true);
    const std::string body = Body(written, false);
    ASSERT_EQ(body.size(), expected.size());
    EXPECT_TRUE(body == expected);
}

// Packed indices, normals and tangents decode to the generator's values bit for bit, read back
// from the OpenGL buffers; the predictions match too, vertex 0 (used by no triangle) included.
TEST_F(GLMeshFileTest, PackedNormalsAndTangentsMatchThePredictionsBitForBit)
{
    D3DMesh mesh;
    ASSERT_TRUE(Read("grid_packed", mesh));
    ASSERT_EQ(mesh.GetVertCount(), 37);
    EXPECT_TRUE(SameBits(Floats(mesh.mpNormalBuffer), FixtureFloats("grid_packed.normals")));
    EXPECT_TRUE(SameBits(Floats(mesh.mpTangentBuffer), FixtureFloats("grid_packed.tangents")));
    EXPECT_EQ(mesh.mpTangentBuffer->GetComponent(eVertexStreamTangent).mCount, 3u);

    // The predictions themselves, from the buffers as read.
    std::vector<uint16_t> indices(size_t(mesh.mpIndexBuffer->mNumIndicies));
    ASSERT_TRUE(mesh.mpIndexBuffer->Lock(true));
    std::memcpy(indices.data(), mesh.mpIndexBuffer->GetData(), indices.size() * 2);
    mesh.mpIndexBuffer->Unlock();
    const std::vector<float> positions = Floats(mesh.mpPositionBuffer);
    const std::vector<float> normals = Floats(mesh.mpNormalBuffer);
    const std::vector<float> uvs = Floats(mesh.mpUVBuffer0);
    std::vector<float> predicted(37 * 2);
    mesh.PredictNormals(positions.data(), 12, 37, indices.data(), reinterpret_cast<Vector2*>(predicted.data()));
    EXPECT_TRUE(SameBits(predicted, FixtureFloats("grid_packed.npred")));
    EXPECT_EQ(predicted[0], 0.0f);
    EXPECT_EQ(predicted[1], 0.0f);
    mesh.PredictTangents(positions.data(), 12, normals.data(), 12, uvs.data(), 8, 37, indices.data(),
                         reinterpret_cast<Vector2*>(predicted.data()));
    EXPECT_TRUE(SameBits(predicted, FixtureFloats("grid_packed.tpred")));
    EXPECT_EQ(predicted[0], 0.0f);  // a zero tangent sum: (0, pi/2)
    EXPECT_EQ(predicted[1], acosf(0.0f));
}

// Gates, components and replaced types, by fixture.
TEST_F(GLMeshFileTest, BlocksFollowTheMaskAndTheirGates)
{
    {
        D3DMesh mesh;  // indices and positions: two blocks, one component
        ASSERT_TRUE(Read("quad_min", mesh));
        EXPECT_EQ(mesh.GetVertCount(), 4);
        EXPECT_EQ(mesh.mpNormalBuffer, nullptr);
        EXPECT_EQ(mesh.mpPositionBuffer->GetComponent(eVertexStreamPosition).mCount, 3u);
        EXPECT_EQ(mesh.mpPositionBuffer->mType, 1);
    }
    {
        D3DMesh mesh;  // a normals header that says 1 is read as 2
        ASSERT_TRUE(Read("quad_normals_type1", mesh));
        EXPECT_EQ(mesh.mpNormalBuffer->mType, 2);
    }
    {
        D3DMesh mesh;  // 0x800 and 0x8 without their gates: no blocks, no buffers, nothing left over
        ASSERT_TRUE(Read("quad_gates_off", mesh));
        EXPECT_EQ(mesh.mpAlphaBuffer, nullptr);
        EXPECT_EQ(mesh.mpSmoothNormalBuffer, nullptr);
    }
    {
        D3DMesh mesh;
        ASSERT_TRUE(Read("quad_gates_on", mesh));
        ASSERT_NE(mesh.mpAlphaBuffer, nullptr);
        ASSERT_NE(mesh.mpSmoothNormalBuffer, nullptr);
        EXPECT_EQ(mesh.mpAlphaBuffer->mType, 6);
        EXPECT_EQ(mesh.mpAlphaBuffer->GetComponent(eVertexStreamAlpha).mCount, 1u);
        EXPECT_FLOAT_EQ(mesh.GetAverageAlphaStreamValue(), 0.625f);
    }
}

// Damaged files and files that break the mesh's rules: a console line, a failed load, no buffers.
TEST_F(GLMeshFileTest, BadFilesFailWithALine)
{
    const char* const kBad[] = {
        "truncated",
        "truncated_members",
        "index_past_vertices",
        "set_past_indices",
        "palette_missing",
        "palette_entry_missing",
        "texture_missing",
        "animation_outside",
        "animated_past_vertices",
        "counts_differ",
        "vertex_size_wrong",
        "huge_count",
        "normals_without_positions",
        "packed_normals_without_indices",
        "packed_tangents_without_uvs",
        "bit_flipped",
        "packed_positions",
        "packed_positions_cut",
    };
    for (const char* name : kBad) {
        mMemory->mLines.mLines.clear();
        D3DMesh mesh;
        EXPECT_FALSE(Read(std::string("bad_") + name, mesh)) << name;
        EXPECT_FALSE(mMemory->mLines.mLines.empty()) << name;
        EXPECT_EQ(mesh.mpIndexBuffer, nullptr) << name;
        EXPECT_EQ(mesh.mpPositionBuffer, nullptr) << name;
    }
}

// Every seventh byte of two small files flipped in turn: each read either loads or fails with a
// line, and never reads out of bounds or leaks (ASan).
TEST_F(GLMeshFileTest, FlippedBytesNeverCrash)
{
    for (const char* fixture : {"quad_gates_on", "grid_packed", "quad_packed"}) {
        const std::string bytes = Fixture(std::string(fixture) + ".d3dmesh");
        for (size_t at = 4; at < bytes.size(); at += 7) {
            std::string damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x5A);
            mMemory->mLines.mLines.clear();
            D3DMesh mesh;
            if (!ReadBytes(damaged, mesh)) {
                EXPECT_FALSE(mMemory->mLines.mLines.empty()) << fixture << " at " << at;
                EXPECT_EQ(mesh.mpPositionBuffer, nullptr) << fixture << " at " << at;
            }
        }
    }
}

// The writer sets the mask from the buffers, stores version 1, writes a packed stream it decoded
// as raw, and stores mbDeformable as it is (false here) even with a weight stream.
TEST_F(GLMeshFileTest, WriterRebuildsTheMaskAndWritesDecodedStreamsRaw)
{
    D3DMesh mesh;
    ASSERT_TRUE(Read("grid_packed", mesh));
    mesh.mpWeightBuffer = new ZqVertexBuffer();
    mesh.mpWeightBuffer->CreateStream(37, 12, 4, ZqVertexBuffer::eVBUsageStatic);
    mesh.mbDeformable = false;
    mesh.mFlags.Set(D3DMesh::kStreamAlpha);  // no alpha buffer: cleared
    bool ok = false;
    const std::string written = Write(mesh, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mesh.mFlags.mFlags & 0xFFF, 0x1 | 0x2 | 0x4 | 0x10 | 0x40 | 0x400);
    // The body starts with the name's block, then the version, then mbDeformable.
    const std::string body = Body(written, false);
    int32_t nameBlock = 0;
    std::memcpy(&nameBlock, body.data(), 4);
    int32_t version = 0;
    std::memcpy(&version, body.data() + nameBlock, 4);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(body[size_t(nameBlock) + 4], '0');

    // Read back: the normals that were packed come back the same, and the weights make it skinned.
    mMemory->AddFile("w.d3dmesh", std::string("ERTM") + written);
    D3DMesh back;
    ASSERT_TRUE(ReadBytes(mMemory->mpData->mFiles["w.d3dmesh"], back));
    EXPECT_TRUE(back.mbDeformable);
    EXPECT_TRUE(SameBits(Floats(back.mpNormalBuffer), Floats(mesh.mpNormalBuffer)));
    EXPECT_TRUE(SameBits(Floats(back.mpTangentBuffer), Floats(mesh.mpTangentBuffer)));
}

}  // namespace
