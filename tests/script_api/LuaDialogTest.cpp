// The Dialog collection from Lua on the real classic runtime, stepped by the manager's frame call:
// runs, waits (a refused run costs one frame, a dropped request or a newer dialog wakes its
// waiters, an ended id does not sleep), stops and branches; the choices and what an instance plays
// (its controllers, the timed text's in chore mode, its solo item); the interface's callback lists
// (three replaced, six appended, a replacing setter called from its own list), the remap and the
// switches; ids that name nothing; the resource queries on full.dlg (the missing chores against
// the generator's own listing); and the collection after the switch to the dialog graphs.

#include "dlg/DialogRuntimeTestHelpers.h"

#include "engine/EngineLanguageServices.h"
#include "game_state/Note.h"
#include "language/LanguageResource.h"
#include "support/ServiceScope.h"

#include <algorithm>
#include <functional>

namespace {

using dlgtest::DialogRuntimeTest;

class LuaDialogTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        // A manager of its own: the behaviour switches set earlier in the program have no clearing
        // call.
        DialogManager::DestroyDialogManager();
        DialogManager::CreateDialogManager();
        DialogRuntimeTest::SetUp();
        MakeChore("line.chore");
        DialogDialog* dialog = Dialog("Greeting");
        DialogBranch* start = Branch(dialog, "start");
        mpHello = Item(start, eEnter, "hello");
        mpAsk = Item(start, eItem, "ask");
        mpAsk->mDispTextProxy.SetID(1);
        Item(start, eItem, "bye", DialogItem::eExitDialog)->mDispTextProxy.SetID(2);
        Item(Branch(dialog, "other"), eEnter, "elsewhere");
        Item(Branch(Dialog("Farewell"), "start"), eEnter, "goodbye", DialogItem::eExitDialog);
    }
    void TearDown() override
    {
        EngineRecord().ClearKeys(false);
        DialogRuntimeTest::TearDown();
    }
    static PropertySet& EngineRecord() { return zqtest::EngineRecord::LivePreferences(); }

    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    // The id of the dialog the last DialogRun gave, run from Lua.
    int Run(const char* name)
    {
        return std::stoi(Lua(std::string("last = DialogRun('test', '") + name + "') return last"));
    }
    std::string BranchOf(int id)
    {
        DialogBranchInstance* branch = Conversation(id) ? Conversation(id)->GetActiveBranch() : nullptr;
        return branch ? branch->mpElement->mName.c_str() : "";
    }

    DialogItem* mpHello = nullptr;
    DialogItem* mpAsk = nullptr;
};

TEST_F(LuaDialogTest, AThreadWaitsForTheConversationAndPicksItsChoices)
{
    Lua("function OnChoices(id)\n"
        "  shown = {}\n"
        "  for i = 1, DialogGetNumChoices(id) do shown[i] = DialogGetChoiceDispText(id, i) end\n"
        "  picked = (picked or 0) + 1\n"
        "  DialogSelectChoice(id, picked)\n"
        "end\n"
        "DialogUISetNewChoiceCallback('OnChoices')");
    ScriptManager::Execute("DialogRunAndWait('test', 'Greeting') done = 'yes'");
    EXPECT_EQ(Lua("return done"), "nil");
    Frames(40);
    EXPECT_EQ(Lua("return done, picked, #shown"), "yes,2,2");
    // The texts of lines 1 and 2 of classic_timed.langdb, the director's comment removed.
    EXPECT_EQ(Lua("return shown[1] .. '|' .. shown[2]"), "Hello there|Forty letters are exactly this long, yes");
    EXPECT_FALSE(Manager().IsInstanceActive());
}

TEST_F(LuaDialogTest, ChoicesOutsideTheOfferedOnesAreRefused)
{
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    Frames(8);
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 2);
    for (const char* choice : {"0", "3", "1.5e10", "-1", "0/0"}) {
        const std::string call = "return DialogSelectChoice(" + std::to_string(id) + ", " + choice + ")";
        EXPECT_EQ(Lua(call), "false") << choice;
    }
    EXPECT_EQ(Lua("return DialogSelectChoice(" + std::to_string(id) + ", 2.9)"), "true");
    EXPECT_EQ(std::string(Conversation(id)->GetActiveDlgItemInstance()->mpElement->mName.c_str()), "bye");
}

