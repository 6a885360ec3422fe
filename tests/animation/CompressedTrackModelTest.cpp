// The packed tracks and poses against the float32 model of tools/fixtures/anm_tracks.py
// (tests/data/anm_tracks/track_cases.txt): every case read through SerializeIn with a real
// serialize context, then evaluated at the case's times in order, bit for bit, with the number of
// keys decoded so far (forward play decodes each key once; an earlier segment starts again).

#include "animated_values/ComputedValue.h"
#include "animation/CompressedTrackTestHelpers.h"
#include "animation/CompressedTracks.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace zqtest;

namespace {

// One case from the case file: mKind and mName come from the word that opens the case and the one
// after it, mClass names the type to read, and mBody holds the decoded bytes.
struct PackedModelCase {
    std::string mKind;  // "track" or "single"
    std::string mName, mClass;
    std::string mBody;
    std::vector<std::vector<std::string>> mLines;  // "at" and "value" lines, split
};

// Splits each line on whitespace. A "track" or "single" line starts a new case, and later "body",
// "at" and "value" lines attach to the most recent case. Lines that start with any other word are
// skipped.
std::vector<PackedModelCase> PackedModelCases()
{
    std::vector<PackedModelCase> cases;
    for (const std::string& line : PackedCaseLines("track_cases.txt")) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        if (words[0] == "track" || words[0] == "single") {
            // The body and the query lines are filled in by the lines that follow.
            cases.push_back({words[0], words[1], words[2], "", {}});
        } else if (words[0] == "body") {
            cases.back().mBody = PackedHexBytes(words[1]);
        } else if (words[0] == "at" || words[0] == "value") {
            cases.back().mLines.push_back(words);
        }
    }
    return cases;
}

// Compares raw bit patterns rather than float values, so a mismatch in the sign of zero or in NaN
// bits still fails the test.
std::vector<uint32_t> PackedWords(const float* f, int n)
{
    std::vector<uint32_t> w;
    for (int i = 0; i < n; ++i)
        w.push_back(PackedBitsOf(f[i]));
    return w;
}

std::vector<uint32_t> PackedWords(const Vector3& v) { return PackedWords(&v.x, 3); }
std::vector<uint32_t> PackedWords(const Quaternion& q)
{
    return {PackedBitsOf(q.x), PackedBitsOf(q.y), PackedBitsOf(q.z), PackedBitsOf(q.w)};
}
// Rotation words first, then translation words: the same seven-word order as a transform "at"
// line.
std::vector<uint32_t> PackedWords(const Transform& t)
{
    std::vector<uint32_t> w = PackedWords(t.mRot);
    for (uint32_t x : PackedWords(t.mTrans))
        w.push_back(x);
    return w;
}

// Parses `count` hexadecimal words starting at index `from`. For example, from 3 and count 4 reads
// words 3 to 6.
std::vector<uint32_t> PackedExpected(const std::vector<std::string>& words, size_t from, size_t count)
{
    std::vector<uint32_t> w;
    for (size_t i = from; i < from + count; ++i)
        w.push_back(uint32_t(std::stoul(words[i], nullptr, 16)));
    return w;
}

class CompressedTrackModel : public PackedTrackTest {
public:
    template <class Track, class V>
    void CheckSampleTrack(const PackedModelCase& c, int components)
    {
        Track track;
        ASSERT_EQ(ReadValue(track, c.mBody), 1);
        EXPECT_EQ(mBytesLeft, 0);
        for (size_t i = 0; i < c.mLines.size(); ++i) {
            const std::vector<std::string>& at = c.mLines[i];
            ASSERT_EQ(at.size(), size_t(4 + components));
            const float time = PackedFloatFromBits(at[1]);
            ComputedValue<V> out;
            track.ComputeValue(&out, time, 1.0f);
            SCOPED_TRACE(testing::Message() << "query " << i << " at " << time);
            // The contribution is checked bit for bit against the model as well.
            ASSERT_EQ(PackedBitsOf(out.mContribution), uint32_t(std::stoul(at[2], nullptr, 16)));
            ASSERT_EQ(PackedWords(out.mValue), PackedExpected(at, 3, size_t(components)));
            // Unlike the other fields, the key count is written in decimal.
            ASSERT_EQ(track.mKeysDecodedTotal, uint32_t(std::stoul(at[3 + size_t(components)])));
        }
    }

