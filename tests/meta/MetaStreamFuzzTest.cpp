// Thousands of damaged streams through the reader (under the sanitizers in the
// test build): none may crash or read out of bounds, and every truncation is
// noticed.

#include "support/StreamTestHelpers.h"

#include <random>

using namespace zqtest;

namespace {

class MetaStreamFuzzTest : public StreamTest {
protected:
    // Reads `bytes` as a record; true when the stream was refused or marked bad.
    bool ReadFails(const std::string& bytes)
    {
        AddFile("fuzz.bin", bytes);
        StreamTestRecord record;
        MetaStream stream;
        MetaOpResult result = ReadRecord("fuzz.bin", record, stream);
        const bool failed = result == eMetaOp_Fail || stream.IsBad();
        // A stream that is not bad read a whole record: the strings it holds
        // cannot be longer than the file.
        if (!failed) {
            EXPECT_LE(record.mName.size(), bytes.size());
            EXPECT_LE(record.mItem.mLabel.size(), bytes.size());
        }
        return failed;
    }
};

TEST_F(MetaStreamFuzzTest, EveryTruncationFails)
{
    for (const char* fixture : {"record.ertm", "record.nibm", "item_tail_long.scrambled", "record_long_v1.scrambled"}) {
        const std::string bytes = ReadFixture(fixture);
        for (size_t cut = 0; cut < bytes.size(); cut += (bytes.size() > 1000 ? 7 : 1))
            EXPECT_TRUE(ReadFails(bytes.substr(0, cut))) << fixture << " cut at " << cut;
    }
}

TEST_F(MetaStreamFuzzTest, MutatedStreamsNeverCrash)
{
    const char* fixtures[] = {"record.ertm",
                              "record.nibm",
                              "item_tail_long.ertm",
                              "item_tail_long.scrambled",
                              "record_long_v2.scrambled",
                              "record_ghost.nibm"};
    const uint32_t kNasty[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x7FFFFFF0, 0xFFFFFFFC, 3, 4, 0};
    std::mt19937 random(20240611);  // fixed: a failure must reproduce
    int failures = 0;
    const int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round) {
        std::string bytes = ReadFixture(fixtures[round % 6]);
        const int edits = 1 + (int)(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;  // one byte
            case 1:
                bytes[at] ^= char(1 << (random() % 8));
                break;  // one bit
            case 2: {   // a word of 4 bytes from the nasty list
                uint32_t w = kNasty[random() % 8];
                for (int k = 0; k < 4 && at + k < bytes.size(); ++k)
                    bytes[at + k] = char(w >> (8 * k));
                break;
            }
            case 3:
                bytes.resize(at);
                break;  // cut
            }
        }
        if (ReadFails(bytes))
            ++failures;
    }
    // Most edits land in data the reader must refuse; some only change values.
    EXPECT_GT(failures, kRounds / 4);
}

}  // namespace
