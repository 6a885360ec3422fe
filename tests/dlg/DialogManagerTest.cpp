// The classic dialog manager and its conversations on real controllers and the test clock: the
// road of a dialog (begin and end callbacks, choices, items playing their 0.5 s chores at priority
// 9900), refused requests, one pending dialog, solo items side by side, stops and drops, waiting
// script threads, continue requests, the element state sets' clean-up, and the switch to the
// dialog graphs ending every classic dialog.

#include "DialogRuntimeTestHelpers.h"

#include "engine/EngineLanguageServices.h"

namespace {

using dlgtest::DialogRuntimeTest;

class DialogManagerTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        MakeChore("line.chore");
        // Greeting: an enter item, then the choices "ask" (back to the choices) and "bye" (ends it).
        mpGreeting = Dialog("Greeting");
        DialogBranch* start = Branch(mpGreeting, "start");
        Item(start, eEnter, "hello");
        Item(start, eItem, "ask");
        Item(start, eItem, "bye", DialogItem::eExitDialog);
    }
    DialogDialog* mpGreeting = nullptr;
};

TEST_F(DialogManagerTest, ADialogPlaysFrameByFrame)
{
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    ASSERT_GT(id, 0);
    EXPECT_NE(Conversation(id), nullptr) << "a request is reachable before it starts";
    EXPECT_EQ(Manager().GetCurrentDialogID(), -1);
    EXPECT_EQ(Log(), "");

    Frame();  // the manager's step starts it: the enter item's chore plays at 9900
    EXPECT_EQ(Log(), Ids("dlg_begin #,branch_begin #,item_begin #,exchange_begin #", id));
    EXPECT_EQ(Manager().GetCurrentDialogID(), id);
    DialogItemInstance* hello = Conversation(id)->GetActiveDlgItemInstance();
    ASSERT_NE(hello, nullptr);
    ASSERT_NE(hello->GetExchangeController(), nullptr);
    EXPECT_EQ(hello->GetExchangeController()->GetPriority(), DialogManager::kDialogChorePriority);

    // The chore ends early in a frame; the item exits in that frame's manager step, and the
    // choices are offered: seven frames of 1/8 s after the start, as the controllers time a
    // 0.5 s chore (a frame takes the start, and the end is reported a frame after it is reached).
    int frames = 0;
    std::string log;
    while (log.empty() && frames < 20) {
        Frame();
        ++frames;
        log = Log();
    }
    EXPECT_EQ(log, Ids("exchange_end #,item_end #,choices #", id));
    EXPECT_EQ(frames, 7);
    DialogInstance* conversation = Conversation(id);
    ASSERT_EQ(conversation->GetNumItemChoices(), 2);
    EXPECT_EQ(std::string(conversation->ItemNameAtIndex(0).c_str()), "ask");
    EXPECT_EQ(std::string(conversation->ItemNameAtIndex(1).c_str()), "bye");
    EXPECT_EQ(std::string(conversation->ItemNameAtIndex(2).c_str()), "");

    conversation->SelectItem(0);  // between frames, as a script selects
    EXPECT_EQ(Log(), Ids("item_begin #,exchange_begin #", id));
    Frames(frames);
    EXPECT_EQ(Log(), Ids("exchange_end #,item_end #,choices #", id))
        << "a choice without trigger brings the choices back";

    Conversation(id)->SelectItem(1);
    Frames(frames);
    EXPECT_EQ(Log(), Ids("item_begin #,exchange_begin #,exchange_end #,item_end #,branch_end #,dlg_end #", id));
    EXPECT_EQ(Conversation(id), nullptr);
    EXPECT_EQ(Manager().GetCurrentDialogID(), -1);
    EXPECT_FALSE(Manager().IsInstanceActive());
}

