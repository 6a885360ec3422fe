// Logic items, groups and rules against the game-logic set and real agents' runtime sets: the
// comparison and action kinds, the group operators, a rule's activity, copies and streams, and the
// mend that values of two classes are neither compared nor combined.

#include "game_state/Rule.h"
#include "game_state/GameLogic.h"
#include "game_state/GameStateTestHelpers.h"
#include "meta/ops/MetaOperationDefaults.h"

namespace zqtest {
namespace {

class RuleTest : public SceneActivationTest {
protected:
    void SetUp() override
    {
        SceneActivationTest::SetUp();
        GameLogic::Initialize();
        Logic()->SetKeyValue<int>(Symbol("Coins"), 5);
        Logic()->SetKeyValue<String>(Symbol("Name"), String("abc"));
        mRoom = Load("life_room.scene");
        mRoom->Initialize();
    }
    void TearDown() override
    {
        GameLogic::Shutdown();
        SceneActivationTest::TearDown();
    }

    static PropertySet* Logic() { return GameLogic::GetProperties().ObjectPointer(); }
    // An agent of the room whose runtime set holds `key` = `value`.
    PropertySet* NewAgentWith(const char* name, const char* key, int value)
    {
        Handle<PropertySet> classSet;
        Ptr<Agent> agent = mRoom->CreateAgent(name, classSet, Vector3(), Quaternion(), false);
        PropertySet* set = agent->GetRuntimeProperties();
        set->SetKeyValue<int>(Symbol(key), value);
        return set;
    }
    template <class T>
    static void Key(LogicGroup::LogicItem& item, const char* key, const T& value, int comparison = 0,
                    bool negate = false, int action = 0)
    {
        item.SetKeyValue<T>(Symbol(key), value);
        item.mKeyComparisonList[Symbol(key)] = comparison;
        item.mKeyNegateList[Symbol(key)] = negate;
        item.mKeyActionList[Symbol(key)] = action;
    }

