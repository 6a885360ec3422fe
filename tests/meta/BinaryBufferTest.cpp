// BinaryBuffer: ownership of its bytes and its stream form (a signed 32-bit count, then the
// bytes), including counts a damaged file may hold.

#include "support/StreamTestHelpers.h"

#include "meta/stream/BinaryBuffer.h"

#include <cstring>
#include <string>

// Checks that BinaryBuffer keeps its own copy of the bytes it is given, and that its stream form
// is a 32-bit count followed by exactly that many bytes. BinaryBufferHolder places the buffer
// between two ints, so a round trip only passes if reading takes exactly the counted bytes.
// BinaryBufferStream::ReadBody writes an arbitrary body to a file and reads one buffer back from
// it through the Serialize operation. This lets a test hand the buffer hand-built counts,
// including damaged ones.
class BinaryBufferHolder {
public:
    int mBefore = 0;
    BinaryBuffer mBuffer;
    int mAfter = 0;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        // The static array gives the descriptions storage that outlives the call. The members are
        // described in declaration order, which the round trip relies on to place the buffer
        // between mBefore and mAfter.
        static MetaMemberDescription m[3];
        ZQ_META_MEMBER(pDesc, m[0], BinaryBufferHolder, mBefore, 0);
        ZQ_META_MEMBER(pDesc, m[1], BinaryBufferHolder, mBuffer, 0);
        ZQ_META_MEMBER(pDesc, m[2], BinaryBufferHolder, mAfter, 0);
    }
};
ZQ_META_CLASS_NAME(BinaryBufferHolder);

using namespace zqtest;

namespace {

// Uses mDataSize as the length, so embedded zero bytes are kept. A buffer with no data compares
// equal to "".
std::string Bytes(const BinaryBuffer& b)
{
    return b.mpData ? std::string(b.mpData, size_t(b.mDataSize)) : std::string();
}

TEST(BinaryBuffer, OwnsACopyOfItsBytes)
{
    BinaryBuffer a;
    EXPECT_EQ(nullptr, a.mpData);
    EXPECT_EQ(0, a.mDataSize);
    ASSERT_TRUE(a.SetData(4, "wxyz"));
    EXPECT_EQ("wxyz", Bytes(a));

    // The copy and the assignment must each get their own block. The write of 'W' into a below
    // leaves both unchanged, and their two pointers differ.
    BinaryBuffer copy(a);
    BinaryBuffer assigned;
    assigned.SetData(2, "qq");
    assigned = a;
    a.mpData[0] = 'W';
    EXPECT_EQ("wxyz", Bytes(copy));
    EXPECT_EQ("wxyz", Bytes(assigned));
    EXPECT_NE(copy.mpData, assigned.mpData);
    // Self-assignment through a reference must keep the bytes rather than releasing them before
    // copying.
    const BinaryBuffer& same = assigned;
    assigned = same;
    EXPECT_EQ("wxyz", Bytes(assigned));

    // From its own bytes: a prefix of what it held.
    a.SetData(2, a.mpData + 1);
    // a held "Wxyz" after the write above, so a.mpData + 1 points at "xyz" and a size of 2 keeps
    // "xy".
    EXPECT_EQ("xy", Bytes(a));

    // No source bytes: a zeroed block of the size; below 1: empty.
    a.SetData(3, nullptr);
    EXPECT_EQ(std::string(3, '\0'), Bytes(a));
    // Sizes 0 and -1 both leave null data and a zero size, even though a source is given.
    for (int size : {0, -1}) {
        a.SetData(size, "abc");
        EXPECT_EQ(nullptr, a.mpData);
        EXPECT_EQ(0, a.mDataSize);
    }
}

class BinaryBufferStream : public StreamTest {
protected:
    // A stream whose body is the given words and bytes, then the buffer read from it.
    MetaOpResult ReadBody(const std::string& body, BinaryBuffer& buffer, MetaStream& read)
    {
        {
            // The inner block closes the writer before the file is opened for reading.
            MetaStream write;
            EXPECT_TRUE(write.Open("data/raw.bin", eMetaStream_Write, 0));
            std::string copy = body;
            write.serialize_bytes(copy.data(), int(copy.size()));
            EXPECT_TRUE(write.Close());
        }
        EXPECT_TRUE(read.Open("raw.bin", eMetaStream_Read, 0));
        // Returns the operation's own result rather than a bool, so tests can tell eMetaOp_Fail
        // from success.
        return PerformMetaOperation(&buffer, MetaClassDescription_Typed<BinaryBuffer>::GetMetaClassDescription(),
                                    nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &read);
    }

