// The chore node and the cross-fades of the chore player, through the manager on nodes.dlog with
// the "dlg_*" chores of tools/fixtures/make_chore_fixtures.py: frame by frame against
// tools/fixtures/dlg_crossfade_model.py's float32 rows (tests/data/dialog/crossfade_model.txt),
// then the chore node's own behaviours.

#include "DialogChoreHelpers.h"

#include "core/math/TRange.h"
#include "dialog/DlgNodeChore.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace zqtest {
namespace {

std::string G(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// The model's rows by scenario.
std::map<std::string, std::vector<std::string>> ModelRows()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/dialog/crossfade_model.txt");
    std::map<std::string, std::vector<std::string>> rows;
    std::string line;
    std::string scenario;
    while (std::getline(in, line)) {
        if (line.rfind("scenario ", 0) == 0)
            scenario = line.substr(9);
        else
            rows[scenario].push_back(line);
    }
    return rows;
}

class DlgChorePlayerTest : public DialogChoreTest {
public:
    // A controller's cell: "-" before it starts, "done" once completed, else time/contribution/priority.
    static std::string Cell(const Ptr<PlaybackController>& controller, const ControllerCalls& calls)
    {
        if (!controller)
            return "-";
        if (calls.mCompletions > 0)
            return "done";
        return G(controller->GetTime()) + "/" + G(controller->GetContribution()) + "/" +
               std::to_string(controller->GetPriority());
    }

    // Runs the chain A, B, wait from `first` for `frames` frames of 0.3 s, then stops it; the rows.
    std::vector<std::string> Play(uint64_t first, int frames)
    {
        const int id = RunNodes(first);
        std::vector<std::string> rows;
        for (int frame = 1; frame <= frames; ++frame) {
            ChoreStep(0.3f);
            if (Ptr<DlgNodeInstanceChorePlayer> current = Current(id)) {
                const bool isA = current->GetNode()->GetID() == NodeId(first);
                Ptr<PlaybackController>& slot = isA ? mA : mB;
                if (!slot && current->mpController) {
                    slot = current->mpController;
                    (isA ? mCalls : mOtherCalls).Watch(slot.Get());
                }
            }
            rows.push_back(Row(std::to_string(frame), id, first));
        }
        mpManager->StopDlg(id, true, false);
        rows.push_back(Row("stop", id, first));
        return rows;
    }
    std::string Row(const std::string& label, int id, uint64_t first)
    {
        std::string pending = "-";
        Ptr<DlgInstance> run = mpManager->FindDlg(id);
        if (run) {
            const auto* waiting = DlgNodeInstanceChorePlayer::GetPendingCrossfade(Ptr<DlgContext>(run.Get()));
            if (waiting && waiting->mpController)
                pending = waiting->mpController == mA ? "A" : waiting->mpController == mB ? "B" : "?";
        }
        std::string node = run ? "W" : "end";
        if (Ptr<DlgNodeInstanceChorePlayer> current = Current(id))
            node = current->GetNode()->GetID() == NodeId(first) ? "A" : "B";
        return label + " A=" + Cell(mA, mCalls) + " B=" + Cell(mB, mOtherCalls) + " pending=" + pending +
               " node=" + node;
    }

