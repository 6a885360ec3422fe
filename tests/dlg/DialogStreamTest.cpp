// The "dlg" stream against tools/fixtures/make_dlg_fixtures.py's files: what reading gives, and
// that writing a read resource back gives the generator's bytes for it (after the removals of
// unreferenced elements and the upgrade of older branches); the removal lines byte for byte.

#include "DlgTestHelpers.h"

#include "game_state/Rule.h"

#include <cstdlib>
#include <fstream>

namespace {

using dlgtest::DlgTest;

// Adds nothing to DlgTest, so every test below starts from the same base fixture and uses its
// LoadFixture, Write, Fixture and LinesOf helpers.
class DialogStream : public DlgTest {};

TEST_F(DialogStream, FixturesWriteBackAsTheGeneratorsBytes)
{
    // Each case pairs a fixture to read with the generator's file that writing it back must
    // reproduce byte for byte.
    const struct {
        const char* fixture;
        const char* written;
    } cases[] = {
        {"empty.dlg", "written_empty.dlg"},
        {"full.dlg", "written_full.dlg"},
        {"old_branch.dlg", "written_old_branch.dlg"},
        {"unreferenced.dlg", "written_unreferenced.dlg"},
    };
    for (const auto& c : cases) {
        // All four cases share one set of assertions, so the trace labels any failure with the
        // fixture's name.
        SCOPED_TRACE(c.fixture);
        DialogResource* res = LoadFixture(c.fixture);
        ASSERT_NE(res, nullptr);
        // Each case writes to its own name, for example "out_full.dlg" for full.dlg.
        const std::string out = "out_" + std::string(c.fixture);
        const std::string written = Write(*res, out.c_str());
        // A mismatch reports only the boolean here, without printing both byte strings; the dump
        // below is how to get the bytes.
        EXPECT_TRUE(written == Fixture(c.written));
        // Only when ZQ_DLG_DUMP names a folder and the bytes differ, the written bytes are saved
        // there under the expected file's name, for example "<dir>/written_full.dlg". Binary mode
        // keeps them unchanged so they can be compared with the fixture.
        if (const char* dump = std::getenv("ZQ_DLG_DUMP"); dump && written != Fixture(c.written))
            std::ofstream(std::string(dump) + "/" + c.written, std::ios::binary) << written;
    }
}

}  // namespace

namespace {

TEST_F(DialogStream, FullFixtureReadsAsStated)
{
    DialogResource* res = LoadFixture("full.dlg");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->mName, String("full.dlg"));
    EXPECT_EQ(res->miNextItemID, 8);
    EXPECT_EQ(res->miNextChoreID, 4);
    EXPECT_EQ(res->mProjectID, 7);
    EXPECT_EQ(res->mResourcePath, String("dialogs\\full.dlg"));
    EXPECT_EQ(uint32_t(res->mTaskID), 3u);
    EXPECT_EQ(res->mSoloItems.mSize, 2);
    // The six element maps are counted in the order dialogs, branches, items, exchanges, lines,
    // texts, and compared as one vector so a failure shows all six counts together.
    const size_t sizes[] = {res->mResDialogs.size(),   res->mResBranches.size(), res->mResItems.size(),
                            res->mResExchanges.size(), res->mResLines.size(),    res->mResTexts.size()};
    EXPECT_EQ(std::vector<size_t>(std::begin(sizes), std::end(sizes)), (std::vector<size_t>{1, 2, 7, 5, 5, 2}));

