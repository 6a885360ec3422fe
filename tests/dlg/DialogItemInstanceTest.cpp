// The item instance's playback modes against tools/fixtures/item_playback_model.py (numpy float32
// picks fed the same draws through Random::Install), invisible exchanges by their rule, the state
// keys written and read back through a saved runtime set, and damaged state (indexes outside the
// exchanges, values of the wrong class).

#include "DialogRuntimeTestHelpers.h"

#include "core/math/Random.h"
#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/MemoryFileSysScope.h"

#include <sstream>

namespace {

using dlgtest::DialogRuntimeTest;

// Hands out a fixed list of draws, in order.
class ReplayedDraws : public RandomSource {
public:
    uint32_t NextInt() override { return mDraws.empty() ? 0u : mDraws[mNext++ % mDraws.size()]; }
    std::vector<uint32_t> mDraws;
    size_t mNext = 0;
};

class DialogItemInstanceTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        GameLogic::Initialize();
        mpBefore = Random::Install(&mDraws);
    }
    void TearDown() override
    {
        Random::Install(mpBefore);
        GameLogic::Shutdown();
        DialogRuntimeTest::TearDown();
    }
    // A solo item whose exchanges are visible as `visibility` says ('1' or '0'); a hidden one's
    // rule asks for a logic key that is never true.
    DialogItem* ItemOf(const std::string& visibility, int mode)
    {
        std::vector<const char*> chores(visibility.size(), "");
        int id = 0;
        DialogItem* item = NewItem("it", 0, {}, id);
        for (size_t i = 0; i < visibility.size(); ++i) {
            int exchangeID = 0;
            DialogExchange* exchange = Add(mpRes->mResExchanges, exchangeID);
            item->mExchanges.Push_Back(exchangeID);
            if (visibility[i] == '0') {
                Rule* rule = exchange->GetRule();
                rule->SetLogicProps(GameLogic::GetProperties());
                rule->mConditions.GetItem(String(), true)->SetKeyValue<bool>(Symbol("never"), true);
            }
        }
        item->mPlaybackMode.mVal = mode;
        return item;
    }

    ReplayedDraws mDraws;
    RandomSource* mpBefore = nullptr;
};

