// The element classes on the full fixture: lookups, positional accessors, exchange elements,
// shifting, removals, editor names, language ids, the playback mode's texts, the default sets made
// at start-up and collecting the tree by following references.

#include "DlgTestHelpers.h"

#include "game_state/Rule.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

namespace {

using dlgtest::DlgTest;

// Each test starts from a freshly loaded full.dlg resource with the captured log emptied, so edits
// made by one test never reach another. Elements are reached through the resource by name,
// position, unique id or resource id, and several tests rewrite id lists directly to set up orders
// before calling the code under check. Lines() holds what the code logged since the last
// ClearLines, and tests that expect quiet operations check that it stays empty.
class DialogElements : public DlgTest {
protected:
    // A fatal assertion here stops the test body from running, so every test may dereference mRes
    // without checking it.
    void SetUp() override
    {
        DlgTest::SetUp();
        mRes = LoadFixture("full.dlg");
        ASSERT_NE(mRes, nullptr);
        // Loading may log; clearing afterwards keeps those lines out of the tests that expect
        // Lines() to be empty.
        ClearLines();
    }

    // Copies the first mSize ints of the list into a vector so gtest can compare and print it; an
    // empty list gives an empty vector.
    std::vector<int> List(const DArray<int>& list)
    {
        return std::vector<int>(list.mpStorage, list.mpStorage + list.mSize);
    }

