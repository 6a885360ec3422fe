// The sequence node run by the manager over nodes.dlog's "seq" chain (Start -> Sequence -> Text,
// each element's chain a script recording E1, E2 or E3), one execution a run, its position in the
// test's state set: the modes, repeats, pins and visibility as one table; evaluations that use
// nothing; runs across a save round trip and an element added after saving; the shuffle against the
// generator's single-precision model; saved state of the wrong classes, unknown ids and indexes
// outside the pass.

#include "DialogNodesHelpers.h"

#include "core/math/Random.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace zqtest {
namespace {

// Answers the test's draws in order; once they run out (which the test reports) the smallest and
// the largest in turn, so a redraw always ends.
class ScriptedRandomSource : public RandomSource {
public:
    uint32_t NextInt() override
    {
        if (mNext >= mDraws.size())
            return ++mOverruns % 2 ? 0u : 0x7FFFFFFFu;
        return mDraws[mNext++];
    }
    std::vector<uint32_t> mDraws;
    size_t mNext = 0;
    int mOverruns = 0;
};

class DlgSequenceTest : public DialogNodesTest {
protected:
    void SetUp() override
    {
        DialogNodesTest::SetUp();
        DefineRecorder();
        mpSequence = Node<DlgNodeSequence>(0x92);
        ASSERT_NE(mpSequence, nullptr);
    }
    DlgNodeSequence::Element* Element(int index)
    {
        return mpSequence->mElements.GetChild<DlgNodeSequence::Element>(index);
    }
    // Sets the node's modes and its elements' repeats and positions.
    void Shape(int playback, int lifetime, std::array<int, 3> repeats, std::array<int, 3> positions)
    {
        mpSequence->mPlaybackMode = playback;
        mpSequence->mLifetimeMode = lifetime;
        for (int i = 0; i < 3; ++i) {
            Element(i)->mRepeat = repeats[size_t(i)];
            Element(i)->mPlayPosition = positions[size_t(i)];
            Element(i)->mVisCond.mScriptVisCond = String();
        }
    }
    // `runs` runs of the chain, one step each: the elements played, "|"-joined.
    std::string Play(int runs, PropertySet* state = nullptr)
    {
        Run("calls = {}");
        for (int run = 0; run < runs; ++run) {
            const int id = RunNodes(0x91, state);
            Step();
            EXPECT_FALSE(mpManager->FindDlg(id)) << run;
        }
        return Calls();
    }
    template <class T>
    T Key(int number, PropertySet* state = nullptr)
    {
        const T* value = (state ? state : mpState)->GetKeyValue<T>(mpSequence->GetPropKey(number), true);
        return value ? *value : T();
    }

