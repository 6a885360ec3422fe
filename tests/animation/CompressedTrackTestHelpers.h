#pragma once
// What the packed-track tests share: the case files of tests/data/anm_tracks/, hexadecimal bytes
// and float bit patterns, and reading a value body through an object stream with a real
// serialize context over a block of value memory.

#include "animated_values/AnimStreamTestHelpers.h"
#include "animated_values/AnimationValueInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

inline std::vector<std::string> AnmTrackCaseLines(const char* file)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/anm_tracks/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

inline std::string HexBytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline float FloatFromBits(const std::string& hex)
{
    const uint32_t word = uint32_t(std::stoul(hex, nullptr, 16));
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

inline uint32_t BitsOf(float f)
{
    uint32_t word;
    std::memcpy(&word, &f, 4);
    return word;
}

// The length of a packed stream as stored: one byte, or 255 and a uint16.
inline std::string StreamLength(size_t n)
{
    if (n < 255)
        return std::string(1, char(n));
    return std::string(1, char(255)) + char(n & 0xFF) + char(n >> 8);
}

inline std::string LengthPrefixed(const std::string& bytes) { return StreamLength(bytes.size()) + bytes; }

// Fields least significant bit first, as the packed streams hold them.
class BitWriterForTest {
public:
    BitWriterForTest& Write(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++mBits) {
            if (mBits % 8 == 0)
                mBytes.push_back('\0');
            if ((value >> i) & 1)
                mBytes.back() = char(uint8_t(mBytes.back()) | (1u << (mBits % 8)));
        }
        return *this;
    }
    BitWriterForTest& WriteFloat(float f) { return Write(BitsOf(f), 32); }
    const std::string& Bytes() const { return mBytes; }
    int Bits() const { return mBits; }

private:
    std::string mBytes;
    int mBits = 0;
};

// Reads value bodies through object streams into a block of value memory.
class PackedTrackTest : public AnimStreamTest {
public:
    // Opens a reading stream over `body` (written through a writing stream first, so it carries
    // the engine's header).
    void OpenBody(MetaStream& stream, const std::string& body)
    {
        {
            MetaStream out;
            ASSERT_TRUE(out.Open("data/body.bin", eMetaStream_Write, 0));
            std::string copy = body;
            if (!copy.empty())
                out.serialize_bytes(copy.data(), int(copy.size()));
            ASSERT_TRUE(out.Close());
        }
        ASSERT_TRUE(stream.Open("body.bin", eMetaStream_Read, 0));
    }

    // SerializeIn of `value` from `body` with value memory of blockSize bytes; the result.
    int ReadValue(AnimationValueInterfaceBase& value, const std::string& body, int blockSize = 1 << 16)
    {
        MetaStream stream;
        OpenBody(stream, body);
        mBlock.assign(size_t(blockSize > 0 ? blockSize : 1), 0);
        AnimationValueSerializeContext context(&stream, blockSize > 0 ? mBlock.data() : nullptr, blockSize);
        const int result = value.SerializeIn(context, 0);
        mBytesLeft = stream.GetBytesLeft();
        stream.Close();
        return result;
    }

    std::vector<char> mBlock;
    int mBytesLeft = 0;
};

}  // namespace zqtest