    DialogResource* mRes = nullptr;
};

TEST_F(DialogElements, LookupsByNameAndUniqueID)
{
    // Name lookup finds the first dialog; "farewell" below fails because that name belongs to a
    // branch, not a dialog.
    EXPECT_EQ(mRes->GetDialog("greeting"), mRes->GetDialogAt(0));
    EXPECT_FALSE(mRes->GetDialog("farewell"));
    // The lookup ignores case: "SIGN" finds the text named "sign", and "FAREWELL" finds the branch
    // "Farewell".
    EXPECT_EQ(mRes->GetText("SIGN")->mName, String("sign"));
    EXPECT_EQ(mRes->GetDialogAt(0)->GetBranch("FAREWELL")->mName, String("Farewell"));
    EXPECT_FALSE(mRes->GetDialogAt(0)->GetBranch("nowhere"));
    // Dialog and line share unique id 100: the dialog comes first.
    EXPECT_EQ(mRes->GetDialogBaseByUniqueID(100), mRes->GetDialogAt(0).Get());
    // An unique id that matches no element gives nullptr rather than a default element.
    EXPECT_EQ(mRes->GetDialogBaseByUniqueID(164), nullptr);
    EXPECT_EQ(mRes->GetDialogBaseByUniqueID(153), mRes->GetRes<DialogExchange>(4).Get());
    EXPECT_EQ(mRes->GetResByUniqueID<DialogLine>(100), mRes->GetRes<DialogLine>(5));
    // ToID maps an element back to its resource id; the second solo item has id 6.
    EXPECT_EQ(mRes->ToID<DialogItem>(mRes->GetSoloItemAt(1).Get()), 6);
    EXPECT_EQ(mRes->GetRes<DialogBranch>(2)->ToResourceID(), 2);
    DialogText stray;
    // An element the resource does not hold maps to id 0.
    EXPECT_EQ(mRes->ToID<DialogText>(&stray), 0);
    // Branch 2 sits at position 1 of the dialog's list; a null pointer is not found and gives -1.
    EXPECT_EQ(mRes->GetDialogAt(0)->GetBranchIndex(mRes->GetRes<DialogBranch>(2)), 1);
    EXPECT_EQ(mRes->GetDialogAt(0)->GetBranchIndex(Ptr<DialogBranch>()), -1);
    // None of the lookups above changed the resource, so its consistency check still passes.
    EXPECT_TRUE(mRes->SanityCheck());
}

TEST_F(DialogElements, PositionalAccessorsOutsideTheirListAnswerNull)
{
    Ptr<DialogDialog> dialog = mRes->GetDialogAt(0);
    Ptr<DialogBranch> start = dialog->GetBranchAt(0);
    Ptr<DialogItem> ask = start->GetItemAt(0);
    Ptr<DialogExchange> ship = ask->GetExchangeAt(0);
    // Each case records whether the accessor returned null. Both negative indexes and the index
    // equal to the list's size are covered, and the label names the failing case.
    const struct {
        const char* what;
        bool null;
    } cases[] = {
        {"dialog -1", !mRes->GetDialogAt(-1)},
        {"dialog 1", !mRes->GetDialogAt(1)},
        {"solo item 2", !mRes->GetSoloItemAt(2)},
        {"text 2", !mRes->GetTextAt(2)},
        {"text -5", !mRes->GetTextAt(-5)},
        {"branch 2", !dialog->GetBranchAt(2)},
        {"item 2", !start->GetItemAt(2)},
        {"enter item 1", !start->GetEnterItemAt(1)},
        {"exit item -1", !start->GetExitItemAt(-1)},
        {"exchange 1", !ask->GetExchangeAt(1)},
        {"line 2", !ship->GetLineAt(2)},
        {"line -1", !ship->GetLineAt(-1)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.null) << c.what;
}

TEST_F(DialogElements, ExchangeElementsOfOtherKindsAreKeptAndSkipped)
{
    Ptr<DialogExchange> ship = mRes->GetRes<DialogExchange>(1);
    // [line 1, kind 2 id 9, line 2]
    EXPECT_EQ(ship->GetNumLines(), 2);
    EXPECT_EQ(ship->GetLineAt(1), mRes->GetRes<DialogLine>(2));
    EXPECT_TRUE(ship->HasElemWithID(2));
    // Id 9 belongs to the kind-2 element, and HasElemWithID does not report it.
    EXPECT_FALSE(ship->HasElemWithID(9));
    DArray<int> ids;
    ship->FilterElems(DialogExchange::ExchangeElemType(2), ids);
    EXPECT_EQ(List(ids), std::vector<int>{9});
    // The second call returns {1, 2} and not {9, 1, 2}, so FilterElems empties the output list
    // before filling it.
    ship->FilterElems(DialogExchange::eExchangeElemLine, ids);
    EXPECT_EQ(List(ids), (std::vector<int>{1, 2}));

    EXPECT_TRUE(ship->RemoveLastLine());
    ASSERT_EQ(ship->mElems.mSize, 2);
    EXPECT_EQ(ship->mElems[1].mID, 9);
    EXPECT_FALSE(mRes->GetRes<DialogLine>(2));
    ship->RemoveAll();
    EXPECT_EQ(ship->mElems.mSize, 0);
    EXPECT_FALSE(mRes->GetRes<DialogLine>(1));
    EXPECT_FALSE(ship->mNotes.GetNote(1));
    // With no line elements left there is nothing to remove, so the call answers false.
    EXPECT_FALSE(ship->RemoveLastLine());
    // Lines go without a word.
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DialogElements, Shifting)
{
    Ptr<DialogDialog> dialog = mRes->GetDialogAt(0);
    Ptr<DialogBranch> start = dialog->GetBranchAt(0);
    Ptr<DialogItem> ask = start->GetItemAt(0);
    Ptr<DialogItem> hello = start->GetEnterItemAt(0);
    // Each case gives a shift call, the answer it should return and the expected orders of the
    // solo items, texts, branches and start's items afterwards. For example, unique id 171 is the
    // second text: shifting it with direction 7 acts as up and turns {1, 2} into {2, 1}. A move
    // past the end of a list can still answer true with nothing moved, as the last-branch case
    // shows.
    const struct {
        const char* what;
        std::function<bool()> shift;
        bool answer;
        std::vector<int> solo, texts, branches, items;
    } cases[] = {
        {"the only dialog up",
         [&] { return mRes->Shift<DialogDialog>(dialog.Get(), DialogBase::eShiftUp); },
         false,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"first solo item down",
         [&] { return mRes->ShiftSoloItem(mRes->GetSoloItemAt(0), DialogBase::eShiftDown); },
         true,
         {6, 5},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"last text down",
         [&] { return mRes->ShiftText(mRes->GetTextAt(1), DialogBase::eShiftDown); },
         false,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"text by unique id, any other direction is up",
         [&] { return mRes->ShiftByUniqueId(171, DialogBase::ShiftDir(7)); },
         true,
         {5, 6},
         {2, 1},
         {1, 2},
         {1, 2}},
        {"unknown unique id",
         [&] { return mRes->ShiftByUniqueId(999, DialogBase::eShiftUp); },
         false,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"branch through its dialog",
         [&] { return start->ShiftSelf(DialogBase::eShiftDown); },
         true,
         {5, 6},
         {1, 2},
         {2, 1},
         {1, 2}},
        {"last branch down: true, nothing moves",
         [&] { return dialog->ShiftSubElem(2, DialogBase::eShiftDown); },
         true,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"offered item through its branch",
         [&] { return ask->ShiftSelf(DialogBase::eShiftDown); },
         true,
         {5, 6},
         {1, 2},
         {1, 2},
         {2, 1}},
        {"an enter item alone in its list",
         [&] { return start->ShiftItem(hello.Get(), DialogBase::eShiftUp); },
         false,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"an id the branch lacks",
         [&] { return start->ShiftSubElem(5, DialogBase::eShiftUp); },
         false,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
        {"a line: true, nothing moves",
         [&] { return mRes->GetRes<DialogLine>(1)->ShiftSelf(DialogBase::eShiftDown); },
         true,
         {5, 6},
         {1, 2},
         {1, 2},
         {1, 2}},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message from the loop body.
        SCOPED_TRACE(c.what);
        // Each case starts from the file's order.
        mRes->mSoloItems.mpStorage[0] = 5, mRes->mSoloItems.mpStorage[1] = 6;
        mRes->mTexts.mpStorage[0] = 1, mRes->mTexts.mpStorage[1] = 2;
        dialog->mBranches.mpStorage[0] = 1, dialog->mBranches.mpStorage[1] = 2;
        start->mItems.mpStorage[0] = 1, start->mItems.mpStorage[1] = 2;
        // The answer and all four orders are checked for every case, so a shift that moves the
        // wrong list also fails.
        EXPECT_EQ(c.shift(), c.answer);
        EXPECT_EQ(List(mRes->mSoloItems), c.solo);
        EXPECT_EQ(List(mRes->mTexts), c.texts);
        EXPECT_EQ(List(dialog->mBranches), c.branches);
        EXPECT_EQ(List(start->mItems), c.items);
    }
}

TEST_F(DialogElements, ShiftingFallsThroughToTheNextListOfTheItem)
{
    Ptr<DialogBranch> start = mRes->GetRes<DialogBranch>(1);
    // Item 2 is the last offered item and also the first of two exit items.
    start->mExitItems.Push_Back(2);
    // The swap places item 2 ahead of the original exit item 4, giving an exit list of {2, 4}.
    std::swap(start->mExitItems.mpStorage[0], start->mExitItems.mpStorage[1]);
    // Item 2 is already last among the offered items and cannot move down there, so the shift goes
    // on to the exit list and moves it below 4.
    EXPECT_TRUE(start->ShiftItem(mRes->GetRes<DialogItem>(2).Get(), DialogBase::eShiftDown));
    EXPECT_EQ(List(start->mItems), (std::vector<int>{1, 2}));
    EXPECT_EQ(List(start->mExitItems), (std::vector<int>{4, 2}));
}

TEST_F(DialogElements, RemovingAContainerRemovesItsTreeQuietly)
{
    Ptr<DialogBranch> start = mRes->GetRes<DialogBranch>(1);
    // An item listed twice, and an id naming nothing: removed once, skipped after.
    start->mItems.Push_Back(1);
    // Id 77 names no item. Together with the second 1 pushed above, it must be skipped while the
    // branch's tree is removed.
    start->mItems.Push_Back(77);
    // RemoveAll removes every listed item together with its exchanges and their lines, then
    // empties the branch's three item lists.
    start->RemoveAll();
    EXPECT_EQ(start->mItems.mSize + start->mEnterItems.mSize + start->mExitItems.mSize, 0);
    for (int id : {1, 2, 3, 4})
        EXPECT_FALSE(mRes->GetRes<DialogItem>(id)) << id;
    for (int id : {1, 2, 3, 4})
        EXPECT_FALSE(mRes->GetRes<DialogExchange>(id)) << id;
    // Every line in the fixture hung below the start branch, so none are left.
    EXPECT_EQ(mRes->mResLines.size(), 0u);
    EXPECT_EQ(mRes->mResItems.size(), 3u);  // the solo items and the fallback item
    // Removing what is gone already is skipped.
    mRes->RemoveResItem(1);
    mRes->RemoveResLine(3);
    // A solo item removed leaves the list too.
    mRes->RemoveResItem(5);
    // Item 5 was a solo item, so removing it also takes id 5 out of mSoloItems.
    EXPECT_EQ(List(mRes->mSoloItems), std::vector<int>{6});
    // Removing the only dialog also removes its branches, leaving mResBranches empty.
    mRes->RemoveResDialog(1);
    EXPECT_EQ(mRes->mDialogs.mSize, 0);
    EXPECT_EQ(mRes->mResBranches.size(), 0u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DialogElements, EditorNames)
{
    // Item 2 is renamed in each case to see which names count as placeholders.
    Ptr<DialogItem> placeholder = mRes->GetRes<DialogItem>(2);
    struct Case {
        const char* name;
        const char* shown;
    };
    // Item 2 has no display text and a first exchange without one: its first line's text shows.
    const Case cases[] = {
        {"Item 12", "Ten letter"}, {"ITEM 3 draft", "Ten letter"}, {"", "Ten letter"},     {"Item 0", "Item 0"},
        {"Item x", "Item x"},      {"Mitem 5", "Ten letter"},      {"Items 5", "Items 5"},
    };
    // As the table shows, a name counts as a placeholder when it is empty or contains "item", a
    // space and a nonzero digit, in any case, even inside "Mitem". "Item 0", "Item x" and "Items
    // 5" are shown as they are.
    for (const Case& c : cases) {
        placeholder->mName = c.name;
        EXPECT_EQ(placeholder->GetEditorName(true), String(c.shown)) << c.name;
    }
    // A placeholder takes the item's own display text first, then the exchange's.
    placeholder->mName = "item 7";
    // Display text 40 resolves to "Only in english.", and the item's own reference wins over its
    // exchange's.
    placeholder->mDispTextProxy.SetID(40);
    EXPECT_EQ(placeholder->GetEditorName(true), String("Only in english."));
    // Id -1 clears the item's reference, so the first exchange's display text 12 is used instead.
    placeholder->mDispTextProxy.SetID(-1);
    placeholder->GetExchangeAt(0)->mDispTextProxy.SetID(12);
    EXPECT_EQ(placeholder->GetEditorName(true), String("Twelve."));
    // A name that is not a placeholder is returned unchanged.
    EXPECT_EQ(mRes->GetRes<DialogItem>(1)->GetEditorName(false), String("Ask about the ship"));
    // Exchanges: their display text, else their first line's.
    EXPECT_EQ(mRes->GetRes<DialogExchange>(1)->GetEditorName(true), String("Forty letters are exactly this long, yes"));
    // Exchange 3 has no display text, so its first line's text is returned as it stands, with the
    // bracketed comment, the braced command and the \r all kept.
    EXPECT_EQ(mRes->GetRes<DialogExchange>(3)->GetEditorName(true),
              String("[smiles] Over there.\rLook! {look at MAX}"));
    // Exchange 5 yields no text at all, so its editor name is empty.
    EXPECT_EQ(mRes->GetRes<DialogExchange>(5)->GetEditorName(true), String());
    EXPECT_EQ(mRes->GetRes<DialogBranch>(1)->GetEditorName(true), String("start"));
    // A line has no editor name of its own and answers empty.
    EXPECT_EQ(mRes->GetRes<DialogLine>(1)->GetEditorName(true), String());
}

TEST_F(DialogElements, LanguageIDs)
{
    // Wraps GetLangIDs so each call starts from an empty list and returns ids in the order they
    // were added.
    auto ids = [](DialogBase& e, bool linesOnly, bool recurse) {
        DArray<int> out;
        e.GetLangIDs(out, linesOnly, recurse);
        return std::vector<int>(out.mpStorage, out.mpStorage + out.mSize);
    };
    DialogItem& ask = *mRes->GetRes<DialogItem>(1);
    // Without recursion the item adds only its own display text id 2. With recursion, when more
    // than lines are asked for, its ids come first, then its exchanges' ids, then their lines'
    // ids.
    EXPECT_EQ(ids(ask, false, false), std::vector<int>{2});
    EXPECT_EQ(ids(ask, true, true), (std::vector<int>{1, 12}));
    EXPECT_EQ(ids(ask, false, true), (std::vector<int>{2, 3, 1, 12}));
    // A branch walks its enter, exit, then offered items; a dialog only when asked to recurse.
    DialogBranch& start = *mRes->GetRes<DialogBranch>(1);
    // A branch holds no language id of its own, so without recursion it adds nothing.
    EXPECT_EQ(ids(start, true, false), std::vector<int>{});
    // Order follows the walk: the enter item's ids, the exit item's, then the offered items'.
    EXPECT_EQ(ids(start, true, true), (std::vector<int>{6, 40, 1, 12, 2}));
    EXPECT_EQ(ids(*mRes->GetDialogAt(0), true, false), std::vector<int>{});
    EXPECT_EQ(ids(*mRes->GetDialogAt(0), true, true), (std::vector<int>{6, 40, 1, 12, 2}));
    // Texts only when more than lines are asked for; a reference that resolves to nothing adds none.
    DialogText& sign = *mRes->GetText("sign");
    // A text adds its id 6 only when lines alone are not asked for.
    EXPECT_EQ(ids(sign, true, false), std::vector<int>{});
    EXPECT_EQ(ids(sign, false, false), std::vector<int>{6});
    DialogLine& line = *mRes->GetRes<DialogLine>(1);
    EXPECT_EQ(ids(line, true, false), std::vector<int>{1});
    // Id 99 resolves to no language resource.
    line.mLangResProxy.SetID(99);
    // The unresolved reference adds nothing, even when recursion is on and more than lines are
    // asked for.
    EXPECT_EQ(ids(line, false, true), std::vector<int>{});

    DialogLangIDCounts counts;
    mRes->GetRes<DialogLine>(3)->mLangResProxy.SetID(12);
    start.GetLangIDCounts(counts, false, true);
    // Counts add one per reference found, so id 12 reaches 2 while display text 2 stays at 1.
    EXPECT_EQ(counts[12], 2);
    EXPECT_EQ(counts[2], 1);
    // The unresolved id 99 gets no entry at all.
    EXPECT_EQ(counts.count(99), 0u);

    // Swapping says so whether or not the line refers to the old id.
    ClearLines();
    // The line refers to 99, not 98, so its id stays 99, but a "Swap" line is still logged.
    line.SwapIDs(98, 5);
    EXPECT_EQ(line.mLangResProxy.GetID(), 99);
    // Here the old id matches, and the reference moves to 5.
    line.SwapIDs(99, 5);
    EXPECT_EQ(line.mLangResProxy.GetID(), 5);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Swap", "Swap"}));
}

TEST_F(DialogElements, PlaybackModeTexts)
{
    MetaClassDescription* cls = MetaClassDescription_Typed<DialogItem::EnumPlaybackMode>::GetMetaClassDescription();
    // Both flag bits must be set on the enum's class description; no other bits are checked.
    EXPECT_EQ(cls->mClassFlags & 0x8008u, 0x8008u);
    const struct {
        const char* text;
        MetaOpResult result;
        int value;
        const char* line;
    } fromText[] = {
        {"shuffle_die_off", eMetaOp_Succeed, 5, nullptr},
        {"first_then_shuffle_repeat_remaining", eMetaOp_Succeed, 6, nullptr},
        {"SHUFFLE_DIE_OFF", eMetaOp_Fail, 1,
         "MetaOperation_FromString: EnumPlaybackMode - Enum value \"SHUFFLE_DIE_OFF\" not found!"},
    };
    // Each case starts from mVal 1, so a failed parse shows the value left untouched. The
    // uppercase spelling fails, so matching is case-sensitive.
    for (const auto& c : fromText) {
        ClearLines();
        DialogItem::EnumPlaybackMode mode;
        mode.mVal = 1;
        String text(c.text);
        EXPECT_EQ(PerformMetaOperation(&mode, cls, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &text),
                  c.result)
            << c.text;
        EXPECT_EQ(mode.mVal, c.value) << c.text;
        EXPECT_EQ(Lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.text;
    }
    // The output string starts as "kept", so a failed conversion shows the string left unchanged.
    const struct {
        int value;
        MetaOpResult result;
        const char* text;
        const char* line;
    } toText[] = {
        {0, eMetaOp_Succeed, "sequential_looping", nullptr},
        {2, eMetaOp_Succeed, "sequential_die_off", nullptr},
        {9, eMetaOp_Fail, "kept", "MetaOperation_Totring: EnumPlaybackMode - Value \"9\" not found!"},
    };
    for (const auto& c : toText) {
        ClearLines();
        DialogItem::EnumPlaybackMode mode;
        mode.mVal = c.value;
        // The same starting text is used in every case, so success must overwrite it fully.
        String text("kept");
        EXPECT_EQ(PerformMetaOperation(&mode, cls, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
                  c.result);
        EXPECT_EQ(text, String(c.text));
        EXPECT_EQ(Lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
    DialogItem::EnumPlaybackMode mode;
    mode.mVal = 0;
    const int four = 4;
    // The conversion info pairs a pointer to the source value with the source's class, here int.
    Meta::ConvertFromInfo info = {&four, MetaClassDescription_Typed<int>::GetMetaClassDescription()};
    EXPECT_EQ(PerformMetaOperation(&mode, cls, nullptr, eMetaOpConvertFrom, Meta::MetaOperation_ConvertFrom, &info),
              eMetaOp_Succeed);
    // Converting from int copies the number directly into mVal.
    EXPECT_EQ(mode.mVal, 4);
}

TEST_F(DialogElements, NewElementsDefaults)
{
    DialogItem item;
    EXPECT_TRUE(item.mbSpoken);
    EXPECT_TRUE(item.mbAllowAutoActing);
    // All three flags must be off; one true flag fails the combined check.
    EXPECT_FALSE(item.mbResetCurExchangeOnBranchReEntry || item.mbFallbackModeOn || item.mbCutscene);
    EXPECT_EQ(item.mPlaybackMode.mVal, 0);
    EXPECT_EQ(item.mExitTrigger, 0);
    EXPECT_EQ(item.mFallbackInput, 0);
    EXPECT_EQ(item.mpResource.Get(), nullptr);
    EXPECT_EQ(DialogLine().mDialogElemType, 0);
    EXPECT_EQ(DialogText().mDialogElemType, 5);
    DialogBranch branch;
    EXPECT_EQ(branch.mEnterItemID + branch.mExitItemID, 0);
    EXPECT_FALSE(branch.mPersistBGChore);
    EXPECT_EQ(DialogBranch::msEnterItemText, String("Enter"));
    EXPECT_EQ(DialogBranch::msExitItemText, String("Exit"));
    // Each of the four command markers is one character, so their concatenation pins down all four
    // at once.
    EXPECT_EQ(DialogResource::msActingCommandBegin + DialogResource::msActingCommandEnd +
                  DialogResource::msDirectorCommentBegin + DialogResource::msDirectorCommentEnd,
              String("{}[]"));
    EXPECT_EQ(DialogExchange::kLangResExtension, String("langres"));
    DialogResource empty;
    EXPECT_EQ(empty.miNextDialogID + empty.miNextChoreID, 2);
    EXPECT_EQ(empty.mProjectID, -1);
    // A copied line takes the other's resource, kind, rule and reference.
    DialogLine copy(*mRes->GetRes<DialogLine>(2));
    // The copy keeps the source line's resource pointer, kind, rule and language reference.
    EXPECT_EQ(copy.mpResource.Get(), mRes);
    EXPECT_EQ(copy.mLangResProxy.GetID(), 12);
    ASSERT_NE(copy.mpRule, nullptr);
    EXPECT_EQ(copy.mpRule->mName, mRes->GetRes<DialogLine>(2)->mpRule->mName);
    // The copy does not take the source's unique id; its uid starts at 0.
    EXPECT_EQ(uint32_t(copy.mUID), 0u);
}

TEST_F(DialogElements, DefaultSetsAfterInitialize)
{
    // Before Initialize runs, no default set exists for items.
    EXPECT_FALSE(DialogItem::GetDefaultProps().ObjectPointer());
    DialogResource::Initialize();
    PropertySet* item = mRes->GetRes<DialogItem>(1)->GetDefaultProperties().ObjectPointer();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*item->GetKeyValue<bool>(Symbol("dlg visible"), false), true);
    EXPECT_EQ(*item->GetKeyValue<int>(Symbol("dlg current exchange index"), false), 0);
    EXPECT_EQ(*item->GetKeyValue<bool>(Symbol("dlg visited"), false), false);
    ASSERT_NE(item->GetKeyValue<DCArray<ZqULong>>(Symbol("dlg used exchange IDs"), false), nullptr);
    EXPECT_EQ(item->GetKeyValue<DCArray<ZqULong>>(Symbol("dlg used exchange IDs"), false)->mSize, 0);
    Set<Symbol> keys;
    item->GetKeys(keys, false);
    // The item's set holds exactly the four keys read above and nothing else.
    EXPECT_EQ(keys.size(), 4u);
    const struct {
        const char* name;
        Handle<PropertySet> set;
    } empties[] = {
        {"Default_Dialog_Dialog.prop", mRes->GetDialogAt(0)->GetDefaultProperties()},
        {"Default_Dialog_Branch.prop", mRes->GetRes<DialogBranch>(1)->GetDefaultProperties()},
        {"Default_Dialog_Exchange.prop", mRes->GetRes<DialogExchange>(1)->GetDefaultProperties()},
        {"Default_Dialog_Line.prop", mRes->GetRes<DialogLine>(1)->GetDefaultProperties()},
    };
    for (const auto& c : empties) {
        ASSERT_NE(c.set.ObjectPointer(), nullptr) << c.name;
        // The object name is compared with the file name in lower case.
        EXPECT_EQ(c.set.GetObjectName(), String(c.name).AsLower()) << c.name;
        keys.clear();
        c.set.ObjectPointer()->GetKeys(keys, false);
        EXPECT_TRUE(keys.empty()) << c.name;
        // Each default set is marked so that it cannot be unloaded.
        EXPECT_TRUE(c.set.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eNotUnloadable)) << c.name;
    }
    // Texts get no default set.
    EXPECT_TRUE(mRes->GetText("sign")->GetDefaultProperties().IsEmpty());
    // Again (a second start): the sets stay, nothing is said.
    DialogResource::Initialize();
    // A second Initialize keeps the existing set; the pointer is the same one read earlier.
    EXPECT_EQ(mRes->GetRes<DialogItem>(1)->GetDefaultProperties().ObjectPointer(), item);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DialogElements, CollectingFollowsReferencesDownToLinesWhenAsked)
{
    MetaClassDescription* lineClass = MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
    // Flag 1 follows references down to the lines. With flag 0 a dialog finds no lines, while a
    // line matches itself and counts 1.
    const struct {
        DialogBase* from;
        int flags;
        size_t found;
    } cases[] = {
        {mRes->GetDialogAt(0).Get(), 1, 5},
        {mRes->GetDialogAt(0).Get(), 0, 0},
        {mRes->GetRes<DialogBranch>(1).Get(), 1, 5},
        {mRes->GetRes<DialogItem>(1).Get(), 1, 2},
        {mRes->GetRes<DialogExchange>(4).Get(), 1, 1},
        {mRes->GetRes<DialogLine>(4).Get(), 0, 1},
    };
    for (const auto& c : cases) {
        // A fresh info per case keeps the found objects from adding up across cases.
        Meta::CollectTypedInfo info(lineClass);
        info.mFlags = c.flags;
        PerformMetaOperation(c.from->GetMetaClassObjPointer(), c.from->GetMetaClassDescription(), nullptr,
                             eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, &info);
        EXPECT_EQ(size_t(info.mpObjects->mSize), c.found) << c.from->GetMetaClassDescription()->mTypeName;
    }
    // The notes below a solo item's exchanges.
    Meta::CollectTypedInfo notes(MetaClassDescription_Typed<NoteCollection>::GetMetaClassDescription());
    // Flag 1 makes the collection descend through the item's exchanges.
    notes.mFlags = 1;
    PerformMetaOperation(mRes->GetRes<DialogItem>(1).Get(),
                         MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription(), nullptr,
                         eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, &notes);
    // Only exchange 1's note collection is found below item 1.
    ASSERT_EQ(notes.mpObjects->mSize, 1);
    EXPECT_EQ((*notes.mpObjects)[0], &mRes->GetRes<DialogExchange>(1)->mNotes);
}

}  // namespace