    DlgNodeSequence* mpSequence = nullptr;
};

constexpr int kSeq = DlgNodeSequence::eSequential;
constexpr int kShuffle = DlgNodeSequence::eShuffle;
constexpr int kLoop = DlgNodeSequence::eLooping;
constexpr int kSingle = DlgNodeSequence::eSingleSequence;
constexpr int kFinal = DlgNodeSequence::eSingleSequenceRepeatFinal;

TEST_F(DlgSequenceTest, ExecutionsPlayTheElementsAsModesRepeatsAndPinsSay)
{
    const struct Row {
        const char* mName;
        int mPlayback;
        int mLifetime;
        std::array<int, 3> mRepeats;    // 1 without limit, 2 once, 3 twice, 8 "eMaxPlusOne"
        std::array<int, 3> mPositions;  // 1 anywhere, 2 first, 3 last
        const char* mHidden;            // elements whose visibility fails ("" none)
        int mRuns;
        const char* mPlays;
        int mCycles;
        bool mFinished;
        int mIndex;  // "cur elem index" after the runs
    } rows[] = {
        {"looping", kSeq, kLoop, {2, 2, 2}, {1, 1, 1}, "", 6, "E1|E2|E3|E1|E2|E3", 2, false, 0},
        {"single", kSeq, kSingle, {2, 2, 2}, {1, 1, 1}, "", 4, "E1|E2|E3", 1, true, 0},
        {"repeat final", kSeq, kFinal, {2, 2, 2}, {1, 1, 1}, "", 5, "E1|E2|E3|E3|E3", 0, false, 2},
        {"twice in a row", kSeq, kLoop, {3, 2, 2}, {1, 1, 1}, "", 6, "E1|E1|E2|E3|E1|E1", 1, false, 1},
        {"pinned", kSeq, kLoop, {2, 2, 2}, {3, 2, 1}, "", 4, "E2|E3|E1|E2", 1, false, 1},
        {"pinned and shuffled", kShuffle, kLoop, {2, 2, 2}, {3, 2, 1}, "", 4, "E2|E3|E1|E2", 1, false, 1},
        {"without limit", kSeq, kLoop, {1, 2, 2}, {1, 1, 1}, "", 4, "E1|E1|E1|E1", 0, false, 0},
        {"eMaxPlusOne plays once", kSeq, kLoop, {8, 2, 2}, {1, 1, 1}, "", 4, "E1|E2|E3|E1", 1, false, 1},
        {"a hidden element is skipped", kSeq, kLoop, {2, 2, 2}, {1, 1, 1}, "1", 4, "E1|E3|E1|E3", 2, false, 0},
        {"all hidden", kSeq, kLoop, {2, 2, 2}, {1, 1, 1}, "012", 2, "", 0, false, 0},
        {"all hidden, single", kSeq, kSingle, {2, 2, 2}, {1, 1, 1}, "012", 2, "", 0, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mpState->ClearKeys(false);
        Shape(row.mPlayback, row.mLifetime, row.mRepeats, row.mPositions);
        for (const char* hidden = row.mHidden; *hidden; ++hidden)
            Element(*hidden - '0')->mVisCond.mScriptVisCond = String("return false");
        EXPECT_EQ(Play(row.mRuns), row.mPlays);
        EXPECT_EQ(Key<int>(DlgStatePropKeyOwner::eKeyCompleteCycles), row.mCycles);
        EXPECT_EQ(Key<bool>(DlgStatePropKeyOwner::eKeyFinished), row.mFinished);
        EXPECT_EQ(Key<int>(DlgStatePropKeyOwner::eKeyCurElemIndex), row.mIndex);
        // Every run went on after the node: a finished sequence is skipped like a hidden node.
        EXPECT_EQ(NodesCount(0x93), row.mRuns);
        mpState->ClearKeys(false);
    }
    EXPECT_TRUE(mEntries.With("Resetting").empty());
    // A sequence without elements resolves to nothing, without a word.
    mpSequence->mElements.Clear();
    EXPECT_EQ(Play(1), "");
    EXPECT_TRUE(mEntries.With("Resetting").empty());
}

TEST_F(DlgSequenceTest, ThePositionOutlivesRunsAndSavedGames)
{
    Shape(kSeq, kLoop, {2, 2, 2}, {1, 1, 1});
    EXPECT_EQ(Play(2), "E1|E2");
    // An evaluation names the next element and uses nothing.
    Ptr<DlgNodeInstance> look = NodesInstance(0x92, DlgContext::eModeEvaluate);
    DlgObjID next;
    EXPECT_TRUE(look->GetNextChildID(next));
    EXPECT_EQ(next, Element(2)->GetID());
    look = nullptr;
    // Saved and loaded: the next run continues with the third.
    Write(*mpState, "state.prop");
    auto* loaded = new PropertySet();
    loaded->mPropertyFlags.Set(PropertySet::eRuntimeSet);
    ASSERT_TRUE(Read("state.prop", *loaded));
    EXPECT_EQ(Play(1, loaded), "E3");
    EXPECT_EQ(Key<int>(DlgStatePropKeyOwner::eKeyCompleteCycles, loaded), 1);
    EXPECT_EQ(Play(1, loaded), "E1");
    // An element added after saving: the saved pass is dropped for a fresh one, from its start.
    auto* added = new DlgNodeSequence::Element();
    added->mDlgObjID = NodeId(0xA7);
    added->mLink.mDlgObjID = NodeId(0xA6);
    mpSequence->mElements.mChildren.Push_Back(Ptr<DlgChild>(added));
    EXPECT_EQ(Play(1, loaded), "E1");
    EXPECT_EQ(Play(1, loaded), "E2");
    EXPECT_EQ(Key<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>(DlgStatePropKeyOwner::eKeyElemData, loaded).mSize,
              4);
    delete loaded;
}

TEST_F(DlgSequenceTest, TheShuffleDrawsAsTheSinglePrecisionModel)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/dialog/shuffle_model.txt");
    ASSERT_TRUE(in);
    int cases = 0;
    std::string name;
    ScriptedRandomSource source;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "case") {
            words >> name;
        } else if (word == "draws") {
            source = ScriptedRandomSource();
            for (uint32_t draw; words >> draw;)
                source.mDraws.push_back(draw);
        } else if (word == "plays") {
            SCOPED_TRACE(name);
            std::string expected;
            for (std::string element; words >> element;)
                expected += (expected.empty() ? "" : "|") + element;
            const int runs = int(std::count(expected.begin(), expected.end(), '|')) + 1;
            mpState->ClearKeys(false);
            Shape(kShuffle, kLoop, {2, 2, 2}, {1, 1, 1});
            RandomSource* before = Random::Install(&source);
            const std::string plays = Play(runs);
            Random::Install(before);
            EXPECT_EQ(plays, expected);
            EXPECT_EQ(source.mNext, source.mDraws.size());
            EXPECT_EQ(source.mOverruns, 0);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 4);
}

