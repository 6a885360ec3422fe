// The choices and cancel-choices nodes run by the manager over the "ask" and "cancel" chains of
// nodes.dlog (tools/fixtures/make_dlog_fixtures.py), on the test clock with Lua callbacks recording
// the run ids; a choice is picked the way scripts pick one, by satisfying its input id. Offers in
// order with hidden and chainless choices left out, the pick with the pre- and post-choice chains
// around it, time-only choices, only the first choice satisfied in a frame taken (the others
// withdrawn), cancelling, the run's end and the manager's shutdown letting go of what is offered
// (LSan would see a leak), and the presentation's keys by the project's presentation set and the parent the preferences
// give it.

#include "DialogNodesHelpers.h"

#include "dialog/DlgNodeChoices.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "engine/EngineLanguageServices.h"

#include <set>

namespace zqtest {
namespace {

class DlgChoicesTest : public DialogNodesTest {
public:
    void SetUp() override
    {
        DialogNodesTest::SetUp();
        DefineRecorder();
        Run("function OnAvailable(id) record('available', id) end\n"
            "function OnChanged(id) record('changed', id) end\n");
        DlgCallbacks::cbChoicesAvailable.AddCallback(String("OnAvailable"));
        DlgCallbacks::cbChoicesChanged.AddCallback(String("OnChanged"));
    }

    // The offered choices of a run, by node id offset.
    std::vector<uint64_t> Offered(int id)
    {
        DlgChoiceInstanceArray choices;
        DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(mpManager->FindDlg(id).Get()), choices);
        std::vector<uint64_t> offsets;
        for (const Ptr<DlgChoiceInstance>& choice : choices)
            offsets.push_back(choice->mChoiceID.mID.mCrc64 - NodeId(0).mID.mCrc64);
        return offsets;
    }
    // Picks the offered choice as a script does: its input id satisfied.
    void Pick(int id, uint64_t choiceOffset)
    {
        DlgChoiceInstanceArray choices;
        DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(mpManager->FindDlg(id).Get()), choices);
        for (const Ptr<DlgChoiceInstance>& choice : choices) {
            int input = -1;
            if (choice->mChoiceID == NodeId(choiceOffset) && choice->HasConditionInstanceInput(input))
                DlgConditionInstanceInput::SetSatisfied(input, true);
        }
    }
    std::string Id(int id) { return std::to_string(id); }
};

TEST_F(DlgChoicesTest, VisibleChoicesAreOfferedOnceAndThePickRunsThePreChoiceAndPostChains)
{
    const int id = RunNodes(0x301);
    Step();
    // The hidden second choice is left out; one callback for the node; the run goes on to the wait.
    EXPECT_EQ(Offered(id), (std::vector<uint64_t>{0x311, 0x313}));
    EXPECT_EQ(Calls(), "available " + Id(id));
    EXPECT_EQ(NodesCount(0x303), 1);
    DlgChoiceInstanceArray choices;
    DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(mpManager->FindDlg(id).Get()), choices);
    const String* text = choices[0]->mPresentation.GetKeyValue<String>(Symbol("Choice Display Text"), true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "Ask about the cube");

    Pick(id, 0x311);
    Step();
    // The first pre-choice child only, then the choice, then the post-choice; every offer withdrawn
    // and the run over.
    EXPECT_EQ(Calls(), "available " + Id(id) + "|pre|c1|post");
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(mCompleted.mIds.size(), 1u);
}

