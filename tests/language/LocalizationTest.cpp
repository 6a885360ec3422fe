// Localization matching: scores, language indices and flag registrations, without a game.

#include "language/LocalizeInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalizeInfoMatch, ScoresAgainstAWantedDescriptor)
{
    constexpr uint32_t kGerman = 2, kEnglish = 1;
    const LocalizeInfo wanted(kGerman | 0x100 | 0x200);
    const struct {
        uint32_t variant;
        int score;
    } cases[] = {
        {kGerman, 1},                  // fits, asks for nothing
        {kGerman | 0x100, 2},          // one active flag
        {kGerman | 0x100 | 0x200, 3},  // both
        {kGerman | 0x400, 0},          // a flag that is not active
        {kGerman | 0x100 | 0x400, 0},
        {kEnglish, 0},  // another language
        {0, 0},         // no language against german
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizeInfo(c.variant).MatchScore(wanted), c.score) << std::hex << c.variant;
    EXPECT_EQ(LocalizeInfo(0).MatchScore(LocalizeInfo(0x100)), 1);  // no language wanted, none given
    EXPECT_EQ(LocalizeInfo(0x80000000u | kGerman).MatchScore(LocalizeInfo(0xFFFFFF00u | kGerman)), 2);
}

TEST(LocalizeInfoMatch, LanguageIndicesAreExact)
{
    const struct {
        const char* name;
        int index;
    } cases[] = {
        {"english", 1},
        {"german", 2},
        {"french", 3},
        {"japanese", 5},
        {"hungarian", 13},
        {"simple chinese", 14},
        {"traditional chinese", 15},
        {"Simple Chinese", 0},
        {"English", 0},
        {" english", 0},
        {"", 0},
        {"klingon", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizeInfo::EnumerateLanguage(c.name), c.index) << '"' << c.name << '"';

    LocalizeInfo info(0x300);
    info.SetLanguage(14);
    EXPECT_EQ(info.Word(), 0x30Eu);
    info.Clear();
    EXPECT_EQ(info.Word(), 0u);
}

// The lowest free index, gaps first; -1 past 24 with nothing changed; registering a name again
// gives it a second index and leaves the first in the reverse map.
TEST(LocalizeInfoMatch, RegistryHandsOutTheLowestFreeIndex)
{
    LocalizationRegistry registry;
    registry.mFlagIndexMap.insert("zero", 0);
    registry.mFlagIndexMap.insert("two", 2);
    EXPECT_EQ(registry.Register("first"), 1);
    EXPECT_EQ(registry.Register("second"), 3);
    EXPECT_EQ(registry.LocalizationToFlagIndex("first"), 1);
    EXPECT_EQ(registry.LocalizationToFlagIndex("First"), -1);
    EXPECT_EQ(*registry.mFlagIndexMapReverse.ValueAtKey(3), "second");

    for (int i = 4; i < 24; ++i)
        EXPECT_EQ(registry.Register(String("n") + String(i)), i);
    EXPECT_EQ(registry.Register("twenty-fifth"), -1);
    EXPECT_EQ(registry.mFlagIndexMap.size(), 24u);
    EXPECT_EQ(registry.LocalizationToFlagIndex("twenty-fifth"), -1);

    LocalizationRegistry again;
    EXPECT_EQ(again.Register("a"), 0);
    EXPECT_EQ(again.Register("a"), 1);
    EXPECT_EQ(again.LocalizationToFlagIndex("a"), 1);
    EXPECT_EQ(again.mFlagIndexMapReverse.size(), 2u);
}

}  // namespace
