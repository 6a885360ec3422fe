// The files of tools/fixtures/make_dlog_fixtures.py: each reads as the generator modelled it and is
// written back byte for byte as the generator's "written_" form; graphs load through the object
// cache, answer the language folder and follow the game language.

#include "DialogTestHelpers.h"

#include "dialog/DlgLine.h"
#include "dialog/DlgSystemSettings.h"
#include "engine/EngineLanguageServices.h"
#include "game_state/Note.h"
#include "language/ForeignHandle.h"
#include "language/LanguageServices.h"

#include <functional>

namespace zqtest {
namespace {

using DlgFileTest = DialogTest;

// Each fixture is read and written back through its row's round trip, and the result must equal
// the "written_" fixture of the same name; a mismatch fails only that row's expectation, and the
// loop goes on to the remaining files.
TEST_F(DlgFileTest, EveryFixtureReadsAndIsWrittenBackByteForByte)
{
    // A row pairs a fixture name with a lambda that fixes the type the file is read as; each
    // lambda captures this because RoundTrip is a member of the test fixture.
    struct Row {
        const char* mFile;
        std::function<std::string(const std::string&)> mRoundTrip;
    };
    const Row rows[] = {
        {"empty.dlog", [this](const std::string& file) { return RoundTrip<Dlg>(file); }},
        {"chains.dlog", [this](const std::string& file) { return RoundTrip<Dlg>(file); }},
        {"conditional.dlog", [this](const std::string& file) { return RoundTrip<Dlg>(file); }},
        {"flow.dlog", [this](const std::string& file) { return RoundTrip<Dlg>(file); }},
        {"guard.rule", [this](const std::string& file) { return RoundTrip<Rule>(file); }},
        {"empty.rule", [this](const std::string& file) { return RoundTrip<Rule>(file); }},
        {"settings_v1.dss", [this](const std::string& file) { return RoundTrip<DlgSystemSettings>(file); }},
        {"lines.dlglines", [this](const std::string& file) { return RoundTrip<DlgLineCollection>(file); }},
        {"letter.note", [this](const std::string& file) { return RoundTrip<Note>(file); }},
        {"notes.ncol", [this](const std::string& file) { return RoundTrip<NoteCollection>(file); }},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE adds the file name to any failure raised in this iteration, so a byte
        // mismatch says which fixture it came from.
        SCOPED_TRACE(row.mFile);
        const std::string written = row.mRoundTrip(row.mFile);
        // The whole written byte string is compared with the expected file's contents.
        EXPECT_TRUE(written == Fixture(std::string("written_") + row.mFile));
    }
    // No damage, repair or warning is reported (only the missing settings and presentation sets).
    for (const char* text : {"damaged", "Fixing", "Warning", "incorrect"})
        EXPECT_TRUE(mEntries.With(text).empty()) << text;
}

// chains.dlog is read into a local graph and its header, folders, one chain's links and its
// embedded language database are checked; then a second file is read into the same object.
TEST_F(DlgFileTest, AGraphReadsAsModelled)
{
    // Each file is added before Read is asked for it.
    AddFixture("chains.dlog");
    Dlg dlg;
    ASSERT_TRUE(Read("chains.dlog", dlg));
    EXPECT_EQ(dlg.GetID(), Id(kG));
    EXPECT_EQ(dlg.mName, "chains.dlog");
    EXPECT_EQ(dlg.mChronology, 4);
    EXPECT_EQ(dlg.mDefFolderID, Id(kG + 1));
    EXPECT_EQ(uint32_t(dlg.mProjectID), 3u);
    EXPECT_EQ(dlg.mResourcePath, "dialogs\\chains");
    // These ASSERTs end the test before mFolders[0] and mChildren[1] are indexed if the counts
    // differ.
    ASSERT_EQ(dlg.mFolders.mSize, 2);
    ASSERT_EQ(dlg.mNodes.mSize, 9);
    EXPECT_EQ(dlg.mFolders[0]->mName, Symbol("first"));
    ASSERT_EQ(dlg.mFolders[0]->mChildren.mSize, 2);
    EXPECT_EQ(dlg.mFolders[0]->mChildren[1]->mLink.GetID(), Id(kG + 20));
    EXPECT_EQ(dlg.mFolders[0]->mChildren[1]->GetClassID(), 105);

    // The second chain: Start (first in chain, after its head) -> Text -> Exit.
    Ptr<DlgNode> start = dlg.FindNode(Id(kG + 20));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->GetClassID(), 11);
    EXPECT_TRUE(start->mFlags.Test(DlgNode::eFirstInChain));
    EXPECT_EQ(start->GetPrevChainHeadID(), Id(kG + 101));
    EXPECT_EQ(start->mNext.GetID(), Id(kG + 21));
    auto* text = dynamic_cast<DlgNodeText*>(dlg.FindNode(Symbol("line1")).Get());
    ASSERT_NE(text, nullptr);
    // The text's language id packs three fields by shifting: (3 << 21) | (5 << 12) | 2 = 6291456 +
    // 20480 + 2 = 6311938. The same packing with low field 1 is the line looked up at 460, and
    // with 9 the collection line at 545.
    EXPECT_EQ(uint32_t(text->mLangResProxy.mID), (3u << 21) | (5u << 12) | 2u);
    EXPECT_EQ(text->mChainContextTypeID, 3);
    // The text's chain context type 3 reappears as the type its next link requires; the exit node
    // carries 2 and has no next node.
    EXPECT_EQ(text->mNext.mRequiredCCType, 3);
    Ptr<DlgNode> exit = dlg.FindNode(Id(kG + 22));
    EXPECT_EQ(exit->mChainContextTypeID, 2);
    EXPECT_TRUE(exit->mNext.GetID().IsNull());