TEST_F(LuaDialogTest, TheOfferedChoicesAreReadByNumber)
{
    mpAsk->mUserData = Symbol("about_the_cube");
    mpAsk->mhTexture = Handle<ZqTexture>("no_such_picture.d3dtx");
    AddLine(ExchangeOf(mpAsk, 0), 2);
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    Frames(8);
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 2);
    Lua("id = " + std::to_string(id));
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"return DialogGetNumChoices(id)", "2"},
        {"return DialogGetChoiceName(id, 1), DialogGetChoiceName(id, 2)", "ask,bye"},
        {"return DialogGetChoiceFirstLine(id, 1)", "Forty letters are exactly this long, yes"},
        {"return DialogGetChoiceFirstLine(id, 2)", ""},
        {"return type(DialogGetChoiceUserdata(id, 1))", "table"},
        {"return DialogGetChoiceTexture(id, 1), DialogGetChoiceTexture(id, 2)", "nil,nil"},
        // Outside the choices.
        {"return DialogGetChoiceName(id, 3), DialogGetChoiceFirstLine(id, 0), DialogGetChoiceDispText(id, -1)", ",,"},
        {"return DialogGetChoiceUserdata(id, 3), DialogGetChoiceTexture(id, 0)", "nil,nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua(c.call), c.result) << c.call;
    Lua("data = DialogGetChoiceUserdata(id, 1)");
    lua_getglobal(State(), "data");
    EXPECT_EQ(ScriptManager::PopSymbol(State(), -1), Symbol("about_the_cube"));
    lua_settop(State(), 0);

    // The director's comments stay when the preferences keep them.
    const std::string stripped = Lua("return DialogGetChoiceDispText(id, 1)");
    EngineRecord().SetKeyValue<bool>(Symbol(LanguageResource::msStripCommentsKey), false);
    const std::string kept = Lua("return DialogGetChoiceDispText(id, 1)");
    EXPECT_EQ(stripped, "Hello there");
    EXPECT_NE(kept, stripped);
    EXPECT_NE(kept.find('['), std::string::npos) << kept;
}

// The frame's wait helper on classic ids: a run's waiters wake when a newer dialog stops it, a
// refused run returns after one frame, a dropped request wakes its waiter, an id naming nothing
// never sleeps.
TEST_F(LuaDialogTest, WaitsEndWithTheirInstance)
{
    EXPECT_EQ(Lua("return DialogGetCurrentID()"), "nil");
    ScriptManager::Execute("DialogRunAndWait('test', 'Greeting') first = 'woke'");
    Frames(2);
    const int first = Manager().GetCurrentDialogID();
    ASSERT_GT(first, 0);
    EXPECT_EQ(Lua("return DialogGetCurrentID(), DialogIsRunning(" + std::to_string(first) + ")"),
              std::to_string(first) + ",true");
    const int second = Run("Greeting");
    EXPECT_NE(second, first);
    Frames(2);
    EXPECT_EQ(Lua("return first"), "woke");
    EXPECT_EQ(Manager().GetCurrentDialogID(), second);
    EXPECT_EQ(Lua("return DialogIsRunning(" + std::to_string(first) + ")"), "false");

    // A name the resource lacks: the thread goes on after one frame.
    ScriptManager::Execute("DialogRunAndWait('test', 'Nobody') refused = 'yes'");
    EXPECT_EQ(Lua("return refused"), "nil");
    Frame();
    EXPECT_EQ(Lua("return refused"), "yes");

    // A request stopped before it starts wakes its waiter.
    const int pending = Run("Greeting");
    ScriptManager::Execute("DialogWait(last) dropped = 'woke'");
    EXPECT_EQ(Lua("return DialogIsRunning(last), dropped"), "true,nil");
    EXPECT_EQ(Lua("return DialogStop(last)"), "true");
    Frame();
    EXPECT_EQ(Lua("return dropped, DialogIsRunning(last)"), "woke,false");

    // Ids naming nothing (none, -1, an ended request, a continue of it) do not sleep.
    const std::string ended = std::to_string(pending);
    ScriptManager::Execute(("DialogWait() DialogWait(-1) DialogWait(0) DialogWait(" + ended +
                            ") DialogContinueAndWait(" + ended + ", 'Greeting') at_once = 'yes'")
                               .c_str());
    EXPECT_EQ(Lua("return at_once"), "yes");
    EXPECT_EQ(Lua("return DialogContinue(" + std::to_string(pending) + ", 'Greeting')"), "false");
    EXPECT_EQ(Lua("return DialogStopAll()"), "");
    Frame();
    EXPECT_EQ(Lua("return DialogGetCurrentID(), DialogIsRunning()"), "nil,false");
}

