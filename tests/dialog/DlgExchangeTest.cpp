// The exchange node at run time, through the manager on nodes.dlog: its chore at the dialog
// priority through the agent remap, the generated chore of an exchange without one, a jump that
// stops it, evaluations, and the first line a choice leads to.

#include "DialogChoreHelpers.h"

#include "dialog/DlgServices.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "language/DialogInstanceID.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"
#include "speech/Subtitle.h"

namespace zqtest {
namespace {

class DlgExchangeTest : public DialogChoreTest {
public:
    void AfterChores() override
    {
        Scene::ShutdownAll();
        for (Agent* agent = Agent::msAgentList.mpHead; agent; agent = agent->ListNode<Agent, 0>::mpNext) {
            if (Scene* scene = agent->mpScene) {
                for (Scene::AgentInfo* entry = scene->mAgentList.mpHead; entry; entry = entry->mpNext) {
                    if (entry->mpAgent.Get() == agent)
                        entry->mpAgent = nullptr;
                }
            }
        }
        while (!Agent::msAgentList.empty()) {
            Ptr<Agent> agent = Agent::msAgentList.mpHead;
            agent->DetatchNode();
            Agent::FreeAgent(agent);
        }
    }
    // An agent of an active scene of the cache.
    void AddAgent(const char* name)
    {
        if (!mpStage) {
            mpStage = new Scene();
            mpStage->mName = "stage.scene";
            mpStage->mbActive = true;
            mpCache->AddCachedObject<Scene>("stage.scene", mpStage);
        }
        Handle<PropertySet> props(
            mpCache->AddCachedObject<PropertySet>((std::string(name) + ".runtime").c_str(), new PropertySet()));
        Ptr<Agent> agent = Agent::AllocateAgent(name, mpStage);
        agent->mhProps = props;
    }
    // The chore instance of a chore player's controller.
    static ChoreInst* ChoreOf(const Ptr<DlgNodeInstanceChorePlayer>& player)
    {
        return player && player->mpController ? player->mpController->GetObjData<ChoreInst>(Symbol::EmptySymbol, false)
                                              : nullptr;
    }

    Scene* mpStage = nullptr;
};

TEST_F(DlgExchangeTest, TheChorePlaysAt9900ThroughTheRemapUntilItCompletes)
{
    RecordNodes();
    AddAgent("Guy");
    AddAgent("Hero");
    Map<String, String> remap;
    remap.insert(String("Guy"), String("Hero"));
    DlgNodeExchange::SetAgentRemap(remap);
    const int id = RunNodes(0x601);
    ChoreStep(0.5f);
    Ptr<DlgNodeInstanceChorePlayer> exchange = Current(id);
    ASSERT_TRUE(exchange);
    EXPECT_EQ(exchange->mState, DlgNodeInstance::eStateRunning);
    PlaybackController* controller = exchange->mpController.Get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetPriority(), 9900);
    EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackLooping));
    EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackFadingIn));
    EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackDialogLine));
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    EXPECT_EQ(controller->GetLength(), 2.0f);
    EXPECT_EQ(mpManager->mChoreInstanceOwnerID, -1);  // only while the instance is made
    // The chore's "Guy" is played by "Hero".
    EXPECT_EQ(mEntries.With("Remapping chore agent \"Guy\" to world agent \"Hero\"").size(), 1u);
    ChoreInst* chore = ChoreOf(exchange);
    ASSERT_NE(chore, nullptr);
    EXPECT_TRUE(chore->GetAgentInst(String("Hero")));
    EXPECT_FALSE(chore->GetAgentInst(String("Guy")));
    EXPECT_EQ(NodesCount(0x601), 1);
    mCalls.Watch(controller);

    // The node runs until its chore has completed: 2 s, then the end, then the completion.
    int frames = 1;
    while (Current(id) && frames < 20) {
        EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackCompleted) && Current(id) == exchange);
        ChoreStep(0.5f);
        ++frames;
    }
    // Started at frame 1, it holds still at 2, reaches 2 s at 6, ends at 7 and completes at 8.
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(exchange->mState, DlgNodeInstance::eStateFinished);
    EXPECT_FALSE(exchange->mpController);
    EXPECT_EQ(mCalls.mEnds, 1);
    EXPECT_EQ(mCalls.mCompletions, 1);
    EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackResync));  // completed, not stopped
    EXPECT_EQ(Calls(), "dlg begin|601|602|dlg end");

    // A change of scenes empties the remap.
    EXPECT_FALSE(DlgNodeExchange::GetAgentRemap()->empty());
    SceneDlgServices::Get().DlgManagerOnChangeScenes();
    EXPECT_TRUE(DlgNodeExchange::GetAgentRemap()->empty());
}

