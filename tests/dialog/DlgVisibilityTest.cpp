// Visibility tests over the conditions of run.dlog's nodes: the script condition's forms and
// results, the rule, dying off in a live run, and that every test runs the script (none stops
// early). Record() counts its calls and answers recordAnswer (nothing at all when that is nil).

#include "DialogRunHelpers.h"

#include "game_state/GameLogic.h"

namespace zqtest {
namespace {

class DlgVisibilityTest : public DialogRunTest {
protected:
    void SetUp() override
    {
        DialogRunTest::SetUp();
        Run("recorded = 0\n"
            "recordAnswer = true\n"
            "function Record()\n"
            "  recorded = recorded + 1\n"
            "  if recordAnswer ~= nil then return recordAnswer end\n"
            "end\n");
    }
    bool Visible(uint64_t node, DlgContext::Mode mode = DlgContext::eModeRun)
    {
        Ptr<DlgNodeInstance> instance = NodeInstance(node, mode);
        return instance->IsVisible(*instance->GetNode(), Ptr<DlgContext>(instance.Get()));
    }
    static void SetCoins(int coins) { GameLogic::GetProperties()->SetKeyValue<int>(Symbol("Coins"), coins); }
};

TEST_F(DlgVisibilityTest, ConditionsAndTheirAnswers)
{
    struct Case {
        const char* mName;
        uint64_t mNode;
        const char* mSetUp;  // Lua run first
        bool mVisible;
        int mRecorded;  // calls of Record()
        bool mFailedLine;
    } cases[] = {
        {"no conditions", 0x71, "", true, 0, false},
        {"a script of blanks", 0x72, "", true, 0, false},
        {"a bare expression gets its return", 0x73, "", false, 0, false},
        {"a script with its return", 0x74, "", true, 0, false},
        {"a second result nil", 0x75, "", false, 0, false},
        {"a script that does not compile", 0x76, "", true, 0, true},
        {"a call made a return", 0x77, "recordAnswer = false", false, 1, false},
        {"a call that returns nothing", 0x77, "recordAnswer = nil", true, 1, false},
        {"nil in capitals", 0x79, "", false, 0, false},
        {"a failing rule still runs the script", 0x78, "", false, 1, false},
    };
    for (const Case& row : cases) {
        Run("recorded = 0 recordAnswer = true");
        Run(row.mSetUp);
        Clear();
        EXPECT_EQ(Visible(row.mNode), row.mVisible) << row.mName;
        EXPECT_EQ(Text("tostring(recorded)"), std::to_string(row.mRecorded)) << row.mName;
        EXPECT_EQ(!mEntries.With("failed to compile").empty(), row.mFailedLine) << row.mName;
    }
    // The rule holds with five coins.
    SetCoins(5);
    EXPECT_TRUE(Visible(0x78));
    // Nothing was written to the state set.
    Set<Symbol> keys;
    mpState->GetKeys(keys, false);
    EXPECT_TRUE(keys.empty());
}

TEST_F(DlgVisibilityTest, TheScriptRunsOnEveryTest)
{
    Ptr<DlgNodeInstance> instance = NodeInstance(0x78);  // a rule that fails, and Record()
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(instance->IsVisible(*instance->GetNode(), Ptr<DlgContext>(instance.Get())));
    EXPECT_EQ(Text("tostring(recorded)"), "3");

    // A run tests a node as it reaches it and again before it starts it.
    Run("recorded = 0");
    SetCoins(5);
    AddHookNode(0x90, 0x78);
    Start(0x90)->Update();
    EXPECT_EQ(Text("tostring(recorded)"), "2");
    EXPECT_EQ(Count(0x78), 1);
}

TEST_F(DlgVisibilityTest, ANodeThatDiesOffRunsOncePerStateSet)
{
    // "dies": a Text that dies off, then a Start.
    for (int run = 0; run < 2; ++run) {
        Ptr<DlgInstance> instance = Start(0x31);
        EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    }
    EXPECT_EQ(Count(0x31), 1);
    EXPECT_EQ(Count(0x32), 2);
    Symbol key = R(0x31).mID;
    key.Concat("vis died off");
    ASSERT_NE(mpState->GetKeyValue<bool>(key, false), nullptr);
    EXPECT_TRUE(*mpState->GetKeyValue<bool>(key, false));

    // Another state set knows nothing of it; an evaluation writes nothing.
    PropertySet other;
    other.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    Ptr<DlgContext> fresh(new DlgContext(mRun, DlgContext::eModeEvaluateCounting, Ptr<UID::Generator>(&mGenerator),
                                         Ptr<PropertySet>(&other)));
    Ptr<DlgInstance> evaluation = Start(fresh, 0x31);
    evaluation->Update();
    evaluation = nullptr;
    fresh = nullptr;
    EXPECT_FALSE(other.ExistKey(key, true));
    EXPECT_EQ(*DlgContext::GetExecutionCountMap(other)->ValueAtKey(R(0x31)), 1);
}

// A node hidden by its rule is skipped, not executed: it does not die off, and shows once the rule
// holds.
TEST_F(DlgVisibilityTest, ASkippedNodeDoesNotDieOff)
{
    Start(0x7A)->Update();  // dies off, and a rule that fails
    EXPECT_EQ(Count(0x7A), 0);
    SetCoins(5);
    EXPECT_TRUE(Visible(0x7A));
    Start(0x7A)->Update();
    EXPECT_EQ(Count(0x7A), 1);
    EXPECT_FALSE(Visible(0x7A));
}

}  // namespace
}  // namespace zqtest
