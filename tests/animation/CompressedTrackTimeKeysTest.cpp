// The key-time reader of the packed tracks against the float32 model of tools/fixtures/anm_time.py
// (tests/data/anm_tracks/time_cases.txt), and the stored form of a packed stream.

#include "animation/CompressedTimeKeys.h"
#include "animation/CompressedTrackTestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zqtest;

namespace {

struct PackedTimeCase {
    std::string mName;
    int mNumKeys = 0;
    std::string mStream;
    struct At {
        float mTime;
        int mSegment;
        uint32_t mPrev, mCur;
    };
    std::vector<At> mAsked;
};

std::vector<PackedTimeCase> PackedTimeCases()
{
    std::vector<PackedTimeCase> cases;
    for (const std::string& line : AnmTrackCaseLines("time_cases.txt")) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "time") {
            cases.emplace_back();
            in >> cases.back().mName >> cases.back().mNumKeys;
        } else if (word == "stream") {
            std::string hex;
            in >> hex;
            cases.back().mStream = HexBytes(hex);
        } else if (word == "at") {
            std::string t, prev, cur;
            int b = 0;
            in >> t >> b >> prev >> cur;
            cases.back().mAsked.push_back(
                {FloatFromBits(t), b, uint32_t(std::stoul(prev, nullptr, 16)), uint32_t(std::stoul(cur, nullptr, 16))});
        }
    }
    return cases;
}

TEST(CompressedTrackTimeKeys, SegmentsMatchTheModelForwardAndBack)
{
    const std::vector<PackedTimeCase> cases = PackedTimeCases();
    ASSERT_GE(cases.size(), 10u);
    for (const PackedTimeCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CompressedTimeKeys keys;
        keys.SetStream(c.mStream.data(), unsigned(c.mStream.size()));
        EXPECT_EQ(keys.CountKeys(c.mNumKeys), c.mNumKeys);
        for (size_t i = 0; i < c.mAsked.size(); ++i) {
            const PackedTimeCase::At& at = c.mAsked[i];
            float prev = -1.0f, cur = -1.0f;
            const int b = keys.SetTime(at.mTime, c.mNumKeys, prev, cur);
            ASSERT_EQ(b, at.mSegment) << "query " << i << " at " << at.mTime;
            ASSERT_EQ(BitsOf(prev), at.mPrev) << "query " << i << " at " << at.mTime;
            ASSERT_EQ(BitsOf(cur), at.mCur) << "query " << i << " at " << at.mTime;
        }
        // A copy reads the same bytes with a state of its own.
        CompressedTimeKeys copy(keys);
        copy.Reset(c.mNumKeys);
        EXPECT_EQ(copy.mTimeBits.GetBuffer(), keys.mTimeBits.GetBuffer());
        EXPECT_EQ(copy.mKeyIndex, 0);
    }
}

TEST(CompressedTrackTimeKeys, ResetStartsOneFrameBeforeZero)
{
    // Header: step-width field 3 bits, key-count field 1 bit, no bound bits, index 0. One
    // accumulating block without step bits: every key 1/30 after the one before, from 0.
    BitWriterForTest w;
    w.Write(3, 3).Write(0, 3).Write(0, 4).Write(0, 3);
    w.Write(1, 1).Write(0, 3).Write(0, 1);  // accumulate, s = 0, L = 0: 256 keys
    const std::string stream = w.Bytes();
    CompressedTimeKeys keys;
    keys.SetStream(stream.data(), unsigned(stream.size()));
    EXPECT_EQ(keys.mKeyIndex, 0);
    EXPECT_EQ(keys.mCurTime, 0.0f);
    EXPECT_EQ(keys.mPrevTime, 0.0f);
    EXPECT_EQ(keys.mTimeStep, 1.0f / 30.0f);
    // The one block covers all 256 keys: the last lies 255 frames after the first.
    EXPECT_EQ(keys.CountKeys(256), 256);
    float prev, cur;
    EXPECT_EQ(keys.SetTime(100.0f, 256, prev, cur), 255);
    EXPECT_EQ(prev, cur);
    EXPECT_NEAR(cur, 255.0f / 30.0f, 1e-4f);
    // Back before the first key: the reader starts again and stays at the first segment.
    EXPECT_EQ(keys.SetTime(-1.0f, 256, prev, cur), 0);
    EXPECT_EQ(keys.mKeyIndex, 0);
    EXPECT_EQ(prev, 0.0f);
}

