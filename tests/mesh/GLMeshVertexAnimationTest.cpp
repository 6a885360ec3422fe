// Vertex animation on the real mesh path: a mesh whose positions are packed (decoded with the
// vertex key decoder) and whose vertices 1 to 3 are the region "wave", a packed position track on
// it through the sample class's own mixer, and the animated positions read back from the object's
// OpenGL buffer. Everything expected comes from tools/fixtures/make_mesh_fixtures.py
// (quad_packed.*): the decoded rest positions, and per case the time, the contribution and the
// four animated positions, bit for bit.

#include "animated_values/ComputedValue.h"
#include "animation/CompressedVertexTracks.h"
#include "mesh/RenderObject_Mesh.h"
#include "playback/PlaybackController.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/ZqGL.h"
#include "render_resources/MeshResourceTestHelpers.h"

#include <SDL2/SDL_opengl.h>

#include <cstring>
#include <vector>

namespace {

using zqtest::MeshTest;

class GLMeshVertexAnimation : public MeshTest {
protected:
    static std::vector<float> FixtureFloats(const std::string& name)
    {
        const std::string bytes = Fixture(name);
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // The buffer object's contents as the GPU holds them.
    static std::vector<float> ReadBack(const ZqVertexBuffer* buffer)
    {
        std::vector<float> out;
        if (!buffer || !buffer->GetGLBuffer())
            return out;
        zqgl.BindBuffer(GL_ARRAY_BUFFER, buffer->GetGLBuffer());
        const void* mapped = zqgl.MapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY);
        if (mapped) {
            out.resize(size_t(buffer->mNumVerts) * size_t(buffer->mVertSize) / 4);
            std::memcpy(out.data(), mapped, out.size() * 4);
            zqgl.UnmapBuffer(GL_ARRAY_BUFFER);
        }
        zqgl.BindBuffer(GL_ARRAY_BUFFER, 0);
        return out;
    }
};

TEST_F(GLMeshVertexAnimation, PackedPositionsLoadAndTracksMoveTheirRegion)
{
    mMemory->AddFile("quad_packed.d3dmesh", Fixture("quad_packed.d3dmesh"));
    {
        // The track's value body in an object stream of its own, as an animation holds it.
        std::string body = Fixture("quad_packed.vtrack");
        MetaStream out;
        ASSERT_TRUE(out.Open("data/wave.body", eMetaStream_Write, 0));
        out.serialize_bytes(body.data(), int(body.size()));
        ASSERT_TRUE(out.Close());
    }
    Handle<D3DMesh> handle("quad_packed.d3dmesh");
    D3DMesh* mesh = handle.ObjectPointer();
    ASSERT_NE(mesh, nullptr);
    const std::vector<float> rest = FixtureFloats("quad_packed.positions");
    ASSERT_EQ(rest.size(), 12u);
    EXPECT_EQ(ReadBack(mesh->mpPositionBuffer), rest);
    const float* initial = mesh->GetInitialAnimatedPositions().GetData();
    EXPECT_EQ(std::vector<float>(initial, initial + 12), rest);

    RenderObject_Mesh object{Ptr<Scene>()};
    object.SetMesh(handle);
    object.PrepareToDraw();
    ASSERT_NE(object.mpAnimatedPositions, nullptr);
    ASSERT_NE(object.mpAnimatedPositions->GetGLBuffer(), 0u);

    // The track as an animation reads it: its bytes in the animation's value memory.
    CompressedVertexPositionKeys track;
    track.mName = Symbol("wave");
    track.mFlags = int32_t(65u << kAnimValue_TypeShift);
    alignas(16) char block[256];
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("wave.body", eMetaStream_Read, 0));
        AnimationValueSerializeContext context(&stream, block, sizeof(block));
        ASSERT_EQ(track.SerializeIn(context, 0), 1);
        stream.Close();
    }
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(10.0f);
    controller->Play();
    ASSERT_TRUE(object.AddAnimatedVertexValue(controller, Ptr<AnimationValueInterfaceBase>(&track)));

    const std::vector<float> cases = FixtureFloats("quad_packed.animated");
    ASSERT_EQ(cases.size(), 3u * 14u);
    for (size_t at = 0; at < cases.size(); at += 14) {
        const float time = cases[at], contribution = cases[at + 1];
        SCOPED_TRACE(testing::Message() << "at " << time << ", contribution " << contribution);
        controller->SetContribution(contribution);
        controller->SetTime(time);
        object.UpdateVertexAnimation();
        EXPECT_TRUE(object.mbAnimatedPositionsValid);
        EXPECT_FALSE(object.mbAnimatedNormalsValid);
        EXPECT_EQ(ReadBack(object.mpAnimatedPositions),
                  std::vector<float>(cases.begin() + long(at) + 2, cases.begin() + long(at) + 14));
    }
    object.RemoveAnimation(controller);
    controller->Stop();
    controller = nullptr;
    PlaybackController::GarbageCollect();
}

// Every cut of the packed mesh fails to load with a line and leaves no buffers (ASan).
TEST_F(GLMeshVertexAnimation, CutPackedMeshesFailWithALine)
{
    const std::string bytes = Fixture("quad_packed.d3dmesh");
    for (size_t length = 8; length < bytes.size(); ++length) {
        mMemory->mLines.mLines.clear();
        D3DMesh mesh;
        EXPECT_FALSE(ReadBytes(bytes.substr(0, length), mesh)) << length;
        EXPECT_FALSE(mMemory->mLines.mLines.empty()) << length;
        EXPECT_EQ(mesh.mpPositionBuffer, nullptr) << length;
    }
}

}  // namespace