TEST_F(DialogManagerTest, RefusedRequestsLeaveNoTrace)
{
    Solo("Greeting");  // a solo item named as the dialog
    Solo("Chat");
    const struct {
        const char* resource;
        const char* name;
        const char* line;
    } cases[] = {
        {"", "Chat", "Invalid handle to DialogResource\n"},
        {"test.dlg", "Greeting",
         "Error: Dialog resource \"test.dlg\" has both a dialog and solo item with name \"Greeting\"\n"},
        {"test.dlg", "Nobody",
         "Error: Dialog resource \"test.dlg\" has neither a dialog nor solo item with name \"Nobody\"\n"},
    };
    const int before = Manager().RunDialog(mhRes, "Chat", "");
    Manager().StopDialog(before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearConsole();
        EXPECT_EQ(Manager().RunDialog(Handle<DialogResource>(c.resource), c.name, ""), -1);
        EXPECT_EQ(ConsoleText(), c.line);
        EXPECT_FALSE(Manager().IsInstanceActive());
    }
    EXPECT_EQ(Manager().RunDialog(mhRes, "chat", ""), before + 1) << "names ignore case; no id was taken meanwhile";
}

TEST_F(DialogManagerTest, OnlyTheLastDialogRequestOfAFrameBegins)
{
    // Two requests in one frame: the first is dead at once; its waiting thread wakes when the
    // second holds the slot.
    zqtest::RunLua(State(), "first = RunDialog('Greeting')");
    ScriptManager::Execute("Wait(first) woke = 'yes'");
    EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "nil");
    zqtest::RunLua(State(), "second = RunDialog('Greeting')");
    EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "yes");
    const int first = std::stoi(zqtest::RunLua(State(), "return first"));
    const int second = std::stoi(zqtest::RunLua(State(), "return second"));
    EXPECT_EQ(Conversation(first), nullptr);
    Frame();
    EXPECT_EQ(Log(), Ids("dlg_begin #,branch_begin #,item_begin #,exchange_begin #", second));

    // A new dialog while one is current: the old one's end comes first, in the same step.
    const int third = Manager().RunDialog(mhRes, "Greeting", "");
    EXPECT_EQ(Log(), "") << "the current dialog is only told to exit";
    Frame();
    EXPECT_EQ(Log(), Ids("dlg_end @,dlg_begin #,branch_begin #,item_begin #,exchange_begin #", third, second));
    EXPECT_EQ(Manager().GetCurrentDialogID(), third);
}

TEST_F(DialogManagerTest, StoppedRequestsNeverBeginButTheirWaitersWake)
{
    Solo("Chat");
    for (const char* name : {"Greeting", "Chat"}) {
        SCOPED_TRACE(name);
        const int id = Manager().RunDialog(mhRes, name, "");
        ASSERT_GT(id, 0);
        ScriptManager::Execute(("Wait(" + std::to_string(id) + ") woke = 'yes'").c_str());
        EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "nil");
        EXPECT_TRUE(Manager().StopDialog(id));
        EXPECT_EQ(zqtest::RunLua(State(), "local w = woke woke = nil return w"), "yes");
        EXPECT_FALSE(Manager().StopDialog(id));
        Frames(3);
        EXPECT_EQ(Log(), "") << "neither a begin nor an end callback";
    }
}

TEST_F(DialogManagerTest, WaitsWakeOnTheEndNotOnDeleteAll)
{
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    ScriptManager::Execute(("Wait(" + std::to_string(id) + ") woke = 'end'").c_str());
    Frame();
    EXPECT_TRUE(Manager().StopDialog(id));
    EXPECT_EQ(zqtest::RunLua(State(), "local w = woke woke = nil return w"), "end");

    const int next = Manager().RunDialog(mhRes, "Greeting", "");
    Frame();
    ScriptManager::Execute(("Wait(" + std::to_string(next) + ") woke = 'deleted'").c_str());
    Log();
    Manager().DeleteAll();
    Frames(2);
    EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "nil");
    EXPECT_EQ(Log(), "") << "DeleteAll calls nothing";

    // An id naming nothing leaves the thread awake.
    ScriptManager::Execute("Wait(77) woke = 'awake'");
    Frame();
    EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "awake");
}