// Two waiters on one instance, the first woken killing the second; and a waiter killed while it
// sleeps, before its instance ends.
TEST_F(LuaDialogTest, AWaiterMayKillAnotherWaiterOfTheSameInstance)
{
    Solo("Shout");
    Lua("long = DialogRun('test', 'Greeting')\n"
        "short = DialogRun('test', 'Shout')\n"
        "ThreadStart(function() DialogWait(short) ThreadKill(victim) killer = 'woke' end)\n"
        "victim = ThreadStart(function() DialogWait(short) victim_ran = 'yes' end)\n"
        "ThreadStart(function() DialogWait(long) first = 'woke' end)\n"
        "sleeper = ThreadStart(function() DialogWait(long) sleeper_ran = 'yes' end)");
    Frames(2);
    Lua("ThreadKill(sleeper)");
    ScriptManager::CleanUpThreads();
    Frames(8);
    EXPECT_EQ(Lua("return killer"), "woke");
    Lua("DialogStop(long)");
    Frames(2);
    EXPECT_EQ(Lua("return first, sleeper_ran"), "woke,nil");
    EXPECT_FALSE(Manager().IsInstanceActive());
}

// A running conversation goes on in another dialog of its resource; a wait on it ends with it.
TEST_F(LuaDialogTest, AConversationContinuesInAnotherDialog)
{
    const int id = Run("Greeting");
    Lua("id = " + std::to_string(id));
    EXPECT_EQ(Lua("return DialogContinue(id, 'Farewell')"), "false") << "still pending";
    Frames(2);
    // The dialog it runs already: the thread waits all the same.
    ScriptManager::Execute("DialogContinueAndWait(id, 'Greeting') same = 'woke'");
    EXPECT_EQ(Lua("return same, DialogGetInstanceActiveDlgName(id)"), "nil,Greeting");
    ScriptManager::Execute("DialogContinueAndWait(id, 'Farewell', 'start') continued = 'woke'");
    Frame();
    EXPECT_EQ(Lua("return DialogGetInstanceActiveDlgName(id), DialogGetCurrentID() == id, continued"),
              "Farewell,true,nil");
    Frames(8);
    EXPECT_EQ(Lua("return same, continued, DialogIsRunning(id)"), "woke,woke,false");
}

TEST_F(LuaDialogTest, ContinueSetBranchAndJumpSteerTheCurrentDialog)
{
    const int id = Run("Greeting");
    Frames(2);
    const struct {
        const char* call;
        const char* result;
    } refused[] = {
        {"return DialogJumpToBranch(nil, '')", "false"},
        {"return DialogJumpToBranch(99, 'other')", "false"},
        {"return DialogJumpToBranch()", "false"},
        {"return DialogSetBranch(99, 'Greeting', 'other')", ""},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Lua(c.call), c.result) << c.call;
    EXPECT_EQ(BranchOf(id), "start");
    // The jump waits for the playing item.
    EXPECT_EQ(Lua("return DialogJumpToBranch(nil, 'other')"), "true");
    Frames(8);
    EXPECT_EQ(BranchOf(id), "other");
    Lua("DialogSetBranch(nil, 'Greeting', 'start')");
    EXPECT_EQ(BranchOf(id), "start");
    Lua("DialogSetBranch(" + std::to_string(id) + ", 'Greeting', 'other')");
    EXPECT_EQ(BranchOf(id), "other");
    EXPECT_EQ(Lua("return DialogGetInstanceActiveDlgName(" + std::to_string(id) + ")"), "Greeting");
}

