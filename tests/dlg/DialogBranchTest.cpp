// Dialog and branch instances in running conversations: background chores pooled by name at the
// priorities of their elements (-998, -978, -968, -958, -948), shared chores with and without the
// manager's switch 4, fades and loops; jumps and returns; fallback items; exit triggers, damaged
// ones included; and scripts that reach back into the conversation from every callback.

#include "DialogRuntimeTestHelpers.h"

#include <map>

namespace {

using dlgtest::DialogRuntimeTest;

class DialogBranchTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        // The behaviour switches are never cleared: each test gets a manager of its own.
        mpShared = DialogManager::msDialogManager;
        DialogManager::msDialogManager = new DialogManager();
        MakeChore("line.chore");
    }
    void TearDown() override
    {
        delete DialogManager::msDialogManager;
        DialogManager::msDialogManager = mpShared;
        DialogRuntimeTest::TearDown();
    }
    // The background chores playing for the conversation: name, the controller's priority.
    std::map<std::string, int> BGPriorities(int id)
    {
        std::map<std::string, int> out;
        if (DialogInstance* conversation = Conversation(id))
            for (const auto& entry : conversation->GetPlayingBGChores())
                out[entry.first.c_str()] = entry.second.mChorePBC ? entry.second.mChorePBC->GetPriority() : 0;
        return out;
    }
    // Plays until the conversation waits for a choice or ends (at most two seconds).
    void UntilChoices(int id)
    {
        for (int i = 0; i < 16; ++i) {
            DialogInstance* conversation = Conversation(id);
            if (!conversation || (conversation->GetNumItemChoices() > 0 && !conversation->GetActiveDlgItemInstance()))
                return;
            Frame();
        }
    }

    DialogManager* mpShared = nullptr;
};

TEST_F(DialogBranchTest, BackgroundChoresPlayAtTheirElementsPriorities)
{
    for (const char* name : {"dlg_bg.chore", "start_bg.chore", "link_bg.chore", "deep_bg.chore", "deep_item_bg.chore"})
        MakeChore(name, 4.0f);
    DialogDialog* dialog = Dialog("Tour");
    dialog->mhBackgroundChore = Handle<Chore>("dlg_bg.chore");
    DialogBranch* start = Branch(dialog, "start");
    start->mhBackgroundChore = Handle<Chore>("start_bg.chore");
    DialogItem* link = Item(start, eItem, "go deeper");
    link->mBranchLink = "deep";
    link->mhBackgroundChore = Handle<Chore>("link_bg.chore");
    DialogBranch* deep = Branch(dialog, "deep");
    deep->mhBackgroundChore = Handle<Chore>("deep_bg.chore");
    DialogItem* deepItem = Item(deep, eItem, "look");
    deepItem->mhBackgroundChore = Handle<Chore>("deep_item_bg.chore");

    const int id = Manager().RunDialog(mhRes, "Tour", "");
    Frame();
    EXPECT_EQ(BGPriorities(id), (std::map<std::string, int>{{"dlg_bg.chore", -998}, {"start_bg.chore", -978}}));
    Conversation(id)->SelectItem(0);
    EXPECT_EQ(BGPriorities(id)["link_bg.chore"], -968);
    UntilChoices(id);
    // The item left the branch for "deep"; the branch left keeps no chore (mPersistBGChore false).
    EXPECT_EQ(std::string(Conversation(id)->GetActiveBranch()->mpElement->mName.c_str()), "deep");
    EXPECT_EQ(BGPriorities(id), (std::map<std::string, int>{{"dlg_bg.chore", -998}, {"deep_bg.chore", -958}}));
    Conversation(id)->SelectItem(0);
    EXPECT_EQ(BGPriorities(id)["deep_item_bg.chore"], -948);

    // Deleting the conversation ends every chore it still plays, with a line each.
    ClearConsole();
    Manager().DeleteAll();
    EXPECT_EQ(LinesOf(""),
              (std::vector<std::string>{"Removing BG Chore: deep_bg.chore", "Removing BG Chore: deep_item_bg.chore",
                                        "Removing BG Chore: dlg_bg.chore"}));
}