    // Phoneme queries are matched against the model's key fields. There is no key-count check
    // here.
    void CheckPhonemeTrack(const PackedModelCase& c)
    {
        CompressedPhonemeKeys track;
        ASSERT_EQ(ReadValue(track, c.mBody), 1);
        // The sentinel phoneme and a contribution of -1 show whether ComputeValue wrote to the
        // output at all.
        PhonemeKey sentinel;
        sentinel.mPhoneme = Symbol("sentinel");
        for (size_t i = 0; i < c.mLines.size(); ++i) {
            const std::vector<std::string>& at = c.mLines[i];
            const float time = PackedFloatFromBits(at[1]);
            SCOPED_TRACE(testing::Message() << "query " << i << " at " << time);
            ComputedValue<PhonemeKey> out;
            out.mValue = sentinel;
            out.mContribution = -1.0f;
            track.ComputeValue(&out, time, 1.0f);
            // "none" means the model writes nothing at this time, so the sentinel must survive.
            if (at[2] == "none") {
                ASSERT_EQ(out.mValue.mPhoneme, sentinel.mPhoneme);
                ASSERT_EQ(out.mContribution, -1.0f);
                continue;
            }
            // "at", time, phoneme name, then fade-in, hold, fade-out and target contribution as
            // bit words.
            ASSERT_EQ(at.size(), 7u);
            ASSERT_EQ(out.mValue.mPhoneme, Symbol(at[2].c_str()));
            const float numbers[4] = {out.mValue.mFadeInTime, out.mValue.mHoldTime, out.mValue.mFadeOutTime,
                                      out.mValue.mTargetContribution};
            ASSERT_EQ(PackedWords(numbers, 4), PackedExpected(at, 3, 4));
            // A track without keys outputs the neutral key with contribution 0.
            ASSERT_EQ(out.mContribution, track.mNumKeys == 0 ? 0.0f : 1.0f);
        }
    }

    template <class Single, class V>
    void CheckSingle(const PackedModelCase& c, int components)
    {
        Single value;
        ASSERT_EQ(ReadValue(value, c.mBody), 1);
        EXPECT_EQ(mBytesLeft, 0);
        ASSERT_EQ(c.mLines.size(), 1u);
        for (float time : {-5.0f, 0.0f, 100.0f}) {
            ComputedValue<V> out;
            value.ComputeValue(&out, time, 0.5f);
            EXPECT_EQ(out.mContribution, 1.0f);
            EXPECT_EQ(PackedWords(out.mValue), PackedExpected(c.mLines[0], 1, size_t(components)));
        }
    }
};

TEST_F(CompressedTrackModel, EveryCaseMatchesTheModel)
{
    const std::vector<PackedModelCase> cases = PackedModelCases();
    // The lower bound makes the test fail if the case file is missing or cut short, instead of
    // passing with nothing checked.
    ASSERT_GE(cases.size(), 40u);
    for (const PackedModelCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // Dispatch by the case's class name. The component count tells the checkers how many value
        // words each line holds.
        if (c.mClass == "CompressedVector3Keys2")
            CheckSampleTrack<CompressedVector3Keys2, Vector3>(c, 3);
        else if (c.mClass == "CompressedQuaternionKeys2")
            CheckSampleTrack<CompressedQuaternionKeys2, Quaternion>(c, 4);
        else if (c.mClass == "CompressedTransformKeys")
            CheckSampleTrack<CompressedTransformKeys, Transform>(c, 7);
        else if (c.mClass == "CompressedPhonemeKeys")
            CheckPhonemeTrack(c);
        else if (c.mClass == "SingleVector3Value")
            CheckSingle<SingleVector3Value, Vector3>(c, 3);
        else if (c.mClass == "SingleQuaternionValue")
            CheckSingle<SingleQuaternionValue, Quaternion>(c, 4);
        else
            ADD_FAILURE() << "unknown class " << c.mClass;
    }
}

}  // namespace