TEST_F(LuaDialogTest, ThePlayingItemAndItsControllers)
{
    DialogItem* shout = Solo("Shout", {"line.chore", "line.chore"});
    shout->mbCutscene = true;
    const int id = Run("Greeting");
    Frame();
    Lua("id = " + std::to_string(id));
    const struct {
        const char* call;
        const char* result;
    } dialog[] = {
        {"return DialogItemExitsDialog(id), DialogExchangeExitsDialog(id)", "false,false"},
        {"return DialogGetPlaybackController(id) == DialogGetCurPlaybackController()", "true"},
        {"return type(DialogGetCurPlaybackController(-1)), type(DialogGetPlaybackController(99))", "table,table"},
        {"return type(DialogGetCurPlaybackController(nil)), DialogGetCurPlaybackController(99)", "table,nil"},
        {"return DialogLineIsRunning(), DialogIsSoloItemRunning(id), DialogIsSoloItemCutscene(id)", "true,false,false"},
        {"return DialogGetSoloItemChore(id)", "nil"},
    };
    for (const auto& c : dialog)
        EXPECT_EQ(Lua(c.call), c.result) << c.call;

    // The exit item ends the dialog.
    for (int frame = 0; frame < 20 && Conversation(id)->GetNumItemChoices() == 0; ++frame)
        Frame();
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 2);
    Lua("DialogSelectChoice(id, 2)");
    Frame();
    EXPECT_EQ(Lua("return DialogItemExitsDialog(id), DialogExchangeExitsDialog(id)"), "true,true");
    Frames(6);
    EXPECT_EQ(Lua("return DialogItemExitsDialog(id), DialogGetCurPlaybackController(), DialogGetCurrentID()"),
              "nil,nil,nil");

    // A solo item: pending, then playing, never the current dialog.
    const int solo = Run("Shout");
    Lua("solo = " + std::to_string(solo));
    EXPECT_EQ(Lua("return DialogIsSoloItemRunning(solo), DialogIsSoloItemCutscene(solo)"), "true,true");
    Frame();
    const struct {
        const char* call;
        const char* result;
    } playing[] = {
        {"return DialogIsSoloItemRunning(solo), DialogIsSoloItemCutscene(solo)", "true,true"},
        {"return type(DialogGetSoloItemChore(solo)), type(DialogGetPlaybackController(solo))", "table,table"},
        {"return DialogGetCurrentID(), DialogLineIsRunning(), DialogGetInstanceActiveDlgName(solo)", "nil,true,"},
        {"return DialogItemExitsDialog(solo), DialogExchangeExitsDialog(solo)", "false,false"},
    };
    for (const auto& c : playing)
        EXPECT_EQ(Lua(c.call), c.result) << c.call;
    Frames(12);
    EXPECT_EQ(Lua("return DialogIsSoloItemRunning(solo), DialogIsSoloItemCutscene(solo), DialogLineIsRunning()"),
              "false,false,false");
}

// An exchange without a chore plays as a timed text; in chore mode its chore's controller is the
// current one, which only DialogGetCurPlaybackController falls back to.
TEST_F(LuaDialogTest, TheTimedTextControllerIsTheFallback)
{
    EXPECT_EQ(Lua("return TimedTextUseCreateChores(7)"), "7");
    EXPECT_EQ(TimedText::GetFlags() & TimedText::eCreateChores, TimedText::eCreateChores);
    mpHello->GetExchangeAt(0)->mhChore = Handle<Chore>();
    AddLine(ExchangeOf(mpHello, 0), 1);
    const int id = Run("Greeting");
    Frame();
    ASSERT_TRUE(DialogUI::msDialogUI->FindTimedText(id));
    Lua("id = " + std::to_string(id));
    EXPECT_EQ(Lua("return type(DialogGetCurPlaybackController()), type(DialogGetCurPlaybackController(id))"),
              "table,table");
    EXPECT_EQ(Lua("return DialogGetPlaybackController(id), DialogGetPlaybackController()"), "nil,nil");
}

// A line shown as a timed text's subtitle: advancing ends it at the item's next step.
TEST_F(LuaDialogTest, AdvancingTheLineEndsItsSubtitle)
{
    mpHello->GetExchangeAt(0)->mhChore = Handle<Chore>();
    AddLine(ExchangeOf(mpHello, 0), 2);  // forty letters: 3 s
    const int id = Run("Greeting");
    Lua("DialogAdvanceCurrentLine(" + std::to_string(id) + ")");  // pending: nothing to advance
    Frames(4);
    ASSERT_TRUE(Conversation(id)->GetActiveDlgItemInstance());
    EXPECT_EQ(Conversation(id)->GetNumItemChoices(), 0);
    Lua("DialogAdvanceCurrentLine(-1)");
    Frames(4);
    EXPECT_EQ(Conversation(id)->GetNumItemChoices(), 2) << "the enter item's line cut short";
}

