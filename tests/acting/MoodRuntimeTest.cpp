// The moods agents stand in at run time: requests and refusals, transition times, the cross-fade
// from one status to the next frame by frame, dialogs ending their statuses, deleting everything,
// restarts while fading out, manual idles, and agents, classes and guides going away under them.

#include "MoodTestHelpers.h"

#include "engine/GameEngine.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

class MoodRuntime : public zqtest::MoodTest {
protected:
    // Steps frames until the status's state is `state` (at most `limit` frames); the frames taken.
    int FramesUntil(Status* status, int state, int limit = 200)
    {
        int frames = 0;
        while (status->mState != state && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
};

TEST_F(MoodRuntime, ARequestForTheActiveMoodIsRefusedAndANullMoodWithoutStatusesDoesNothing)
{
    Agent* hero = MakeActor("hero");
    Handle<StyleGuide> none;
    EXPECT_TRUE(ActingPaletteClass::AgentTransitionPaletteClass("hero", none, Ptr<ActingPaletteClass>(), -1, -1));
    EXPECT_EQ(CountOf("hero"), 0);

    ASSERT_TRUE(Enter("hero", "Happy"));
    Status* happy = Active("hero");
    ASSERT_NE(happy, nullptr);
    EXPECT_EQ(happy->mState, Status::eStatusTransitioningIn);
    EXPECT_EQ(happy->mPaletteGroupID, GroupID("Happy", "Default"));  // -1 takes the default group
    EXPECT_EQ(happy->mStatusPriority, ActingPaletteClass::kIdlePriority);
    EXPECT_EQ(happy->mStatusKind, Status::eKindClass);
    EXPECT_TRUE(Plays(happy, "happy_idle.anm"));
    EXPECT_EQ(happy->mpStatusController->GetPriority(), -600);
    EXPECT_TRUE(happy->mpStatusController->TestFlag(PlaybackController::ePlaybackLooping));
    EXPECT_EQ(KeyOf<AnimOrChore>(hero, Symbol("Talking Idle")).GetName(), String("happy_talk.anm"));

    // Pending, transitioning in and active alike: refused, nothing made.
    EXPECT_FALSE(Enter("hero", "Happy"));
    EXPECT_FALSE(Enter("hero", "Happy", GroupID("Happy", "Default")));
    // The frame that starts the idle, then 1.5 s (the group's own time) of 30 frames a second.
    EXPECT_EQ(FramesUntil(happy, Status::eStatusActive), 46);
    EXPECT_FALSE(Enter("hero", "Happy"));
    EXPECT_EQ(CountOf("hero"), 1);
    // Another group of the same class is another mood.
    EXPECT_TRUE(Enter("hero", "Happy", GroupID("Happy", "Seated")));
    EXPECT_EQ(CountOf("hero"), 2);
}

TEST_F(MoodRuntime, TransitionTimesFollowTheGroupsWithTheInOverrideOnlyForAFirstMood)
{
    SetPreference(Acting::kStyleIdleTransitionInTimeOverrideKey, 2.0f);
    MakeActor("hero");
    struct Step {
        const char* mClass;
        const char* mGroup;
        float mFade;
    };
    const Step steps[] = {
        {"Happy", "Default", 2.0f},    // no previous status: the in-override
        {"Sad", "Default", 1.5f},      // the old group's own 1.5 over a group without one
        {"Happy", "Seated", 0.2f},     // the new group's own 0.2
        {"Happy", "Quick", 0.00001f},  // its own 0 is floored
    };
    for (int i = 0; i < int(std::size(steps)); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Enter("hero", steps[i].mClass, GroupID(steps[i].mClass, steps[i].mGroup)));
        Status* status = Active("hero");
        ASSERT_TRUE(status->mpStatusController);
        EXPECT_FLOAT_EQ(status->mpStatusController->mFadeTime, steps[i].mFade);
        EXPECT_EQ(status->mStatusPriority, -600 + i);
    }
    EXPECT_EQ(mEntries.With("Using the transition in override").size(), 1u);
    EXPECT_EQ(mEntries.With("Using the transition in override")[0].mLevel, 2);
}

TEST_F(MoodRuntime, TheTransitionTimeTable)
{
    ActingPaletteGroup own15, own02, plain;
    own15.mIdleTransitionTimeOverride = 1.5f;
    own02.mIdleTransitionTimeOverride = 0.2f;
    struct Row {
        const ActingPaletteGroup* mOld;
        const ActingPaletteGroup* mNew;
        float mPreference;  // "Style Idle Transition Time", or -1: absent
        float mTime;
    };
    const Row rows[] = {
        {&own15, nullptr, -1.0f, 1.5f}, {nullptr, &own02, -1.0f, 0.2f},  {&own15, &own02, -1.0f, 0.2f},
        {&own15, &plain, -1.0f, 1.5f},  {&plain, &own02, 0.7f, 0.2f},    {&plain, &plain, 0.7f, 0.7f},
        {nullptr, nullptr, 0.7f, 0.7f}, {nullptr, nullptr, -1.0f, 0.5f},
    };
    for (const Row& row : rows) {
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
        if (row.mPreference >= 0.0f)
            SetPreference(Acting::kStyleIdleTransitionTimeKey, row.mPreference);
        EXPECT_FLOAT_EQ(ActingPaletteClass::GetIdleTransitionTime(row.mOld, row.mNew), row.mTime) << (&row - rows);
    }
}

TEST_F(MoodRuntime, OneTitlesRuleForItsHeroBetweenMoodsOfDifferentInitials)
{
    ActingPaletteClass bored, calm, brave;
    bored.mName = "bored";
    calm.mName = "calm";
    brave.mName = "brave";
    struct Row {
        const char* mGame;
        const char* mAgent;
        ActingPaletteClass* mOld;
        ActingPaletteClass* mNew;
        bool mApplies;
    };
    const Row rows[] = {
        {"TarnikPlossum1 Deluxe", "PLOSSUM", &bored, &calm, true},
        {"TarnikPlossum1", "Plossum", &calm, &brave, true},
        {"TarnikPlossum1", "Plossum", &bored, &brave, false},  // both start with "b"
        {"TarnikPlossum1", "Plossum", &calm, &calm, false},
        {"TarnikPlossum2", "Plossum", &bored, &calm, false},
        {"tarnikPlossum1", "Plossum", &bored, &calm, false},  // the game name is case-sensitive
        {"TarnikPlossum1", "Bob", &bored, &calm, false},
        {"TarnikPlossum1", "Plossum", nullptr, &calm, false},  // no previous class
    };
    for (const Row& row : rows) {
        GameEngine::SetGameName(row.mGame);
        Status previous;
        previous.mState = Status::eStatusActive;
        previous.mpPaletteClass = row.mOld;
        Status status;
        status.mStatusAgentName = row.mAgent;
        status.mpPaletteClass = row.mNew;
        status.mpPreviousStatus = &previous;
        float time = -3.0f;
        EXPECT_EQ(status.OverriddenTransitionTime(time), row.mApplies) << (&row - rows);
        EXPECT_FLOAT_EQ(time, row.mApplies ? 0.05f : 0.0f);
        status.mpPreviousStatus = nullptr;
    }
    GameEngine::SetGameName("");
}

TEST_F(MoodRuntime, ANewMoodCrossFadesAtTheOldPhaseAndTakesBackTheOldPriority)
{
    MakeActor("hero");
    ASSERT_TRUE(Enter("hero", "Happy"));
    Status* happy = Active("hero");
    FramesUntil(happy, Status::eStatusActive);
    happy->mpStatusController->SetTime(1.5f);  // half of its 3 s

    ASSERT_TRUE(Enter("hero", "Sad"));
    Status* sad = Active("hero");
    ASSERT_NE(sad, happy);
    EXPECT_EQ(sad->mpPreviousStatus, happy);
    EXPECT_EQ(sad->mStatusPriority, -599);
    EXPECT_EQ(sad->mpStatusController->GetPriority(), -599);
    EXPECT_NEAR(sad->mpStatusController->GetTime(), 1.5f, 1e-5f);  // 50 % of the sad idle's 3 s
    EXPECT_EQ(happy->mCompletionCallbacks.GetNumCallbacks(), 1);

    // Fading in over the old group's 1.5 s, the old idle playing on at full weight beneath.
    int frames = 0;
    while (sad->mState == Status::eStatusTransitioningIn && frames < 100) {
        EXPECT_EQ(happy->mState, Status::eStatusActive);
        EXPECT_FLOAT_EQ(happy->mpStatusController->GetContribution(), 1.0f);
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 46);  // the starting frame, then the old group's 1.5 s
    EXPECT_EQ(sad->mState, Status::eStatusActive);
    EXPECT_EQ(happy->mState, Status::eStatusTransitioningOut);  // told to leave in 0.01 s
    EXPECT_FLOAT_EQ(happy->mpStatusController->mFadeTime, 0.01f);
    EXPECT_EQ(sad->mStatusPriority, -599);

    Frame();  // the old idle is out: it completes, hands back its priority and is swept
    EXPECT_EQ(CountOf("hero"), 1);
    EXPECT_EQ(Active("hero"), sad);
    EXPECT_EQ(sad->mpPreviousStatus, nullptr);
    EXPECT_EQ(sad->mStatusPriority, -600);
    EXPECT_EQ(sad->mpStatusController->GetPriority(), -600);
    // Mood to mood, priorities do not climb.
    ASSERT_TRUE(Enter("hero", "Happy"));
    EXPECT_EQ(Active("hero")->mStatusPriority, -599);
}

TEST_F(MoodRuntime, LeavingAMoodFadesOutOverTheGroupTimeOrTheOutOverride)
{
    MakeActor("hero");
    Handle<StyleGuide> none;
    const auto out = [&] {
        return ActingPaletteClass::AgentTransitionPaletteClass("hero", none, Ptr<ActingPaletteClass>(), -1, -1);
    };
    ASSERT_TRUE(Enter("hero", "Happy", GroupID("Happy", "Seated")));
    Status* seated = Active("hero");
    FramesUntil(seated, Status::eStatusActive);
    EXPECT_TRUE(out());
    EXPECT_EQ(seated->mState, Status::eStatusTransitioningOut);
    EXPECT_FLOAT_EQ(seated->mpStatusController->mFadeTime, 0.2f);
    int frames = 0;
    while (CountOf("hero") > 0 && frames < 100) {  // finished and swept in one frame
        Frame();
        ++frames;
    }
    EXPECT_NEAR(frames * kStep, 0.2f, 1.5f * kStep);

    SetPreference(Acting::kStyleIdleTransitionOutTimeOverrideKey, 0.0f);
    ASSERT_TRUE(Enter("hero", "Sad"));
    Status* sad = Active("hero");
    EXPECT_TRUE(out());  // 0: stopped and completed at once
    EXPECT_EQ(sad->mState, Status::eStatusFinished);
    EXPECT_EQ(sad->mpStatusController, nullptr);
    EXPECT_EQ(mEntries.With("    Using the transition OUT override").size(), 1u);
}

TEST_F(MoodRuntime, ADialogEndsItsStatusesAndEmptiesOnlyItsAgentsKeys)
{
    Agent* agents[] = {MakeActor("hero"), MakeActor("sidekick"), MakeActor("extra")};
    for (Agent* agent : agents) {
        agent->GetRuntimeProperties()->SetKeyValue<String>(Style::styleIdleKey, String("Happy"));
        agent->GetRuntimeProperties()->SetKeyValue<String>(Style::styleGuideKey, String("moods"));
        agent->GetRuntimeProperties()->SetKeyValue<bool>(Style::styleIdlesOnKey, true);
    }
    ASSERT_TRUE(Enter("hero", "Happy", -1, 7));
    ASSERT_TRUE(Enter("hero", "Sad", -1, 7));
    ASSERT_TRUE(Enter("sidekick", "Sad", -1, 8));
    ASSERT_TRUE(Enter("extra", "Happy"));

    ActingPaletteClass::TerminateActivePaletteClasses(7);
    EXPECT_EQ(CountOf("hero"), 0);  // ended and swept in the call, whatever fade they started
    EXPECT_EQ(CountOf("sidekick"), 1);
    EXPECT_EQ(CountOf("extra"), 1);
    EXPECT_EQ(KeyOf<String>(agents[0], Style::styleIdleKey), String());
    EXPECT_EQ(KeyOf<String>(agents[0], Style::styleGuideKey), String());
    EXPECT_FALSE(KeyOf<bool>(agents[0], Style::styleIdlesOnKey));
    for (Agent* agent : {agents[1], agents[2]}) {
        EXPECT_EQ(KeyOf<String>(agent, Style::styleIdleKey), String("Happy"));
        EXPECT_EQ(KeyOf<String>(agent, Style::styleGuideKey), String("moods"));
        EXPECT_TRUE(KeyOf<bool>(agent, Style::styleIdlesOnKey));
    }

    // Without an actor map (no classic dialogs) the statuses end and no key is touched.
    mDialogs.mbMapsActors = false;
    ActingPaletteClass::TerminateActivePaletteClasses(8);
    EXPECT_EQ(CountOf("sidekick"), 0);
    EXPECT_EQ(KeyOf<String>(agents[1], Style::styleIdleKey), String("Happy"));
}

TEST_F(MoodRuntime, TheSameMoodAskedForWhileFadingOutRestartsAndStacksANewStatus)
{
    MakeActor("hero");
    Handle<StyleGuide> none;
    ASSERT_TRUE(Enter("hero", "Happy"));
    Status* happy = Active("hero");
    FramesUntil(happy, Status::eStatusActive);
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClass("hero", none, Ptr<ActingPaletteClass>(), -1, -1));
    ASSERT_EQ(happy->mState, Status::eStatusTransitioningOut);
    Frames(3);