TEST_F(DialogBranchTest, ASharedChoreStartsOnceAndSwitch4StacksIt)
{
    MakeChore("shared.chore", 4.0f, Chore::eFadeInOut | Chore::eLoopBackground);
    for (const bool version2 : {false, true}) {
        SCOPED_TRACE(version2);
        if (version2)
            Manager().SetBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2);
        mpRes->mDialogs.mSize = 0;
        DialogDialog* dialog = Dialog(version2 ? "Two" : "One");
        dialog->mhBackgroundChore = Handle<Chore>("shared.chore");
        DialogBranch* start = Branch(dialog, "start");
        start->mhBackgroundChore = Handle<Chore>("shared.chore");
        Item(start, eItem, "wait");

        const int id = Manager().RunDialog(mhRes, dialog->mName, "");
        Frame();
        const DialogInstance::BGChoreState* state = Conversation(id)->GetPlayingBGChores().ValueAtKey("shared.chore");
        ASSERT_NE(state, nullptr);
        PlaybackController* controller = state->mChorePBC.Get();
        EXPECT_EQ(state->mPriorityStack.mSize, version2 ? 2 : 1);
        EXPECT_EQ(controller->GetPriority(), version2 ? -978 : -998) << "the last entry's priority";
        EXPECT_TRUE(controller->mFlags.Test(PlaybackController::ePlaybackFadingIn)) << "flag 2 fades it in";
        EXPECT_TRUE(controller->mFlags.Test(PlaybackController::ePlaybackLooping)) << "flag 4 loops it";
        Ptr<PlaybackController> held(controller);
        // Ending the branch pops one entry: with switch 4 the dialog's entry stays; without it the
        // branch never owned the chore.
        Conversation(id)->GetActiveDlgDlgInstance()->SetActiveBranch("start");
        EXPECT_NE(Conversation(id)->GetPlayingBGChores().ValueAtKey("shared.chore"), nullptr);
        EXPECT_EQ(controller->GetPriority(), -998);
        Frames(3);  // the fade in goes on (a fade out from nothing would end at once)
        Manager().StopDialog(id);
        Frame();
        EXPECT_TRUE(held->mFlags.Test(PlaybackController::ePlaybackFadingOut)) << "flag 2 fades it out";
    }
}

TEST_F(DialogBranchTest, JumpsAndReturns)
{
    DialogDialog* dialog = Dialog("Hall");
    DialogBranch* start = Branch(dialog, "start");
    Item(start, eEnter, "greet");
    Item(start, eItem, "upstairs")->mBranchLink = "up";
    Item(start, eItem, "nowhere")->mBranchLink = "attic";
    DialogBranch* up = Branch(dialog, "up");
    Item(up, eEnter, "arrive", DialogItem::eExitBranch);

    const int id = Manager().RunDialog(mhRes, "Hall", "");
    UntilChoices(id);
    Log();
    Conversation(id)->SelectItem(0);
    UntilChoices(id);
    // "up" begins, plays its enter item whose trigger leaves it, and "start" takes up again at
    // its choices, without its begin callback or its enter item.
    EXPECT_EQ(Log(), Ids("item_begin #,exchange_begin #,exchange_end #,item_end #,branch_begin #,item_begin #,"
                         "exchange_begin #,exchange_end #,item_end #,branch_end #,choices #",
                         id));
    DialogDialogInstance* level = Conversation(id)->GetActiveDlgDlgInstance();
    EXPECT_EQ(level->GetStackDepth(), 1);

    ClearConsole();
    Conversation(id)->SelectItem(1);
    Frames(8);
    EXPECT_EQ(LinesOf("Dialog System"),
              std::vector<std::string>{"Error, attempt to jump to branch attic failed, unable to find branch"});
    EXPECT_EQ(Conversation(id), nullptr) << "the branch that asked was popped: the stack ran empty";

    // A jump asked from outside while the player chooses happens at the next step.
    const int next = Manager().RunDialog(mhRes, "Hall", "");
    UntilChoices(next);
    Conversation(next)->GetActiveBranch()->RequestJump("up");
    Log();
    Frame();
    EXPECT_EQ(Log(), Ids("branch_begin #,item_begin #,exchange_begin #", next));
}

