// The dialog interface: its nine lists filled as the script setters fill them (Lua functions that
// record the ids they are called with), a callback that replaces the list calling it, the test
// callback's reference, the timed texts it owns (found, ended and deleted by conversation, deleted
// in the frame they finish, deleted with the interface), and its answers installed by the folder's
// start-up: the end of the game world, the script host's shutdown and the acting commands' actors.

#include "DialogUITestHelpers.h"

#include "acting/ActingCommand.h"
#include "scene/ActorMapServices.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptManager.h"

#include "lauxlib.h"

namespace {

using dlgtest::DialogUITest;

class DialogInterface : public DialogUITest {
protected:
    void SetUp() override
    {
        DialogUITest::SetUp();
        // rec(kind) makes a function that logs "<kind> <id>"; SetBegin replaces the dialog-begin
        // list as the script setter does.
        zqtest::RunLua(State(),
                       "log = {} function rec(kind) return function(id) log[#log + 1] = kind .. ' ' .. id end end "
                       "a = rec('a') b = rec('b') fresh = rec('fresh') "
                       "function replacer(id) log[#log + 1] = 'replacer ' .. id SetBegin('fresh') end");
        lua_register(State(), "SetBegin", [](lua_State* L) {
            DialogUI::msDialogUI->SetScriptCallback(DialogUI::eDlgBegin, String(lua_tostring(L, 1)));
            return 0;
        });
    }
    std::string TakeLog()
    {
        std::string log = zqtest::RunLua(State(), "return table.concat(log, ',')");
        zqtest::RunLua(State(), "log = {}");
        return log;
    }
    static void Call(DialogUI::CallbackList list, int id)
    {
        DialogUI& ui = *DialogUI::msDialogUI;
        switch (list) {
        case DialogUI::eNewChoice:
            DialogUI::DisplayDialogOptions(id);
            break;
        case DialogUI::eDlgBegin:
            ui.DoDlgBeginCallback(id);
            break;
        case DialogUI::eDlgEnd:
            ui.DoDlgEndCallback(id);
            break;
        case DialogUI::eBranchBegin:
            ui.DoBranchBeginCallback(id);
            break;
        case DialogUI::eBranchEnd:
            ui.DoBranchEndCallback(id);
            break;
        case DialogUI::eItemBegin:
            ui.DoItemBeginCallback(id);
            break;
        case DialogUI::eItemEnd:
            ui.DoItemEndCallback(id);
            break;
        case DialogUI::eExchangeBegin:
            ui.DoExchangeBeginCallback(id);
            break;
        case DialogUI::eExchangeEnd:
            ui.DoExchangeEndCallback(id);
            break;
        }
    }
};

TEST_F(DialogInterface, SettersReplaceTheConversationListsAndAppendToTheOthers)
{
    const struct {
        DialogUI::CallbackList list;
        bool replaces;
    } cases[] = {
        {DialogUI::eNewChoice, true},    {DialogUI::eDlgBegin, true},       {DialogUI::eDlgEnd, true},
        {DialogUI::eBranchBegin, false}, {DialogUI::eBranchEnd, false},     {DialogUI::eItemBegin, false},
        {DialogUI::eItemEnd, false},     {DialogUI::eExchangeBegin, false}, {DialogUI::eExchangeEnd, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.list));
        DialogUI& ui = *DialogUI::msDialogUI;
        ASSERT_TRUE(ui.SetScriptCallback(c.list, "a"));
        ASSERT_TRUE(ui.SetScriptCallback(c.list, "a"));
        ASSERT_TRUE(ui.SetScriptCallback(c.list, "b"));
        Call(c.list, 7);
        EXPECT_EQ(TakeLog(), c.replaces ? "b 7" : "a 7,a 7,b 7");
        // Only this list was touched.
        for (int other = DialogUI::eNewChoice; other <= DialogUI::eExchangeEnd; ++other)
            if (other != c.list)
                Call(DialogUI::CallbackList(other), 1);
        EXPECT_EQ(TakeLog(), "");
        ui.GetCallbacks(c.list).Clear();
    }
}

TEST_F(DialogInterface, ACallbackThatReplacesItsOwnListIsFreedAfterItsCall)
{
    DialogUI& ui = *DialogUI::msDialogUI;
    // The list as appending would leave it: the replacer, then another.
    ui.GetCallbacks(DialogUI::eDlgBegin).AddCallback(String("replacer"));
    ui.GetCallbacks(DialogUI::eDlgBegin).AddCallback(String("a"));
    ui.DoDlgBeginCallback(3);
    EXPECT_EQ(TakeLog(), "replacer 3");  // the old list's other entry went with it
    EXPECT_EQ(ui.GetCallbacks(DialogUI::eDlgBegin).GetNumCallbacks(), 1);
    ui.DoDlgBeginCallback(4);
    EXPECT_EQ(TakeLog(), "fresh 4");
    // Replacing with itself: the new entry runs next time, the old one is freed.
    ui.SetScriptCallback(DialogUI::eDlgBegin, "replacer");
    ui.DoDlgBeginCallback(5);
    ui.DoDlgBeginCallback(6);
    EXPECT_EQ(TakeLog(), "replacer 5,fresh 6");
}

