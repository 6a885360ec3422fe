// Line references and the lookup map: references resolve at every use (aliases, the database's
// active localizations), the map prefers loaded graphs, and the search asks the map first.

#include "LanguageTestHelpers.h"

#include "language/LanguageLookupMap.h"
#include "language/LanguageResProxy.h"
#include "language/MarkedText.h"
#include "support/MemoryFileSysScope.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The marker pairs and their pieces, and the text without its comments: the rules' cases, the
// mends (an end marker starting inside a longer begin marker leaves an empty piece, not a negative
// length; a null or empty marker finds no pair) and the blank rules of the removal.
TEST(MarkedText, PairsPiecesAndRemoval)
{
    const struct {
        const char* text;
        const char* begin;
        const char* end;
        std::vector<std::pair<int, int>> ranges;
        std::vector<std::string> pieces;
    } pairs[] = {
        {"x{a}y{b}", "{", "}", {{1, 3}, {5, 7}}, {"a", "b"}},
        {"{a{b}c}", "{", "}", {{0, 4}}, {"a{b"}},  // no nesting: the first end closes
        {"}{", "{", "}", {}, {}},                  // an end outside a pair; a pair left open
        {"[]", "[", "]", {{0, 1}}, {""}},
        {"a<<b>>c", "<<", ">>", {{1, 5}}, {"b"}},
        {"a<<b>", "<<", ">>", {}, {}},          // an end marker that does not fit
        {"x{{y{z", "{{", "{", {{1, 2}}, {""}},  // the end starts inside the begin marker
        {"AbXB", "ab", "b", {{0, 1}}, {""}},    // letter case ignored, overlap again
        {"q<A>r<a>", "<a", ">", {{1, 3}, {5, 7}}, {"", ""}},
        {"{a}", "", "}", {}, {}},
        {"{a}", "{", "", {}, {}},
        {"{a}", nullptr, "}", {}, {}},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(std::string(c.text) + " with " + (c.begin ? c.begin : "null") + " " + c.end);
        DCArray<Range> ranges;
        ranges.Push_Back(Range{9, 9});
        FindMarkerPairs(c.text, ranges, c.begin, c.end);
        ASSERT_EQ(ranges.mSize, int(c.ranges.size()));
        for (int i = 0; i < ranges.mSize; ++i)
            EXPECT_EQ(std::make_pair(ranges[i].min, ranges[i].max), c.ranges[i]);
        DCArray<String> pieces;
        pieces.Push_Back(String("stale"));
        DCArray<Range> retrieved;
        RetrieveMarkedText(c.text, pieces, c.begin, c.end, &retrieved);
        EXPECT_EQ(retrieved.mSize, ranges.mSize);
        ASSERT_EQ(pieces.mSize, int(c.pieces.size()));
        for (int i = 0; i < pieces.mSize; ++i)
            EXPECT_EQ(std::string(pieces[i].c_str()), c.pieces[i]);
        RetrieveMarkedText(c.text, pieces, c.begin, c.end, nullptr);
        EXPECT_EQ(pieces.mSize, int(c.pieces.size()));
    }

    const struct {
        const char* text;
        const char* clean;
    } comments[] = {
        {"Go [aside] now", "Go now"},      // the blanks on both sides collapse to one
        {"Go. [aside]  now", "Go.  now"},  // two stay after a full stop
        {"[aside]now", "now"},
        {"Go {wave}", "Go"},             // the blank left at the end is trimmed
        {"a ] [b] {c} d", "a ] [b] d"},  // an end before the first begin stops that kind only
        {"[a [b] c] d", "c] d"},         // cut at the first end; the leading blank trimmed
        {"keep [open", "keep [open"},
        {"  [director: slowly] Hello {look at door} there.  ", "Hello there."},
        {"[quietly] Welcome {wave} to the demo.", "Welcome to the demo."},
        {"\t{s 2.5}\r\n", ""},
    };
    for (const auto& c : comments) {
        String text = c.text;
        RemoveAllComments(text);
        EXPECT_EQ(text, c.clean) << c.text;
    }
}

// The helpers agree with tools/fixtures/markup_model.py, written from the rules alone, on the
// texts it generates (tests/data/markup/markup_cases.txt: the rules' cases, then random texts of
// markers, letters in both cases, full stops, blanks, tabs and line feeds).
TEST(MarkedText, AgreesWithTheReferenceModel)
{
    auto unescape = [](const std::string& field) {
        std::string out;
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '\\' || i + 1 == field.size()) {
                out += field[i];
                continue;
            }
            const char code = field[++i];
            out += code == 't'   ? "\t"
                   : code == 'n' ? "\n"
                   : code == 'r' ? "\r"
                   : code == 's' ? " "
                   : code == '0' ? ""
                                 : "\\";
        }
        return out;
    };
    auto split = [](const std::string& line, char separator) {
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + 1)
            fields.push_back(line.substr(from, at - from));
        fields.push_back(line.substr(from));
        return fields;
    };
    std::istringstream cases(zqtest::MemoryFileSysScope::ReadFixture("markup/markup_cases.txt"));
    std::string line;
    ASSERT_TRUE(std::getline(cases, line));
    std::vector<std::pair<std::string, std::string>> markers;
    for (const std::string& set : split(line, '\t')) {
        if (set == "markers")
            continue;
        const std::vector<std::string> both = split(set, ',');
        ASSERT_EQ(both.size(), 2u) << set;
        markers.emplace_back(unescape(both[0]), unescape(both[1]));
    }
    ASSERT_EQ(markers.size(), 6u);
    int texts = 0;
    while (std::getline(cases, line)) {
        const std::vector<std::string> fields = split(line, '\t');
        ASSERT_EQ(fields.size(), 2 + 2 * markers.size()) << line;
        const std::string text = unescape(fields[0]);
        SCOPED_TRACE(fields[0]);
        String clean(text.c_str());
        RemoveAllComments(clean);
        EXPECT_EQ(std::string(clean.c_str()), unescape(fields[1]));
        for (size_t m = 0; m < markers.size(); ++m) {
            DCArray<String> pieces;
            DCArray<Range> ranges;
            RetrieveMarkedText(String(text.c_str()), pieces, markers[m].first.c_str(), markers[m].second.c_str(),
                               &ranges);
            std::string gotRanges;
            std::vector<std::string> gotPieces, wantPieces;
            for (int i = 0; i < ranges.mSize; ++i)
                gotRanges += (i ? " " : "") + std::to_string(ranges[i].min) + "-" + std::to_string(ranges[i].max);
            for (const String& piece : pieces)
                gotPieces.push_back(piece.c_str());
            if (fields[3 + 2 * m] != "-") {
                for (const std::string& item : split(fields[3 + 2 * m], ' '))
                    wantPieces.push_back(unescape(item));
            }
            EXPECT_EQ(gotRanges.empty() ? "-" : gotRanges, fields[2 + 2 * m]) << "markers " << m;
            EXPECT_EQ(gotPieces, wantPieces) << "markers " << m;
            EXPECT_EQ(pieces.mSize, ranges.mSize);
        }
        ++texts;
    }
    EXPECT_EQ(texts, 3000);
}

}  // namespace