    Scene* mRoom = nullptr;
};

// The logic set holds Coins = 5 (int) and Name = "abc" (String).
struct ItemCase {
    const char* mWhat;
    const char* mKey;
    std::variant<int, float, String> mValue;
    int mKind;
    bool mNegate;
    bool mExpected;
};

TEST_F(RuleTest, ItemTestsCompareEachKindAgainstTheTarget)
{
    const ItemCase cases[] = {
        {"equal", "Coins", 5, LogicGroup::eEqual, false, true},
        {"not equal", "Coins", 4, LogicGroup::eEqual, false, false},
        {"not equal, negated", "Coins", 4, LogicGroup::eEqual, true, true},
        {"less", "Coins", 6, LogicGroup::eLess, false, true},
        {"less than itself", "Coins", 5, LogicGroup::eLess, false, false},
        {"less negated is greater or equal", "Coins", 5, LogicGroup::eLess, true, true},
        {"greater", "Coins", 4, LogicGroup::eGreater, false, true},
        {"greater negated is less or equal", "Coins", 4, LogicGroup::eGreater, true, false},
        {"less or equal", "Coins", 5, LogicGroup::eLessOrEqual, false, true},
        {"greater or equal", "Coins", 6, LogicGroup::eGreaterOrEqual, false, false},
        {"strings by equivalence", "Name", String("abc"), LogicGroup::eEqual, false, true},
        {"strings have no order", "Name", String("abd"), LogicGroup::eLess, false, false},
        // Another class than the target's: neither equal nor ordered.
        {"float against int", "Coins", 5.0f, LogicGroup::eEqual, false, false},
        {"float against int, negated", "Coins", 5.0f, LogicGroup::eEqual, true, true},
        {"float against int, ordered", "Coins", 9.0f, LogicGroup::eLess, false, false},
        {"a key the target lacks", "Gems", 0, LogicGroup::eEqual, true, false},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        LogicGroup::LogicItem item(LogicGroup::msGameLogicName);
        std::visit([&](const auto& value) { Key(item, c.mKey, value, c.mKind, c.mNegate); }, c.mValue);
        EXPECT_EQ(item.Test(GameLogic::GetProperties(), LogicGroup::eAll), c.mExpected);
    }
}

TEST_F(RuleTest, GroupsStopAtTheirOperatorsAnswerAndEmptyGroupsNeedAUsableSet)
{
    NewAgentWith("Anna", "Age", 30);
    NewAgentWith("Bert", "Age", 40);
    NewAgentWith("Cora", "Age", 50);
    LogicGroup all(LogicGroup::eAll, LogicGroup::eConditions);
    Key(*all.GetItem("Anna", true), "Age", 30);
    Key(*all.GetItem("Bert", true), "Age", 41);
    Key(*all.GetItem("Cora", true), "Age", 50);
    // Stopped at Bert: had Cora been tested, her true would be the answer.
    EXPECT_FALSE(all.Test(GameLogic::GetProperties()));
    all.mOperator = 0;
    EXPECT_TRUE(all.Test(GameLogic::GetProperties()));

    LogicGroup any(LogicGroup::eAny, LogicGroup::eConditions);
    Key(*any.GetItem("Anna", true), "Age", 31);
    Key(*any.GetItem("Bert", true), "Age", 40);
    Key(*any.GetItem("Cora", true), "Age", 0);
    EXPECT_TRUE(any.Test(GameLogic::GetProperties()));

    // An item naming nobody examines no key.
    LogicGroup nobody;
    Key(*nobody.GetItem("Nobody", true), "Age", 1);
    EXPECT_FALSE(nobody.Test(GameLogic::GetProperties()));

    // Nested groups count when there are no items.
    LogicGroup outer(LogicGroup::eAny, LogicGroup::eConditions);
    outer.mLogicGroups.Push_Back(all);
    outer.mLogicGroups.Push_Back(any);
    EXPECT_TRUE(outer.TestConditions(GameLogic::GetProperties()));
    EXPECT_FALSE(outer.IsEmpty());

    LogicGroup empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.Test(GameLogic::GetProperties()));
    EXPECT_TRUE(empty.TestConditions(GameLogic::GetProperties()));
    Handle<PropertySet> none;
    EXPECT_FALSE(empty.TestConditions(none));
    Handle<PropertySet> missing("missing.prop");
    EXPECT_FALSE(empty.TestConditions(missing));
}

TEST_F(RuleTest, PerformingWritesChangedValuesOnlyIntoKeysThatExist)
{
    Handle<PropertySet> defaults = NewSet("defaults.prop");
    defaults->SetKeyValue<int>(Symbol("Gold"), 10);
    GameLogic::SetProperties(defaults);  // the set's own keys go
    Logic()->SetKeyValue<int>(Symbol("Coins"), 3);
    Logic()->SetKeyValue<String>(Symbol("Name"), String("abc"));
    PropertySet* anna = NewAgentWith("Anna", "Age", 30);

    LogicGroup actions(LogicGroup::eAll, LogicGroup::eActions);
    LogicGroup::LogicItem& logic = *actions.GetItem("", true);
    EXPECT_EQ(logic.mName, LogicGroup::msGameLogicName);
    Key(logic, "Coins", 2, 0, false, LogicGroup::eAdd);
    Key(logic, "Gold", 11);
    Key(logic, "Gems", 1);  // absent: never created
    Key(*actions.GetItem("Anna", true), "Age", 5, 0, false, LogicGroup::eSubtract);
    EXPECT_TRUE(actions.PerformActions(GameLogic::GetProperties()));
    EXPECT_EQ(*Logic()->GetKeyValue<int>(Symbol("Coins"), false), 5);
    EXPECT_EQ(*Logic()->GetKeyValue<int>(Symbol("Gold"), false), 11);  // now the set's own
    EXPECT_EQ(*defaults->GetKeyValue<int>(Symbol("Gold"), false), 10);
    EXPECT_FALSE(Logic()->ExistKey(Symbol("Gems"), true));
    EXPECT_EQ(*anna->GetKeyValue<int>(Symbol("Age"), false), 25);

    // The same values again change nothing.
    LogicGroup same(LogicGroup::eAll, LogicGroup::eActions);
    Key(*same.GetItem("", true), "Gold", 11);
    EXPECT_FALSE(same.PerformActions(GameLogic::GetProperties()));

    // Strings have no arithmetic: the reflection layer says so and the key gets the default text.
    LogicGroup text(LogicGroup::eAll, LogicGroup::eActions);
    Key(*text.GetItem("", true), "Name", String("x"), 0, false, LogicGroup::eAdd);
    EXPECT_TRUE(text.PerformActions(GameLogic::GetProperties()));
    EXPECT_EQ(*Logic()->GetKeyValue<String>(Symbol("Name"), false), "");

    // Adding a value of another class leaves the key alone, with a line.
    Clear();
    LogicGroup mixed(LogicGroup::eAll, LogicGroup::eActions);
    Key(*mixed.GetItem("", true), "Coins", 1.5f, 0, false, LogicGroup::eAdd);
    EXPECT_FALSE(mixed.PerformActions(GameLogic::GetProperties()));
    EXPECT_EQ(*Logic()->GetKeyValue<int>(Symbol("Coins"), false), 5);
    EXPECT_EQ(mEntries.With("cannot combine").size(), 1u);
}

TEST_F(RuleTest, ARuleThatInactivatesItselfStaysInactiveUntilItsRuntimeSetIsCleared)
{
    Rule rule;
    rule.mName = "Open";
    rule.mFlags.Set(Rule::eFlagInactivateWhenPerformed);
    rule.mhRuntimeProps = SaveLoadManager::GetRuntimeProperties("doors:  Open");
    Key(*rule.mConditions.GetItem("", true), "Coins", 5);
    Key(*rule.mActions.GetItem("", true), "Coins", 1, 0, false, LogicGroup::eAdd);
    EXPECT_TRUE(rule.IsActive());
    EXPECT_TRUE(rule.TestConditions());
    Clear();
    EXPECT_TRUE(rule.PerformActions());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Executed Rule: \"Open\"", "Setting Rule to Inactive: \"Open\""}));
    EXPECT_FALSE(rule.IsActive());
    EXPECT_FALSE(rule.TestConditions());
    EXPECT_FALSE(rule.PerformActions());
    EXPECT_EQ(*Logic()->GetKeyValue<int>(Symbol("Coins"), false), 6);

    rule.mhRuntimeProps->ClearKeys(true);
    EXPECT_TRUE(rule.IsActive());

    // An empty action group performs nothing and prints nothing.
    Rule quiet;
    Clear();
    EXPECT_FALSE(quiet.PerformElse());
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(quiet.IsEmpty());
    EXPECT_TRUE(quiet.mFlags.TestAll(Rule::eFlagDefault1 | Rule::eFlagDefault2));
    EXPECT_EQ(quiet.mhLogicProps.GetHandleObjectInfo(), GameLogic::GetProperties().GetHandleObjectInfo());
}