// Streams cut short: the keys whose fields the stream holds whole, and decoding of the rest
// reads zero bits without leaving the bytes.
TEST(CompressedTrackTimeKeys, CountKeysStopsAtTheStreamsEnd)
{
    BitWriterForTest w;
    w.Write(3, 3).Write(7, 3).Write(0, 4).Write(5, 3);  // 8-bit counts, bound 1.0
    w.Write(0, 1).Write(4, 3).Write(10, 8);             // plain, s = 4, 10 keys
    for (int i = 0; i < 10; ++i)
        w.Write(15, 4);
    const std::string full = w.Bytes();  // 13 + 12 + 40 = 65 bits: 9 bytes
    struct Row {
        size_t mBytes;
        int mKeys;
    } rows[] = {{9, 10}, {8, 9}, {4, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mBytes);
        std::vector<char> bytes(full.begin(), full.begin() + std::ptrdiff_t(row.mBytes));
        CompressedTimeKeys keys;
        keys.SetStream(bytes.empty() ? nullptr : bytes.data(), unsigned(bytes.size()));
        EXPECT_EQ(keys.CountKeys(10), row.mKeys);
        EXPECT_EQ(keys.CountKeys(3), std::min(row.mKeys, 3));
        float prev, cur;
        keys.SetTime(1000.0f, 10, prev, cur);  // runs to the end on zero bits
        EXPECT_EQ(keys.mKeyIndex, 10);
    }
}

// The stored form: a length byte, 255 escaping to a uint16; lengths are checked against the
// bytes left and the value memory.
class CompressedTrackStreamTest : public PackedTrackTest {
public:
    bool ReadStream(const std::string& body, int blockSize, std::string& got)
    {
        MetaStream stream;
        OpenBody(stream, body);
        mBlock.assign(size_t(blockSize > 0 ? blockSize : 1), 0);
        AnimationValueSerializeContext context(&stream, mBlock.data(), blockSize);
        void* data = nullptr;
        unsigned int bytes = 0;
        const bool ok = ReadPackedStream(context, "Track", "sample stream", data, bytes);
        got = data ? std::string(static_cast<char*>(data), bytes) : std::string();
        mBytesLeft = stream.GetBytesLeft();
        mBad = stream.IsBad();
        stream.Close();
        return ok;
    }
    bool mBad = false;
};

TEST_F(CompressedTrackStreamTest, LengthsAndTheEscape)
{
    for (size_t n : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(4000)}) {
        SCOPED_TRACE(n);
        std::string payload(n, '\0');
        for (size_t i = 0; i < n; ++i)
            payload[i] = char(i * 7 + 1);
        std::string got;
        ASSERT_TRUE(ReadStream(LengthPrefixed(payload) + "tail", 8192, got));
        EXPECT_EQ(got, payload);
        EXPECT_EQ(mBytesLeft, 4);
    }
    // 255 bytes take the escape: the byte 255, then the uint16 255.
    EXPECT_EQ(StreamLength(255), std::string("\xFF\xFF\x00", 3));
}

TEST_F(CompressedTrackStreamTest, ShortStreamsAndFullMemoryFail)
{
    struct Row {
        const char* mName;
        std::string mBody;
        int mBlock;
        const char* mLine;
    } rows[] = {
        {"length past the end", std::string("\x05\x01\x02\x03", 4), 64, "runs past the 3 bytes left"},
        {"escape past the end", std::string("\xFF\x00\x01", 3) + std::string(200, 'x'), 1024, "runs past"},
        {"escape cut short", std::string("\xFF\x01", 2), 64, ""},
        {"memory full", std::string("\x08", 1) + std::string(8, 'x'), 4, "no room for a sample stream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mLines.mLines.clear();
        std::string got;
        EXPECT_FALSE(ReadStream(row.mBody, row.mBlock, got));
        EXPECT_TRUE(mBad);
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(AnyLineContains(row.mLine)) << (mLines.mLines.empty() ? "" : mLines.mLines.back());
    }
}

}  // namespace
