// Language databases: the fixture files of tools/fixtures/make_language_fixtures.py read and
// written back byte for byte, the global line search in its steps with move-to-front, aliases,
// declared ranges, the list membership of copies and unused databases, and the class names.

#include "LanguageTestHelpers.h"

#include "language/LanguageLookupMap.h"
#include "support/TypeNameGolden.h"

#include <algorithm>
#include <vector>

namespace {

using langtest::LineID;
using langtest::MakeLine;

using langtest::Fx;
constexpr uint32_t kP = langtest::kFixtureProject, kD = langtest::kFixtureDatabase;

std::vector<const LanguageDB*> ListOrder()
{
    std::vector<const LanguageDB*> order;
    for (LanguageDB* db : LanguageDB::msLanguageDBList)
        order.push_back(db);
    return order;
}

class LanguageDBFile : public langtest::LanguageTest {};

TEST_F(LanguageDBFile, ReadsTheGeneratorsLinesAndWritesThemBack)
{
    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    EXPECT_EQ(db.miUniqueID, int(kD));
    EXPECT_EQ(db.miNextUniqueID, 10);
    EXPECT_EQ(uint32_t(db.mProjectID), kP);
    ASSERT_EQ(db.mLanguageResources.size(), 10u);
    ASSERT_EQ(db.mExpandedIDRanges.mSize, 1);
    EXPECT_EQ(uint32_t(db.mExpandedIDRanges[0].mProjectID), 7u);
    EXPECT_EQ(db.mExpandedIDRanges[0].mDBID, 20);
    // A registry with a gap: index 1 is free.
    EXPECT_EQ(db.mRegistry.LocalizationToFlagIndex("director"), 0);
    EXPECT_EQ(db.mRegistry.LocalizationToFlagIndex("extras"), 2);
    EXPECT_EQ(db.mRegistry.mFlagIndexMapReverse.size(), 2u);

    const LanguageRes* first = db.FindLine(Fx(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(uint32_t(first->mID), Fx(1));
    ASSERT_EQ(first->mLocalData.mSize, 3);
    EXPECT_EQ(first->mLocalData[1].mText, "Hello, director.");
    EXPECT_EQ(first->mLocalData[1].mLocalInfo.Word(), 0x101u);
    EXPECT_EQ(first->mLocalData[2].mPrefix, "FUHRER");
    EXPECT_EQ(first->mhAnimation.GetObjectName(), "guide_hello.anm");
    EXPECT_EQ(first->mhVoiceData.GetObjectName(), "guide_hello.wav");
    EXPECT_EQ(first->mFlags.mFlags, int(LanguageRes::eIsVoiced));
    EXPECT_EQ(uint32_t(db.FindLine(Fx(3))->mIDAlias), Fx(2));
    EXPECT_EQ(db.FindLine(Fx(6))->mResolvedLocalData.mText, "Resolved.");
    EXPECT_FLOAT_EQ(db.FindLine(Fx(9))->mLengthOverride, 3.0f);

    EXPECT_TRUE(Write(db, "out.landb") == Fixture("written_lines.landb"));
    LanguageDB empty;
    ASSERT_TRUE(Read("empty.landb", empty));
    EXPECT_TRUE(Write(empty, "out_empty.landb") == Fixture("written_empty.landb"));

    LanguageLookupMap map;
    ASSERT_TRUE(Read("lookup.llm", map));
    ASSERT_EQ(map.mIDSets.mSize, 3);
    EXPECT_EQ(uint32_t(map.mIDSets[1].mIDRange.min), Fx(2));
    EXPECT_EQ(map.mIDSets[1].mhDlg.GetObjectName(), "outro.dlog");
    EXPECT_EQ(map.mIDSets[0].mAdditionalIDs.count(ZqULong(Fx(9))), 1u);
    EXPECT_TRUE(Write(map, "out.llm") == Fixture("written_lookup.llm"));
}

// The class names files store, and the handle of a dialog graph that nothing here describes.
TEST_F(LanguageDBFile, ClassNamesMatchTheGoldenRows)
{
    const std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_language.txt");
    const std::vector<std::pair<const char*, const MetaClassDescription*>> described = {
        {"LocalizeInfo", MetaClassDescription_Typed<LocalizeInfo>::GetMetaClassDescription()},
        {"LocalizationRegistry", MetaClassDescription_Typed<LocalizationRegistry>::GetMetaClassDescription()},
        {"LanguageResLocal", MetaClassDescription_Typed<LanguageResLocal>::GetMetaClassDescription()},
        {"LanguageRes", MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription()},
        {"Map<unsignedlong,LanguageRes,less<unsignedlong>>",
         MetaClassDescription_Typed<Map<ZqULong, LanguageRes>>::GetMetaClassDescription()},
        {"LanguageDB", MetaClassDescription_Typed<LanguageDB>::GetMetaClassDescription()},
        {"ProjectDatabaseIDPair", MetaClassDescription_Typed<ProjectDatabaseIDPair>::GetMetaClassDescription()},
        {"LanguageLookupMap", MetaClassDescription_Typed<LanguageLookupMap>::GetMetaClassDescription()},
        {"LanguageLookupMap::DlgIDSet",
         MetaClassDescription_Typed<LanguageLookupMap::DlgIDSet>::GetMetaClassDescription()},
        {"TRange<unsignedlong>", MetaClassDescription_Typed<TRange<ZqULong>>::GetMetaClassDescription()},
        {"Handle<Dlg>", MetaClassDescription_Typed<LanguageLookupMap::DlgIDSet>::GetMetaClassDescription()
                            ->GetMemberDescription("mhDlg")
                            ->GetMemberClassDescription()},
        {"Dlg", langtest::GraphClass()},
    };
    for (const auto& [name, desc] : described) {
        ASSERT_TRUE(golden.count(name)) << name;
        ASSERT_NE(desc, nullptr) << name;
        EXPECT_EQ(desc->mNameHash, golden.at(name)) << name;
    }
    EXPECT_STREQ(MetaClassDescription_Typed<LanguageDB>::GetMetaClassDescription()->mExtension, "landb");
    EXPECT_STREQ(MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription()->mExtension, "lang");
    EXPECT_STREQ(MetaClassDescription_Typed<LanguageLookupMap>::GetMetaClassDescription()->mExtension, "llm");
}

// The search order: the database the id names (by database and project id) before the first one
// declaring a range, before every database; a database excluded from searches is never found by
// these steps; the database found moves to the head only when the caller asks for it.
TEST_F(LanguageDBFile, SearchStepsAndMoveToFront)
{
    const uint32_t id = Fx(1);
    LanguageDB a, b, c;
    a.mLanguageResources.insert(ZqULong(id), MakeLine(id, "from a"));
    b.mLanguageResources.insert(ZqULong(id), MakeLine(id, "from b"));
    b.miUniqueID = int(kD);
    b.mProjectID = kP;
    LocalizeInfo english(1);

    // B holds the id by its id fields: step 2 finds it before the list head A.
    EXPECT_EQ(LanguageDB::FindResourceGlobal(id, nullptr, false)->GetText(english, false), "from b");
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&a, &b, &c}));  // no database asked: no move
    Ptr<LanguageDB> found;
    EXPECT_EQ(LanguageDB::FindResourceGlobal(id, &found, false)->GetText(english, false), "from b");
    EXPECT_EQ(found.Get(), &b);
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&b, &a, &c}));
    EXPECT_EQ(LanguageDB::msLanguageDBList.size(), 3);

    // The database named by the id lacks a line: step 2 stops there, step 3 takes the first
    // database declaring a range that holds the id, even behind another holder.
    const uint32_t missing = Fx(2);
    c.mLanguageResources.insert(ZqULong(missing), MakeLine(missing, "from c"));
    a.mLanguageResources.insert(ZqULong(missing), MakeLine(missing, "from a"));
    c.mExpandedIDRanges.Push_Back(ProjectDatabaseIDPair{ZqULong(kP), int(kD)});
    EXPECT_EQ(LanguageDB::FindResourceGlobal(missing, &found, false)->GetText(english, false), "from c");
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&c, &b, &a}));

    // A range holder without the line: step 4 walks every database from the head.
    const uint32_t third = Fx(3);
    a.mLanguageResources.insert(ZqULong(third), MakeLine(third, "from a"));
    EXPECT_EQ(LanguageDB::FindResourceGlobal(third, &found, false)->GetText(english, false), "from a");
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&a, &c, &b}));

    // Excluded from searches: never found by the list steps, even when it alone holds the line.
    const uint32_t only = LineID(9, 9, 9);
    b.mLanguageResources.insert(ZqULong(only), MakeLine(only, "only b"));
    b.mFlags.Set(LanguageDB::eExcludeFromSearch);
    found = &c;
    EXPECT_EQ(LanguageDB::FindResourceGlobal(only, &found, false), nullptr);
    EXPECT_EQ(found.Get(), &c);  // left as the caller set it
    DCArray<Ptr<LanguageDB>> holders;
    LanguageDB::FindLoadedDBsContainingID(id, holders, true);
    ASSERT_EQ(holders.mSize, 1);
    EXPECT_EQ(holders[0].Get(), &a);
    LanguageDB::FindLoadedDBsContainingID(id, holders, false);
    EXPECT_EQ(holders.mSize, 3);
}