    // The dialog is found by name in another case: it is the one reported as "Greeting" in the
    // style-guide warning of the visibility tests.
    Ptr<DialogDialog> dialog = res->GetDialog("GREETING");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->mDescriptiveName, String("the first meeting"));
    EXPECT_EQ(dialog->mhBackgroundChore.GetObjectName(), String("greeting_bg.chore"));
    // An empty style-guide array is kept as one.
    EXPECT_TRUE(dialog->mbHasStyleGuides);
    ASSERT_NE(dialog->mpStyleGuides, nullptr);
    EXPECT_EQ(dialog->mpStyleGuides->mSize, 0);
    // The dialog has no rule after reading; the next test makes one on demand through GetRule.
    EXPECT_EQ(dialog->mpRule, nullptr);

    Ptr<DialogBranch> start = dialog->GetStartBranch();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->mEnterScript, String("StartEnter()"));
    EXPECT_TRUE(start->mPersistBGChore);
    EXPECT_EQ(start->GetEnterItemAt(0)->mName, String("Hello"));
    EXPECT_EQ(start->GetExitItemAt(0)->mName, String("Bye"));

    Ptr<DialogItem> ask = start->GetItemAt(0);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->mPlaybackMode.mVal, 3);
    EXPECT_EQ(ask->mExitTrigger, 1);
    EXPECT_EQ(ask->mBranchLink, String("Farewell"));
    EXPECT_EQ(ask->mDispTextProxy.GetText(false), String("Ten letter"));
    EXPECT_EQ(ask->mUserData, Symbol("ship"));
    EXPECT_TRUE(start->GetItemAt(1)->mhTexture.GetObjectName() == String("choice.d3dtx"));
    Ptr<DialogItem> wave = res->GetSoloItemAt(1);
    EXPECT_TRUE(wave->mbCutscene);
    EXPECT_FALSE(wave->mbAllowAutoActing);
    // Item 7 is the only item of branch Farewell, which ask links to.
    EXPECT_TRUE(res->GetRes<DialogItem>(7)->mbFallbackModeOn);
    EXPECT_EQ(res->GetRes<DialogItem>(7)->mFallbackInput, 2);

    // Rules: named after the resource and the element when kept; an empty one has no name.
    ASSERT_NE(ask->mpRule, nullptr);
    // A kept rule is named "<resource>:<element name>", here "full.dlg:" followed by the item's
    // name.
    EXPECT_EQ(ask->mpRule->mName, String("full.dlg:Ask about the ship"));
    EXPECT_FALSE(ask->mpRule->IsEmpty());
    Ptr<DialogItem> bye = start->GetExitItemAt(0);
    ASSERT_NE(bye->mpRule, nullptr);
    // The exit item still carries a rule after reading, but an empty one; writing drops it, as the
    // next test shows.
    EXPECT_TRUE(bye->mpRule->IsEmpty());
    EXPECT_EQ(bye->mpRule->mName, String());
    // The text is asked for as "notice", but its rule carries the element's own name, "Notice".
    EXPECT_EQ(res->GetText("notice")->mpRule->mName, String("full.dlg:Notice"));

    Ptr<DialogExchange> ship = ask->GetExchangeAt(0);
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->mElems.mSize, 3);
    EXPECT_EQ(ship->mElems[1].mType, 2);
    EXPECT_EQ(ship->mhChore.GetObjectName(), String("ship.chore"));
    EXPECT_EQ(ship->mEnterScript, String("Ship()"));
    Ptr<Note> note = ship->mNotes.GetNote(1);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->mName, String("staging"));
    ASSERT_EQ(note->mEntries.mSize, 2);
    EXPECT_EQ(note->mEntries[1]->mText, String("Louder."));
    EXPECT_EQ(note->mEntries[0]->mStamp.mYday, 60);
    Ptr<DialogExchange> solo = wave->GetExchangeAt(0);
    // This solo exchange's single guide is the one the style merge gives exchange 5 for actor
    // "hero".
    EXPECT_EQ(res->GetSoloItemAt(0)->GetExchangeAt(0)->mpStyleGuides->mSize, 1);

    // Parents, by unique id, set from the dialogs and solo items down.
    EXPECT_EQ(uint32_t(start->mParentUID), 100u);
    EXPECT_EQ(uint32_t(ask->mParentUID), 110u);
    EXPECT_EQ(uint32_t(bye->mParentUID), 110u);
    EXPECT_EQ(uint32_t(ship->mParentUID), 130u);
    EXPECT_EQ(uint32_t(ship->GetLineAt(1)->mParentUID), 150u);
    EXPECT_EQ(uint32_t(res->GetSoloItemAt(0)->GetExchangeAt(0)->mParentUID), 140u);
    // Top-level elements, a solo item and a free-standing text, have parent id 0.
    EXPECT_EQ(uint32_t(res->GetSoloItemAt(0)->mParentUID), 0u);
    EXPECT_EQ(uint32_t(res->GetText("sign")->mParentUID), 0u);
    // Every line points back to the resource that read it.
    for (auto& entry : res->mResLines)
        EXPECT_EQ(entry.second->mpResource.Get(), res);
}