// The setters of the new-choices, dialog-begin and dialog-end lists replace them, the six others
// append; a replacing setter called from the list it replaces frees nothing still running, and the
// new function runs from the next event on.
TEST_F(LuaDialogTest, CallbackSettersReplaceOrAppend)
{
    DialogUI& ui = *DialogUI::msDialogUI;
    const struct {
        const char* setter;
        std::function<void(int)> event;
        int calls;
    } lists[] = {
        {"DialogUISetNewChoiceCallback", [](int id) { DialogUI::DisplayDialogOptions(id); }, 1},
        {"DialogUISetDlgBeginCallback", [&](int id) { ui.DoDlgBeginCallback(id); }, 1},
        {"DialogUISetDlgEndCallback", [&](int id) { ui.DoDlgEndCallback(id); }, 1},
        {"DialogUISetBranchBeginCallback", [&](int id) { ui.DoBranchBeginCallback(id); }, 2},
        {"DialogUISetBranchEndCallback", [&](int id) { ui.DoBranchEndCallback(id); }, 2},
        {"DialogUISetItemBeginCallback", [&](int id) { ui.DoItemBeginCallback(id); }, 2},
        {"DialogUISetItemEndCallback", [&](int id) { ui.DoItemEndCallback(id); }, 2},
        {"DialogUISetExchangeBeginCallback", [&](int id) { ui.DoExchangeBeginCallback(id); }, 2},
        {"DialogUISetExchangeEndCallback", [&](int id) { ui.DoExchangeEndCallback(id); }, 2},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.setter);
        const std::string setter = c.setter;
        Lua("calls = 0 function Count(id) calls = calls + id end " + setter + "('Count') " + setter + "('Count')");
        c.event(1);
        EXPECT_EQ(Lua("return calls"), std::to_string(c.calls));
        if (c.calls != 1)
            continue;
        // From its own list: the old entry finishes its call, the new one waits for the next event.
        Lua("said = '' function First(id) said = said .. 'first ' " + setter +
            "('Second') said = said .. 'after ' end function Second(id) said = said .. 'second ' end " + setter +
            "('First')");
        c.event(1);
        c.event(1);
        EXPECT_EQ(Lua("return said"), "first after second ");
    }

    // The test callback is held by reference; the exchange-repeated callback by name.
    Lua("function Tested() end DialogUISetDlgTestCallback('Tested')");
    EXPECT_NE(ui.GetDialogTestCallback(), 0);
    Lua("DialogUISetDlgTestCallback('NoSuchFunction')");
    EXPECT_EQ(ui.GetDialogTestCallback(), 0) << "the old reference released, no function referenced";
    Lua("function Repeated(uid) repeated = uid end DialogSetExchangeRepeatedCallback('Repeated')");
    Manager().DoExchangeRepeatedCallback(150);
    EXPECT_EQ(Lua("return repeated"), "150");
    Lua("repeated = nil DialogSetExchangeRepeatedCallback('')");
    Manager().DoExchangeRepeatedCallback(150);
    EXPECT_EQ(Lua("return repeated"), "nil");
}

TEST_F(LuaDialogTest, TheChoreAgentRemapTakesEvenPairs)
{
    const struct {
        const char* call;
        std::vector<std::pair<std::string, std::string>> remap;
    } cases[] = {
        {"DialogSetChoreAgentRemap('hero', 'guard', 'cube', 'sign')", {{"cube", "sign"}, {"hero", "guard"}}},
        {"DialogSetChoreAgentRemap('hero', 'guard', 'hero', 'cube')", {{"hero", "cube"}}},
        {"DialogSetChoreAgentRemap('hero', 'guard', 'cube')", {}},
        {"DialogSetChoreAgentRemap('hero', 'guard') DialogSetChoreAgentRemap()", {}},
    };
    for (const auto& c : cases) {
        Lua(c.call);
        std::vector<std::pair<std::string, std::string>> remap;
        for (const auto& entry : Manager().GetChoreAgentRemap())
            remap.emplace_back(entry.first.c_str(), entry.second.c_str());
        EXPECT_EQ(remap, c.remap) << c.call;
    }
}

// Each switch sets its flag for good and gives its arguments back.
TEST_F(LuaDialogTest, SwitchesKeepTheirArguments)
{
    const struct {
        const char* name;
        int flag;
    } switches[] = {
        {"DialogSetBCItemExecuteBehavior", DialogManager::eBCItemExecuteBehavior},
        {"DialogSetBCEnterItemBehavior", DialogManager::eBCEnterItemBehavior},
        {"DialogSetBGChoreBehaviorVersion2", DialogManager::eBGChoreBehaviorVersion2},
        {"DialogSetAllowDispTextForEmptyExchangesBehavior", DialogManager::eAllowDispTextForEmptyExchangesBehavior},
    };
    int flags = 0;
    for (const auto& c : switches) {
        EXPECT_EQ(Lua(std::string("return ") + c.name + "(1, 'two')"), "1,two") << c.name;
        flags |= c.flag;
        EXPECT_EQ(Manager().GetBehaviorFlags(), flags) << c.name;
    }
    // The runtime state set forgets every element's state.
    PropertySet* state = DialogManager::GetAllDlgState().ObjectPointer();
    ASSERT_NE(state, nullptr);
    state->SetKeyValue<int>(Symbol("130"), 1);
    EXPECT_EQ(Lua("return DialogClearRuntimeState('kept'), DialogSanityCheck('gone')"), "kept");
    EXPECT_FALSE(state->ExistKey(Symbol("130"), false));
}