TEST_F(RuleTest, CopiesKeepTheConditionsAndActionsButNotTheElseActions)
{
    Rule rule;
    rule.mName = "Greet";
    rule.mAgentCategory = "guards";
    rule.mFlags.Set(Rule::eFlagOwnedByDialog);
    Key(*rule.mConditions.GetItem("", true), "Coins", 5);
    Key(*rule.mActions.GetItem("", true), "Coins", 1);
    Key(*rule.mElse.GetItem("", true), "Coins", 2);
    Rule copy(rule);
    Rule assigned;
    assigned = rule;
    for (Rule* r : {&copy, &assigned}) {
        EXPECT_EQ(r->mName, "Greet");
        EXPECT_TRUE(r->mFlags.Test(Rule::eFlagOwnedByDialog));
        EXPECT_TRUE(r->TestConditions());
        EXPECT_EQ(*r->mActions.GetItem("", false)->GetKeyValue<int>(Symbol("Coins"), false), 1);
        EXPECT_TRUE(r->mElse.IsEmpty());
        EXPECT_TRUE(r->mAgentCategory.empty());
    }
    // The copies hold values of their own.
    rule.mConditions.GetItem("", false)->SetKeyValue<int>(Symbol("Coins"), 9);
    EXPECT_TRUE(copy.TestConditions());
}

