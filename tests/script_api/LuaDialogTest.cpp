// The Dialog collection from Lua on the real classic runtime: DialogRunAndWait puts its thread to
// sleep until the conversation ends (a refused request does not wait), the new-choices callback,
// the choices read and selected by their 1-based numbers (comments removed from their texts), and
// SubtitleGetText of a line with a director's comment and an acting command.

#include "dlg/DialogRuntimeTestHelpers.h"

#include "language/LanguageResource.h"

namespace {

using dlgtest::DialogRuntimeTest;

class LuaDialogTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        MakeChore("line.chore");
        DialogDialog* dialog = Dialog("Greeting");
        DialogBranch* start = Branch(dialog, "start");
        Item(start, eEnter, "hello");
        Item(start, eItem, "ask")->mDispTextProxy.SetID(1);
        Item(start, eItem, "bye", DialogItem::eExitDialog)->mDispTextProxy.SetID(2);
    }
};

TEST_F(LuaDialogTest, AThreadWaitsForTheConversationAndPicksItsChoices)
{
    zqtest::RunLua(State(), "function OnChoices(id)\n"
                            "  shown = {}\n"
                            "  for i = 1, DialogGetNumChoices(id) do shown[i] = DialogGetChoiceDispText(id, i) end\n"
                            "  picked = (picked or 0) + 1\n"
                            "  DialogSelectChoice(id, picked)\n"
                            "end\n"
                            "DialogUISetNewChoiceCallback('OnChoices')");
    ScriptManager::Execute("DialogRunAndWait('test', 'Greeting') done = 'yes'");
    EXPECT_EQ(zqtest::RunLua(State(), "return done"), "nil");
    Frames(40);
    EXPECT_EQ(zqtest::RunLua(State(), "return done, picked, #shown"), "yes,2,2");
    // The texts of lines 1 and 2 of classic_timed.langdb, the director's comment removed.
    EXPECT_EQ(zqtest::RunLua(State(), "return shown[1] .. '|' .. shown[2]"),
              "Hello there|Forty letters are exactly this long, yes");
    EXPECT_FALSE(Manager().IsInstanceActive());

    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"return DialogGetNumChoices(99999)", "0"},
        {"return DialogSelectChoice(99999, 1)", "false"},
        {"return DialogGetChoiceDispText(99999, 1)", ""},
        {"return DialogGetNumChoices('x')", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zqtest::RunLua(State(), c.call), c.result) << c.call;
}

TEST_F(LuaDialogTest, ChoicesOutsideTheOfferedOnesAreRefused)
{
    const int id = Manager().RunDialog(mhRes, "Greeting", "");
    Frames(8);
    ASSERT_EQ(Conversation(id)->GetNumItemChoices(), 2);
    for (const char* choice : {"0", "3", "1.5e10", "-1", "0/0"}) {
        const std::string call = "return DialogSelectChoice(" + std::to_string(id) + ", " + choice + ")";
        EXPECT_EQ(zqtest::RunLua(State(), call.c_str()), "false") << choice;
    }
    EXPECT_EQ(zqtest::RunLua(State(), ("return DialogSelectChoice(" + std::to_string(id) + ", 2.9)").c_str()), "true");
    EXPECT_EQ(std::string(Conversation(id)->GetActiveDlgItemInstance()->mpElement->mName.c_str()), "bye");
}

TEST_F(LuaDialogTest, ARefusedRunDoesNotWait)
{
    ScriptManager::Execute("DialogRunAndWait('test', 'Nobody') done = 'yes'");
    EXPECT_EQ(zqtest::RunLua(State(), "return done"), "yes");
}

TEST_F(LuaDialogTest, SubtitleGetTextLeavesOutCommentsAndCommands)
{
    // A solo item whose exchange has no chore: its line shows as a timed text's subtitle.
    DialogItem* solo = Solo("Shout", {""});
    AddLine(ExchangeOf(solo, 0), 5);  // "Halt! {raise hand} Who goes there?"
    zqtest::RunLua(State(), "function OnSubtitle(id) said = SubtitleGetText(id) end "
                            "SubtitleSetCreateCallback('OnSubtitle')");
    Manager().RunDialog(mhRes, "Shout", "");
    Frames(3);
    EXPECT_EQ(zqtest::RunLua(State(), "return said"), "Halt! Who goes there?");
    EXPECT_EQ(zqtest::RunLua(State(), "return SubtitleGetText(99999)"), "");
}

}  // namespace
