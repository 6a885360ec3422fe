// What decides whether elements show and what they play in the background: solo items by name
// and visibility (the item runtime faked), the dependent-branch test and its loops, exchanges by
// their rule, the background chore's one level of inheritance, and actor style guides merged down
// the tree.

#include "DlgTestHelpers.h"

#include "acting/StyleGuideRef.h"
#include "animation/Chore.h"
#include "game_state/GameLogic.h"
#include "game_state/Rule.h"

namespace {

using dlgtest::DlgTest;

class DialogVisibility : public DlgTest {
protected:
    void SetUp() override
    {
        DlgTest::SetUp();
        mRes = LoadFixture("full.dlg");
        ASSERT_NE(mRes, nullptr);
        ClearLines();
    }
    DialogResource* mRes = nullptr;
};

TEST_F(DialogVisibility, SoloItemsByNameInAnyCaseAndByVisibility)
{
    Ptr<DialogItem> first = mRes->GetRes<DialogItem>(5);   // "Wave"
    Ptr<DialogItem> second = mRes->GetRes<DialogItem>(6);  // "WAVE"
    const struct {
        const char* asked;
        bool visibleOnly;
        bool firstHidden;
        DialogItem* answer;
    } cases[] = {
        {"wave", false, false, first.Get()}, {"WaVe", true, false, first.Get()},
        {"wave", true, true, second.Get()},  {"WAVE", false, true, first.Get()},
        {"waves", false, false, nullptr},    {"Nothing to say", false, false, nullptr},
    };
    for (const auto& c : cases) {
        mRuntime.mHidden.clear();
        if (c.firstHidden)
            mRuntime.mHidden.insert("Wave");
        EXPECT_EQ(mRes->GetSoloItem(c.asked, c.visibleOnly).Get(), c.answer) << c.asked << c.visibleOnly;
    }
    // Without a runtime no item instance says it is visible.
    zqtest::ServiceScope<DialogRuntimeServices> none(nullptr);
    EXPECT_FALSE(mRes->GetSoloItem("wave", true));
    EXPECT_FALSE(first->IsInstanceVisible());
}

TEST_F(DialogVisibility, DependentBranchOffersAVisibleOrdinaryItem)
{
    Ptr<DialogItem> dependent = mRes->GetRes<DialogItem>(2);  // depends on "farewell"
    Ptr<DialogItem> fallback = mRes->GetRes<DialogItem>(7);   // Farewell's only item
    const struct {
        const char* what;
        const char* branch;
        bool fallback;
        bool hidden;
        bool answer;
    } cases[] = {
        {"its only visible item is a fallback item", "farewell", true, false, false},
        {"an ordinary visible item", "FAREWELL", false, false, true},
        {"an ordinary item that is not visible", "farewell", false, true, false},
        {"no branch of that name", "gone", false, false, false},
        {"none named", "", true, true, true},
    };
    for (const auto& c : cases) {
        dependent->mDependentVisBranch = c.branch;
        fallback->mbFallbackModeOn = c.fallback;
        mRuntime.mHidden.clear();
        if (c.hidden)
            mRuntime.mHidden.insert("Nothing to say");
        EXPECT_EQ(dependent->TestDependentVisBranch(), c.answer) << c.what;
    }
    // The branch's enter and exit items are not asked.
    dependent->mDependentVisBranch = "start";
    mRuntime.mHidden = {"Ask about the ship", "Item 12"};
    EXPECT_FALSE(dependent->TestDependentVisBranch());
    EXPECT_TRUE(LinesOf("Dialog System").empty());
}

TEST_F(DialogVisibility, ADependentBranchLoopAnswersFalseWithOneLine)
{
    DialogResource* loop = LoadFixture("dependent_loop.dlg");
    ASSERT_NE(loop, nullptr);
    ClearLines();
    // "a" depends on branch "right", whose item "b" depends on branch "left", which offers "a".
    EXPECT_FALSE(loop->GetRes<DialogItem>(1)->TestDependentVisBranch());
    EXPECT_EQ(LinesOf("Dialog System"),
              std::vector<std::string>{"TestDependentVisBranch: the visibility of dialog element \"a\" depends on "
                                       "itself through branch \"right\""});
    // Once out of the loop the elements are free to be asked again.
    ClearLines();
    EXPECT_FALSE(loop->GetRes<DialogItem>(2)->TestDependentVisBranch());
    EXPECT_EQ(LinesOf("Dialog System").size(), 1u);
    loop->GetRes<DialogItem>(2)->mDependentVisBranch = "";
    EXPECT_TRUE(loop->GetRes<DialogItem>(1)->TestDependentVisBranch());
}

TEST_F(DialogVisibility, ExchangesByTheirRule)
{
    GameLogic::Initialize();
    Ptr<DialogExchange> ruled = mRes->GetRes<DialogExchange>(4);  // needs "met_guide" true
    // The element's rule was read before the game logic existed: bind it now.
    ruled->GetRule()->SetLogicProps(GameLogic::GetProperties());
    PropertySet* logic = GameLogic::GetProperties().ObjectPointer();
    ASSERT_NE(logic, nullptr);
    logic->SetKeyValue<bool>(Symbol("met_guide"), false);
    EXPECT_FALSE(ruled->IsInstanceVisible());
    logic->SetKeyValue<bool>(Symbol("met_guide"), true);
    EXPECT_TRUE(ruled->IsInstanceVisible());
    EXPECT_TRUE(mRes->GetRes<DialogExchange>(1)->IsInstanceVisible());
    GameLogic::Shutdown();
}

TEST_F(DialogVisibility, BackgroundChoreInheritsOneLevel)
{
    Ptr<DialogDialog> dialog = mRes->GetDialogAt(0);  // plays "greeting_bg.chore"
    Ptr<DialogBranch> start = dialog->GetBranchAt(0);
    Ptr<DialogItem> ask = start->GetItemAt(0);
    EXPECT_EQ(dialog->GetBackgroundChore(false).GetObjectName(), String("greeting_bg.chore"));
    EXPECT_EQ(start->GetBackgroundChore(true).GetObjectName(), String("greeting_bg.chore"));
    EXPECT_TRUE(start->GetBackgroundChore(false).IsEmpty());
    // An item reaches its branch's chore only, never the dialog's through it.
    EXPECT_TRUE(ask->GetBackgroundChore(true).IsEmpty());
    start->mhBackgroundChore = Handle<Chore>(String("start_bg.chore"));
    EXPECT_EQ(ask->GetBackgroundChore(true).GetObjectName(), String("start_bg.chore"));
    // A chore that failed to load counts as none.
    HandleObjectInfo* record = start->mhBackgroundChore.GetHandleObjectInfo();
    EXPECT_EQ(record->mpHandleObject, nullptr);
    EXPECT_FALSE(record->Load(String()));
    EXPECT_EQ(start->GetBackgroundChore(true).GetObjectName(), String("greeting_bg.chore"));
    // A parent id naming nothing ends the search.
    ask->mParentUID = 4242;
    EXPECT_TRUE(ask->GetBackgroundChore(true).IsEmpty());
}

TEST_F(DialogVisibility, ActorStylesMergeDownTheTree)
{
    auto ref = [](const char* guide, int mood) {
        StyleGuideRef r;
        r.mhStyleGuide = Handle<StyleGuide>(String(guide));
        r.mPaletteClassUID = mood;
        r.mOverridden = true;  // no override map is consulted
        return r;
    };
    Ptr<DialogDialog> dialog = mRes->GetDialogAt(0);
    Ptr<DialogBranch> start = dialog->GetBranchAt(0);
    // The dialog names two guides for one actor (case and extension differ): the first wins.
    dialog->mpStyleGuides->Push_Back(ref("Hero.style", 1));
    dialog->mpStyleGuides->Push_Back(ref("hero.STYLE", 2));
    dialog->mpStyleGuides->Push_Back(ref("guide.style", 3));
    // The branch's own guide for "guide" wins over the dialog's.
    start->mpStyleGuides = new DCArray<StyleGuideRef>();
    start->mpStyleGuides->Push_Back(ref("Guide.style", 7));
    // Any element starts the computation for the whole resource.
    mRes->GetRes<DialogLine>(1)->GenerateExchangeChores(Ptr<PropertySet>(), false, true);

    EXPECT_EQ(LinesOf("Dialog System"),
              std::vector<std::string>{"UpdateActorStyleOverrides Warning: dialog element \"Greeting\" has > 1 style "
                                       "guide reference for actor \"hero\""});
    Ptr<DialogExchange> ship = mRes->GetRes<DialogExchange>(1);
    ASSERT_EQ(ship->mActorStyles.size(), 2u);
    EXPECT_EQ(ship->mActorStyles[String("hero")].mPaletteClassUID, 1);
    EXPECT_EQ(ship->mActorStyles[String("guide")].mPaletteClassUID, 7);
    // A solo item's tree starts afresh: exchange 5 has only its own guide.
    Ptr<DialogExchange> solo = mRes->GetRes<DialogExchange>(5);
    ASSERT_EQ(solo->mActorStyles.size(), 1u);
    EXPECT_EQ(solo->mActorStyles.begin()->first, String("hero"));
    EXPECT_EQ(solo->mActorStyles.begin()->second.mPaletteClassUID, 2);
}

}  // namespace
