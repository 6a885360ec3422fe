// Line references and the lookup map: references resolve at every use (aliases, the database's
// active localizations), the map prefers loaded graphs, and the search asks the map first.

#include "LanguageTestHelpers.h"

#include "language/LanguageLookupMap.h"
#include "language/LanguageResProxy.h"
#include "language/MarkedText.h"

namespace {

using langtest::LineID;
using langtest::MakeLine;

using langtest::Fx;

class LineReferences : public langtest::LanguageTest {};

TEST_F(LineReferences, ReferencesResolveAtEveryUse)
{
    // Without a game language the active descriptor is 0: no variant fits, the first one wins.
    LanguageDB db;
    ASSERT_TRUE(Read("lines.landb", db));
    const LanguageResProxy none;
    EXPECT_EQ(none.GetText(true, false), "");
    EXPECT_EQ(none.GetPrefix(true, false), "");
    EXPECT_EQ(none.GetFlags(true, false).mFlags, 0);
    LocalizeInfo untouched(0x55);
    EXPECT_EQ(none.GetLanguageRes(untouched, true), nullptr);
    EXPECT_EQ(untouched.Word(), 0x55u);

    const LanguageResProxy alias(Fx(2));
    EXPECT_EQ(alias.GetText(true, false), "Hello there.");
    EXPECT_EQ(alias.GetText(false, false), "alias one");
    EXPECT_EQ(alias.GetFlags(true, false).mFlags, int(LanguageRes::eIsVoiced));
    EXPECT_EQ(alias.GetFlags(false, false).mFlags, 0);

    const LanguageResProxy stray(LineID(9, 9, 9));
    EXPECT_EQ(&stray.GetFlags(true, false), &none.GetFlags(true, false));  // one shared zero word
    EXPECT_EQ(stray.GetText(true, false), "");

    // Through the class: the text of the line, aliases followed.
    String text;
    LanguageResProxy held(Fx(3));
    EXPECT_EQ(PerformMetaOperation(&held, MetaClassDescription_Typed<LanguageResProxy>::GetMetaClassDescription(),
                                   nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
              eMetaOp_Succeed);
    EXPECT_EQ(text, "alias one");
    EXPECT_EQ(PerformMetaOperation(&held, MetaClassDescription_Typed<LanguageResProxy>::GetMetaClassDescription(),
                                   nullptr, eMetaOpToString, Meta::MetaOperation_ToString, nullptr),
              eMetaOp_Fail);
}

// Two graphs' ranges overlap: the first loaded match wins, a later loaded match among the single
// ids wins over an unloaded range match, and with nothing loaded the last match is returned.
TEST_F(LineReferences, LookupMapPrefersLoadedGraphs)
{
    langtest::LangTestGraph intro, outro;
    LanguageLookupMap map;
    ASSERT_TRUE(Read("lookup.llm", map));
    auto graphFor = [&map](uint32_t id) { return std::string(map.LookupDlgForLanguageID(id).GetObjectName().c_str()); };
    // Sets: intro [1, 3] + {9}, outro [2, 6] + {ranged}, broken [8, 7].
    const struct {
        uint32_t id;
        const char* none;   // nothing loaded
        const char* intro;  // intro loaded
        const char* both;
    } cases[] = {
        {Fx(1), "intro.dlog", "intro.dlog", "intro.dlog"},
        {Fx(2), "outro.dlog", "intro.dlog", "intro.dlog"},
        {Fx(5), "outro.dlog", "outro.dlog", "outro.dlog"},
        {Fx(9), "intro.dlog", "intro.dlog", "intro.dlog"},
        {Fx(7), "", "", ""},  // only in the range whose min is above its max
        {LineID(7, 20, 5), "outro.dlog", "outro.dlog", "outro.dlog"},
        {0, "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphFor(c.id), c.none) << std::hex << c.id;
    LoadGraph("intro.dlog", intro);
    for (const auto& c : cases)
        EXPECT_EQ(graphFor(c.id), c.intro) << std::hex << c.id;
    LoadGraph("outro.dlog", outro);
    for (const auto& c : cases)
        EXPECT_EQ(graphFor(c.id), c.both) << std::hex << c.id;

    // A range match that is not loaded loses to a loaded match among the single ids.
    LanguageLookupMap extra;
    extra.mIDSets.Push_Back()->mIDRange = TRange<ZqULong>(ZqULong(10), ZqULong(20));
    extra.mIDSets[0].mhDlg = Handle<langtest::LangTestGraph>("elsewhere.dlog");
    LanguageLookupMap::DlgIDSet* single = extra.mIDSets.Push_Back();
    single->mAdditionalIDs.insert(ZqULong(15));
    single->mhDlg = Handle<langtest::LangTestGraph>("outro.dlog");
    EXPECT_EQ(std::string(extra.LookupDlgForLanguageID(15).GetObjectName().c_str()), "outro.dlog");
    EXPECT_EQ(std::string(extra.LookupDlgForLanguageID(12).GetObjectName().c_str()), "elsewhere.dlog");
    EXPECT_TRUE(LanguageLookupMap().LookupDlgForLanguageID(15).IsEmpty());
}

// The search asks the lookup map first: its graph is loaded on demand and its database answers
// without reordering the list, whatever the database's flags; otherwise the search goes on.
TEST_F(LineReferences, SearchAsksTheLookupMapFirst)
{
    mMemory->AddFile("languagelookup.llm", Fixture("lookup.llm"));  // the cache asks in lower case
    const uint32_t id = Fx(1);
    LanguageDB listed;
    listed.mLanguageResources.insert(ZqULong(id), MakeLine(id, "listed"));
    langtest::LangTestGraph intro;  // loads on first use
    intro.mLangDB.mLanguageResources.insert(ZqULong(id), MakeLine(id, "from the graph"));
    intro.mLangDB.mFlags.Set(LanguageDB::eExcludeFromSearch);
    intro.mLangDB.MarkAsUnused();
    langtest::LangTestGraph::smLoadable["intro.dlog"] = &intro;

    Ptr<LanguageDB> found;
    const LanguageRes* line = LanguageDB::FindResourceGlobal(id, &found, true);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->mLocalData[0].mText, "from the graph");
    EXPECT_EQ(found.Get(), &intro.mLangDB);
    EXPECT_TRUE(mMemory->Cache().FindCachedObject("intro.dlog")->TestFlag(HandleObjectInfo::eLoaded));
    // The map's path does not follow the alias either.
    intro.mLangDB.mLanguageResources.insert(ZqULong(Fx(2)), MakeLine(Fx(2), "graph alias", id));
    EXPECT_EQ(LanguageDB::FindResourceGlobal(Fx(2), nullptr, true)->mLocalData[0].mText, "graph alias");

    // A graph that does not load, or lacks the line: the list answers.
    const uint32_t other = Fx(5);  // outro's range; outro does not load
    listed.mLanguageResources.insert(ZqULong(other), MakeLine(other, "listed five"));
    EXPECT_EQ(LanguageDB::FindResourceGlobal(other, &found, false)->mLocalData[0].mText, "listed five");
    EXPECT_EQ(found.Get(), &listed);
    const uint32_t third = Fx(3);  // intro's range, not in intro's database
    listed.mLanguageResources.insert(ZqULong(third), MakeLine(third, "listed three"));
    EXPECT_EQ(LanguageDB::FindResourceGlobal(third, nullptr, false)->mLocalData[0].mText, "listed three");
    intro.mLangDB.Clear();
}

TEST(MarkedText, RetrieveAndRemove)
{
    const struct {
        const char* text;
        std::vector<std::string> marked;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"{a} b {c d}", {"a", "c d"}, {{1, 2}, {7, 10}}},
        {"none", {}, {}},
        {"{}", {""}, {{1, 1}}},
        {"{open", {}, {}},
        {"x} {y}", {"y"}, {{4, 5}}},
        {"{a{b}c}", {"a{b"}, {{1, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DCArray<String> out;
        DCArray<Range> ranges;
        out.Push_Back(String("stale"));
        RetrieveMarkedText(c.text, out, "{", "}", &ranges);
        ASSERT_EQ(out.mSize, int(c.marked.size()));
        ASSERT_EQ(ranges.mSize, int(c.ranges.size()));
        for (int i = 0; i < out.mSize; ++i) {
            EXPECT_EQ(std::string(out[i].c_str()), c.marked[i]);
            EXPECT_EQ(ranges[i].min, c.ranges[i].first);
            EXPECT_EQ(ranges[i].max, c.ranges[i].second);
        }
    }
    DCArray<String> out;
    RetrieveMarkedText("<<one>> <<two>>", out, "<<", ">>", nullptr);
    ASSERT_EQ(out.mSize, 2);
    EXPECT_EQ(out[1], "two");

    const struct {
        const char* text;
        const char* clean;
    } comments[] = {
        {"  [director: slowly] Hello {look at door} there.  ", "Hello  there."},
        {"{s 2.5}", ""},
        {"[a {b] c}", "c}"},
        {"keep [open", "keep [open"},
        {"plain", "plain"},
    };
    for (const auto& c : comments)
        EXPECT_EQ(RemoveAllComments(c.text), c.clean) << c.text;
}

}  // namespace