    // The embedded language database and its line.
    EXPECT_EQ(dlg.GetLangDB(), &dlg.mLangDB);
    ASSERT_NE(dlg.mLangDB.FindLine((3u << 21) | (5u << 12) | 1u), nullptr);
    // FindDlgByLanguageDB maps a database back to the graph that embeds it, here the local dlg
    // itself.
    EXPECT_EQ(Dlg::FindDlgByLanguageDB(dlg.mLangDB).Get(), &dlg);

    // Reading again into the same graph keeps only the second file's objects.
    AddFixture("conditional.dlog");
    // Reading into a used graph replaces its contents: the counts drop to the conditional file's 6
    // nodes and 1 folder, chains.dlog's node kG+20 is gone, and so are its language resources.
    ASSERT_TRUE(Read("conditional.dlog", dlg));
    EXPECT_EQ(dlg.mNodes.mSize, 6);
    EXPECT_EQ(dlg.mFolders.mSize, 1);
    EXPECT_FALSE(dlg.FindNode(Id(kG + 20)));
    EXPECT_TRUE(dlg.mLangDB.mLanguageResources.empty());
}

// The conditional kG+152 holds three cases, reached here by position (0 and 2) and by id (kG+202).
TEST_F(DlgFileTest, ConditionsPropertiesAndCasesReadAsModelled)
{
    AddFixture("conditional.dlog");
    Dlg dlg;
    ASSERT_TRUE(Read("conditional.dlog", dlg));
    auto* conditional = dynamic_cast<DlgNodeConditional*>(dlg.FindNode(Id(kG + 152)).Get());
    ASSERT_NE(conditional, nullptr);
    ASSERT_EQ(conditional->mCases.mChildren.mSize, 3);
    // FindChildSet under the cases key answers the node's own mCases member, not a copy.
    EXPECT_EQ(conditional->FindChildSet(DlgNodeConditional::msChildKeyCases).Get(), &conditional->mCases);

    DlgConditionalCase* rich = conditional->mCases.GetChild<DlgConditionalCase>(0);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->mName, Symbol("rich"));
    ASSERT_TRUE(rich->mVisCond.HasVisRule(true));
    // The ASSERT on HasVisRule(true) guards the dereference of mpVisRule on this line.
    Rule& rule = *rich->mVisCond.mpVisRule;
    EXPECT_EQ(rule.mFlags.mFlags, 5);
    EXPECT_EQ(rule.mhLogicProps.GetHandleObjectInfo(), GameLogic::GetProperties().GetHandleObjectInfo());
    // Coins is set in the game logic properties the rule's handle points at, after which the
    // rule's conditions pass.
    GameLogic::GetProperties()->SetKeyValue<int>(Symbol("Coins"), 5);
    EXPECT_TRUE(rule.TestConditions());
    // Read from "conditional.dlog": the rule's runtime set is named after the file.
    EXPECT_TRUE(rule.mhRuntimeProps.GetObjectName().IsEquivalentTo("conditional:  "));