TEST_F(DialogItemInstanceTest, PlaybackModesFollowTheModel)
{
    GameLogic::GetProperties().ObjectPointer()->SetKeyValue<bool>(Symbol("never"), false);
    std::istringstream table(zqtest::MemoryFileSysScope::ReadFixture("dlg/item_playback.txt"));
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        std::istringstream head(line.substr(0, line.find('|')));
        std::string name, visibility;
        int mode = 0, runs = 0;
        head >> name >> mode >> visibility >> runs;
        SCOPED_TRACE(name);
        const size_t draws = line.find('|') + 2, played = line.rfind('|');
        std::istringstream drawList(line.substr(draws, played - draws - 1));
        mDraws.mDraws.clear();
        mDraws.mNext = 0;
        for (std::string draw; std::getline(drawList, draw, ',');)
            mDraws.mDraws.push_back(uint32_t(std::stoul(draw)));

        DialogItem* item = ItemOf(visibility, mode);
        for (size_t i = 0; i < visibility.size(); ++i)
            ASSERT_EQ(ExchangeOf(item, int(i))->IsInstanceVisible(), visibility[i] == '1');
        DialogItemInstance instance(Ptr<DialogItem>(item), String(), -1, 0);
        std::string got;
        for (int run = 0; run < runs; ++run) {
            if (run)
                got += ",";
            if (!instance.IsVisible()) {
                got += "-";
                continue;
            }
            got += std::to_string(instance.GetCurrentExchangeIndex());
            instance.AdvanceToNextExchange();
        }
        EXPECT_EQ(got, line.substr(played + 2));
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

TEST_F(DialogItemInstanceTest, StateKeysSurviveASavedGame)
{
    // A shuffled item of three exchanges has picked twice; its state set is saved and read back
    // into the emptied runtime set, and the item goes on in the same cycle.
    mDraws.mDraws = {0u, 0x40000000u, 0x7FFFFFFFu};
    Solo("Chat", {"", "", ""});
    DialogItem* item = mpRes->GetRes<DialogItem>(1).Get();
    item->mPlaybackMode.mVal = DialogItem::EnumPlaybackMode::eShuffleRepeatAll;
    item->mUID = ZqULong(0x80000001u);  // unique ids past 2^31 name their set in unsigned decimal
    {
        // A new state set already holds the first pick; one more run picks the second.
        DialogItemInstance instance(Ptr<DialogItem>(item), String(), -1, 0);
        ASSERT_TRUE(instance.IsVisible());
        instance.AdvanceToNextExchange();
    }
    PropertySet* state = DialogManager::GetAllDlgState().ObjectPointer();
    ASSERT_NE(state, nullptr);
    PropertySet* own = state->GetKeyValue<PropertySet>(Symbol("2147483649"), false);
    ASSERT_NE(own, nullptr);
    const int index = *own->GetKeyValue<int>(Symbol(DialogItem::CurrentExchangeKey), false);
    int picked = 0;
    for (int i = 0; i < 3; ++i)
        picked += *own->GetKeyValue<bool>(Symbol(("sp_" + std::to_string(i)).c_str()), true) ? 1 : 0;
    EXPECT_EQ(picked, 2);

    MetaStream out;
    ASSERT_TRUE(out.Open("saved.prop", eMetaStream_Write, 0));
    ASSERT_EQ(PerformMetaOperation(state, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &out),
              eMetaOp_Succeed);
    ASSERT_TRUE(out.Close());
    DialogManager::ClearAllDlgState();
    PropertySet::UpdatePropertyChanges();
    MetaStream in;
    ASSERT_TRUE(in.Open("saved.prop", eMetaStream_Read, 0));
    ASSERT_EQ(PerformMetaOperation(state, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &in),
              eMetaOp_Succeed);

    DialogItemInstance resumed(Ptr<DialogItem>(item), String(), -1, 0);
    EXPECT_EQ(resumed.GetCurrentExchangeIndex(), index);
    resumed.AdvanceToNextExchange();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(resumed.ExchangeHasBeenShufflePlayed(i)) << i << ": the third pick ends the cycle";
}

TEST_F(DialogItemInstanceTest, DamagedStateCountsAsNotVisible)
{
    Solo("Chat", {"", "", ""});
    DialogItem* item = mpRes->GetRes<DialogItem>(1).Get();
    const struct {
        const char* name;
        int index;
        bool visible;
    } cases[] = {{"below", -5, false}, {"beyond", 99, false}, {"inside", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogItemInstance instance(Ptr<DialogItem>(item), String(), -1, 0);
        instance.SetCurrentExchangeIndex(c.index);
        EXPECT_EQ(instance.IsVisible(), c.visible);
        EXPECT_EQ(instance.GetFirstLineText(), String());
    }
    // Values of another class read as the defaults, with a line.
    DialogItemInstance instance(Ptr<DialogItem>(item), String(), -1, 0);
    PropertySet* own = instance.GetProps();
    ASSERT_NE(own, nullptr);
    own->SetKeyValue(Symbol(DialogItem::CurrentExchangeKey), String("two"));
    own->SetKeyValue(Symbol(DialogItem::VisibleKey), 3.5f);
    ClearConsole();
    EXPECT_EQ(instance.GetCurrentExchangeIndex(), 0);
    EXPECT_TRUE(instance.IsVisible());
    EXPECT_EQ(LinesOf("Dialog System").size(), 3u) << "one per read: the index, the flag, the index again";
    // A state key holding no property set: the element starts afresh.
    PropertySet* state = DialogManager::GetAllDlgState().ObjectPointer();
    state->SetKeyValue(Symbol(String(uint32_t(item->mUID))), 7);
    DialogItemInstance fresh(Ptr<DialogItem>(item), String(), -1, 0);
    EXPECT_TRUE(fresh.IsVisible());
    EXPECT_NE(fresh.GetProps(), nullptr);
}

}  // namespace