TEST_F(DialogBranchTest, FallbackItemsAndExitItems)
{
    // Items: a visible one, fallback items of each category. Nothing but fallbacks is offered
    // once "plain" dies off.
    DialogDialog* dialog = Dialog("Shop");
    DialogBranch* start = Branch(dialog, "start");
    DialogItem* plain = Item(start, eItem, "plain");
    plain->mPlaybackMode.mVal = DialogItem::EnumPlaybackMode::eSequentialDieOff;
    const struct {
        const char* name;
        int input;
    } fallbacks[] = {{"of the list", 0}, {"no item", 2}, {"no exit item", 3}, {"no enter item", 1}};
    for (const auto& f : fallbacks) {
        DialogItem* item = Item(start, eItem, f.name);
        item->mbFallbackModeOn = true;
        item->mFallbackInput = f.input;
    }
    Item(start, eExit, "leave", DialogItem::eExitNothing);

    const int id = Manager().RunDialog(mhRes, "Shop", "");
    UntilChoices(id);
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 1);
    Conversation(id)->SelectItem(0);
    UntilChoices(id);
    std::vector<std::string> offered;
    for (int i = 0; i < Conversation(id)->GetNumItemChoices(); ++i)
        offered.push_back(Conversation(id)->ItemNameAtIndex(i).c_str());
    // "no exit item" waits: the exit item is visible; "no enter item": there is no enter item.
    EXPECT_EQ(offered, (std::vector<std::string>{"of the list", "no item", "no enter item"}));

    // An exit trigger 2 with an exit item of trigger 0: the exit item plays and the branch finishes
    // with its trigger, so the dialog returns below, and here ends as the stack runs empty.
    DialogItem* quit = Item(start, eItem, "quit", DialogItem::eExitDialog);
    (void)quit;
    Log();
    Manager().StopDialog(id);
    Frame();
    const int next = Manager().RunDialog(mhRes, "Shop", "");
    UntilChoices(next);
    Log();
    Conversation(next)->SelectItem(Conversation(next)->GetNumItemChoices() - 1);
    Frames(16);
    EXPECT_EQ(Log(), Ids("item_begin #,exchange_begin #,exchange_end #,item_end #,item_begin #,exchange_begin #,"
                         "exchange_end #,item_end #,branch_end #,dlg_end #",
                         next));
}

TEST_F(DialogBranchTest, DamagedTriggersAndMissingChores)
{
    DialogDialog* dialog = Dialog("Odd");
    DialogBranch* start = Branch(dialog, "start");
    Item(start, eItem, "three", 3);
    Item(start, eItem, "minus", -1);
    Item(start, eItem, "no chore", 0, {"missing.chore"});
    start->mItems.Push_Back(999);  // an id naming no item: skipped
    for (int choice : {0, 1, 2}) {
        SCOPED_TRACE(choice);
        const int id = Manager().RunDialog(mhRes, "Odd", "");
        UntilChoices(id);
        ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 3);
        ClearConsole();
        Conversation(id)->SelectItem(choice);
        Frames(12);
        if (choice == 0) {
            // A trigger above 2 leaves the branch, with a line: the dialog ends.
            EXPECT_EQ(LinesOf("Dialog System").size(), 1u);
            EXPECT_EQ(Conversation(id), nullptr);
        } else {
            // -1 loses to the exchange's 0; a chore that does not load: the exchange shows as
            // timed text. Both bring the choices back.
            EXPECT_NE(Conversation(id), nullptr);
            Manager().StopDialog(id);
            Frame();
        }
    }
}

TEST_F(DialogBranchTest, ScriptsReachBackFromEveryCallback)
{
    // Each row: a callback list whose script calls back into the conversation. Nothing may be
    // freed under a running call; the conversation plays on or ends cleanly.
    DialogDialog* dialog = Dialog("Busy");
    DialogBranch* start = Branch(dialog, "start");
    Item(start, eEnter, "hi");
    Item(start, eItem, "a");
    Item(start, eItem, "b")->mBranchLink = "start";
    Branch(dialog, "other");
    const char* lists[] = {"OnDlgBegin",  "OnBranchBegin", "OnItemBegin", "OnExchangeBegin",
                           "OnNewChoice", "OnExchangeEnd", "OnItemEnd",   "OnBranchEnd"};
    const char* actions[] = {"Select(id, 0)",    "Select(id, 1)", "SetBranch(id, 'Busy', 'other')",
                             "Stop(id)",         "StopAll()",     "DeleteAll()",
                             "RunDialog('Busy')"};
    for (const char* list : lists) {
        for (const char* action : actions) {
            SCOPED_TRACE(std::string(list) + " " + action);
            const std::string saved = std::string("saved = ") + list;
            zqtest::RunLua(State(), saved.c_str());
            const std::string hook = std::string(list) + " = function(id) saved(id) if not done then done = true " +
                                     action + " end end done = false";
            zqtest::RunLua(State(), hook.c_str());
            const int id = Manager().RunDialog(mhRes, "Busy", "");
            for (int i = 0; i < 20; ++i) {
                Frame();
                if (DialogInstance* conversation = Conversation(id))
                    if (conversation->GetNumItemChoices() > 0)
                        conversation->SelectItem(1);
            }
            zqtest::RunLua(State(), (std::string(list) + " = saved").c_str());
            Manager().StopAll();
            Frames(2);
            Manager().DeleteAll();
            Log();
        }
    }
}

}  // namespace
