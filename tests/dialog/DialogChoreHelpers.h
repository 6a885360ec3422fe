#pragma once
// The chore and exchange node tests: the node tests' manager and graph (DialogNodesHelpers.h) with
// the chores of tools/fixtures/make_chore_fixtures.py ("dlg_*.chore") in the data folder. A chore
// frame advances the playback controllers and chore instances by its step, then runs the node
// tests' frame (the clock, the script threads, the manager), as the engine's frame does.

#include "DialogNodesHelpers.h"

#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "playback/PlaybackController.h"
#include "support/MemoryFileSysScope.h"

namespace zqtest {

// Counts a controller's end and completion callbacks.
struct ControllerCalls {
    void Ended(PlaybackController*) { ++mEnds; }
    void Completed(PlaybackController*) { ++mCompletions; }
    void Watch(PlaybackController* controller)
    {
        controller->mPlaybackEndCallbacks.AddCallback(this, &ControllerCalls::Ended);
        controller->mPlaybackCompletedCallbacks.AddCallback(this, &ControllerCalls::Completed);
    }
    int mEnds = 0;
    int mCompletions = 0;
};
inline void PtrModifyRefCount(ControllerCalls*, int) {}

class DialogChoreTest : public DialogNodesTest {
public:
    void BeforeNodesLoad() override
    {
        for (const char* name : {"dlg_fade_a.chore", "dlg_fade_b.chore", "dlg_fade_touch.chore", "dlg_plain.chore",
                                 "dlg_not_scene.chore", "dlg_fade_in.chore", "dlg_talk.chore", "dlg_voice.chore"})
            AddFile(name, MemoryFileSysScope::ReadFixture(std::string("chore/") + name));
    }
    void TearDown() override
    {
        mpManager->StopAllDlgs();
        mpManager->RemoveAll();
        DlgNodeExchange::ClearAgentRemap();
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList) {
            for (ControllerCalls* calls : {&mCalls, &mOtherCalls}) {
                controller->mPlaybackEndCallbacks.RemoveCallback(calls, &ControllerCalls::Ended);
                controller->mPlaybackCompletedCallbacks.RemoveCallback(calls, &ControllerCalls::Completed);
            }
        }
        PlaybackController::GarbageCollect();
        AfterChores();
        DialogNodesTest::TearDown();
    }
    // Once the runs and their chores are gone, before the cache goes.
    virtual void AfterChores() {}

    void ChoreStep(float seconds)
    {
        PlaybackController::UpdatePlaybackControllers(seconds, seconds);
        ChoreInst::UpdateChoreInstances();
        Step(seconds);
    }
    // The node instance run `id` is at, as a chore player; empty when it is at another kind.
    Ptr<DlgNodeInstanceChorePlayer> Current(int id)
    {
        Ptr<DlgInstance> run = mpManager->FindDlg(id);
        Ptr<DlgInstance> leaf = run ? run->GetLeafInstance() : Ptr<DlgInstance>();
        return Ptr<DlgNodeInstanceChorePlayer>(
            leaf ? dynamic_cast<DlgNodeInstanceChorePlayer*>(leaf->mpCurNodeInstance.Get()) : nullptr);
    }
    // The live controller that plays the chore of that name (the first met).
    static PlaybackController* ControllerOf(const char* choreName)
    {
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            if (controller->mName == Symbol(choreName))
                return controller;
        return nullptr;
    }

    ControllerCalls mCalls;
    ControllerCalls mOtherCalls;
};

}  // namespace zqtest