// The dialog graphs become the live system while a dialog plays its looping background chore and a
// solo item plays beside it, between two steps or by the dialog's own begin callback: the step that
// sees it ends the classic side as a scene change does, once, with a line: the thread waiting on
// the dialog wakes, the chore stops and the resource is let go of. A request made afterwards waits,
// as it does in a game whose graphs were live from the start.
TEST_F(DialogManagerTest, TheSwitchToTheDialogGraphsEndsEveryClassicDialog)
{
    static bool sbGraphsLive = false;
    class Switch : public EngineDialogServices {
    public:
        bool Dialog20Enabled() override { return sbGraphsLive; }
    } graphs;
    zqtest::ServiceScope<EngineDialogServices> live(&graphs);
    lua_register(State(), "SwitchToGraphs", [](lua_State*) {
        sbGraphsLive = true;
        return 0;
    });
    MakeChore("loop_bg.chore", 4.0f, Chore::eLoopBackground);
    mpGreeting->mhBackgroundChore = Handle<Chore>("loop_bg.chore");
    Solo("Chat");
    HandleObjectInfo* resource = mhRes.GetHandleObjectInfo();
    const int locksBefore = resource->mLockCount;
    for (bool byBeginCallback : {false, true}) {
        SCOPED_TRACE(byBeginCallback ? "by the begin callback" : "between two steps");
        sbGraphsLive = false;
        if (byBeginCallback) {
            zqtest::RunLua(State(), "function SwitchOnBegin(id) SwitchToGraphs() end");
            ASSERT_TRUE(DialogUI::msDialogUI->SetScriptCallback(DialogUI::eDlgBegin, "SwitchOnBegin"));
        }
        const int id = Manager().RunDialog(mhRes, "Greeting", "");
        const int solo = Manager().RunDialog(mhRes, "Chat", "");
        ScriptManager::Execute(("woke = nil Wait(" + std::to_string(id) + ") woke = 'switch'").c_str());
        ClearConsole();
        Frame();
        Ptr<PlaybackController> chore;
        if (!byBeginCallback) {
            EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "nil");
            EXPECT_EQ(resource->mLockCount, locksBefore + 2);
            const DialogInstance::BGChoreState* state =
                Conversation(id)->GetPlayingBGChores().ValueAtKey("loop_bg.chore");
            ASSERT_NE(state, nullptr);
            chore = state->mChorePBC.Get();
            sbGraphsLive = true;
            Frame();
            EXPECT_FALSE(chore->IsActive());
        }
        EXPECT_EQ(zqtest::RunLua(State(), "return woke"), "switch");
        EXPECT_EQ(Conversation(id), nullptr);
        EXPECT_EQ(Conversation(solo), nullptr);
        EXPECT_EQ(resource->mLockCount, locksBefore);
        const std::vector<std::string> lines = LinesOf("");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Removing BG Chore: loop_bg.chore"), lines.end());
        EXPECT_EQ(LinesOf(DialogBase::kConsoleCategory).size(), 1u) << ConsoleText();

        const int later = Manager().RunDialog(mhRes, "Greeting", "");
        Frames(2);
        EXPECT_NE(Conversation(later), nullptr);
        EXPECT_EQ(LinesOf(DialogBase::kConsoleCategory).size(), 1u) << ConsoleText();
        Manager().DeleteAll();
    }
}

TEST_F(DialogManagerTest, SoloItemsPlaySideBySide)
{
    Solo("Chat");
    Solo("Mumble");
    const int dialog = Manager().RunDialog(mhRes, "Greeting", "");
    Frame();
    Log();
    const int chat = Manager().RunDialog(mhRes, "Chat", "");
    const int mumble = Manager().RunDialog(mhRes, "Mumble", "");
    EXPECT_TRUE(Manager().IsPendingSoloItemInstance(chat));
    ASSERT_NE(Manager().GetPendingSoloItem(chat), nullptr);
    Frame();
    EXPECT_EQ(Log(),
              Ids("dlg_begin #,item_begin #,exchange_begin #,dlg_begin @,item_begin @,exchange_begin @", chat, mumble));
    EXPECT_EQ(Manager().GetCurrentDialogID(), dialog);
    EXPECT_EQ(Manager().GetCurrentSingleDialogInstanceID(), dialog);
    EXPECT_EQ(Manager().GetNumSoloInstanceIDs(), 2);
    Manager().StopDialog(dialog);
    Frame();
    EXPECT_EQ(Manager().GetCurrentSingleDialogInstanceID(), -1) << "no current dialog and two solo items";
    DArray<int> ids;
    Manager().GetAllSoloInstanceIDs(ids);
    ASSERT_EQ(ids.mSize, 2);
    EXPECT_EQ(ids[0], chat);
    EXPECT_EQ(ids[1], mumble);
    // A solo item ends after one exchange.
    Frames(7);
    EXPECT_EQ(Manager().GetNumSoloInstanceIDs(), 0);
    EXPECT_FALSE(Manager().IsInstanceActive());
}

