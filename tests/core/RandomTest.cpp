/*
 * Checks the global Random facade. Re-seeding with the same value replays the same Unit sequence,
 * and Unit stays within [0, 1). An installed RandomSource supplies the integers that Unit, Range
 * and Int scale, and Install hands back the source it replaces so the test can put it back.
 */
#include "core/math/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hands out a fixed list of integers, then repeats the last.
class ListedRandomSource : public RandomSource {
public:
    explicit ListedRandomSource(std::vector<uint32_t> values) : mValues(std::move(values)) {}
    // The index advances until it reaches the last element, and that element is then returned on
    // every later call.
    uint32_t NextInt() override { return mValues[mNext < mValues.size() - 1 ? mNext++ : mNext]; }

private:
    std::vector<uint32_t> mValues;
    size_t mNext = 0;
};

TEST(RandomTest, SameSeedGivesSameSequenceAndDrawsStayInRange)
{
    Random::Seed(42);
    std::vector<float> first;
    for (int i = 0; i < 64; ++i)
        first.push_back(Random::Unit());
    Random::Seed(42);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Random::Unit(), first[i]) << i;

    Random::Seed(43);
    int same = 0;
    for (int i = 0; i < 64; ++i)
        same += Random::Unit() == first[i];
    // A different seed may match a few draws by chance, but fewer than 4 of the 64.
    EXPECT_LT(same, 4);

    // Spread over the whole range, never 1.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 4096; ++i) {
        const float u = Random::Unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        low = std::min(low, u);
        high = std::max(high, u);
    }
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
}

TEST(RandomTest, InstalledSourceIsScaledByTwoToTheMinus31AndNeverReachesOne)
{
    ListedRandomSource listed({0u, 1u << 30, 3u << 29, 0x7FFFFFFFu, 0xFFFFFFFFu});
    RandomSource* before = Random::Install(&listed);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(Random::Unit(), 0.0f);
    EXPECT_EQ(Random::Unit(), 0.5f);
    // The third integer, 3 << 29, is 0.75 of 2^31, so Range places it three quarters of the way
    // from 0.8 to 1.2.
    EXPECT_EQ(Random::Range(0.8f, 1.2f), 0.8f + 0.4f * 0.75f);
    // 2^31 - 1 would round to 1.0 in float; the top bit of a source's integer is dropped.
    EXPECT_LT(Random::Unit(), 1.0f);
    // The last listed integer, 0xFFFFFFFF, comes back as 0x7FFFFFFF, so Int also drops the top
    // bit.
    EXPECT_EQ(Random::Int(), 0x7FFFFFFFu);
    // Restoring the previous source, which is null here, puts back the seeded default for later
    // tests.
    EXPECT_EQ(Random::Install(before), &listed);
    EXPECT_EQ(&Random::Source(), &Random::Source());
}

}  // namespace