TEST_F(DialogInterface, TheTestCallbackIsAReferenceForgottenWhenTheScriptsGo)
{
    DialogUI& ui = *DialogUI::msDialogUI;
    ui.SetDialogTestCallback("a");
    const int first = ui.GetDialogTestCallback();
    EXPECT_GT(first, 0);
    ui.SetDialogTestCallback("b");  // the first reference is released, its slot reused
    EXPECT_EQ(ui.GetDialogTestCallback(), first);
    ui.SetDialogTestCallback("");
    EXPECT_EQ(ui.GetDialogTestCallback(), 0);
    ui.SetDialogTestCallback("b");
    EXPECT_GT(ui.GetDialogTestCallback(), 0);
    // The host's shutdown reaches the interface through the installed answer; the lists stay.
    ui.SetScriptCallback(DialogUI::eItemBegin, "a");
    ScriptManager::Shutdown();
    EXPECT_EQ(ui.GetDialogTestCallback(), 0);
    EXPECT_EQ(ui.GetCallbacks(DialogUI::eItemBegin).GetNumCallbacks(), 1);
    ScriptManager::Initialize();
}

TEST_F(DialogInterface, TimedTextsByConversation)
{
    mConversations.mKnown = {1, 2};
    DialogUI& ui = *DialogUI::msDialogUI;
    TimedText* first = Show(1, Exchange({1}));
    TimedText* other = Show(2, Exchange({2}));
    TimedText* second = Show(1, Exchange({5}));
    ASSERT_TRUE(first && other && second);
    EXPECT_EQ(ui.FindTimedText(1).Get(), first);
    EXPECT_EQ(ui.FindTimedText(2).Get(), other);
    EXPECT_EQ(ui.FindTimedText(3).Get(), nullptr);
    Frame();  // every first line shows
    ASSERT_NE(first->GetTextController(), nullptr);
    EXPECT_TRUE(first->GetTextController()->IsActive());

    // Conversation 1 ends: both its timed texts run out at once and report in the frames after;
    // conversation 2's goes on.
    ui.EndUI(1);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(second));
    EXPECT_TRUE(Alive(other));
    EXPECT_EQ(mConversations.mCompleted, (std::vector<int>{1, 1}));
    EXPECT_EQ(ui.FindTimedText(1).Get(), nullptr);
    for (int i = 0; i < 40 && Alive(other); ++i)
        Frame();
    EXPECT_FALSE(Alive(other));
    EXPECT_EQ(mConversations.mCompleted, (std::vector<int>{1, 1, 2}));
}

TEST_F(DialogInterface, AFinishedTimedTextIsDeletedInTheFrameItReports)
{
    // An exchange with nothing to show (no line; only action lines; none at all) reports at the
    // first frame step, and the interface, older than the timed text, deletes it in the same frame.
    // A conversation that is gone gets no report.
    mConversations.mKnown = {8};
    TimedText* empty = Show(8, Exchange({}));
    TimedText* actions = Show(8, Exchange({3, 6}));
    TimedText* none = Show(8, Ptr<DialogExchange>());
    TimedText* gone = Show(9, Exchange({}));
    Frame();
    EXPECT_FALSE(Alive(empty) || Alive(actions) || Alive(none) || Alive(gone));
    EXPECT_EQ(mConversations.mCompleted, (std::vector<int>{8, 8, 8}));
    EXPECT_EQ(DialogUI::msDialogUI->GetTimedTexts().mSize, 0);
}

TEST_F(DialogInterface, TimedTextsGoWithoutReportsWhenTheWorldEndsOrTheInterfaceGoes)
{
    mConversations.mKnown = {1};
    Show(1, Exchange({1, 2}));
    Frame();
    // The end of the game world asks the classic dialogs through the installed scene answer.
    Scene::ShutdownAll();
    EXPECT_EQ(DialogUI::msDialogUI->GetTimedTexts().mSize, 0);
    EXPECT_TRUE(mConversations.mCompleted.empty());

    // An interface deleted with timed texts still held deletes them (none is left to leak).
    auto* local = new DialogUI();
    local->DispTempSpokenText(1, Exchange({1}));
    local->DispTempSpokenText(1, Exchange({2}));
    Frame();
    delete local;
    Frame();
    EXPECT_TRUE(mConversations.mCompleted.empty());
}

TEST_F(DialogInterface, TheActingCommandsAskTheGameActorMap)
{
    EXPECT_TRUE(ActorMapServices::Get().GameActorExists("GUARD"));
    EXPECT_EQ(ActorMapServices::Get().GameActorToAgent("Guard"), String("guard_agent"));
    ActingCommand command("guard look at hero", "HERO");
    EXPECT_TRUE(command.mbAccepted);
    EXPECT_EQ(command.mActingActor, String("GUARD"));
    const String* target = command.mCommandParams.ValueAtKey(ActingCommand::msKeyLookTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, String("HERO"));
    EXPECT_TRUE(SceneDialogServices::IsInstalled());
}

}  // namespace