// Aliases: off gives the line itself; on, one step by default (an alias target that is an alias
// itself is returned as it is), the whole chain with the endless switch, and no line for a chain
// that comes back to an id.
TEST_F(LanguageDBFile, AliasesOneStepChainAndLoop)
{
    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    const struct {
        uint32_t id;
        bool follow;
        bool endless;
        int expected;  // the entry found, 0 for none
    } cases[] = {
        {Fx(2), false, false, 2}, {Fx(2), true, false, 1}, {Fx(3), true, false, 2}, {Fx(3), true, true, 1},
        {Fx(4), true, false, 5},  {Fx(4), true, true, 0},  {Fx(1), true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << (c.id & 0xFFF) << " follow " << c.follow << " endless "
                                        << c.endless);
        mDialogs.mbEndless = c.endless;
        mMemory->mLines.mLines.clear();
        Ptr<LanguageDB> found;
        const LanguageRes* line = LanguageDB::FindResourceGlobal(c.id, &found, c.follow);
        if (c.expected == 0) {
            EXPECT_EQ(line, nullptr);
            EXPECT_EQ(found.Get(), nullptr);
            EXPECT_TRUE(mMemory->mLines.Saw("comes back to id"));
        } else {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(uint32_t(line->mID), Fx(c.expected));
            EXPECT_EQ(found.Get(), &db);
        }
    }
}