    ASSERT_TRUE(Enter("hero", "Happy"));
    ASSERT_EQ(CountOf("hero"), 2);
    EXPECT_EQ(At("hero", 0), happy);
    EXPECT_EQ(happy->mState, Status::eStatusTransitioningIn);  // restarted at once, a new idle
    EXPECT_FLOAT_EQ(happy->mpStatusController->GetContribution(), 0.0f);
    Status* again = At("hero", 1);
    EXPECT_EQ(again->mpPreviousStatus, happy);
    EXPECT_EQ(again->mStatusPriority, -599);
    EXPECT_EQ(again->mState, Status::eStatusTransitioningIn);

    // Deleting all leaves every agent without a status and the lists in the map, empty.
    ASSERT_TRUE(Enter("sidekick", "Sad"));
    ActingPaletteClass::DeleteAllPaletteClassStatus();
    EXPECT_EQ(Active("hero"), nullptr);
    EXPECT_EQ(Active("sidekick"), nullptr);
    EXPECT_EQ(ActingPaletteClass::msPaletteClassStatusMap.size(), 2u);
    EXPECT_EQ(CountOf("hero"), 0);
    Frames(2);  // nothing left to step or sweep
}

TEST_F(MoodRuntime, ManualIdlesPlayAnimationsAndChoresAndAMismatchIsRefused)
{
    Agent* hero = MakeActor("hero");
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClassManual("hero", Ref("wave.anm"), 3));
    Status* wave = Active("hero");
    EXPECT_EQ(wave->mStatusKind, Status::eKindManual);
    EXPECT_EQ(wave->mPaletteGroupID, -1);
    EXPECT_TRUE(wave->mhGuide.IsEmpty());
    EXPECT_EQ(wave->mDialogInstanceID, 3);
    EXPECT_TRUE(Plays(wave, "wave.anm"));
    EXPECT_EQ(KeyOf<AnimOrChore>(hero, Symbol("Talking Idle")).GetName(), String());

    // One of the two idles exists and the other does not: refused.
    EXPECT_FALSE(ActingPaletteClass::AgentTransitionPaletteClassManual("hero", Ref("missing.anm"), -1));
    EXPECT_EQ(CountOf("hero"), 1);

    // A chore idle plays for the agent through its "default" role.
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClassManual("hero", Ref("angry_idle.chore"), -1));
    Status* chore = Active("hero");
    ASSERT_TRUE(chore->mpStatusController);
    EXPECT_EQ(chore->mpStatusController->GetPriority(), -599);
    EXPECT_TRUE(chore->mpStatusController->TestFlag(PlaybackController::ePlaybackLooping));
    Frame();
    AnimationManager* manager = AnimationManager::GetManager(*hero, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpControllers.size(), 2u);  // the wave and the chore's animation

    // An idle without a name names nothing that exists: refused while an existing one plays. Out
    // of the mood, then, through a request for no class.
    Frames(2);
    EXPECT_FALSE(ActingPaletteClass::AgentTransitionPaletteClassManual("hero", AnimOrChore(), -1));
    Handle<StyleGuide> none;
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClass("hero", none, Ptr<ActingPaletteClass>(), -1, -1));
    EXPECT_EQ(chore->mState, Status::eStatusTransitioningOut);
    EXPECT_FLOAT_EQ(chore->mpStatusController->mFadeTime, 0.5f);  // no group: the preference's fallback
    // Without a manual idle playing, an idle without a name takes the agent out of its mood.
    MakeActor("sidekick");
    ASSERT_TRUE(Enter("sidekick", "Sad"));
    Frames(2);
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClassManual("sidekick", AnimOrChore(), -1));
    EXPECT_EQ(Active("sidekick")->mState, Status::eStatusTransitioningOut);
}