TEST_F(DlgSequenceTest, SavedStateThatDoesNotFitStartsAFreshPass)
{
    using ElemData = DCArray<DlgNodeInstanceSequence::ElemInstanceData>;
    enum Damage { eIndexAsText, eIndex, eElemsAsNumber, eElemID, eUses };
    const struct Row {
        const char* mName;
        Damage mDamage;
        int mValue;   // the index, the element entry or the uses
        bool mWarns;  // the invalid-element warning
    } rows[] = {
        {"the index as a text", eIndexAsText, 0, false},
        {"a negative index", eIndex, -3, true},
        {"an index past the pass", eIndex, 40, true},
        {"the elements as a number", eElemsAsNumber, 0, true},
        {"an element nobody has", eElemID, 1, false},
        {"a limited element saved without limit", eUses, -1, false},
        // E1's uses below -1: it is skipped when it comes, the saved pass stays.
        {"uses below -1", eUses, -9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mpState->ClearKeys(false);
        Shape(kSeq, kLoop, {2, 2, 2}, {1, 1, 1});
        EXPECT_EQ(Play(2), "E1|E2");
        // The node has its keys once an instance has run.
        const Symbol indexKey = mpSequence->GetPropKey(DlgStatePropKeyOwner::eKeyCurElemIndex);
        const Symbol elemsKey = mpSequence->GetPropKey(DlgStatePropKeyOwner::eKeyElemData);
        ASSERT_NE(indexKey, Symbol());
        ElemData data = Key<ElemData>(DlgStatePropKeyOwner::eKeyElemData);
        ASSERT_EQ(data.mSize, 3);
        switch (row.mDamage) {
        case eIndexAsText:
            mpState->RemoveKey(indexKey);
            mpState->SetKeyValue(indexKey, String("2"));
            break;
        case eIndex:
            mpState->SetKeyValue(indexKey, row.mValue);
            break;
        case eElemsAsNumber:
            mpState->RemoveKey(elemsKey);
            mpState->SetKeyValue(elemsKey, 7);
            break;
        case eElemID:
            data[row.mValue].mElemID = NodeId(0x7777);
            mpState->SetKeyValue(elemsKey, data);
            break;
        case eUses:
            data[0].miCurNumUsesRemaining = row.mValue;
            mpState->SetKeyValue(elemsKey, data);
            break;
        }
        Clear();
        // A fresh pass from its first element; an index of another class is ignored (the saved
        // pass goes on at E3), and so are uses below -1 of an element already used.
        const bool keepsPass = row.mDamage == eIndexAsText || (row.mDamage == eUses && row.mValue < -1);
        EXPECT_EQ(Play(1), keepsPass ? "E3" : "E1");
        EXPECT_EQ(!mEntries
                       .With("Warning, DlgNodeInstanceSequence::AdvanceCurrentElem called when the current "
                             "element instance is invalid.  Resetting...")
                       .empty(),
                  row.mWarns);
    }
}

}  // namespace
}  // namespace zqtest