TEST_F(DialogStream, WritingDropsTheRulesOfLinesAndEmptyRules)
{
    DialogResource* res = LoadFixture("full.dlg");
    ASSERT_NE(res, nullptr);
    Ptr<DialogLine> line = res->GetRes<DialogLine>(2);
    Ptr<DialogItem> bye = res->GetRes<DialogItem>(4);
    ASSERT_NE(line->mpRule, nullptr);
    // Writing changes the resource in memory as well as producing bytes: the checks below look at
    // the same elements afterwards.
    Write(*res, "out.dlg");
    EXPECT_EQ(line->mpRule, nullptr);
    // The flag is cleared together with the pointer, so the two keep agreeing.
    EXPECT_FALSE(line->mFlags.Test(DialogBase::eHasRule));
    EXPECT_EQ(bye->mpRule, nullptr);
    EXPECT_FALSE(bye->mFlags.Test(DialogBase::eHasRule));
    // Other rules stay, whatever kind of element holds them.
    EXPECT_NE(res->GetText("Notice")->mpRule, nullptr);
    EXPECT_NE(res->GetRes<DialogExchange>(4)->mpRule, nullptr);
    // An element asked for its rule gets an empty one, which the next write drops again.
    Ptr<DialogDialog> dialog = res->GetDialogAt(0);
    // GetRule creates an empty rule on demand, owned by the dialog, and sets the dialog's eHasRule
    // flag.
    Rule* made = dialog->GetRule();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->mFlags.Test(Rule::eFlagOwnedByDialog));
    EXPECT_TRUE(dialog->mFlags.Test(DialogBase::eHasRule));
    // The rule made above is empty, so the output still equals the generator's written_full.dlg.
    EXPECT_EQ(Write(*res, "again.dlg"), Fixture("written_full.dlg"));
    EXPECT_EQ(dialog->mpRule, nullptr);
}

TEST_F(DialogStream, UnreferencedElementsAreRemovedWithOneLineEach)
{
    // The removal lines are checked right after loading with no write in between, so the removals
    // happen while reading.
    ASSERT_NE(LoadFixture("unreferenced.dlg"), nullptr);
    // One console line each (its line end not kept). Dialog "Unlisted" takes its branch, item, exchange and line along
    // without a word.
    EXPECT_EQ(
        LinesOf("Dialog System"),
        (std::vector<std::string>{"Removing unreferenced dialog Unlisted from resource unreferenced.dlg",
                                  "Removing unreferenced dialog branch stray branch from resource unreferenced.dlg",
                                  "Removing unreferenced dialog item stray item from resource unreferenced.dlg",
                                  "Removing unreferenced dialog exchange from resource unreferenced.dlg",
                                  "Removing unreferenced dialog line Ten letter from resource unreferenced.dlg",
                                  "Removing unreferenced text stray text from resource unreferenced.dlg"}));
    // The loaded resource is fetched again by its file name through a handle, and one element of
    // each kind is left.
    DialogResource* res = Handle<DialogResource>(String("unreferenced.dlg")).ObjectPointer();
    const size_t sizes[] = {res->mResDialogs.size(),   res->mResBranches.size(), res->mResItems.size(),
                            res->mResExchanges.size(), res->mResLines.size(),    res->mResTexts.size()};
    EXPECT_EQ(std::vector<size_t>(std::begin(sizes), std::end(sizes)), (std::vector<size_t>{1, 1, 1, 1, 1, 1}));
}

TEST_F(DialogStream, OlderBranchesKeepTheirSingleItemsInTheLists)
{
    DialogResource* res = LoadFixture("old_branch.dlg");
    ASSERT_NE(res, nullptr);
    Ptr<DialogBranch> branch = res->GetRes<DialogBranch>(1);
    // Enter item 7 follows the one listed; exit item 8 was listed already and stays once.
    EXPECT_EQ(std::vector<int>(branch->mEnterItems.mpStorage, branch->mEnterItems.mpStorage + 2),
              (std::vector<int>{3, 7}));
    EXPECT_EQ(branch->mEnterItems.mSize, 2);
    ASSERT_EQ(branch->mExitItems.mSize, 1);
    EXPECT_EQ(branch->mExitItems[0], 8);
    // Once the single enter and exit items have been merged into the lists, their single-item ids
    // are cleared.
    EXPECT_EQ(branch->mEnterItemID, 0);
    EXPECT_EQ(branch->mExitItemID, 0);
    // Upgrading an older branch writes nothing to the console, unlike the removals.
    EXPECT_TRUE(LinesOf("Dialog System").empty());
}

}  // namespace