TEST_F(MoodRuntime, IdlesThatCannotPlayLeaveTheStatusActiveWithoutAController)
{
    MakeActor("hero");
    ASSERT_TRUE(Enter("hero", "Happy"));
    Status* happy = Active("hero");
    // An idle that names nothing: no controller, active at once, the previous one told to leave.
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClassManual("hero", Ref("nothing.anm"), -1));
    Status* nothing = Active("hero");
    EXPECT_EQ(nothing->mState, Status::eStatusActive);
    EXPECT_EQ(nothing->mpStatusController, nullptr);
    EXPECT_EQ(happy->mState, Status::eStatusTransitioningOut);

    // An animation idle for an agent that does not exist: the line, and nothing plays.
    ASSERT_TRUE(Enter("ghost", "Happy"));
    EXPECT_EQ(Active("ghost")->mState, Status::eStatusActive);
    EXPECT_EQ(mEntries.With("Play Error, unable to find agent: ghost").size(), 1u);
    // A chore idle plays without the "default" remapping.
    ASSERT_TRUE(Enter("ghost", "Angry"));
    EXPECT_TRUE(Active("ghost")->mpStatusController);

    // A group id that names no group of the class counts as no group.
    ASSERT_TRUE(Enter("hero", "Sad", 99));
    EXPECT_EQ(Active("hero")->mPaletteGroupID, -1);
    EXPECT_EQ(Active("hero")->mState, Status::eStatusActive);
}