TEST_F(DialogManagerTest, AConversationRefusesTheOtherMode)
{
    Solo("Chat");
    const int dialog = Manager().RunDialog(mhRes, "Greeting", "");
    const int solo = Manager().RunDialog(mhRes, "Chat", "");
    Frame();
    ClearConsole();
    Conversation(dialog)->RunSoloItem("Chat");
    Conversation(solo)->RunDialog("Greeting", "");
    EXPECT_EQ(LinesOf("Dialog System"),
              (std::vector<std::string>{
                  "Error, attempted to run a solo item on a dialog instance already running an interactive dialog",
                  "Error, attempted to run a dialog on a dialog instance already running a solo item"}));
    EXPECT_NE(Conversation(dialog)->GetActiveDlgDlgInstance(), nullptr);
    EXPECT_NE(Conversation(solo)->GetSoloInstance(), nullptr);
    EXPECT_EQ(Conversation(solo)->GetNumItemChoices(), 0);
}

TEST_F(DialogManagerTest, ContinueAndSetBranch)
{
    DialogDialog* shop = Dialog("Shop");
    Item(Branch(shop, "start"), eEnter, "welcome", DialogItem::eExitDialog);
    Item(Branch(shop, "sale"), eEnter, "offer", DialogItem::eExitDialog);
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    Frame();
    Log();
    ClearConsole();
    EXPECT_TRUE(Manager().ContinueDialog(id, "greeting", ""));
    EXPECT_EQ(ConsoleText(), "trying to run dialog twice\n");
    EXPECT_FALSE(Manager().ContinueDialog(id + 1000, "Shop", ""));
    ClearConsole();

    // The branch is set on a dialog not entered yet (its name in another case); continuing with
    // the name as written there starts in it.
    Conversation(id)->SetActiveBranch("SHOP", "sale");
    Conversation(id)->SetActiveBranch("Shop", "nowhere");
    Conversation(id)->SetActiveBranch("Attic", "start");
    EXPECT_EQ(LinesOf("Dialog System"),
              (std::vector<std::string>{"SetActiveBranch could not find branch \"nowhere\" in dialog \"Shop\"",
                                        "SetActiveBranch could not find dialog \"Attic\""}));
    EXPECT_TRUE(Manager().ContinueDialog(id, "SHOP", ""));
    Frame();
    DialogBranchInstance* branch = Conversation(id)->GetActiveBranch();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(std::string(branch->mpElement->mName.c_str()), "sale");
    EXPECT_EQ(Log(), Ids("dlg_begin #,branch_begin #,item_begin #,exchange_begin #", id));

    // A continue into a dialog the resource lacks: its line, and the conversation ends.
    ClearConsole();
    EXPECT_TRUE(Manager().ContinueDialog(id, "Attic", ""));
    Frame();
    EXPECT_EQ(LinesOf("Dialog System"), (std::vector<std::string>{"Error, unable to find dialog \"Attic\""}));
    Frame();
    EXPECT_EQ(Conversation(id), nullptr);
}

TEST_F(DialogManagerTest, StateSetsOfQuestionsGoAtTheNextStep)
{
    // The offered items were asked for their visibility and text: their state sets only hold
    // defaults, so they are removed at the step after, not at once.
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    Frames(8);
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 2);
    DialogItem* ask = mpRes->GetRes<DialogItem>(2).Get();
    const Symbol key(String(uint32_t(ask->mUID)));
    Conversation(id)->ItemDisplayTextAtIndex(0);
    PropertySet* state = DialogManager::GetAllDlgState().ObjectPointer();
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->GetKeyValue<PropertySet>(key, false), nullptr);
    Frame();
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(state->GetKeyValue<PropertySet>(key, false), nullptr);
}

}  // namespace