// The chore's line, spoken by "Guy": its controller carries the running instance's id, and its
// caption follows it.
TEST_F(DlgExchangeTest, TheVoiceLineIsTaggedWithTheRunningInstance)
{
    AddAgent("Guy");
    const int id = RunNodes(0x641);
    ChoreStep(0.1f);
    Ptr<DlgNodeInstanceChorePlayer> exchange = Current(id);
    ASSERT_TRUE(exchange && exchange->mpController);
    ChoreInst* chore = ChoreOf(exchange);
    ASSERT_NE(chore, nullptr);
    Ptr<ChoreAgentInst> guy = chore->GetAgentInst(String("Guy"));
    ASSERT_TRUE(guy);
    ASSERT_EQ(guy->mResourceControllers.mSize, 1);
    PlaybackController* line = guy->mResourceControllers[0].Get();
    EXPECT_TRUE(line->TestFlag(PlaybackController::ePlaybackVoice));
    const DialogInstanceID* tag = line->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mID, id);
    int captions = 0;
    for (Subtitle* subtitle = Subtitle::msSubtitleList.mpHead; subtitle;
         subtitle = subtitle->ListNode<Subtitle, 0>::mpNext)
        captions += subtitle->GetController() == line ? 1 : 0;
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(mpManager->mChoreInstanceOwnerID, -1);
}

TEST_F(DlgExchangeTest, WithoutAChoreLinesPlayAGeneratedEmptyChore)
{
    RecordNodes();
    // "talk" has lines and no chore.
    const int id = RunNodes(0x381);
    ChoreStep(0.1f);
    Ptr<DlgNodeInstanceChorePlayer> exchange = Current(id);
    ASSERT_TRUE(exchange);
    ASSERT_TRUE(exchange->mpController);
    PlaybackController* controller = exchange->mpController.Get();
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackDialogLine));
    EXPECT_EQ(controller->GetPriority(), 9900);
    Chore* generated = controller->GetObjData<Chore>(Symbol("Exchange-generated chore"), false);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->mLength, 0.0f);
    EXPECT_EQ(generated->GetNumAgents(), 0);
    // The graph's name and the node's (a name symbol keeps no text).
    const std::vector<ConsoleEntry> lines =
        mEntries.With("Generating temp chore for Dialog Exchange Node \"nodes.dlog: \"");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mLevel, 0);
    // Nothing to play: the frame after its start holds it, its first advance completes it (a
    // controller without length), and the node with it.
    ChoreStep(0.1f);
    EXPECT_TRUE(Current(id));
    ChoreStep(0.1f);
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(exchange->mState, DlgNodeInstance::eStateFinished);
    EXPECT_EQ(Calls(), "dlg begin|381|dlg end");

    // Neither chore nor lines: the node completes at once and plays nothing.
    Run("calls = {}");
    Clear();
    const int silent = RunNodes(0x605);
    ChoreStep(0.1f);
    EXPECT_FALSE(mpManager->FindDlg(silent));
    EXPECT_EQ(Calls(), "dlg begin|605|606|dlg end");
    EXPECT_TRUE(mEntries.With("Generating temp chore").empty());
    EXPECT_EQ(NodesCount(0x605), 1);
}

TEST_F(DlgExchangeTest, AJumpStopsTheRunningChoreOnce)
{
    RecordNodes();
    // The exchange beside a 0.5 s wait whose chain jumps to "landing".
    RunNodes(0x609);
    ChoreStep(0.2f);
    PlaybackController* controller = ControllerOf("dlg_talk");
    ASSERT_NE(controller, nullptr);
    mCalls.Watch(controller);
    Ptr<PlaybackController> held(controller);
    for (int i = 0; i < 5; ++i)
        ChoreStep(0.2f);
    EXPECT_NE(Calls().find("landed"), std::string::npos) << Calls();
    EXPECT_LT(controller->GetTime(), 2.0f);
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackResync));
    EXPECT_EQ(mCalls.mEnds, 1);
    EXPECT_EQ(mCalls.mCompletions, 1);
    for (int i = 0; i < 10; ++i)
        ChoreStep(0.2f);
    EXPECT_EQ(mCalls.mEnds, 1);
    EXPECT_EQ(mCalls.mCompletions, 1);
}

TEST_F(DlgExchangeTest, EvaluationsPlayNothing)
{
    for (DlgContext::Mode mode : {DlgContext::eModeEvaluate, DlgContext::eModeEvaluateCounting}) {
        Ptr<DlgNodeInstance> instance = NodesInstance(0x601, mode);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eStateFinished);
        EXPECT_FALSE(dynamic_cast<DlgNodeInstanceChorePlayer*>(instance.Get())->mpController);
    }
    EXPECT_EQ(NodesCount(0x601), 1);  // the counting one
    EXPECT_EQ(ControllerOf("dlg_talk"), nullptr);
}

TEST_F(DlgExchangeTest, AChoicesFirstLineIsThatOfTheFirstExchangeItLeadsTo)
{
    const int id = RunNodes(0x631);
    Step();
    DlgChoiceInstanceArray choices;
    Ptr<DlgInstance> run = mpManager->FindDlg(id);
    ASSERT_TRUE(run);
    DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext>(run.Get()), choices);
    ASSERT_EQ(choices.mSize, 2);
    // The first line entry (the second line) of the exchange past a notes node; none past a script.
    EXPECT_EQ(choices[0]->GetFirstLineText(), "Lovely day for it.");
    EXPECT_EQ(choices[1]->GetFirstLineText(), "");
    // Asking evaluates: nothing was counted or played.
    EXPECT_EQ(NodesCount(0x635), 0);
    EXPECT_EQ(NodesCount(0x636), 0);
    EXPECT_EQ(Calls(), "");
    // An offer whose node instance is gone has no text.
    choices[0]->mpOwnerContext = nullptr;
    EXPECT_EQ(choices[0]->GetFirstLineText(), "");
}

}  // namespace
}  // namespace zqtest