// Ids that name nothing give the not-found results: a negative id, one past the integers (with the
// frame's line from the functions that run, wait and choose; the queries write none), and the id of
// an ended instance.
TEST_F(LuaDialogTest, IdsNamingNothingGiveTheNotFoundResults)
{
    const int ended = Run("Greeting");
    Lua("DialogStop(last)");
    Frame();
    ASSERT_FALSE(Conversation(ended));
    const struct {
        const char* call;  // "#" stands for the id
        const char* result;
        size_t lines;  // for an id past the integers
    } cases[] = {
        {"return DialogStop(#), DialogIsRunning(#), DialogIsSoloItemRunning(#)", "false,false,false", 3},
        {"return DialogContinue(#, 'Greeting'), DialogJumpToBranch(#, 'other')", "false,false", 2},
        {"return DialogSetBranch(#, 'Greeting', 'other'), DialogAdvanceCurrentLine(#), DialogWait(#)", "nil,nil", 3},
        {"return DialogSelectChoice(#, 1), DialogGetNumChoices(#)", "false,-1", 1},
        {"return DialogGetChoiceDispText(#, 1), DialogGetChoiceFirstLine(#, 1), DialogGetChoiceName(#, 1)", ",,", 0},
        {"return DialogGetChoiceUserdata(#, 1), DialogGetChoiceTexture(#, 1)", "nil,nil", 0},
        {"return DialogGetCurPlaybackController(#), DialogGetPlaybackController(#)", "nil,nil", 0},
        {"return DialogGetInstanceActiveDlgName(#), DialogIsSoloItemCutscene(#)", ",false", 0},
        {"return DialogGetSoloItemChore(#), DialogItemExitsDialog(#), DialogExchangeExitsDialog(#)", "nil,nil,nil", 0},
    };
    for (const char* id : {"-5", "2^33", "ended"}) {
        Lua("ended = " + std::to_string(ended));
        for (const auto& c : cases) {
            std::string call;
            for (const char* p = c.call; *p; ++p)
                call += *p == '#' ? std::string(id) : std::string(1, *p);
            ClearConsole();
            EXPECT_EQ(Lua(call), c.result) << call;
            size_t lines = 0;
            for (const std::string& line : LinesOf("ScriptError"))
                lines += line.find("lies outside the integers") != std::string::npos ? 1 : 0;
            EXPECT_EQ(lines, std::string(id) == "2^33" ? c.lines : 0) << call;
        }
    }
    // The manager's own line for a name the resource lacks.
    ClearConsole();
    EXPECT_EQ(Lua("return DialogRun('test', 'Nobody')"), "-1");
    EXPECT_FALSE(LinesOf("Dialog System").empty());
}