TEST_F(DlgChoicesTest, PicksAsOneTable)
{
    const struct Row {
        const char* mName;
        bool mHidePre;
        uint64_t mPick;  // 0: nothing picked
        int mSteps;      // steps of 0.25 s after the offer
        const char* mAfter;
    } rows[] = {
        {"the pre-choice hidden: the choice's chain, then the post-choice's", true, 0x311, 1, "c1|post"},
        {"the time-only choice before 1 s", false, 0, 3, ""},
        {"the time-only choice at 1 s", false, 0, 5, "pre|c3|post"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        Node<DlgNodeChoices>(0x302)->GetPreChoice()->mVisCond.mScriptVisCond = row.mHidePre ? "return false" : "";
        const int id = RunNodes(0x301);
        Step();
        Run("calls = {}");
        if (row.mPick)
            Pick(id, row.mPick);
        for (int step = 0; step < row.mSteps; ++step)
            Step(0.25f);
        EXPECT_EQ(Calls(), row.mAfter);
        mpManager->StopDlg(id, true, false);
    }
}

// Both nodes' choices satisfied in one frame: the first is taken, the other is withdrawn with its
// node's offer and not taken (both die off when taken, so the state set tells), so nothing is left
// to take, and force-stop the first one's chain, in the next frame.
TEST_F(DlgChoicesTest, OnlyTheFirstChoiceSatisfiedInAFrameIsTaken)
{
    DlgChild* choices[] = {Node<DlgNodeChoices>(0x341)->mChoices.GetChild(0).Get(),
                           Node<DlgNodeChoices>(0x342)->mChoices.GetChild(0).Get()};
    for (DlgChild* choice : choices)
        choice->mVisCond.mbDiesOff = true;
    // Two nodes' offers listed by ascending node id; the chainless choice never offered.
    const int id = RunNodes(0x341);
    Step();
    EXPECT_EQ(Offered(id), (std::vector<uint64_t>{0x351, 0x352}));
    EXPECT_EQ(Calls(), "available " + Id(id) + "|available " + Id(id));
    Pick(id, 0x351);
    Pick(id, 0x352);
    Ptr<DlgInstance> run = mpManager->FindDlg(id);
    DlgNodeInstanceChoices::PeriodicCallPerInstance(Ptr<DlgContext>(run.Get()));
    EXPECT_TRUE(Offered(id).empty());
    EXPECT_TRUE(mpState->ExistKey(choices[0]->GetPropKey(DlgStatePropKeyOwner::eKeyVisDiedOff), true));
    EXPECT_FALSE(mpState->ExistKey(choices[1]->GetPropKey(DlgStatePropKeyOwner::eKeyVisDiedOff), true));
    // One jump, to the first node's choice.
    DlgEventQueue* queue = run->GetExistingEventQueue();
    ASSERT_NE(queue, nullptr);
    DlgEvent* jump = queue->GetFrontEvent();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(*jump->mProps.GetKeyValue<DlgObjID>(DlgEvent::msKeyJumpToNodeID, false), NodeId(0x321));
    queue->PopFrontEvent();
    EXPECT_EQ(queue->GetFrontEvent(), nullptr);
    DlgNodeInstanceChoices::PeriodicCallPerInstance(Ptr<DlgContext>(run.Get()));
    EXPECT_EQ(queue->GetFrontEvent(), nullptr);
    mpManager->StopDlg(id, true, false);
}

TEST_F(DlgChoicesTest, CancelWithdrawsEveryOfferOfItsRunOnly)
{
    // The other run's time-only choice made one that never holds, so its offer stays.
    DlgChoice* timed = Node<DlgNodeChoices>(0x302)->mChoices.GetChild<DlgChoice>(2);
    dynamic_cast<DlgConditionTime*>(timed->mConditions[0].Get())->mDurationClass = DlgConditionTime::eIndefinitely;
    const int other = RunNodes(0x301);
    const int id = RunNodes(0x341);
    Step();
    Run("calls = {}");
    // The wait of 1 s, then the cancel.
    for (int step = 0; step < 5; ++step)
        Step(0.25f);
    EXPECT_TRUE(Offered(id).empty());
    EXPECT_EQ(Calls(), "changed " + Id(id));
    EXPECT_EQ(NodesCount(0x344), 1);
    EXPECT_EQ(Offered(other), (std::vector<uint64_t>{0x311, 0x313}));
    mpManager->StopDlg(other, true, false);
    mpManager->StopDlg(id, true, false);
}

TEST_F(DlgChoicesTest, EvaluationsOfferAndCancelNothing)
{
    const int id = RunNodes(0x301);
    Step();
    Run("calls = {}");
    for (uint64_t node : {0x302, 0x344}) {
        // A copy of the run's context: the same private set.
        Ptr<DlgContext> context(new DlgContext(*mpManager->FindDlg(id)));
        context->mMode = DlgContext::eModeEvaluate;
        Ptr<DlgNodeInstance> instance = mNodes->FindNode(NodeId(node))->CreateInstance(context, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eStateFinished);
    }
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Offered(id), (std::vector<uint64_t>{0x311, 0x313}));
    mpManager->StopDlg(id, true, false);
}

