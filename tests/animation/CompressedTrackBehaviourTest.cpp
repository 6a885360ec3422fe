// The packed tracks and poses beyond the model's cases: decoding cost, restarts, the packed
// words, streams that break their limits, the additive output, and the classes at start-up.

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animation/CompressedTrackTestHelpers.h"
#include "animation/CompressedTracks.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"
#include "support/Mutations.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace zqtest;

namespace {

// The body of a case in track_cases.txt.
std::string PackedCaseBody(const char* name)
{
    const std::vector<std::string> lines = PackedCaseLines("track_cases.txt");
    // The test requires the line to start with "track ", the name and a space. The trailing space
    // keeps one case name from matching a longer one that starts with it. The loop stops one short
    // of the end because the body is taken from the next line, from its sixth character on.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(std::string("track ") + name + " ", 0) == 0)
            return PackedHexBytes(lines[i + 1].substr(5));
    // On no match the test is marked failed but goes on with an empty body, which the callers'
    // read assertions then reject.
    ADD_FAILURE() << "no case " << name;
    return std::string();
}

// A Vector3 sample stream: N in the header, 3-bit width fields, a raw bound, 8-bit key counts,
// knot mode; one plain block of `keys` keys with 4-bit components.
std::string PackedVector3Stream(int headerKeys, const std::vector<std::array<int, 3>>& keys)
{
    PackedBitWriter w;
    // The header's key count is written in 14 bits, so 16383 is the largest count a test can put
    // there.
    w.Write(uint64_t(headerKeys), 14).Write(3, 3).Write(3, 3).Write(3, 3).Write(0, 4).Write(15, 4).Write(7, 3);
    w.Write(1, 2).Write(0, 1);
    // The block's key count is written in 8 bits. Every key then writes three components in 4 bits
    // each, matching the three widths of 4 just before it.
    w.Write(0, 1).Write(4, 3).Write(4, 3).Write(4, 3).Write(keys.size(), 8).WriteFloat(1.0f);
    for (const std::array<int, 3>& k : keys)
        w.Write(uint64_t(k[0]), 4).Write(uint64_t(k[1]), 4).Write(uint64_t(k[2]), 4);
    return w.Bytes();
}

// A time stream of `count` keys 0.25 s apart from 0: a first accumulating block without step
// bits, then plain 8-bit steps of a raw bound 0.25.
std::string PackedQuarterTimes(int count)
{
    PackedBitWriter w;
    w.Write(4, 3).Write(7, 3).Write(0, 4).Write(7, 3);
    // The first block holds only the key at time 0. Each later key is one 8-bit step of 255
    // against the bound 0.25, so a count of 3 gives keys at 0, 0.25 and 0.5 s.
    w.Write(1, 1).Write(0, 4).Write(1, 8);
    if (count > 1) {
        w.Write(0, 1).Write(8, 4).Write(uint64_t(count - 1), 8).WriteFloat(0.25f);
        for (int i = 1; i < count; ++i)
            w.Write(255, 8);
    }
    return w.Bytes();
}

// Evaluates at weight 1 and, when asked, reports the contribution the track gave, which is 0 for a
// track with no keys.
Vector3 PackedV3At(CompressedVector3Keys2& track, float time, float* contribution = nullptr)
{
    ComputedValue<Vector3> out;
    track.ComputeValue(&out, time, 1.0f);
    if (contribution)
        *contribution = out.mContribution;
    return out.mValue;
}

// Compares bit patterns rather than values, so a difference of sign on zero or in a NaN's bits
// counts as a mismatch.
bool PackedSameBits(const Quaternion& a, const Quaternion& b)
{
    return PackedBitsOf(a.x) == PackedBitsOf(b.x) && PackedBitsOf(a.y) == PackedBitsOf(b.y) &&
           PackedBitsOf(a.z) == PackedBitsOf(b.z) && PackedBitsOf(a.w) == PackedBitsOf(b.w);
}

using CompressedTrackBehaviour = PackedTrackTest;

// 300 keys at 30 a second played frame by frame decode each key once; any earlier time then
// gives what a fresh track gives there, at the cost of decoding again from the first key.
TEST_F(CompressedTrackBehaviour, ForwardPlayDecodesEachKeyOnceAndEarlierTimesMatchAFreshTrack)
{
    const std::string body = PackedCaseBody("long_turn");
    CompressedQuaternionKeys2 track;
    ASSERT_EQ(ReadValue(track, body), 1);
    ASSERT_EQ(track.mNumKeys, 300);
    uint32_t decoded = 0;
    // Frames 0 to 330 at 30 a second run to 11 s, past the last key at 299/30 s, so the later
    // frames must decode nothing new.
    for (int frame = 0; frame <= 330; ++frame) {
        ComputedValue<Quaternion> out;
        track.ComputeValue(&out, float(frame) / 30.0f, 1.0f);
        // The first frame decodes keys 0 to 2, each later one at most the key it reaches.
        ASSERT_GE(track.mKeysDecodedTotal, decoded);
        ASSERT_LE(track.mKeysDecodedTotal - decoded, frame == 0 ? 3u : 2u) << frame;
        decoded = track.mKeysDecodedTotal;
    }
    // After the forward pass every one of the 300 keys has been decoded exactly once.
    EXPECT_EQ(track.mKeysDecodedTotal, 300u);

    // The times jump back and forth, including before the first key (-1) and a hair after a
    // restart (4.0 then 4.01). Each is checked against a track read fresh from the same body.
    for (float time : {9.5f, 4.0f, 4.01f, 0.0f, -1.0f, 0.5f, 9.99f, 2.345f}) {
        SCOPED_TRACE(time);
        ComputedValue<Quaternion> again, fresh;
        track.ComputeValue(&again, time, 1.0f);
        CompressedQuaternionKeys2 other;
        ASSERT_EQ(ReadValue(other, body), 1);
        other.ComputeValue(&fresh, time, 1.0f);
        EXPECT_TRUE(PackedSameBits(again.mValue, fresh.mValue));
    }
}

// Agents playing one animation share its tracks at times of their own. Each mixer entry decodes
// through a copy of the track, so two agents half the track apart each decode forward, as one
// alone does, give what the track gives at their times, and leave the shared track untouched.
TEST_F(CompressedTrackBehaviour, MixersSharingATrackEachDecodeForwardThroughTheirOwnCopy)
{
    const std::string body = PackedCaseBody("long_turn");
    CompressedQuaternionKeys2 shared;
    ASSERT_EQ(ReadValue(shared, body), 1);
    // Copied before anything is evaluated, so it is a direct reference that shares no decode state
    // with the mixers' entries.
    CompressedQuaternionKeys2 reference(shared);
    std::vector<Ptr<PlaybackController>> controllers;
    std::vector<std::unique_ptr<AnimationMixer<Quaternion>>> mixers;
    for (int agent = 0; agent < 2; ++agent) {
        controllers.emplace_back(new PlaybackController());
        controllers.back()->SetLength(10.0f);
        controllers.back()->Play();
        mixers.emplace_back(new AnimationMixer<Quaternion>());
        mixers.back()->AddValue(controllers.back().Get(), &shared, 1.0f, nullptr, -3.4e38f, 3.4e38f);
    }
    for (int frame = 0; frame < 300; ++frame) {
        for (int agent = 0; agent < 2; ++agent) {
            // Agent 1 runs 150 frames (5 s) ahead and wraps to 0 at frame 150. One agent decodes
            // from the start while the other restarts, both over the same shared track.
            const float time = float((frame + 150 * agent) % 300) / 30.0f;
            controllers[size_t(agent)]->SetTime(time);
            ComputedValue<Quaternion> mixed, direct;
            // The mixer takes each entry's time from the controller it was added with, which was
            // set just above.
            mixers[size_t(agent)]->ComputeValue(&mixed, 0.0f, 1.0f);
            reference.ComputeValue(&direct, time, 1.0f);
            // One entry of weight 1: the fold only normalises.
            direct.mValue.Normalize();
            ASSERT_TRUE(PackedSameBits(mixed.mValue, direct.mValue)) << "agent " << agent << " frame " << frame;
            ASSERT_EQ(mixed.mContribution, 1.0f);
        }
    }
    // The shared track decoded nothing: all decoding went through the entries' copies.
    EXPECT_EQ(shared.mKeysDecodedTotal, 0u);
    const auto* first =
        static_cast<const CompressedQuaternionKeys2*>(mixers[0]->mActiveValues.mpHead->mpEvaluationCopy);
    ASSERT_NE(first, nullptr);
    // Agent 0 played frames 0 to 299 once in order, so its copy decoded each of the 300 keys
    // exactly once.
    EXPECT_EQ(first->mKeysDecodedTotal, 300u);
    mixers.clear();
}

// The packed translation words, read through SerializeIn with a real context.
TEST_F(CompressedTrackBehaviour, PackedVectorWords)
{
    // The words are built in host byte order, four bytes each. The rows combine three 10-bit
    // fields at bits 0, 10 and 20 with a 2-bit selector at bit 30.
    auto word = [](uint32_t w) { return std::string(reinterpret_cast<const char*>(&w), 4); };
    auto floats = [](float x, float y, float z) {
        const float f[3] = {x, y, z};
        return std::string(reinterpret_cast<const char*>(f), 12);
    };
    struct Row {
        const char* mName;
        std::string mBody;
        Vector3 mValue;
    } rows[] = {
        {"word 0", word(0), Vector3(-1.0f, -1.0f, -1.0f)},
        {"1023s, selector 2", word(1023u | 1023u << 10 | 1023u << 20 | 2u << 30), Vector3(2.0f, 2.0f, 2.0f)},
        {"selector 1, middle and ends", word(0u | 1023u << 10 | 1u << 30), Vector3(-1.5f, 1.5f, -1.5f)},
        {"selector 3 has no bound", word(1023u | 3u << 30), Vector3(0.0f, 0.0f, 0.0f)},
        {"escape", word(0xFFFFFFFFu) + floats(3.0f, -7.5f, 0.125f), Vector3(3.0f, -7.5f, 0.125f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        SingleVector3Value value;
        ASSERT_EQ(ReadValue(value, row.mBody), 1);
        // Each body must be read to its last byte, including the 12 float bytes after an escape.
        EXPECT_EQ(mBytesLeft, 0);
        EXPECT_EQ(value.mValue, row.mValue);
        EXPECT_TRUE(value.IsPoseValue());
    }
    // An escape without its vector fails.
    SingleVector3Value cut;
    // An escape word followed by only 2 of its 12 float bytes must make the read fail.
    EXPECT_EQ(ReadValue(cut, word(0xFFFFFFFFu) + "\x01\x02"), 0);
}

TEST_F(CompressedTrackBehaviour, PosesWriteWhatTheyRead)
{
    // A rotation writes its packed word; a translation writes nothing.
    SingleQuaternionValue rotation(Quaternion(0.3f, -0.2f, 0.5f, 0.78f));
    const MetaClassDescription* rotationClass =
        MetaClassDescription_Typed<SingleQuaternionValue>::GetMetaClassDescription();
    const std::string written = WrittenBody(&rotation, rotationClass);
    ASSERT_EQ(written.size(), 4u);
    // Compress runs on a copy, so the pose passed to WrittenBody above keeps its own value.
    Quaternion packed = rotation.mValue;
    const uint32_t code = packed.Compress();
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(&code), 4));
    SingleQuaternionValue back;
    ASSERT_EQ(ReadValue(back, written), 1);
    Quaternion expected;
    expected.Decompress(code);
    // Reading gives the decoded packed word bit for bit, not the quaternion first given, which
    // packing need not keep.
    EXPECT_TRUE(PackedSameBits(back.mValue, expected));

    SingleVector3Value translation(Vector3(0.5f, 0.5f, 0.5f));
    // A translation writes no bytes, although reading one consumes a 4-byte word.
    EXPECT_EQ(WrittenBody(&translation, MetaClassDescription_Typed<SingleVector3Value>::GetMetaClassDescription()), "");
}

// Additive values write the additive part with contribution 0.
TEST_F(CompressedTrackBehaviour, AdditiveValuesWriteTheAdditivePart)
{
    CompressedVector3Keys2 track;
    const std::string samples = PackedVector3Stream(2, {{{15, 0, 8}}, {{0, 15, 8}}});
    const std::string times = PackedQuarterTimes(2);
    track.SetStreams(samples.data(), unsigned(samples.size()), times.data(), unsigned(times.size()));
    // The plain value is taken first. At 0.125 s the time lies halfway between the keys at 0 and
    // 0.25 s.
    const Vector3 plain = PackedV3At(track, 0.125f);
    track.mFlags |= kAnimValue_Additive;
    ComputedValue<Vector3> out;
    // The preset 9s show that an additive evaluation leaves mValue alone and writes only
    // mAdditiveValue.
    out.mValue = Vector3(9.0f, 9.0f, 9.0f);
    track.ComputeValue(&out, 0.125f, 1.0f);
    EXPECT_EQ(out.mAdditiveValue, plain);
    EXPECT_EQ(out.mValue, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(out.mContribution, 0.0f);

    SingleVector3Value pose(Vector3(1.0f, 2.0f, 3.0f));
    pose.mFlags |= kAnimValue_Additive;
    ComputedValue<Vector3> poseOut;
    // A pose gives the same value at any time, so 3.0 s is as good as 0.
    pose.ComputeValue(&poseOut, 3.0f, 1.0f);
    EXPECT_EQ(poseOut.mAdditiveValue, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(poseOut.mContribution, 0.0f);
}

// A header that names more keys than the streams hold: the track keeps the keys they hold, says
// so, and never reads past either stream (the buffers are exactly the streams' size).
TEST_F(CompressedTrackBehaviour, KeyCountsBeyondTheStreamsAreCut)
{
    const std::vector<std::array<int, 3>> keys = {{{15, 0, 8}}, {{0, 15, 8}}, {{8, 8, 0}}};
    const std::string exactSamples = PackedVector3Stream(3, keys);
    const std::string exactTimes = PackedQuarterTimes(3);
    CompressedVector3Keys2 reference;
    reference.SetStreams(exactSamples.data(), unsigned(exactSamples.size()), exactTimes.data(),
                         unsigned(exactTimes.size()));
    ASSERT_EQ(reference.mNumKeys, 3);

    struct Row {
        const char* mName;
        int mHeaderKeys;
        int mTimeKeys;
        int mHeld;
    } rows[] = {
        {"header names 50", 50, 3, 3},
        {"header names 16383", 16383, 3, 3},
        {"time stream holds 2", 3, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // The log is cleared per row, so a row passes only on its own "the streams hold" line.
        mLines.mLines.clear();
        const std::string s = PackedVector3Stream(row.mHeaderKeys, keys);
        const std::string t = PackedQuarterTimes(row.mTimeKeys);
        // The streams are copied into vectors of exactly their length, so any read past them lands
        // outside the allocation.
        std::vector<char> samples(s.begin(), s.end()), times(t.begin(), t.end());
        CompressedVector3Keys2 track;
        track.SetStreams(samples.data(), unsigned(samples.size()), times.data(), unsigned(times.size()));
        EXPECT_EQ(track.mNumKeys, row.mHeld);
        EXPECT_TRUE(AnyLineContains("the streams hold")) << row.mName;
        // The times cover before the first key, between keys, far past the end, and a step back
        // after that.
        for (float time : {-1.0f, 0.0f, 0.1f, 0.3f, 0.6f, 100.0f, 0.2f}) {
            // Tracks that kept all three keys must match the exact reference. The two-key track is
            // only evaluated, to show it stays within its buffers.
            if (row.mHeld == 3)
                EXPECT_EQ(PackedV3At(track, time), PackedV3At(reference, time)) << time;
            else
                PackedV3At(track, time);
        }
    }

    // Every cut of a stream: no read past it, never more keys than it holds.
    for (size_t cut = 0; cut <= exactSamples.size(); ++cut) {
        // Each cut runs from 0 bytes to the whole sample stream. An empty cut is passed as a null
        // pointer with size 0.
        std::vector<char> samples(exactSamples.begin(), exactSamples.begin() + std::ptrdiff_t(cut));
        std::vector<char> times(exactTimes.begin(), exactTimes.end());
        CompressedVector3Keys2 track;
        track.SetStreams(samples.empty() ? nullptr : samples.data(), unsigned(samples.size()), times.data(),
                         unsigned(times.size()));
        EXPECT_LE(track.mNumKeys, 3);
        // The value starts at -1 so the check sees that evaluation wrote it: 0 when the cut left
        // no keys, 1 otherwise.
        float contribution = -1.0f;
        PackedV3At(track, 100.0f, &contribution);
        PackedV3At(track, 0.0f);
        EXPECT_EQ(contribution, track.mNumKeys == 0 ? 0.0f : 1.0f);
    }
}

// Stored forms the reader cannot take: a line, a failed read and an empty track.
TEST_F(CompressedTrackBehaviour, StreamsPastTheBytesLeftOrTheMemoryFail)
{
    const std::string samples = PackedVector3Stream(2, {{{15, 0, 8}}, {{0, 15, 8}}});
    const std::string times = PackedQuarterTimes(2);
    // The good body is the sample stream and then the time stream, each with its length in front.
    const std::string good = PackedLengthPrefixed(samples) + PackedLengthPrefixed(times);
    struct Row {
        const char* mName;
        std::string mBody;
        int mBlock;
        const char* mLine;
    } rows[] = {
        {"time stream past the end", good.substr(0, good.size() - 1), 1024, "time stream of"},
        {"sample stream past the end", PackedLengthPrefixed(samples).substr(0, 4), 1024, "sample stream of"},
        {"no length at all", "", 1024, ""},
        {"memory full", good, 8, "no room for a sample stream"},
        {"memory full at the time stream", good, 16, "no room for a time stream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mLines.mLines.clear();
        CompressedVector3Keys2 track;
        // Each failure reads as 0 and leaves a track with no keys. That track evaluates to the
        // zero vector with contribution 0.
        EXPECT_EQ(ReadValue(track, row.mBody, row.mBlock), 0);
        EXPECT_TRUE(AnyLineContains(row.mLine));
        EXPECT_EQ(track.mNumKeys, 0);
        float contribution = -1.0f;
        EXPECT_EQ(PackedV3At(track, 0.5f, &contribution), Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(contribution, 0.0f);
    }
    CompressedVector3Keys2 track;
    // The same good body with the default argument reads both keys. The rows above therefore fail
    // only through their cuts and limits.
    EXPECT_EQ(ReadValue(track, good), 1);
    EXPECT_EQ(track.mNumKeys, 2);
}

// A phoneme index past the table gives the neutral key, with one line per track.
TEST_F(CompressedTrackBehaviour, PhonemeIndicesPastTheTableGiveTheNeutralKey)
{
    PackedBitWriter w;
    // The header holds 3 keys in 14 bits. The fields after it set every width to 0, as the
    // existing comment on the next line explains.
    w.Write(3, 14).Write(0, 3).Write(0, 3).Write(0, 3).Write(0, 3).Write(7, 3).Write(4, 3);
    w.Write(3, 8).WriteFloat(0.5f);  // widths 0: fade-in and fade-out 0.5, hold 0, contribution 1
    // The three 4-bit phoneme indices are 13, 15 and 1. Keys at 0, 0.25 and 0.5 s give times 0.0
    // and 0.3 the first two indices, which are past the table, and 0.6 the third, which names
    // "EE".
    w.Write(13, 4).Write(15, 4).Write(1, 4);
    const std::string samples = w.Bytes();
    const std::string times = PackedQuarterTimes(3);
    // Two separate tracks each log their own line. Two bad indices and a replay within one track
    // still log only once.
    for (int track = 0; track < 2; ++track) {
        mLines.mLines.clear();
        CompressedPhonemeKeys keys;
        keys.SetStreams(samples.data(), unsigned(samples.size()), times.data(), unsigned(times.size()));
        ComputedValue<PhonemeKey> out;
        keys.ComputeValue(&out, 0.0f, 1.0f);
        EXPECT_TRUE(out.mValue.IsEquivalentTo(PhonemeKey::kNeutralPhoneme));
        keys.ComputeValue(&out, 0.3f, 1.0f);
        EXPECT_TRUE(out.mValue.IsEquivalentTo(PhonemeKey::kNeutralPhoneme));
        keys.ComputeValue(&out, 0.6f, 1.0f);
        EXPECT_EQ(out.mValue.mPhoneme, Symbol("EE"));
        EXPECT_EQ(out.mValue.mFadeInTime, 0.5f);
        EXPECT_EQ(out.mValue.mHoldTime, 0.0f);
        EXPECT_EQ(out.mValue.mFadeOutTime, 0.5f);
        EXPECT_EQ(out.mValue.mTargetContribution, 1.0f);
        keys.ComputeValue(&out, 0.0f, 1.0f);  // replayed: the line is not repeated
        int lines = 0;
        for (const std::string& line : mLines.mLines)
            lines += line.find("names no phoneme") != std::string::npos;
        EXPECT_EQ(lines, 1) << "track " << track;
    }
}

// Damaged bodies and streams: whole bodies cut and bit-flipped through SerializeIn (a failure
// comes with a line), and each stream damaged alone in a buffer of exactly its size, so that a
// read past it would show under the address sanitizer. Every track is then evaluated about.
TEST_F(CompressedTrackBehaviour, DamagedStreamsNeitherCrashNorReadPastTheirEnd)
{
    struct Case {
        const char* mName;
        // The kind also picks the matching ComputedValue from the records array below. Each track
        // must be handed a record of its own value type.
        int mKind;  // 0 Vector3, 1 Quaternion, 2 Transform, 3 phoneme
    } cases[] = {{"translation_keys", 0},       {"long_turn", 1},
                 {"transform_keys", 2},         {"quantised_bounds_and_block_modes", 1},
                 {"zero_counts_and_widths", 0}, {"phoneme_line", 3},
                 {"phoneme_zero_widths", 3}};
    // The times step backward as well as forward, so damaged streams are also decoded again from
    // the start.
    const float times[] = {-1.0f, 0.0f, 0.3f, 1.7f, 5.0f, 0.1f, 100.0f, 0.45f};
    auto play = [&](AnimationValueInterfaceBase& value, int kind) {
        for (float time : times) {
            ComputedValue<Vector3> v;
            ComputedValue<Quaternion> q;
            ComputedValue<Transform> t;
            ComputedValue<PhonemeKey> p;
            void* const records[] = {&v, &q, &t, &p};
            value.ComputeValue(records[kind], time, 1.0f);
        }
    };
    auto make = [](int kind) -> std::unique_ptr<AnimationValueInterfaceBase> {
        switch (kind) {
        case 0:
            return std::make_unique<CompressedVector3Keys2>();
        case 1:
            return std::make_unique<CompressedQuaternionKeys2>();
        case 2:
            return std::make_unique<CompressedTransformKeys>();
        default:
            return std::make_unique<CompressedPhonemeKeys>();
        }
    };
    auto setStreams = [](AnimationValueInterfaceBase& value, int kind, std::vector<char>& s, std::vector<char>& t) {
        const void* sp = s.empty() ? nullptr : s.data();
        const void* tp = t.empty() ? nullptr : t.data();
        if (kind == 0)
            static_cast<CompressedVector3Keys2&>(value).SetStreams(sp, unsigned(s.size()), tp, unsigned(t.size()));
        else if (kind == 1)
            static_cast<CompressedQuaternionKeys2&>(value).SetStreams(sp, unsigned(s.size()), tp, unsigned(t.size()));
        else if (kind == 2)
            static_cast<CompressedTransformKeys&>(value).SetStreams(sp, unsigned(s.size()), tp, unsigned(t.size()));
        else
            static_cast<CompressedPhonemeKeys&>(value).SetStreams(sp, unsigned(s.size()), tp, unsigned(t.size()));
    };
    int reads = 0, failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::string body = PackedCaseBody(c.mName);
        for (const std::string& bytes : Mutations(body, 40, 120, 45)) {
            mLines.mLines.clear();
            std::unique_ptr<AnimationValueInterfaceBase> value = make(c.mKind);
            const int result = ReadValue(*value, bytes);
            ++reads;
            // A body that reads as 0 must leave at least one log line. Every body, failed or not,
            // is then evaluated at all the times.
            if (result == 0) {
                ++failures;
                EXPECT_FALSE(mLines.mLines.empty()) << "a failure without a line, " << bytes.size() << " bytes";
            }
            play(*value, c.mKind);
        }
        // Each stream alone, the other intact.
        std::string samples, times;
        size_t at = 0;
        // The body is split into its two streams. Each has a one-byte length, and 255 instead
        // means a two-byte low-byte-first length follows: bytes FF 2C 01 give 300.
        for (std::string* out : {&samples, &times}) {
            size_t n = uint8_t(body[at++]);
            if (n == 255) {
                n = uint8_t(body[at]) | size_t(uint8_t(body[at + 1])) << 8;
                at += 2;
            }
            *out = body.substr(at, n);
            at += n;
        }
        for (int which = 0; which < 2; ++which) {
            for (const std::string& damaged : Mutations(which == 0 ? samples : times, 30, 120, 46 + which)) {
                // Both streams are copied fresh for each mutation, and only the one being damaged
                // is replaced, so each run damages one stream alone.
                std::vector<char> s(samples.begin(), samples.end()), t(times.begin(), times.end());
                (which == 0 ? s : t).assign(damaged.begin(), damaged.end());
                std::unique_ptr<AnimationValueInterfaceBase> value = make(c.mKind);
                setStreams(*value, c.mKind, s, t);
                play(*value, c.mKind);
            }
        }
    }
    // The floors show that the mutations produced many bodies and that a good share of them failed
    // to read.
    EXPECT_GT(reads, 1000);
    EXPECT_GT(failures, 100);  // most cuts end inside a stream
}

// Copies read the same streams with a state of their own.
TEST_F(CompressedTrackBehaviour, CopiesShareTheStreams)
{
    const std::string body = PackedCaseBody("translation_keys");
    CompressedVector3Keys2 track;
    ASSERT_EQ(ReadValue(track, body), 1);
    // The track is advanced first, so the copy starts with decode state that is not at its start.
    PackedV3At(track, 1.0f);
    CompressedVector3Keys2 copy(track);
    // The copy points at the same stream buffers as the track, not at copies of them.
    EXPECT_EQ(copy.mSampleBits.GetBuffer(), track.mSampleBits.GetBuffer());
    EXPECT_EQ(copy.mTimeKeys.mTimeBits.GetBuffer(), track.mTimeKeys.mTimeBits.GetBuffer());
    EXPECT_EQ(copy.mLastDecoded, track.mLastDecoded);
    // Both are evaluated at 1.5 s and then back at 0.1 s; each moves from its own state and must
    // still agree.
    EXPECT_EQ(PackedV3At(copy, 1.5f), PackedV3At(track, 1.5f));
    EXPECT_EQ(PackedV3At(copy, 0.1f), PackedV3At(track, 0.1f));
}

// The classes at start-up: found by the hashes of their golden names
// (tests/data/meta/type_names_animation_tracks.txt, tools/fixtures/type_name_model.py), each
// with its value class and no time range.
TEST_F(CompressedTrackBehaviour, ClassesAreFoundByTheirNameHashes)
{
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation_tracks.txt");
    ASSERT_FALSE(golden.empty());
    // Start-up made them: each golden hash finds its class before anything here names it.
    for (const auto& [name, hash] : golden) {
        // These lookups come before any MetaClassDescription_Typed call in this test. The classes
        // they find were therefore registered at start-up.
        const MetaClassDescription* found = MetaClassDescription::FindMetaClassDescription(hash);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(std::string(found->GetToolDescriptionName().c_str()), name);
    }
    struct Row {
        const MetaClassDescription* mClass;
        const MetaClassDescription* mValueClass;
        AnimationValueInterfaceBase* mpValue;
    };
    CompressedVector3Keys2 v;
    CompressedQuaternionKeys2 q;
    CompressedTransformKeys t;
    CompressedPhonemeKeys p;
    SingleVector3Value sv;
    SingleQuaternionValue sq;
    const Row rows[] = {
        {MetaClassDescription_Typed<CompressedVector3Keys2>::GetMetaClassDescription(),
         MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(), &v},
        {MetaClassDescription_Typed<CompressedQuaternionKeys2>::GetMetaClassDescription(),
         MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription(), &q},
        {MetaClassDescription_Typed<CompressedTransformKeys>::GetMetaClassDescription(),
         MetaClassDescription_Typed<Transform>::GetMetaClassDescription(), &t},
        {MetaClassDescription_Typed<CompressedPhonemeKeys>::GetMetaClassDescription(),
         MetaClassDescription_Typed<PhonemeKey>::GetMetaClassDescription(), &p},
        {MetaClassDescription_Typed<SingleVector3Value>::GetMetaClassDescription(),
         MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(), &sv},
        {MetaClassDescription_Typed<SingleQuaternionValue>::GetMetaClassDescription(),
         MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription(), &sq},
    };
    std::map<std::string, uint64_t> names;
    for (const Row& row : rows) {
        const std::string name = row.mClass->GetToolDescriptionName().c_str();
        SCOPED_TRACE(name);
        names[name] = row.mClass->mNameHash;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(row.mClass->mNameHash), row.mClass);
        EXPECT_EQ(row.mpValue->GetMetaClassDescription(), row.mClass);
        EXPECT_EQ(row.mpValue->GetValueClassDescription(), row.mValueClass);
        // A minimum of 10000 above a maximum of 0 is the range every one of these classes reports.
        EXPECT_EQ(row.mpValue->GetMinTime(), 10000.0f);
        EXPECT_EQ(row.mpValue->GetMaxTime(), 0.0f);
        // Only the two Single… values report themselves as poses.
        EXPECT_EQ(row.mpValue->IsPoseValue(), row.mpValue == &sv || row.mpValue == &sq);
        EXPECT_FALSE(row.mpValue->IsEmptyValue());
    }
    // The six classes' names and hashes must equal the golden set exactly, with none missing and
    // none extra.
    EXPECT_EQ(names, golden);
}

// As the animation reader makes them: by the class found by hash, constructed in place in value
// memory, read through the base part, evaluated, copied in place and destroyed.
TEST_F(CompressedTrackBehaviour, DescriptionsMakeReadCopyAndDestroyValuesInPlace)
{
    // The same word as the "1023s, selector 2" row above, which reads as (2, 2, 2).
    const uint32_t word = 1023u | 1023u << 10 | 1023u << 20 | 2u << 30;
    struct Row {
        const char* mClass;
        std::string mBody;
    } rows[] = {
        {"CompressedVector3Keys2", PackedCaseBody("translation_keys")},
        {"CompressedQuaternionKeys2", PackedCaseBody("turn_about_up_smooth")},
        {"CompressedTransformKeys", PackedCaseBody("transform_keys")},
        {"CompressedPhonemeKeys", PackedCaseBody("phoneme_line")},
        {"SingleVector3Value", std::string(reinterpret_cast<const char*>(&word), 4)},
        {"SingleQuaternionValue", std::string(4, '\0')},
    };
    const MetaClassDescription* base =
        MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mClass);
        const MetaClassDescription* desc = MetaClassDescription::FindMetaClassDescription(Symbol(row.mClass));
        ASSERT_NE(desc, nullptr);
        // Raw 16-byte-aligned buffers stand in for value memory. The class must fit in 512 bytes,
        // which the next line checks.
        alignas(16) char first[512], second[512];
        ASSERT_LE(desc->mClassSize, int(sizeof first));
        desc->Construct(first);
        // The base pointer comes from CastToBase rather than a plain cast of the buffer's address.
        AnimationValueInterfaceBase* value = static_cast<AnimationValueInterfaceBase*>(desc->CastToBase(first, base));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetMetaClassDescription(), desc);
        ASSERT_EQ(ReadValue(*value, row.mBody), 1);
        // The copy is made after reading, so it carries the read streams and state.
        desc->CopyConstruct(second, first);
        AnimationValueInterfaceBase* copy = static_cast<AnimationValueInterfaceBase*>(desc->CastToBase(second, base));
        for (float time : {0.0f, 0.7f, 0.2f}) {
            // Phonemes are handled first because their class name has neither "Vector3" nor
            // "Quaternion" and would otherwise fall into the Transform branch.
            if (std::string(row.mClass) == "CompressedPhonemeKeys") {
                ComputedValue<PhonemeKey> pa, pb;
                value->ComputeValue(&pa, time, 1.0f);
                copy->ComputeValue(&pb, time, 1.0f);
                EXPECT_TRUE(pa.mValue.IsEquivalentTo(pb.mValue));
                continue;
            }
            if (std::string(row.mClass).find("Vector3") != std::string::npos) {
                ComputedValue<Vector3> va, vb;
                value->ComputeValue(&va, time, 1.0f);
                copy->ComputeValue(&vb, time, 1.0f);
                EXPECT_EQ(va.mValue, vb.mValue);
                EXPECT_EQ(va.mContribution, 1.0f);
            } else if (std::string(row.mClass).find("Quaternion") != std::string::npos) {
                ComputedValue<Quaternion> qa, qb;
                value->ComputeValue(&qa, time, 1.0f);
                copy->ComputeValue(&qb, time, 1.0f);
                EXPECT_TRUE(PackedSameBits(qa.mValue, qb.mValue));
                EXPECT_EQ(qa.mContribution, 1.0f);
            } else {
                ComputedValue<Transform> a, b;
                value->ComputeValue(&a, time, 1.0f);
                copy->ComputeValue(&b, time, 1.0f);
                EXPECT_EQ(a.mValue, b.mValue);
                EXPECT_EQ(a.mContribution, 1.0f);
            }
        }
        // The buffers are plain char arrays, so nothing would run the values' destructors unless
        // Destroy is called on each.
        desc->Destroy(second);
        desc->Destroy(first);
    }
}

}  // namespace