// The resource queries on full.dlg (its lines in classic_english.langdb).
TEST_F(LuaDialogTest, ResourceQueriesReadTheFile)
{
    AddFile("full.dlg", zqtest::MemoryFileSysScope::ReadFixture("dlg/full.dlg"));
    AddFile("classic_english.langdb", zqtest::MemoryFileSysScope::ReadFixture("language/classic_english.langdb"));
    LanguageDatabase::SetGameLangDB("classic_english.langdb");
    MakeChore("ship.chore");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"return table.concat(DialogGetAllNames('full'), '|')", "Greeting|Wave|WAVE|sign|Notice"},
        {"return table.concat(DialogGetAllNames('full', 'SOLO'), '|')", "Wave|WAVE"},
        {"return table.concat(DialogGetAllNames('full', 'Interactive'), '|')", "Greeting"},
        {"return table.concat(DialogGetAllNames('full', 'text'), '|')", "sign|Notice"},
        {"return #DialogGetAllNames('full', 'solo', 'ignored'), #DialogGetAllNames('full', 'songs')", "5,0"},
        {"return DialogGetAllNames('missing')", "nil"},
        {"return DialogExists('full', 'greeting'), DialogExists('full', 'wave', true)", "true,true"},
        {"return DialogExists('full', 'Hello'), DialogExists('missing', 'Greeting')", "false,false"},
        {"return DialogGetText('full', 'Notice'), DialogGetText('full', 'none'), DialogGetText('missing', 'sign')",
         "Ten letter,,"},
        {"return DialogGetSoloItemNumExchanges('full', 'WAVE'), DialogGetSoloItemNumExchanges('full', 'Nod')", "1,nil"},
        {"return DialogGetSoloItemUserdata('full', 'Nod'), DialogGetSoloItemUserdata('missing', 'Wave')", "nil,nil"},
        // Exchange 150 holds two lines and a kind-2 element; 110 is a branch; -5 reads element 0, 2^33
        // element 4294967295.
        {"return DialogExchangeGetNumLines('full', 150), DialogExchangeGetNumLines('full', 110)", "2,nil"},
        {"return DialogExchangeGetNumLines('full', -5), DialogExchangeGetNumLines('full', 2^33)", "nil,nil"},
        {"return DialogExchangeGetNumLines('full', 0/0), DialogExchangeGetNumLines('missing', 150)", "nil,nil"},
        {"return type(DialogExchangeGetChore('full', 150)), DialogExchangeGetChore('full', 151)", "table,nil"},
        {"return DialogGetSoloItemNotes('full', 'Nod')", ""},
        {"return DialogGetSoloItemNotes('missing', 'Wave')", ""},
        {"return DialogGetMissingChores('missing')", ""},
        {"return #DialogGetSoloItemNotes('full', 'Wave')", "0"},
    };
    ClearConsole();
    for (const auto& c : cases)
        EXPECT_EQ(Lua(c.call), c.result) << c.call;
    EXPECT_TRUE(LinesOf("ScriptError").empty()) << ConsoleText();

    // The sign's line keeps its acting command in the text, less its director's comment.
    const std::string sign = Lua("return DialogGetText('full', 'sign')");
    EXPECT_EQ(sign.find("[smiles]"), std::string::npos) << sign;
    EXPECT_NE(sign.find("Over there."), std::string::npos) << sign;
}

TEST_F(LuaDialogTest, TheMissingChoresListingMatchesTheGenerators)
{
    AddFile("full.dlg", zqtest::MemoryFileSysScope::ReadFixture("dlg/full.dlg"));
    MakeChore("ship.chore");
    const std::string listing = zqtest::MemoryFileSysScope::ReadFixture("dlg/full_missing_chores.txt");
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(Lua("return table.concat(DialogGetMissingChores('full'), '\\n')") + "\n", listing);
    // Every exchange of the test resource has its chore.
    EXPECT_EQ(Lua("return #DialogGetMissingChores('test')"), "0");
}

TEST_F(LuaDialogTest, ASoloItemsNotesComeInExchangeAndNoteOrder)
{
    DialogItem* solo = Solo("Shout", {"line.chore", "line.chore"});
    auto note = [](NoteCollection& notes, int id, std::initializer_list<std::pair<const char*, const char*>> entries) {
        Note* added = new Note();
        for (const auto& e : entries) {
            Note::Entry* entry = new Note::Entry();
            entry->mCategory = e.first;
            entry->mText = e.second;
            added->mEntries.Push_Back(Ptr<Note::Entry>(entry));
        }
        notes.mNotes.insert(id, Ptr<Note>(added));
    };
    note(ExchangeOf(solo, 1)->mNotes, 1, {{"Audio", "Louder."}});
    note(ExchangeOf(solo, 0)->mNotes, 4, {{"Direction", "Turn."}, {"Light", "Dim."}});
    note(ExchangeOf(solo, 0)->mNotes, 2, {{"Staging", "Enter left."}});
    EXPECT_EQ(Lua("local out = {} for i, n in ipairs(DialogGetSoloItemNotes('test', 'shout')) do "
                  "out[i] = n.category .. ':' .. n.text end return table.concat(out, ' ')"),
              "Staging:Enter left. Direction:Turn. Light:Dim. Audio:Louder.");
}

