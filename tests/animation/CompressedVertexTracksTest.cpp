// Bit-packed vertex tracks against the float32 model of tools/fixtures/anm_vertex.py
// (tests/data/anm_vertex/vertex_cases.txt): values before the first key (key 0), between keys
// (the per-vertex linear blend), at and after the last key (the last key), asked forward and then
// back (the same values as a fresh track), copies, and damaged bodies: every truncation and every
// flipped bit fails with a line or loads and evaluates inside its data (ASan).

#include "animation/CompressedVertexTracks.h"
#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animation/CompressedTrackTestHelpers.h"
#include "core/thread/Thread.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription.h"
#include "playback/PlaybackController.h"
#include "render_resources/VertexCasesFile.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

namespace zqtest {
namespace {

class VertexTracks : public PackedTrackTest {
protected:
    template <class Track>
    void CheckValues(Track& track, const VertexTrackCase& c)
    {
        for (size_t i = 0; i < c.mValues.size(); ++i) {
            const float time = c.mValues[i].first;
            const std::vector<float>& expected = c.mValues[i].second;
            ComputedValue<typename Track::Sample> out;
            track.ComputeValue(&out, time, 0.25f);
            SCOPED_TRACE(testing::Message() << "asked " << i << " at " << time);
            EXPECT_EQ(out.mContribution, 1.0f);
            ASSERT_EQ(out.mValue.GetNumVerts() * 3, int(expected.size()));
            const float* got = out.mValue.GetData();
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(got[k], expected[k]) << "float " << k;
            // The output holds its own vertices, never the track's.
            EXPECT_FALSE(out.mValue.SharesDataWith(track.mCurrentSample));
            EXPECT_FALSE(out.mValue.SharesDataWith(track.mNextSample));
        }
    }

    template <class Track>
    void CheckCase(const VertexTrackCase& c)
    {
        SCOPED_TRACE(c.mName);
        const std::string body(c.mBody.begin(), c.mBody.end());
        Track track;
        ASSERT_EQ(ReadValue(track, body), 1);
        EXPECT_EQ(mBytesLeft, 0);
        EXPECT_TRUE(mLines.mLines.empty());
        CheckValues(track, c);
        // A copy shares the stream and evaluates alike, from its own decoding state.
        Track copy(track);
        EXPECT_EQ(copy.mVertexBits.GetBuffer(), track.mVertexBits.GetBuffer());
        CheckValues(copy, c);
    }