TEST_F(RuleTest, ReadingNamesTheRuntimeSetAfterTheFileAndFixesMixedGroups)
{
    Rule written;
    written.mName = "Open.the\\door/now";
    Key(*written.mConditions.GetItem("", true), "Coins", 5);
    written.mConditions.mLogicGroups.Push_Back(LogicGroup());  // items and nested groups: a fault
    {
        MetaStream out;
        ASSERT_TRUE(out.Open("doors.rule", eMetaStream_Write, 0));
        ASSERT_TRUE(PerformMetaSerialize(&out, &written));
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(written.mConditions.mLogicGroups.mSize, 0);
    for (int i = 0; i < 2; ++i) {
        Rule read;
        MetaStream in;
        ASSERT_TRUE(in.Open("doors.rule", eMetaStream_Read, 0));
        ASSERT_TRUE(PerformMetaSerialize(&in, &read));
        EXPECT_EQ(read.mName, written.mName);
        EXPECT_EQ(read.mConditions.mLogicGroups.mSize, 0);
        EXPECT_TRUE(read.mhRuntimeProps.GetObjectName().IsEquivalentTo("doors:  Openthedoornow"));
        // The first read makes the set with the rule active; the second finds it as the first left it.
        EXPECT_EQ(read.TestConditions(), i == 0);
        read.SetInactive();
    }
    EXPECT_EQ(mEntries.With("Fixing conditions for rule named Open.the\\door/now").size(), 3u);
    // Both reads share the one set, so the second left it inactive.
    Rule again;
    again.mhRuntimeProps = SaveLoadManager::GetRuntimeProperties("doors:  Openthedoornow");
    EXPECT_FALSE(again.IsActive());

    // Groups nested deeper than any rule needs (tools/fixtures/make_dlog_fixtures.py): a line and
    // a failed read, not a stack taken to its end.
    AddFile("deep.rule", MemoryFileSysScope::ReadFixture("dialog/deep.rule"));
    {
        Rule deep;
        MetaStream in;
        ASSERT_TRUE(in.Open("deep.rule", eMetaStream_Read, 0));
        EXPECT_FALSE(PerformMetaSerialize(&in, &deep) && !in.IsBad());
        EXPECT_EQ(mEntries.With("logic groups nested too deep").size(), 1u);
    }

    // Script locks count up and down.
    MetaClassDescription* ruleClass = MetaClassDescription_Typed<Rule>::GetMetaClassDescription();
    PerformMetaOperation(&again, ruleClass, nullptr, eMetaOpScriptLock, nullptr, nullptr);
    PerformMetaOperation(&again, ruleClass, nullptr, eMetaOpScriptLock, nullptr, nullptr);
    PerformMetaOperation(&again, ruleClass, nullptr, eMetaOpScriptUnlock, nullptr, nullptr);
    EXPECT_EQ(again.mScriptLockCount, 1);
}

// With an engine record, whose live preferences name the defaults.
class GameLogicTest : public RuleTest {
protected:
    void TearDown() override
    {
        // The record does not free the values of its live preferences: the test's go first.
        EngineRecord::LivePreferences().ClearKeys(false);
        RuleTest::TearDown();
    }
    EngineRecord mEngine;
};

TEST_F(GameLogicTest, TheGameLogicSetTakesItsDefaultsFromThePreferences)
{
    Handle<PropertySet> defaults = NewSet("logic_defaults.prop");
    defaults->SetKeyValue<int>(Symbol("Gold"), 10);
    GameLogic::Shutdown();
    EngineRecord::LivePreferences().ClearKeys(false);
    {
        GameLogic::Initialize();
        // The preference was missing: created empty, and the set got no parent.
        EXPECT_EQ(*EngineRecord::LivePreferences().GetKeyValue<String>(GameLogic::PropKeyGameLogic(), false), "");
        EXPECT_TRUE(Logic()->mParentList.empty());
        EngineRecord::LivePreferences().SetKeyValue<String>(GameLogic::PropKeyGameLogic(),
                                                            String("logic_defaults.prop"));
        GameLogic::Initialize();
        EXPECT_EQ(*Logic()->GetKeyValue<int>(Symbol("Gold"), true), 10);
        EXPECT_EQ(GameLogic::GetProperties().GetObjectName(), "runtime_game_logic.prop");
    }
    // The same parent again keeps the set's keys; another clears them first.
    Logic()->SetKeyValue<int>(Symbol("Coins"), 5);
    GameLogic::SetProperties(defaults);
    EXPECT_TRUE(Logic()->ExistKey(Symbol("Coins"), false));
    GameLogic::SetProperties(NewSet("other.prop"));
    EXPECT_FALSE(Logic()->ExistKey(Symbol("Coins"), false));
    EXPECT_FALSE(Logic()->ExistKey(Symbol("Gold"), true));

    // An agent's runtime set becomes the game-logic set itself; rules made before keep theirs.
    Rule before;
    PropertySet* anna = NewAgentWith("Anna", "Coins", 7);
    GameLogic::SetProperties(Agent::FindAgent(Symbol("Anna")));
    EXPECT_EQ(Logic(), anna);
    EXPECT_NE(before.mhLogicProps.ObjectPointer(), anna);
    EXPECT_EQ(Rule().mhLogicProps.ObjectPointer(), anna);
    GameLogic::Shutdown();
    EXPECT_TRUE(GameLogic::GetProperties().IsEmpty());
}

}  // namespace
}  // namespace zqtest
