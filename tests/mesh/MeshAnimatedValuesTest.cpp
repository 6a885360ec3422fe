// The animated values of meshes and their vertices: mesh handles and the position and normal
// vertex samples as keyframe tracks, constant values and packed tracks, registered at start-up
// so that animation files find them by hash; and vertex samples in object streams.
//
// Golden: the names and hashes of tests/data/meta/type_names_mesh.txt and the stream fixtures of
// tests/data/anim_values/ come from tools/fixtures/type_name_model.py and
// tools/fixtures/make_anim_value_fixtures.py, which compute them on their own.

#include "animated_values/AnimStreamTestHelpers.h"
#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "mesh/RenderObject_Mesh.h"
#include "meta/TypeRegistry.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/ZqVertexBufferSample.h"

#include <map>
#include <sstream>
#include <vector>

using namespace zqtest;

namespace {

typedef ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> Positions;
typedef ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator> Normals;

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

std::map<std::string, uint64_t> GoldenRows()
{
    std::map<std::string, uint64_t> golden;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/meta/type_names_mesh.txt");
    std::string line;
    while (std::getline(in, line)) {
        char name[512];
        unsigned long long hash = 0;
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%511s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    return golden;
}

// The vertices of a sample, three floats each.
template <class S>
std::vector<float> Floats(S& sample)
{
    const float* data = sample.GetData();
    return std::vector<float>(data, data + 3 * sample.GetNumVerts());
}

class MeshAnimatedValues : public AnimStreamTest {};

}  // namespace

// Right after start-up the keyframe, packed and constant values of mesh handles and vertex samples
// are found by the hashes of their names, before anything asks for them; the families' descriptions
// match the golden rows, and a mesh handle makes computed values as the other handles do.
TEST_F(MeshAnimatedValues, RegisteredAtStartUpUnderTheirGoldenNames)
{
    const std::map<std::string, uint64_t> golden = GoldenRows();
    ASSERT_FALSE(golden.empty());
    MetaClassDescription::Shutdown();
    Meta::Initialize();
    for (const char* family : {"KeyframedValue<%s>", "CompressedKeys<%s>", "SingleValue<%s>"}) {
        for (const char* type : {"Handle<D3DMesh>", "ZqVertexBufferSample<ZqPositionSampleData,ZqHeapAllocator>",
                                 "ZqVertexBufferSample<ZqNormalSampleData,ZqHeapAllocator>"}) {
            char name[512];
            snprintf(name, sizeof(name), family, type);
            ASSERT_TRUE(golden.count(name)) << name;
            EXPECT_NE(MetaClassDescription::FindMetaClassDescription(golden.at(name)), nullptr) << name;
        }
    }

    std::map<std::string, uint64_t> described;
    auto add = [&](MetaClassDescription* d) { described[d->GetToolDescriptionName().c_str()] = d->mNameHash; };
    add(Desc<RenderObject_Mesh>());
    add(Desc<RenderObject_Mesh::TextureInstance>());
    add(Desc<DCArray<RenderObject_Mesh::TextureInstance>>());
    auto addType = [&]<class T>(T*) {
        add(Desc<AnimatedValueInterface<T>>());
        add(Desc<KeyframedValue<T>>());
        add(Desc<KeyframedValueSample<T>>());
        add(Desc<DCArray<KeyframedValueSample<T>>>());
        add(Desc<CompressedKeys<T>>());
        add(Desc<SingleValue<T>>());
    };
    addType((Handle<D3DMesh>*)nullptr);
    addType((Positions*)nullptr);
    addType((Normals*)nullptr);
    add(Desc<Positions>());
    add(Desc<Normals>());
    EXPECT_EQ(described, golden);
    EXPECT_STREQ(Desc<KeyframedValue<Positions>>()->mTypeName,
                 "KeyframedValue<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> >");

    ComputedValueBase* made = nullptr;
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(nullptr, Desc<Handle<D3DMesh>>(), nullptr, eMetaOpCreateComputedValue,
                                   Meta::MetaOperation_CreateComputedValue, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<Handle<D3DMesh>*>(made->GetValue())->IsEmpty());
    delete made;
}

// Keyframe tracks of vertex samples take the compact path on the fixtures (their schema gives
// the documented checksums), read every vertex, and write the same bytes back.
TEST_F(MeshAnimatedValues, VertexSampleTracksReadAndWriteBackTheirBytes)
{
    CheckTrackFixture<Positions>(this, "Positions");
    CheckTrackFixture<Normals>(this, "Normals");

    AddBytes("p.ertm", AnimValueFixture("track_Positions.ertm"));
    KeyframedValue<Positions> track;
    ASSERT_EQ(eMetaOp_Succeed, Read("p.ertm", &track, Desc<KeyframedValue<Positions>>()));
    ASSERT_EQ(track.GetNumSamples(), 3);
    EXPECT_EQ(Floats(track.mSamples[0].mValue), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(track.mSamples[1].mValue.HasData());
    EXPECT_EQ(Floats(track.mSamples[2].mValue), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(Floats(track.mMaxVal), (std::vector<float>{0, 0, -1}));
    // Between keys a sample track gives P0 made private: key 0 (mode unknown) reflects the empty
    // key 1 about itself, and an empty sample takes a weight of 2 whole. From the last key's time
    // on, the last key, shared. No line either way.
    ComputedValue<Positions> out;
    out.mContribution = 0.75f;
    mLines.mLines.clear();
    track.ComputeValue(&out, 0.25f, 1.0f);
    EXPECT_EQ(out.mContribution, 1.0f);
    EXPECT_EQ(Floats(out.mValue), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(out.mValue.SharesDataWith(track.mSamples[0].mValue));
    track.ComputeValue(&out, 0.6f, 1.0f);
    EXPECT_TRUE(out.mValue.SharesDataWith(track.mSamples[2].mValue));
    EXPECT_TRUE(mLines.mLines.empty());

    AddBytes("n.ertm", AnimValueFixture("single_Normals.ertm"));
    SingleValue<Normals> single;
    ASSERT_EQ(eMetaOp_Succeed, Read("n.ertm", &single, Desc<SingleValue<Normals>>()));
    EXPECT_EQ(Floats(single.mValue), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(WrittenBody(&single, Desc<SingleValue<Normals>>()), PlainBody(AnimValueFixture("single_Normals.ertm")));
}

// A sample that claims more vertices than the file holds, vertices of another size or a negative
// count is refused with a line; the value stays without data.
TEST_F(MeshAnimatedValues, DamagedVertexSamplesAreRefused)
{
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"single_Positions_overlong.ertm", "damaged"},
        {"single_Positions_vertsize.ertm", "vertices of 16 bytes"},
        {"single_Positions_negative.ertm", "a negative count of vertices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        mLines.mLines.clear();
        AddBytes(c.file, AnimValueFixture(c.file));
        SingleValue<Positions> value;
        EXPECT_EQ(eMetaOp_Fail, Read(c.file, &value, Desc<SingleValue<Positions>>()));
        EXPECT_FALSE(value.mValue.HasData());
        EXPECT_TRUE(AnyLineContains(c.line));
    }
}