    template <class Track>
    void CheckDamage(const VertexTrackCase& c)
    {
        SCOPED_TRACE(c.mName);
        const std::string body(c.mBody.begin(), c.mBody.end());
        for (size_t length = 0; length < body.size(); ++length) {
            mLines.mLines.clear();
            Track track;
            EXPECT_EQ(ReadValue(track, body.substr(0, length)), 0) << length << " bytes";
            EXPECT_FALSE(mLines.mLines.empty()) << length << " bytes";
        }
        for (size_t bit = 0; bit < body.size() * 8; ++bit) {
            std::string damaged = body;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            mLines.mLines.clear();
            Track track;
            if (ReadValue(track, damaged) == 0) {
                EXPECT_FALSE(mLines.mLines.empty()) << "bit " << bit;
                continue;
            }
            for (const auto& asked : c.mValues) {
                ComputedValue<typename Track::Sample> out;
                track.ComputeValue(&out, asked.first, 1.0f);
            }
        }
    }
};

TEST_F(VertexTracks, ValuesFollowTheModelForwardAndBack)
{
    const VertexCases cases = ReadVertexCases();
    ASSERT_GE(cases.mTracks.size(), 3u);
    for (const VertexTrackCase& c : cases.mTracks) {
        if (c.mKind == "Position")
            CheckCase<CompressedVertexPositionKeys>(c);
        else
            CheckCase<CompressedVertexNormalKeys>(c);
    }
}

// Playing forward decodes one key per key passed; an earlier segment starts again from key 0.
TEST_F(VertexTracks, DecodingMovesForwardAndRestarts)
{
    const VertexCases cases = ReadVertexCases();
    const VertexTrackCase& strip = cases.mTracks[0];
    ASSERT_EQ(strip.mName, "strip");  // five keys at 0, 0.25, 0.5, 0.75, 1.5
    CompressedVertexPositionKeys track;
    ASSERT_EQ(ReadValue(track, std::string(strip.mBody.begin(), strip.mBody.end())), 1);
    struct Step {
        float time;
        int index;  // the key in mCurrentSample afterwards
    };
    for (const Step s : {Step{-1.0f, 0}, Step{0.3f, 1}, Step{0.6f, 2}, Step{9.0f, 3}, Step{0.1f, 0}}) {
        ComputedValue<CompressedVertexPositionKeys::Sample> out;
        track.ComputeValue(&out, s.time, 1.0f);
        EXPECT_EQ(track.mCurrentIndex, s.index) << s.time;
    }
}

TEST_F(VertexTracks, TracksOfFewerThanTwoKeysFailWithALine)
{
    const VertexCases cases = ReadVertexCases();
    const VertexTrackCase& two = cases.mTracks[1];
    ASSERT_EQ(two.mName, "two_keys");
    std::string body(two.mBody.begin(), two.mBody.end());
    const size_t keyCount = 2 + size_t(uint8_t(body[0]) | (uint8_t(body[1]) << 8));
    for (const int keys : {0, 1}) {
        body[keyCount] = char(keys);
        mLines.mLines.clear();
        CompressedVertexPositionKeys track;
        EXPECT_EQ(ReadValue(track, body), 0);
        EXPECT_TRUE(AnyLineContains("needs two keys"));
        // Evaluating what did not read leaves the output as it was.
        ComputedValue<CompressedVertexPositionKeys::Sample> out;
        track.ComputeValue(&out, 0.5f, 1.0f);
        EXPECT_EQ(out.mContribution, 0.0f);
    }
}

TEST_F(VertexTracks, DamagedBodiesFailWithALineOrEvaluateInsideTheirData)
{
    const VertexCases cases = ReadVertexCases();
    for (const VertexTrackCase& c : cases.mTracks) {
        if (c.mBody.size() > 400)
            continue;  // the long track adds nothing but time
        if (c.mKind == "Position")
            CheckDamage<CompressedVertexPositionKeys>(c);
        else
            CheckDamage<CompressedVertexNormalKeys>(c);
    }
}

// Keyframe tracks of samples: knots at both ends blend linearly; otherwise the segment gives P0
// made private (next for a flat prev, the key before prev for a smooth one, next reflected about
// prev for unknown and knot modes); a stepped prev holds. Keys (0), (4), (8) at 0, 1, 2.
TEST_F(VertexTracks, KeyframedSampleTracksFollowTheirModes)
{
    typedef CompressedVertexPositionKeys::Sample Positions;
    struct Case {
        const char* name;
        TangentMode prev, next;
        float time;
        float x;  // of the one vertex
    };
    const Case cases[] = {
        {"knots blend", eTangentKnot, eTangentKnot, 1.25f, 5},
        {"stepped holds", eTangentStepped, eTangentKnot, 1.75f, 4},
        {"flat prev gives next", eTangentFlat, eTangentKnot, 1.25f, 8},
        {"smooth prev gives the key before", eTangentSmooth, eTangentFlat, 1.25f, 0},
        {"unknown prev reflects next", eTangentUnknown, eTangentFlat, 1.25f, 0},
        {"before the first key", eTangentKnot, eTangentKnot, -1.0f, 0},
        {"after the last key", eTangentKnot, eTangentKnot, 5.0f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframedValue<Positions> track;
        for (int i = 0; i < 3; ++i) {
            KeyframedValueSample<Positions>* key = track.mSamples.Push_Back();
            key->mTime = float(i);
            key->mTangentMode = i == 1 ? c.prev : (i == 2 ? c.next : eTangentKnot);
            const float v[3] = {4.0f * float(i), 0, 0};
            key->mValue.SetNumVerts(1);
            key->mValue.SetData(v, sizeof(v));
        }
        track.SetRecipTimes();
        ComputedValue<Positions> out;
        track.ComputeValue(&out, c.time, 1.0f);
        EXPECT_EQ(out.mContribution, 1.0f);
        ASSERT_EQ(out.mValue.GetNumVerts(), 1);
        EXPECT_EQ(out.mValue.GetData()[0], c.x);
        // What a segment computes is the output's own (a stepped prev is shared, as the keys
        // before the first and after the last); the keys keep their vertices.
        if (c.time > 0.0f && c.time < 2.0f && c.prev != eTangentStepped) {
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE(out.mValue.SharesDataWith(track.mSamples[i].mValue));
        }
        EXPECT_EQ(track.mSamples[1].mValue.GetData()[0], 4.0f);
    }
}

// Both track classes are found by the hashes of their names right after start-up, under the rows
// of tests/data/meta/type_names_animation.txt (tools/fixtures/type_name_model.py).
TEST_F(VertexTracks, ClassesAreRegisteredAtStartUp)
{
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation.txt");
    MetaClassDescription::Shutdown();
    Meta::Initialize();
    for (const char* name : {"CompressedVertexPositionKeys", "CompressedVertexNormalKeys"}) {
        ASSERT_TRUE(golden.count(name)) << name;
        const MetaClassDescription* found = MetaClassDescription::FindMetaClassDescription(golden[name]);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->mTypeName, name);
    }
    EXPECT_EQ(CompressedVertexNormalKeys().GetValueClassDescription(),
              MetaClassDescription_Typed<CompressedVertexNormalKeys::Sample>::GetMetaClassDescription());
}

// The vertex-sample rows of the mixer: a layer sums its entries' samples by weight in scratch
// samples, layers fold from the lowest by the samples' blend, and the result lands in the
// output's own vertices, keeping their count when it has some. Worked by hand in halves.
class VertexSampleMixing : public VertexTracks {
protected:
    typedef CompressedVertexPositionKeys::Sample Positions;