TEST_F(LanguageDBFile, DeclaredRangesAndFileNames)
{
    LanguageDB db;
    EXPECT_TRUE(db.IsIDWithinLanguageIDRanges(0));
    EXPECT_FALSE(db.IsIDWithinLanguageIDRanges(LineID(7, 20, 1)));
    db.mExpandedIDRanges.Push_Back(ProjectDatabaseIDPair{ZqULong(7), 20});
    const struct {
        uint32_t id;
        bool within;
    } ranges[] = {
        {LineID(7, 20, 0), false}, {LineID(7, 20, 1), true},     {LineID(7, 20, 4095), true},
        {LineID(7, 21, 0), false}, {LineID(7, 19, 4095), false}, {0, true},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(db.IsIDWithinLanguageIDRanges(r.id), r.within) << std::hex << r.id;

    const struct {
        const char* name;
        const char* language;
        const char* file;
    } names[] = {
        {"Intro.dlog", "German", "intro_german.landb"},
        {"Intro", "german", "intro_german.landb"},
        {"", "french", "_french.landb"},
        {"Act1/Scene.Two.dlog", "simple chinese", "act1/scene.two_simple chinese.landb"},
    };
    for (const auto& n : names)
        EXPECT_EQ(LanguageDB::CreateFilenameForLanguage(n.name, n.language), n.file) << n.name;

    EXPECT_TRUE(LanguageDB::IsLanguageName("English"));
    EXPECT_TRUE(LanguageDB::IsLanguageName("TRADITIONAL CHINESE"));
    EXPECT_FALSE(LanguageDB::IsLanguageName("klingon"));
    EXPECT_FALSE(LanguageDB::IsLanguageName(""));
}

// A copy holds the stored members and is in no list; destroying it, or marking a database unused,
// leaves the others linked; Clear empties lines and registry and resets the entry numbers.
TEST_F(LanguageDBFile, CopiesUnusedDatabasesAndClear)
{
    LanguageDB a, b;
    ASSERT_TRUE(Read("lines.landb", b));
    {
        LanguageDB copy(b);
        EXPECT_FALSE(copy.IsListed());
        EXPECT_EQ(copy.mLanguageResources.size(), b.mLanguageResources.size());
        EXPECT_EQ(copy.miUniqueID, b.miUniqueID);
        EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&a, &b}));
    }
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&a, &b}));
    b.MarkAsUnused();
    EXPECT_FALSE(b.IsListed());
    EXPECT_EQ(ListOrder(), (std::vector<const LanguageDB*>{&a}));
    EXPECT_EQ(LanguageDB::FindResourceGlobal(Fx(1), nullptr, false), nullptr);
    b.MarkAsUnused();  // twice is harmless
    EXPECT_EQ(LanguageDB::msLanguageDBList.size(), 1);

    b.Clear();
    EXPECT_TRUE(b.mLanguageResources.empty());
    EXPECT_TRUE(b.mRegistry.mFlagIndexMap.empty());
    EXPECT_EQ(b.miNextUniqueID, 1);
}

}  // namespace