TEST_F(DlgChoicesTest, TheRunsEndAndTheManagersShutdownLetGoOfTheirOffers)
{
    const int id = RunNodes(0x301);
    Step();
    Ptr<DlgInstance> run = mpManager->FindDlg(id);
    ASSERT_EQ(Offered(id).size(), 2u);
    mpManager->StopDlg(id, true, false);
    DlgChoiceInstanceArray choices;
    DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(run.Get()), choices);
    EXPECT_EQ(choices.mSize, 0);
    run = Ptr<DlgInstance>();
    // Offered when the manager goes (the fixture's tear-down shuts it down).
    RunNodes(0x301);
    Step();
}

// The presentation of the "ask" node's first choice, whose chain holds "Choice Display Text" and
// "Choice Mood": which keys it keeps by the project's presentation set and the set the preference
// "Choice Presentation Properties" makes its parent.
class DlgChoicePresentationTest : public DlgChoicesTest {
public:
    void TearDown() override
    {
        DlgChoicesTest::TearDown();
        // The record's preferences outlive the fixture's cache: what the test and the game logic
        // wrote there goes with them.
        EngineRecord::LivePreferences().ClearKeys(false);
    }
    std::set<std::string> PresentationKeys()
    {
        const int id = RunNodes(0x301);
        Step();
        DlgChoiceInstanceArray choices;
        DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(mpManager->FindDlg(id).Get()), choices);
        std::set<std::string> keys;
        if (choices.mSize > 0) {
            Set<Symbol> symbols;
            choices[0]->mPresentation.GetKeys(symbols, false);
            for (const char* name : {"Choice Display Text", "Choice Mood"})
                if (symbols.count(Symbol(name)))
                    keys.insert(name);
        }
        mpManager->StopDlg(id, true, false);
        return keys;
    }

    EngineRecord mRecord;
};

TEST_F(DlgChoicePresentationTest, WithoutTheProjectSetNothingIsFiltered)
{
    EXPECT_EQ(PresentationKeys(), (std::set<std::string>{"Choice Display Text", "Choice Mood"}));
}

TEST_F(DlgChoicePresentationTest, TheProjectSetAndItsParentFilterTheKeys)
{
    using Keys = std::set<std::string>;
    const Keys both{"Choice Display Text", "Choice Mood"};
    PropertySet* project = nullptr;
    AddSet("module_dlg_choice_presentation.prop", &project);
    PropertySet* preferred = nullptr;
    AddSet("mood_presentation.prop", &preferred);
    preferred->SetKeyValue(Symbol("Choice Mood"), String());
    const Handle<PropertySet> preferredHandle(String("mood_presentation.prop"));
    const struct {
        const char* mCase;
        bool mProjectDisplayKey;
        bool mPreference;
        Keys mKeys;
    } cases[] = {
        {"an empty project set", false, false, both},
        {"the project set's key", true, false, {"Choice Display Text"}},
        // All its keys from the parent the preference names: the parent's keys filter.
        {"the preference's set only", false, true, {"Choice Mood"}},
        {"both", true, true, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCase);
        project->ClearKeys(false);
        project->ClearParents();
        if (c.mProjectDisplayKey)
            project->SetKeyValue(Symbol("Choice Display Text"), String());
        if (c.mPreference) {
            EngineRecord::LivePreferences().SetKeyValue(Symbol("Choice Presentation Properties"), preferredHandle);
            EngineDialogServices::Get().OnProjectPresentationPropsChanged(preferredHandle);
            Handle<PropertySet> parent = preferredHandle;
            EXPECT_TRUE(project->IsMyParent(parent, false));
        }
        EXPECT_EQ(PresentationKeys(), c.mKeys);
    }
    // Without the preference the project set keeps its parents.
    EngineRecord::LivePreferences().RemoveKey(Symbol("Choice Presentation Properties"));
    EngineDialogServices::Get().OnProjectPresentationPropsChanged(Handle<PropertySet>());
    Handle<PropertySet> parent = preferredHandle;
    EXPECT_TRUE(project->IsMyParent(parent, false));
}

}  // namespace
}  // namespace zqtest