    DlgConditionalCase* poor = conditional->mCases.FindChild<DlgConditionalCase>(Id(kG + 202));
    ASSERT_NE(poor, nullptr);
    EXPECT_EQ(poor->mDlgObjectProps.mFlags.mFlags, 7);
    EXPECT_EQ(*poor->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)
                   ->GetKeyValue<String>(Symbol("Choice Display Text"), false),
              "Ask");
    EXPECT_EQ(
        *poor->mDlgObjectProps.GetProps(DlgObjectProps::eProductionProps)->GetKeyValue<int>(Symbol("Take"), false), 2);
    EXPECT_FALSE(poor->mVisCond.HasVisRule(false));

    DlgConditionalCase* never = conditional->mCases.GetChild<DlgConditionalCase>(2);
    ASSERT_NE(never, nullptr);
    EXPECT_TRUE(never->mVisCond.mbDiesOff);
    EXPECT_EQ(never->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x800);
    EXPECT_EQ(never->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals, 10);
    EXPECT_EQ(never->mVisCond.mScriptVisCond, "return true");
    EXPECT_TRUE(never->mLink.GetID().IsNull());
    // Position 3, past the three cases, yields null.
    EXPECT_EQ(conditional->mCases.GetChild<DlgConditionalCase>(3), nullptr);  // out of range

    // A case's parent object is its conditional, and the graph finds cases by name as well as by
    // id.
    EXPECT_EQ(dlg.FindIDParentObj(Id(kG + 202)), Id(kG + 152));
    EXPECT_EQ(dlg.FindChild(Symbol("poor")).Get(), poor);
    EXPECT_EQ(dlg.FindChild(Id(kG + 203)).Get(), never);
}

// The four fixtures are added up front; each is then read into a fresh object of its type.
TEST_F(DlgFileTest, RulesLinesNotesAndSettingsReadAsModelled)
{
    for (const char* file : {"guard.rule", "lines.dlglines", "letter.note", "settings_v1.dss"})
        AddFixture(file);
    Rule rule;
    ASSERT_TRUE(Read("guard.rule", rule));
    EXPECT_EQ(rule.mName, "Guard.Door");
    EXPECT_EQ(rule.mFlags.mFlags, 0x23);
    EXPECT_EQ(rule.mAgentCategory, "guards");
    // The unnamed logic item is looked up by an empty name; a second item named Anna exists beside
    // it.
    LogicGroup::LogicItem* logic = rule.mConditions.GetItem("", false);
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->mKeyComparisonList[Symbol("Coins")], 4);
    EXPECT_TRUE(logic->mKeyNegateList[Symbol("Name")]);
    EXPECT_EQ(*logic->GetKeyValue<String>(Symbol("Name"), false), "abc");
    EXPECT_NE(rule.mConditions.GetItem("Anna", false), nullptr);
    EXPECT_EQ(rule.mElse.mOperator, 2);
    EXPECT_EQ(rule.mElse.mLogicGroups.mSize, 1);
    // The expected runtime set name is built from the file stem and the rule's name without its
    // dot, then lowercased before comparison.
    EXPECT_EQ(rule.mhRuntimeProps.GetObjectName(), String("guard:  GuardDoor").AsLower());

    DlgLineCollection lines;
    ASSERT_TRUE(Read("lines.dlglines", lines));
    std::vector<int> keys;
    // The keys come out ascending, 1, 4, 9, as the expectation below requires.
    for (const auto& entry : lines.mLines)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<int>{1, 4, 9}));
    ASSERT_NE(lines.GetLine(9), nullptr);
    EXPECT_EQ(lines.GetLine(9)->miUniqueID, 9);
    EXPECT_EQ(uint32_t(lines.GetLine(9)->mLangResProxy.mID), (3u << 21) | (5u << 12) | 9u);
    // Key 2 lies between existing keys but has no line, so the lookup is null.
    EXPECT_EQ(lines.GetLine(2), nullptr);
    lines.Clear();
    EXPECT_TRUE(lines.mLines.empty());
    // After Clear the next unique id starts again at 1.
    EXPECT_EQ(lines.GetNextUniqueID(false), 1);

    Note note;
    ASSERT_TRUE(Read("letter.note", note));
    EXPECT_EQ(note.mName, "Letter");
    EXPECT_EQ(note.miUniqueID, 4);
    EXPECT_EQ(note.miNextUniqueID, 40);
    ASSERT_EQ(note.mEntries.mSize, 2);
    EXPECT_EQ(note.mEntries[1]->miUniqueID, 7);
    EXPECT_EQ(note.mEntries[1]->mStamp.mYday, 31);
    EXPECT_EQ(note.mEntries[1]->mStamp.mYear, 125);

    // Version-1 groups are moved up by 999; an unset id takes the map's next.
    DlgSystemSettings settings;
    // Of the user groups, the first ends at category 1001 with version 2, while the second keeps
    // 100 and takes unique id 1; the production group ends at 1000.
    ASSERT_TRUE(Read("settings_v1.dss", settings));
    ASSERT_EQ(settings.mPropsMapUser.mGroupDefs.mSize, 2);
    EXPECT_EQ(settings.mPropsMapUser.mGroupDefs[0]->mGroupCat, 1001);
    EXPECT_EQ(settings.mPropsMapUser.mGroupDefs[0]->mVer, 2);
    EXPECT_EQ(settings.mPropsMapUser.mGroupDefs[1]->mGroupCat, 100);
    EXPECT_EQ(settings.mPropsMapUser.mGroupDefs[1]->miUniqueID, 1);
    EXPECT_EQ(settings.mPropsMapProduction.mGroupDefs[0]->mGroupCat, 1000);
    // A props map kind the settings do not hold answers null.
    EXPECT_EQ(settings.GetPropsMap(DlgObjectProps::eExtraProps), nullptr);
}