    // The four bytes of v in memory order, the form the count takes in these bodies.
    static std::string Word(int32_t v)
    {
        std::string w(4, '\0');
        memcpy(w.data(), &v, 4);
        return w;
    }
};

TEST_F(BinaryBufferStream, RoundTripsAsCountThenBytes)
{
    // The ten-byte payload holds a zero and a 0xFF, so its length is given explicitly. The second
    // payload is empty.
    for (const std::string& payload : {std::string("\x01\x00\xFFpayload", 10), std::string()}) {
        SCOPED_TRACE(payload.size());
        BinaryBufferHolder written;
        written.mBefore = 7;
        written.mBuffer.SetData(int(payload.size()), payload.data());
        written.mAfter = -9;
        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open("data/holder.bin", eMetaStream_Write, 0));
            ASSERT_TRUE(PerformMetaSerialize(&stream, &written));
            ASSERT_TRUE(stream.Close());
        }
        BinaryBufferHolder read;
        read.mBuffer.SetData(3, "old");  // replaced, also by an empty buffer
        MetaStream stream;
        ASSERT_TRUE(stream.Open("holder.bin", eMetaStream_Read, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
        EXPECT_FALSE(stream.IsBad());
        EXPECT_EQ(7, read.mBefore);
        EXPECT_EQ(payload, Bytes(read.mBuffer));
        EXPECT_EQ(int(payload.size()), read.mBuffer.mDataSize);
        EXPECT_EQ(-9, read.mAfter);  // exactly the counted bytes were taken
    }
}

TEST_F(BinaryBufferStream, BodyIsTheCountThenTheBytes)
{
    BinaryBuffer buffer;
    MetaStream read;
    // Count 3, then "abc", then 77. The buffer takes three bytes and leaves the next int32 for the
    // caller.
    EXPECT_EQ(eMetaOp_Succeed, ReadBody(Word(3) + "abc" + Word(77), buffer, read));
    EXPECT_EQ("abc", Bytes(buffer));
    int32_t next = 0;
    read.serialize_int32(next);
    EXPECT_EQ(77, next);
}

TEST_F(BinaryBufferStream, DamagedCountsFailAndLeaveItEmpty)
{
    // The cases are a negative count, a count of 9 over 4 bytes, the largest int32 over 2 bytes,
    // and a body too short to hold a count.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"negative", Word(-4) + "abcd"},
        {"past the end", Word(9) + "abcd"},
        {"huge", Word(0x7FFFFFFF) + "ab"},
        {"no count", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no console lines, so the check below sees only that case's
        // message.
        mLines.mLines.clear();
        BinaryBuffer buffer;
        // The buffer is filled beforehand, so the case shows that a failed read leaves it empty.
        buffer.SetData(2, "zz");
        MetaStream read;
        EXPECT_EQ(eMetaOp_Fail, ReadBody(c.body, buffer, read));
        EXPECT_TRUE(read.IsBad());
        EXPECT_EQ(nullptr, buffer.mpData);
        EXPECT_EQ(0, buffer.mDataSize);
        EXPECT_TRUE(mLines.Saw("is damaged")) << (mLines.mLines.empty() ? "" : mLines.mLines[0]);
    }
}

}  // namespace