// A solo item hidden by its dependent branch (which offers no item): found unless only visible
// items count.
TEST_F(LuaDialogTest, AHiddenSoloItemIsFoundUnlessVisibleOnly)
{
    DialogItem* hidden = Solo("Hidden");
    hidden->mDependentVisBranch = "other";
    hidden->mUserData = Symbol("secret");
    EXPECT_EQ(Lua("return DialogExists('test', 'hidden'), DialogExists('test', 'hidden', true)"), "true,false");
    EXPECT_EQ(
        Lua("return DialogGetSoloItemNumExchanges('test', 'Hidden'), DialogGetSoloItemUserdata('test', 'Hidden')"),
        "1,nil");
    hidden->mDependentVisBranch = "";
    EXPECT_EQ(Lua("return DialogExists('test', 'hidden', true), type(DialogGetSoloItemUserdata('test', 'Hidden'))"),
              "true,table");
}

TEST_F(LuaDialogTest, BackgroundChoreSettersChangeTheResourceInMemory)
{
    MakeChore("bg.chore");
    DialogDialog* greeting = mpRes->GetDialog("Greeting").Get();
    DialogBranch* other = greeting->GetBranch("other").Get();
    Lua("DialogSetDialogBackgroundChore('test', 'Greeting', 'missing_bg')"
        " DialogSetBranchBackgroundChore('test', 'Greeting', 'other', 'missing_bg')"
        " DialogSetDialogBackgroundChore('test', 'Nobody', 'bg')"
        " DialogSetBranchBackgroundChore('test', 'Greeting', 'Nowhere', 'bg')");
    EXPECT_FALSE(greeting->mhBackgroundChore.GetHandleObjectInfo());
    EXPECT_FALSE(other->mhBackgroundChore.GetHandleObjectInfo());
    Lua("DialogSetDialogBackgroundChore('test', 'Greeting', 'bg')"
        " DialogSetBranchBackgroundChore('test', 'greeting', 'OTHER', 'bg.chore')");
    EXPECT_STREQ(greeting->mhBackgroundChore.GetObjectName().c_str(), "bg.chore");
    EXPECT_STREQ(other->mhBackgroundChore.GetObjectName().c_str(), "bg.chore");
}

// After the switch to the dialog graphs the classic manager never steps: a run keeps its id and
// stays pending, a wait on it returns at once with a line, a stop still removes it, and the
// resource queries answer as before.
class GraphsLive : public EngineDialogServices {
public:
    bool Dialog20Enabled() override { return true; }
};

TEST_F(LuaDialogTest, AfterTheSwitchToGraphsRunsStayPending)
{
    GraphsLive graphs;
    zqtest::ServiceScope<EngineDialogServices> live(&graphs);
    const int id = Run("Greeting");
    ASSERT_GT(id, 0);
    Frames(4);
    Lua("id = " + std::to_string(id));
    EXPECT_EQ(Lua("return DialogIsRunning(id), DialogGetCurrentID(), DialogGetNumChoices(id)"), "true,nil,0");
    ClearConsole();
    ScriptManager::Execute("DialogWait(id) DialogRunAndWait('test', 'Greeting') waited = 'no'");
    EXPECT_EQ(Lua("return waited"), "no");
    const std::vector<std::string> lines = LinesOf("ScriptError");
    ASSERT_EQ(lines.size(), 2u) << ConsoleText();
    EXPECT_NE(lines[0].find("DialogWait: dialog " + std::to_string(id) + " does not advance"), std::string::npos)
        << lines[0];
    // The newer request replaced the first; a stop still removes it.
    EXPECT_EQ(Lua("return DialogIsRunning(id), DialogIsRunning(id + 1)"), "false,true");
    EXPECT_EQ(Lua("return DialogStop(id + 1), DialogIsRunning()"), "true,false");
    EXPECT_EQ(Lua("return table.concat(DialogGetAllNames('test'), '|'), #DialogGetMissingChores('test')"),
              "Greeting|Farewell,0");
}

TEST_F(LuaDialogTest, SubtitleGetTextLeavesOutCommentsAndCommands)
{
    // A solo item whose exchange has no chore: its line shows as a timed text's subtitle.
    DialogItem* solo = Solo("Shout", {""});
    AddLine(ExchangeOf(solo, 0), 5);  // "Halt! {raise hand} Who goes there?"
    Lua("function OnSubtitle(id) said = SubtitleGetText(id) end SubtitleSetCreateCallback('OnSubtitle')");
    Manager().RunDialog(mhRes, "Shout", "");
    Frames(3);
    EXPECT_EQ(Lua("return said"), "Halt! Who goes there?");
    EXPECT_EQ(Lua("return SubtitleGetText(99999)"), "");
}

}  // namespace