TEST_F(DlgFileTest, GraphsLoadThroughTheCacheAndAnswerTheLanguageFolder)
{
    // Load goes through the object cache and returns a handle; ObjectPointer gives the graph it
    // holds.
    Handle<Dlg> graph = Load("chains.dlog");
    Dlg* dlg = graph.ObjectPointer();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->mName, graph.GetObjectName());  // the resource's name replaces the stored one
    // The "dlog" extension resolves to the description of Handle<Dlg>'s class.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("dlog"), Handle<Dlg>::GetClass());
    // The language folder's stand-in gives way to the real graph's handle.
    EXPECT_EQ(ForeignHandleClass(eForeignHandle_Dlg),
              MetaClassDescription_Typed<Handle<Dlg>>::GetMetaClassDescription());

    // The language services answer a graph's database by handle and a graph's name by database: an
    // empty name for a database no graph owns, null for a handle of another type.
    LanguageDialogServices& answers = LanguageDialogServices::Get();
    EXPECT_EQ(answers.GetLangDB(graph), &dlg->mLangDB);
    EXPECT_EQ(answers.FindDlgNameByLanguageDB(dlg->mLangDB), graph.GetObjectName());
    LanguageDB other;
    EXPECT_EQ(answers.FindDlgNameByLanguageDB(other), "");
    EXPECT_EQ(answers.GetLangDB(Handle<PropertySet>()), nullptr);
    // A line of the graph is found by its id through the global search.
    EXPECT_NE(LanguageDB::FindResourceGlobal((3u << 21) | (5u << 12) | 1u, nullptr, false), nullptr);
}

// Both per-language files get the same contents; only their names, talk_<language>.landb, differ.
TEST_F(DlgFileTest, APerLanguageDatabaseFollowsTheGameLanguage)
{
    const std::string lines = MemoryFileSysScope::ReadFixture("language/lines.landb");
    AddFile("talk_german.landb", lines);
    AddFile("talk_french.landb", lines);
    Dlg dlg;
    dlg.mName = "talk.dlog";
    // With eLocalizedLangDB set, setting a game language gives the graph a separate database
    // instead of its embedded one.
    dlg.mFlags.Set(Dlg::eLocalizedLangDB);
    EngineDialogServices::Get().DlgSetGameLanguage("German");
    // The file name is the graph name's stem plus the lowercased language: "talk.dlog" with
    // "German" gives talk_german.landb.
    EXPECT_EQ(dlg.mhLocalizedLangDB.GetObjectName(), "talk_german.landb");
    LanguageDB* german = dlg.GetLangDB();
    ASSERT_NE(german, nullptr);
    EXPECT_NE(german, &dlg.mLangDB);
    // The handle's record is kept so the next step can show that the same language does not reload
    // it.
    HandleObjectInfo* record = dlg.mhLocalizedLangDB.GetHandleObjectInfo();
    // The same language again changes nothing; another reloads.
    Dlg::SetGameLanguage("german");
    EXPECT_EQ(dlg.mhLocalizedLangDB.GetHandleObjectInfo(), record);
    EXPECT_EQ(dlg.GetLangDB(), german);
    Dlg::SetGameLanguage("french");
    EXPECT_EQ(dlg.mhLocalizedLangDB.GetObjectName(), "talk_french.landb");
    EXPECT_NE(dlg.GetLangDB(), german);
    // A language without its file: the graph's own database.
    Dlg::SetGameLanguage("korean");
    // For a language with no file, GetLangDB falls back to the embedded mLangDB.
    EXPECT_EQ(dlg.GetLangDB(), &dlg.mLangDB);

    // The debugging mode preference reaches the dialog preferences.
    EngineDialogServices::Get().DlgSetDebuggingMode(true);
    EXPECT_TRUE(DlgPrefs::msDebuggingMode);
    // The flag is static and outlives this test, so it is turned off again here.
    EngineDialogServices::Get().DlgSetDebuggingMode(false);
}

}  // namespace
}  // namespace zqtest