    Ptr<PlaybackController> mA;
    Ptr<PlaybackController> mB;
};

// A (4.0-5.0) then B (0.0-1.0, 6.0-6.5): A hands off at 4.2, B starts 0.2 in at priority 101 and
// fades in over 0.8 s, A stops and B's priority returns, B hands off at 6.2; stopping the run
// stops the waiting B. B without windows fades in over A's window; B above A keeps its priority;
// windows that touch complete the fade before handing off, so B is not stopped by its own fade.
TEST_F(DlgChorePlayerTest, CrossfadesFollowTheFloat32Model)
{
    const std::map<std::string, std::vector<std::string>> model = ModelRows();
    const struct {
        const char* mName;
        uint64_t mFirst;
    } cases[] = {{"fade", 0x611}, {"fade_plain", 0x615}, {"fade_above", 0x619}, {"fade_touch", 0x61D}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(model.count(c.mName), 1u);
        const std::vector<std::string>& expected = model.at(c.mName);
        const std::vector<std::string> rows = Play(c.mFirst, int(expected.size()) - 1);
        EXPECT_EQ(rows, expected);
        // Each chore ended and completed once, stopped or not.
        EXPECT_EQ(mCalls.mEnds, 1);
        EXPECT_EQ(mCalls.mCompletions, 1);
        EXPECT_EQ(mOtherCalls.mEnds, 1);
        EXPECT_EQ(mOtherCalls.mCompletions, 1);
        mpManager->RemoveAll();
        mA = nullptr;
        mB = nullptr;
        mCalls = ControllerCalls();
        mOtherCalls = ControllerCalls();
        PlaybackController::GarbageCollect();
    }
}

TEST_F(DlgChorePlayerTest, WindowsComeFromTheSceneAgentsResource)
{
    const struct {
        const char* mChore;
        int mCount;
        TRange<float> mFirst;
        TRange<float> mSecond;
    } cases[] = {
        {"dlg_fade_a.chore", 1, {4.0f, 5.0f}, {}},
        {"dlg_fade_b.chore", 2, {0.0f, 1.0f}, {6.0f, 6.5f}},
        {"dlg_plain.chore", 0, {}, {}},
        {"dlg_not_scene.chore", 0, {}, {}},  // the value sits on "Guy"
        {"nowhere.chore", 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mChore);
        TRange<float> first;
        TRange<float> second;
        EXPECT_EQ(
            DlgNodeInstanceChorePlayer::FindDialogChoreCrossfadeKeys(Handle<Chore>(String(c.mChore)), first, second),
            c.mCount);
        if (c.mCount > 0)
            EXPECT_TRUE(first.min == c.mFirst.min && first.max == c.mFirst.max);
        if (c.mCount > 1)
            EXPECT_TRUE(second.min == c.mSecond.min && second.max == c.mSecond.max);
    }
}

TEST_F(DlgChorePlayerTest, TheChoreNodeFadesInLoopsOrCompletesAtOnce)
{
    RecordNodes();
    // The fade-in flag: a 0.25 s linear fade-in at the node's priority.
    const int faded = RunNodes(0x621);
    ChoreStep(0.1f);
    Ptr<DlgNodeInstanceChorePlayer> node = Current(faded);
    ASSERT_TRUE(node && node->mpController);
    EXPECT_TRUE(node->mpController->TestFlag(PlaybackController::ePlaybackFadingIn));
    EXPECT_EQ(node->mpController->mFadeTime, 0.25f);
    EXPECT_EQ(node->mpController->mFadeStyle, PlaybackController::eFadeLinear);
    EXPECT_EQ(node->mpController->GetContribution(), 0.0f);
    EXPECT_EQ(node->mpController->GetPriority(), 100);
    EXPECT_EQ(mpManager->mChoreInstanceOwnerID, -1);

    // Looping at priority 7: it runs past its 3 s until stopped.
    const int looping = RunNodes(0x625);
    ChoreStep(0.1f);
    Ptr<DlgNodeInstanceChorePlayer> loop = Current(looping);
    ASSERT_TRUE(loop && loop->mpController);
    Ptr<PlaybackController> controller = loop->mpController;
    mCalls.Watch(controller.Get());
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackLooping));
    EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackFadingIn));
    EXPECT_EQ(controller->GetPriority(), 7);
    for (int i = 0; i < 10; ++i)
        ChoreStep(0.5f);
    EXPECT_EQ(Current(looping), loop);
    EXPECT_EQ(mCalls.mCompletions, 0);
    // Pause and resume reach the controller.
    mpManager->PauseDlg(looping);
    EXPECT_TRUE(controller->GetPaused());
    mpManager->ResumeDlg(looping);
    EXPECT_FALSE(controller->GetPaused());
    mpManager->StopDlg(looping, true, false);
    EXPECT_EQ(mCalls.mEnds, 1);
    EXPECT_EQ(mCalls.mCompletions, 1);
    EXPECT_FALSE(loop->mpController);

    // A chore that is not there: the node completes at once.
    Run("calls = {}");
    const int missing = RunNodes(0x629);
    ChoreStep(0.1f);
    EXPECT_FALSE(mpManager->FindDlg(missing));
    EXPECT_EQ(Calls(), "dlg begin|629|62a|dlg end");

    // Evaluations play nothing; the counting one counts.
    for (DlgContext::Mode mode : {DlgContext::eModeEvaluate, DlgContext::eModeEvaluateCounting}) {
        Ptr<DlgNodeInstance> instance = NodesInstance(0x625, mode);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eStateFinished);
        EXPECT_FALSE(dynamic_cast<DlgNodeInstanceChorePlayer*>(instance.Get())->mpController);
    }
    EXPECT_EQ(NodesCount(0x625), 2);
}

}  // namespace
}  // namespace zqtest
