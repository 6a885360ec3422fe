/*
 * Reads the case file line by line, each line led by a tag word. A "key" or "track" line starts a
 * new case, and the "stream", "base", "expect" and "bits" lines, or the "body" and "at" lines,
 * fill the case started last. Lines with any other tag are skipped.
 */
#pragma once
// The cases of tests/data/anm_vertex/vertex_cases.txt (tools/fixtures/anm_vertex.py): vertex keys
// with the vertices a float32 model decodes from them, and vertex tracks with their values at a
// sequence of asked times. Floats are float32 bit patterns, so comparisons are exact.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

struct VertexKeyCase {
    std::string mForm;  // position, position_rel, normal, normal_rel
    std::string mName;
    // Vertex count; the decode tests expect mExpect to hold three floats for each vertex.
    int mCount = 0;
    std::vector<uint8_t> mStream;
    std::vector<float> mBase;
    std::vector<float> mExpect;
    // Taken from the case's "bits" line.
    unsigned mBitsAfter = 0;
};

struct VertexTrackCase {
    std::string mKind;  // Position, Normal
    std::string mName;
    std::vector<uint8_t> mBody;
    // One entry per "at" line: the asked time, then the floats listed after it.
    std::vector<std::pair<float, std::vector<float>>> mValues;
};

struct VertexCases {
    std::vector<VertexKeyCase> mKeys;
    std::vector<VertexTrackCase> mTracks;
};

// Turns each pair of hex digits into a byte, so "0aff" gives {0x0a, 0xff}; an odd last digit is
// dropped.
inline std::vector<uint8_t> VertexCaseBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline float VertexCaseFloat(const std::string& word)
{
    // The word is a float's hex bit pattern, so "3f800000" gives exactly 1.0f, with no decimal
    // rounding.
    const uint32_t bits = uint32_t(std::stoul(word, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

inline std::vector<float> VertexCaseFloats(std::istringstream& in)
{
    std::vector<float> out;
    std::string word;
    // Takes every word left on the line, so the caller reads any leading words first.
    while (in >> word)
        out.push_back(VertexCaseFloat(word));
    return out;
}

inline VertexCases ReadVertexCases()
{
    VertexCases cases;
    std::ifstream file(std::string(ZQ_TEST_DATA_DIR) + "/anm_vertex/vertex_cases.txt");
    EXPECT_TRUE(file.good());
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "key") {
            cases.mKeys.emplace_back();
            in >> cases.mKeys.back().mForm >> cases.mKeys.back().mName >> cases.mKeys.back().mCount;
        } else if (tag == "track") {
            cases.mTracks.emplace_back();
            in >> cases.mTracks.back().mKind >> cases.mTracks.back().mName;
        } else if (tag == "stream" || tag == "body") {
            std::string hex;
            in >> hex;
            (tag == "stream" ? cases.mKeys.back().mStream : cases.mTracks.back().mBody) = VertexCaseBytes(hex);
        } else if (tag == "base") {
            cases.mKeys.back().mBase = VertexCaseFloats(in);
        } else if (tag == "expect") {
            cases.mKeys.back().mExpect = VertexCaseFloats(in);
        } else if (tag == "bits") {
            in >> cases.mKeys.back().mBitsAfter;
        } else if (tag == "at") {
            std::string time;
            in >> time;
            cases.mTracks.back().mValues.emplace_back(VertexCaseFloat(time), VertexCaseFloats(in));
        }
    }
    return cases;
}

}  // namespace zqtest