    void TearDown() override
    {
        mMixer.reset();
        mValues.clear();
        mControllers.clear();
        PlaybackController::GarbageCollect();
        VertexTracks::TearDown();
    }
    PlaybackController* Controller(int priority, float contribution)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.emplace_back(c);
        c->SetLength(10.0f);
        c->SetPriority(priority);
        c->SetContribution(contribution);
        c->Play();
        return c;
    }
    // A keyframe track of one key: that sample at every time.
    void Add(PlaybackController* controller, const std::vector<float>& floats)
    {
        auto* track = new KeyframedValue<Positions>();
        mValues.emplace_back(track);
        KeyframedValueSample<Positions>* key = track->mSamples.Push_Back();
        key->mTime = 0.0f;
        key->mValue.SetNumVerts(int(floats.size() / 3));
        key->mValue.SetData(floats.data(), int(floats.size() * sizeof(float)));
        track->SetRecipTimes();
        mMixer->AddValue(controller, track, 1.0f, nullptr, -3.4e38f, 3.4e38f);
    }
    std::vector<float> Compute(int outVerts, float* contribution)
    {
        const int fast = GameEngine::GetFastBufferMarker();
        ComputedValue<Positions> out;
        if (outVerts > 0)
            out.mValue.SetNumVerts(outVerts);
        mMixer->ComputeValue(&out, 0.0f, 1.0f);
        EXPECT_EQ(GameEngine::GetFastBufferMarker(), fast);
        *contribution = out.mContribution;
        const float* data = out.mValue.GetData();
        return std::vector<float>(data, data + 3 * out.mValue.GetNumVerts());
    }

    std::unique_ptr<AnimationMixerBase> mMixer{CreateAnimationMixer<Positions>(0)};
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
    std::vector<Ptr<PlaybackController>> mControllers;
};

TEST_F(VertexSampleMixing, LayersSumByWeightAndFoldByTheirShare)
{
    Thread::InitMainThread();
    ASSERT_NE(mMixer, nullptr);
    Add(Controller(0, 0.5f), {2, 4, 6, 0, 0, 0});
    Add(Controller(0, 0.5f), {4, 8, 10, 2, 2, 2});
    float contribution = 0.0f;
    // One layer: the weights over their sum (0.5 each); its weight the larger, not the sum.
    EXPECT_EQ(Compute(0, &contribution), (std::vector<float>{3, 6, 8, 1, 1, 1}));
    EXPECT_EQ(contribution, 0.5f);
    // An output of three vertices keeps them: the third stays zero.
    EXPECT_EQ(Compute(3, &contribution), (std::vector<float>{3, 6, 8, 1, 1, 1, 0, 0, 0}));

    // A higher layer of weight 0.25 moves the lower one half way (0.25 over the largest, 0.5).
    Add(Controller(5, 0.25f), {10, 10, 10, 10, 10, 10});
    EXPECT_EQ(Compute(2, &contribution), (std::vector<float>{6.5f, 8, 9, 5.5f, 5.5f, 5.5f}));
    EXPECT_EQ(contribution, 0.5f);
}

}  // namespace
}  // namespace zqtest