TEST_F(MoodRuntime, AnAgentFreedMidFadeLeavesItsStatusesToFinishWithoutIt)
{
    Agent* hero = MakeActor("hero");
    ASSERT_TRUE(Enter("hero", "Happy"));
    FramesUntil(Active("hero"), Status::eStatusActive);
    ASSERT_TRUE(Enter("hero", "Sad"));
    Status* sad = Active("hero");
    Frames(5);
    ASSERT_EQ(sad->mState, Status::eStatusTransitioningIn);

    Ptr<Agent> gone(hero);
    gone->DetatchNode();
    Agent::FreeAgent(gone);
    Frames(3);  // the idles were completed with the agent's animations
    EXPECT_EQ(CountOf("hero"), 1);
    EXPECT_EQ(sad->mState, Status::eStatusActive);
    EXPECT_EQ(sad->mStatusPriority, -600);

    ASSERT_TRUE(Enter("hero", "Happy"));
    EXPECT_EQ(mEntries.With("Play Error, unable to find agent: hero").size(), 1u);
    Frames(2);
    EXPECT_EQ(CountOf("hero"), 1);
}

TEST_F(MoodRuntime, AClassDeletedWhileAnotherStatusCrossFadesFromItsStatus)
{
    MakeActor("hero");
    StyleGuide* guide = NewObject<StyleGuide>();
    for (const char* name : {"Old", "New"}) {
        ActingPaletteClass* made = guide->AddPaletteClass(true);
        made->mName = name;
        made->GetDefaultActingPaletteGroup()->mIdle = Ref("happy_idle.anm");
    }
    Handle<StyleGuide> handle(mpCache->AddCachedObject<StyleGuide>("code.style", guide));
    ASSERT_TRUE(
        ActingPaletteClass::AgentTransitionPaletteClass("hero", handle, guide->FindPaletteClass("Old"), -1, -1));
    Status* old = Active("hero");
    FramesUntil(old, Status::eStatusActive);
    ASSERT_TRUE(
        ActingPaletteClass::AgentTransitionPaletteClass("hero", handle, guide->FindPaletteClass("New"), -1, -1));
    Status* fresh = Active("hero");
    Frames(3);

    ActingPaletteClass* dying = guide->mPaletteClassPtrs[0];
    guide->mPaletteClassPtrs.Remove(0);
    delete dying;  // its statuses go first; the new one is told, and forgets it
    EXPECT_EQ(CountOf("hero"), 1);
    EXPECT_EQ(fresh->mpPreviousStatus, nullptr);
    EXPECT_EQ(fresh->mStatusPriority, -600);
    Frames(60);  // under ASan, nothing touches the deleted status
    EXPECT_EQ(fresh->mState, Status::eStatusActive);
}

TEST_F(MoodRuntime, TheGuideStaysLoadedWhileItsIdlePlays)
{
    MakeActor("hero");
    ASSERT_TRUE(Enter("hero", "Happy"));
    const MetaClassDescription* guideClass = MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription();
    mpCache->UnloadAllOfType(guideClass);
    EXPECT_TRUE(Guide().Loaded());
    EXPECT_NE(Active("hero")->mpPaletteClass, nullptr);
    Frames(10);

    // Once the idle has faded out and its controller is gone, the guide may go.
    Handle<StyleGuide> none;
    ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClass("hero", none, Ptr<ActingPaletteClass>(), -1, -1));
    Frames(60);
    EXPECT_EQ(CountOf("hero"), 0);
    PlaybackController::GarbageCollect();
    mpCache->UnloadAllOfType(guideClass);
    EXPECT_FALSE(Guide().Loaded());
}

}  // namespace
