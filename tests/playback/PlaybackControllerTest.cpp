// Playback controllers: time and looping, the frame's update and its end handling, fades and
// cross-fades, parents, the pushes to mixer entries and contribution watches, deletion of what
// nobody holds, locked resources, and (on a real Lua state) script objects and threads waiting on
// a controller.

#include "playback/PlaybackController.h"

#include "core/text/String.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using zqtest::RunLua;

namespace {

typedef PlaybackController PC;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Records what the controllers call on it, and calls back.
class Listener {
public:
    explicit Listener(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    void End(PlaybackController*) { mLog.push_back(mName + " end"); }
    void Completed(PlaybackController*) { mLog.push_back(mName + " completed"); }
    void Activated(PlaybackController* c) { mLog.push_back(mName + (c->IsActive() ? " on" : " off")); }
    void FadeDone(PlaybackController*) { mLog.push_back(mName + " faded"); }
    void Watch(PlaybackController* c)
    {
        c->mPlaybackEndCallbacks.AddCallback(this, &Listener::End);
        c->mPlaybackCompletedCallbacks.AddCallback(this, &Listener::Completed);
        c->mActivatedCallbacks.AddCallback(this, &Listener::Activated);
        c->mFadeCompletedCallbacks.AddCallback(this, &Listener::FadeDone);
    }
    std::vector<std::string>& mLog;
    std::string mName;
};
void PtrModifyRefCount(Listener*, int) {}

// A mixer entry that counts the pushes it gets.
class CountingEntry : public PlaybackMixedValue {
public:
    void UpdateContribution(float from, float to) override { mPushes.push_back("c " + Text(from) + ">" + Text(to)); }
    void UpdateAdditiveMix(float from, float to) override { mPushes.push_back("a " + Text(from) + ">" + Text(to)); }
    void UpdatePriority(int from, int to) override
    {
        mPushes.push_back("p " + std::to_string(from) + ">" + std::to_string(to));
    }
    static std::string Text(float v)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(v));
        return text;
    }
    std::vector<std::string> mPushes;
};

// A contribution watch that logs what it is told, and may stop watching when told.
class LoggingWatch : public PlaybackContributionWatch {
public:
    void ContributionChanged(PlaybackController*, float from, float to) override
    {
        mChanges.push_back(CountingEntry::Text(from) + ">" + CountingEntry::Text(to));
        if (mbOnce)
            StopWatching();
    }
    std::vector<std::string> mChanges;
    bool mbOnce = false;
};

class PlaybackTest : public zqtest::ScriptHostTest {
protected:
    void TearDown() override
    {
        for (Ptr<PlaybackController>& c : mHeld)
            c = nullptr;
        PlaybackController::TerminateAll();
        EXPECT_EQ(PC::msPlaybackControllerList.size(), 0);
        zqtest::ScriptHostTest::TearDown();
    }

    // A controller held by the test until its end.
    PlaybackController* Make(float length, int flags = 0)
    {
        PlaybackController* c = new PlaybackController();
        c->SetLength(length);
        c->mFlags.Set(flags);
        mHeld.push_back(c);
        return c;
    }
    static void Frame(float step) { PC::UpdatePlaybackControllers(step, step); }
    // A listener that lives as long as the controllers: it logs into mLog under its name.
    Listener& Watch(PlaybackController* c, const char* name)
    {
        mListeners.emplace_back(mLog, name);
        mListeners.back().Watch(c);
        return mListeners.back();
    }
    int Lines(const std::string& text) const { return int(mEntries.With(text).size()); }

    std::vector<std::string> mLog;
    std::deque<Listener> mListeners;
    std::vector<Ptr<PlaybackController>> mHeld;
};

TEST_F(PlaybackTest, SetTimeWrapsClampsAndReportsBadTimes)
{
    struct Case {
        float length;
        bool looping;
        float in;
        float out;
        bool bad;
    };
    for (const Case& c : {
             Case{1.0f, false, -0.25f, 0.75f, false},  // below 0 wraps even without looping
             Case{1.0f, false, 1.5f, 1.0f, false},
             Case{1.0f, true, 2.5f, 0.5f, false},
             Case{1.0f, true, -2.25f, 0.75f, false},
             Case{1.0f, false, kNaN, 0.0f, true},
             Case{1.0f, false, kInf, 0.0f, true},  // not finite is a bad time, looping or not
             Case{1.0f, true, -kInf, 0.0f, true},
             Case{0.0f, true, 0.5f, 0.0f, false},  // no length: the only time is 0, looping or not
             Case{0.0f, false, 0.5f, 0.0f, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.looping << " " << c.in);
        PlaybackController* p = Make(c.length, c.looping ? PC::ePlaybackLooping : 0);
        const int before = Lines("Bad time in PlaybackController");
        p->SetTime(c.in);
        EXPECT_EQ(p->mTime, c.out);
        EXPECT_EQ(p->GetTime(), c.out);
        EXPECT_EQ(Lines("Bad time in PlaybackController") - before, c.bad ? 1 : 0);
    }
    EXPECT_EQ(mEntries.With("Bad time in PlaybackController")[0].mLevel, 0);

    // A time-following child takes the parent's time; its own stays.
    PlaybackController* parent = Make(2.0f);
    PlaybackController* child = Make(2.0f);
    child->SetTime(0.5f);
    child->SetParent(parent);
    child->SetTimeParent();
    EXPECT_EQ(child->GetTime(), 0.0f);
    parent->SetTime(1.5f);
    EXPECT_EQ(child->GetTime(), 1.5f);
    EXPECT_EQ(child->mTime, 0.5f);
    child->SetParent(nullptr);
    EXPECT_EQ(child->GetTime(), 0.5f);
}

TEST_F(PlaybackTest, TheFrameAdvancesFromTheSecondUpdateAndEndsAtTheNext)
{
    struct Step {
        float step;
        float time;
        int loops;
        std::vector<std::string> log;  // calls during this update
    };
    struct Case {
        const char* what;
        float length;
        int flags;
        float scale;
        std::vector<Step> steps;
        int finalFlags;  // of ended, paused, completed, active
    };
    const int E = PC::ePlaybackEnded, P = PC::ePlaybackPaused, C = PC::ePlaybackCompleted, A = PC::ePlaybackActive;
    const std::vector<Case> cases = {
        {"plain",
         2.0f,
         0,
         1.0f,
         {{0.5f, 0.0f, 0, {}},  // played during the frame: the first update only clears the start
          {0.5f, 0.5f, 0, {}},
          {1.5f, 2.0f, 0, {}},  // exactly the length: inside, not ended
          {0.25f, 2.0f, 0, {}},
          {0.25f, 2.0f, 0, {"l end", "l off", "l completed"}}},
         C},
        {"end pause",
         2.0f,
         PC::ePlaybackEndPause,
         1.0f,
         {{0.5f, 0.0f, 0, {}}, {2.5f, 2.0f, 0, {}}, {0.5f, 2.0f, 0, {"l end", "l off"}}},
         P | C},
        {"looping", 0.25f, PC::ePlaybackLooping, 1.0f, {{0.5f, 0.0f, 0, {}}, {1.125f, 0.125f, 4, {}}}, A},
        {"whole loops", 0.25f, PC::ePlaybackLooping, 1.0f, {{0.5f, 0.0f, 0, {}}, {0.5f, 0.25f, 1, {}}}, A},
        {"looping backwards", 1.0f, PC::ePlaybackLooping, -1.0f, {{0.5f, 0.0f, 0, {}}, {2.25f, 0.75f, 3, {}}}, A},
        {"backwards",
         2.0f,
         PC::ePlaybackEndPause,
         -1.0f,
         {{0.5f, 0.0f, 0, {}}, {0.5f, 0.0f, 0, {}}, {0.1f, 0.0f, 0, {"l end", "l off", "l completed"}}},
         C},
        {"a scale of 1e30", 1.0f, PC::ePlaybackLooping, 1e30f, {{0.5f, 0.0f, 0, {}}, {0.5f, -1.0f, -1, {}}}, A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackController* p = Make(c.length, c.flags);
        EXPECT_TRUE(p->GetLength() >= 0.0f && std::isfinite(p->GetLength()));
        p->SetTimeScale(c.scale);
        Watch(p, "l");
        p->Play();
        mLog.clear();
        for (const Step& s : c.steps) {
            Frame(s.step);
            if (s.time >= 0.0f) {
                EXPECT_EQ(p->GetTime(), s.time);
                EXPECT_EQ(p->mLoops, s.loops);
            } else {
                EXPECT_TRUE(p->GetTime() >= 0.0f && p->GetTime() <= c.length);
                EXPECT_GT(p->mLoops, 1 << 24);
            }
            EXPECT_EQ(mLog, s.log);
            mLog.clear();
        }
        EXPECT_EQ(p->mFlags.mFlags & (E | P | C | A), c.finalFlags);
        p->Stop();
        p->DoPlaybackCompleted();
        mLog.clear();
        Frame(0.0f);
    }

    // A running fade keeps its progress across a wrap: its start moves back by the lengths taken off.
    PlaybackController* fading = Make(0.25f, PC::ePlaybackLooping);
    fading->Play();
    fading->FadeTo(2.0f, 0.0f, 1.0f, false, PC::eFadeSmooth);
    Frame(0.1f);
    Frame(1.125f);
    EXPECT_EQ(fading->GetTime(), 0.125f);
    EXPECT_EQ(fading->mFadeStartTime, -1.0f);

    // A step that is not positive advances nothing, and neither does a paused or driven one.
    PlaybackController* p = Make(1.0f);
    p->Play();
    Frame(0.0f);
    Frame(kNaN);
    EXPECT_TRUE(p->TestFlag(PC::ePlaybackStarted));
    Frame(0.1f);
    p->mFlags.Set(PC::ePlaybackDriven);
    Frame(0.1f);
    p->mFlags.Clear(PC::ePlaybackDriven);
    p->Pause();
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(p->GetTime(), 0.0f);
    // Real-time controllers take the second step.
    p->mFlags.Set(PC::ePlaybackRealTime);
    p->Play();
    Frame(0.1f);
    PC::UpdatePlaybackControllers(0.5f, 0.25f);
    EXPECT_EQ(p->GetTime(), 0.25f);
}

TEST_F(PlaybackTest, ZeroLengthsAndTimesThatAreNotFiniteEndWithTheirLines)
{
    struct Case {
        float length;
        float scale;
        int flags;
        const char* line;
        bool completes;
    };
    for (const Case& c : {
             Case{0.0f, 1.0f, 0, "Playback Controller has zero length!", true},
             Case{0.00009f, 1.0f, PC::ePlaybackLooping, "Playback Controller has zero length!", true},
             Case{kNaN, 1.0f, 0, "Playback Controller has zero length!", true},
             // Lengths that are none are kept as 0: an endless looping controller would never end.
             Case{kInf, 1.0f, PC::ePlaybackLooping, "Playback Controller has zero length!", true},
             Case{-2.0f, 1.0f, PC::ePlaybackLooping, "Playback Controller has zero length!", true},
             Case{1.0f, kNaN, PC::ePlaybackLooping, "Bad time in PlaybackController", false},
             Case{1.0f, kInf, PC::ePlaybackLooping, "Bad time in PlaybackController", false},
             Case{1.0f, kInf, 0, nullptr, true},  // runs to its end at once
         }) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.scale);
        PlaybackController* p = Make(c.length, c.flags);
        EXPECT_TRUE(p->GetLength() >= 0.0f && std::isfinite(p->GetLength()));
        p->SetTimeScale(c.scale);
        p->Play();
        Frame(0.1f);
        const int before = c.line ? Lines(c.line) : 0;
        Frame(0.1f);
        Frame(0.1f);
        if (c.line) {
            EXPECT_EQ(Lines(c.line) - before, c.completes ? 1 : 2);
        }
        EXPECT_EQ(p->TestFlag(PC::ePlaybackCompleted), c.completes);
        EXPECT_TRUE(std::isfinite(p->GetTime()));
        p->Stop();
    }
}

TEST_F(PlaybackTest, FadesStepEndAndCallBack)
{
    // Smooth: the Catmull-Rom step through 0, 0, 1, 1.
    PlaybackController* smooth = Make(10.0f);
    smooth->Play();
    smooth->FadeTo(1.0f, 0.0f, 1.0f, false, PC::eFadeSmooth);
    Frame(0.25f);  // the start
    for (const float want : {0.203125f, 0.5f, 0.796875f, 1.0f}) {
        Frame(0.25f);
        EXPECT_EQ(smooth->GetContribution(), want);
    }
    EXPECT_FALSE(smooth->TestFlag(PC::ePlaybackFading));

    // Linear: the game step whatever the time scale; it ends on reaching the target and calls back.
    PlaybackController* linear = Make(100.0f);
    linear->SetTimeScale(3.0f);
    Watch(linear, "l");
    linear->Play();
    linear->FadeTo(1.0f, 0.0f, 1.0f, false, PC::eFadeLinear);
    Frame(0.1f);
    float expected = 0.0f;
    for (int i = 0; i < 9; ++i) {
        Frame(0.1f);
        expected += 0.1f;
        EXPECT_EQ(linear->GetContribution(), expected);
    }
    mLog.clear();
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(linear->GetContribution(), 1.0f);
    EXPECT_EQ(mLog, std::vector<std::string>{"l faded"});
    EXPECT_EQ(linear->mFadeTime, 0.0f);

    // A pause at the fade's end.
    PlaybackController* pausing = Make(10.0f);
    pausing->Play();
    pausing->FadeTo(0.2f, 1.0f, 0.5f, true, PC::eFadeLinear);
    Frame(0.1f);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(pausing->GetContribution(), 0.5f);
    EXPECT_TRUE(pausing->TestFlag(PC::ePlaybackPaused | PC::ePlaybackStarted));
    EXPECT_FALSE(pausing->TestFlag(PC::ePlaybackPauseAtFadeEnd));
}

TEST_F(PlaybackTest, FadeOutEndsFadeInPlaysAndCrossfadeTakesTheOutgoingWeight)
{
    // A fade-out ends the controller: the update after it reached 0 runs its end and completion.
    PlaybackController* out = Make(10.0f);
    Watch(out, "o");
    out->Play();
    Frame(0.1f);
    out->FadeOut(0.2f, PC::eFadeLinear);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(out->GetContribution(), 0.0f);
    EXPECT_TRUE(out->TestFlag(PC::ePlaybackEnded));
    mLog.clear();
    Frame(0.1f);
    EXPECT_EQ(mLog, (std::vector<std::string>{"o end", "o off", "o completed"}));

    // At contribution 0 or over no time, it completes at once, without the end callbacks.
    for (const float time : {0.5f, 0.0f, kNaN}) {
        PlaybackController* quick = Make(10.0f);
        Watch(quick, "o");
        quick->Play();
        quick->SetContribution(time == 0.5f ? 0.0f : 1.0f);
        mLog.clear();
        quick->FadeOut(time, PC::eFadeSmooth);
        EXPECT_EQ(mLog, (std::vector<std::string>{"o off", "o completed"})) << time;
    }

    // FadeIn fades from 0 to the contribution it had; at 0 it just plays.
    PlaybackController* in = Make(10.0f);
    in->SetContribution(0.5f);
    in->FadeIn(1.0f, PC::eFadeLinear);
    EXPECT_EQ(in->GetContribution(), 0.0f);
    EXPECT_EQ(in->mFadeTo, 0.5f);
    EXPECT_TRUE(in->IsActive() && in->TestFlag(PC::ePlaybackFadingIn | PC::ePlaybackStarted));
    PlaybackController* silent = Make(10.0f);
    silent->SetContribution(0.0f);
    silent->FadeIn(1.0f, PC::eFadeLinear);
    EXPECT_FALSE(silent->TestFlag(PC::ePlaybackFading | PC::ePlaybackFadingIn));
    EXPECT_TRUE(silent->IsActive());

    // Crossfade to -1: the incoming one fades to the outgoing one's weight (1 without one).
    PlaybackController* a = Make(10.0f);
    PlaybackController* b = Make(10.0f);
    a->Play();
    a->SetContribution(0.75f);
    b->Play();
    b->SetContribution(0.25f);
    PC::Crossfade(a, b, 1.0f, -1.0000005f, PC::eFadeLinear);
    EXPECT_TRUE(a->TestFlag(PC::ePlaybackFadingOut));
    EXPECT_EQ(b->mFadeFrom, 0.25f);
    EXPECT_EQ(b->mFadeTo, 0.75f);
    PC::Crossfade(nullptr, b, 1.0f, -1.0f, PC::eFadeLinear);
    EXPECT_EQ(b->mFadeTo, 1.0f);
    PC::Crossfade(nullptr, b, 1.0f, -1.00001f, PC::eFadeLinear);  // outside the tolerance: a target
    EXPECT_EQ(b->mFadeTo, -1.00001f);
}

TEST_F(PlaybackTest, AChildFadesAndEndsOnItsOwnContribution)
{
    PlaybackController* parent = Make(10.0f);
    PlaybackController* child = Make(10.0f);
    parent->Play();
    parent->SetContribution(0.5f);
    child->Play();  // switched on before it has a parent: it advances
    child->SetParent(parent);
    Watch(child, "c");
    child->FadeTo(0.4f, 0.0f, 1.0f, false, PC::eFadeLinear);
    Frame(0.1f);
    mLog.clear();
    float own = 0.0f;
    for (int i = 0; i < 4; ++i) {
        Frame(0.1f);
        own += 0.25f;
        EXPECT_EQ(child->mContribution, own);
        EXPECT_EQ(child->GetContribution(), own * 0.5f);
    }
    EXPECT_FALSE(child->TestFlag(PC::ePlaybackFading));
    EXPECT_EQ(mLog, std::vector<std::string>{"c faded"});
}

TEST_F(PlaybackTest, ChangesArePushedOnlyWhenTheyChange)
{
    PlaybackController* parent = Make(1.0f);
    PlaybackController* p = Make(1.0f);
    p->SetParent(parent);
    CountingEntry entry;
    p->AddMixedValue(&entry);

    p->SetContribution(0.5f);  // inactive: the mixer's contribution stays 0
    parent->Play();
    parent->Play();
    p->SetContribution(0.5f);
    parent->SetContribution(0.5f);
    parent->SetContribution(0.5f);
    p->SetPriority(3);
    p->SetPriority(3);
    p->SetAdditiveMix(0.5f);
    p->SetAdditiveMix(0.5f);
    parent->Stop();
    parent->Stop();
    EXPECT_EQ(entry.mPushes, (std::vector<std::string>{"c 0>0.5", "c 0.5>0.25", "p 0>3", "a 1>0.5", "c 0.25>0"}));
    EXPECT_EQ(p->GetMixerContribution(), 0.0f);
    EXPECT_EQ(p->GetContribution(), 0.25f);
    p->RemoveMixedValue(&entry);
    p->SetContribution(1.0f);
    EXPECT_EQ(entry.mPushes.size(), 5u);
}

// A watch hears every change of the cached contribution, its parent's included, from the one
// controller it watches, until it leaves (itself, in the middle of the telling) or the controller goes.
TEST_F(PlaybackTest, ContributionWatchesHearEachChangeUntilTheyLeaveOrTheControllerGoes)
{
    PlaybackController* parent = Make(1.0f);
    PlaybackController* p = Make(1.0f);
    PlaybackController* q = Make(1.0f);
    p->SetParent(parent);
    LoggingWatch once, each, moved;
    once.mbOnce = true;
    p->AddContributionWatch(&once);
    p->AddContributionWatch(&each);
    p->AddContributionWatch(&moved);
    q->AddContributionWatch(&moved);
    EXPECT_EQ(moved.GetWatchedController(), q);
    EXPECT_EQ(p->mContributionWatches.size(), 2);

    p->SetContribution(0.5f);
    parent->SetContribution(0.5f);
    parent->SetContribution(0.5f);
    q->SetContribution(0.0f);
    EXPECT_EQ(once.mChanges, (std::vector<std::string>{"1>0.5"}));
    EXPECT_EQ(each.mChanges, (std::vector<std::string>{"1>0.5", "0.5>0.25"}));
    EXPECT_EQ(moved.mChanges, (std::vector<std::string>{"1>0"}));
    p->RemoveContributionWatch(&each);
    p->SetContribution(1.0f);
    EXPECT_EQ(each.mChanges.size(), 2u);

    // Nothing holds it: the next collection deletes it, and the watch is left on no controller.
    PlaybackController* gone = new PlaybackController();
    gone->AddContributionWatch(&each);
    PC::GarbageCollect();
    EXPECT_EQ(each.GetWatchedController(), nullptr);
}

TEST_F(PlaybackTest, ParentsPassActivityAndReleaseTheirChildrenOnCompletion)
{
    PlaybackController* parent = Make(1.0f);
    PlaybackController* child = Make(1.0f);
    child->SetParent(parent);
    child->Play();  // switched on itself, but the parent decides
    EXPECT_TRUE(child->TestFlag(PC::ePlaybackActivated));
    EXPECT_FALSE(child->IsActive());
    parent->Play();
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(child->GetTopParent().Get(), parent);
    parent->Pause();
    EXPECT_TRUE(child->GetPaused());
    EXPECT_FALSE(child->TestFlag(PC::ePlaybackPaused));

    // The chore's methods follow the parent's activity and completion.
    PlaybackController* follower = Make(1.0f);
    parent->mActivatedCallbacks.AddCallback(follower, &PC::ParentActivate);
    parent->mPlaybackCompletedCallbacks.AddCallback(follower, &PC::ParentPlaybackComplete);

    parent->DoPlaybackCompleted();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(parent->mpFirstChild.Get(), nullptr);
    EXPECT_TRUE(child->IsActive());  // now its own activity decides
    EXPECT_TRUE(follower->TestFlag(PC::ePlaybackCompleted));
    EXPECT_FALSE(follower->TestFlag(PC::ePlaybackActivated));
}

TEST_F(PlaybackTest, WhatNobodyHoldsGoesAtTheNextUpdateChainsIncluded)
{
    // Never played, unreferenced: deleted. A parent stays while its child exists.
    new PlaybackController();
    Ptr<PlaybackController> child = new PlaybackController();
    child->SetParent(new PlaybackController());
    PC::GarbageCollect();
    EXPECT_EQ(PC::msPlaybackControllerList.size(), 2);

    // A chain whose links run backwards through the list: each controller holds a callback bound
    // to the one before it. Released at its leaf, it goes in one update.
    child->SetParent(nullptr);
    child = nullptr;
    Ptr<PlaybackController> leaf;
    PlaybackController* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        PlaybackController* c = new PlaybackController();
        if (previous)
            c->mActivatedCallbacks.AddCallback(previous, &PC::ParentActivate);
        previous = c;
    }
    leaf = previous;
    PC::GarbageCollect();
    EXPECT_EQ(PC::msPlaybackControllerList.size(), 4);
    leaf = nullptr;
    PC::UpdatePlaybackControllers(0.1f, 0.1f);
    EXPECT_EQ(PC::msPlaybackControllerList.size(), 0);
}

// A completion callback that collects while the update walks the list: the controller in hand
// and the next one were released by their owners in the same callback.
class Collector {
public:
    void Completed(PlaybackController*)
    {
        ++mCalls;
        for (Ptr<PlaybackController>& p : mRelease)
            p = nullptr;
        PC::GarbageCollect();
        mAfter = PC::msPlaybackControllerList.size();
    }
    std::vector<Ptr<PlaybackController>> mRelease;
    int mCalls = 0;
    int mAfter = -1;
};
void PtrModifyRefCount(Collector*, int) {}

TEST_F(PlaybackTest, ACallbackThatCollectsNeverLeavesTheWalkOnADeletedController)
{
    Collector collector;
    for (int i = 0; i < 3; ++i)
        collector.mRelease.push_back(new PlaybackController());
    PlaybackController* first = collector.mRelease[0];
    first->SetLength(0.1f);
    first->mPlaybackCompletedCallbacks.AddCallback(&collector, &Collector::Completed);
    first->Play();
    Frame(0.1f);
    Frame(0.5f);  // ends
    Frame(0.1f);  // completes: the callback releases all three and collects
    EXPECT_EQ(collector.mCalls, 1);
    EXPECT_EQ(collector.mAfter, 2);  // the two in the walk's hands stayed
    EXPECT_EQ(PC::msPlaybackControllerList.size(), 0);

    // The same from TerminateAll.
    for (int i = 0; i < 3; ++i)
        collector.mRelease.push_back(new PlaybackController());
    collector.mRelease[3]->mPlaybackCompletedCallbacks.AddCallback(&collector, &Collector::Completed);
    collector.mRelease.erase(collector.mRelease.begin(), collector.mRelease.begin() + 3);
    PC::TerminateAll();
    EXPECT_EQ(collector.mCalls, 2);
    EXPECT_EQ(PC::msPlaybackControllerList.size(), 0);
}

TEST_F(PlaybackTest, LockedResourcesAreHeldForTheControllersLife)
{
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc(String("held.prop"), nullptr, nullptr);
    ASSERT_TRUE(record);
    const int before = record->ModifyLockCount(0);
    Ptr<PlaybackController> c = new PlaybackController();
    c->LockResource(record);
    c->LockResource(nullptr);
    EXPECT_EQ(record->ModifyLockCount(0), before + 1);
    c = nullptr;
    PC::GarbageCollect();
    EXPECT_EQ(record->ModifyLockCount(0), before);
}

TEST_F(PlaybackTest, DescriptionNameAndTimeJumps)
{
    MetaClassDescription* desc = MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"mName", "mRefCount", "mLength", "mTime", "mTimeScale",
                                                 "mContribution", "mAdditiveMix", "mFlags", "mLoops", "mPriority"}));
    // Its name and hash against tests/data/meta/type_names_playback.txt (tools/fixtures/type_name_model.py).
    std::ifstream golden(ZQ_TEST_DATA_DIR "/meta/type_names_playback.txt");
    std::string line, goldenName;
    unsigned long long goldenHash = 0;
    while (std::getline(golden, line)) {
        char text[256];
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", text, &goldenHash) == 2)
            goldenName = text;
    }
    EXPECT_EQ(goldenName, desc->GetToolDescriptionName().c_str());
    EXPECT_EQ(goldenHash, desc->mNameHash);
    PlaybackController* c = Make(1.0f);
    String name;
    EXPECT_EQ(PerformMetaOperation(c, desc, nullptr, eMetaOpGetObjectName, Meta::MetaOperation_GetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(name, String("Controller"));

    PlaybackController* child = Make(1.0f);
    child->SetParent(c);
    PC::SetTimeJumpAll();
    EXPECT_TRUE(c->TestFlag(PC::ePlaybackResync));
    EXPECT_FALSE(child->TestFlag(PC::ePlaybackResync));
}

// --- with scripts --------------------------------------------------------------------------

PlaybackController* spWaitedOn = nullptr;

// TWaitOn(): the running thread sleeps until spWaitedOn's end callbacks run.
int TWaitOn(lua_State* L)
{
    lua_settop(L, 0);
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, spWaitedOn);
    return ScriptManager::DoYield(L);
}
const LuaFunctionRegObject sTWaitOn(gLuaCollectionLuaThread, TWaitOn, "TWaitOn");

class PlaybackScriptTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        ScriptManager::Initialize();
        ASSERT_NE(State(), nullptr);
    }
    void TearDown() override
    {
        spWaitedOn = nullptr;
        PlaybackTest::TearDown();
    }
};

TEST_F(PlaybackScriptTest, ReleasedByScriptsWhileItWouldPlayForeverIsALeak)
{
    MetaClassDescription* desc = MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    struct Case {
        int flags;
        bool leaks;
    };
    for (const Case& c :
         {Case{PC::ePlaybackLooping, true}, Case{0, false}, Case{PC::ePlaybackLooping | PC::ePlaybackDrift, false},
          Case{PC::ePlaybackLooping | PC::ePlaybackFadingOut, false}}) {
        PlaybackController* p = Make(1.0f, c.flags);
        p->Play();
        {
            ScriptObject* object = ScriptManager::RetrieveScriptObject(p, desc).Get();
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(p->TestFlag(PC::ePlaybackScriptLocked));
            ScriptManager::PushObject(State(), p, desc);
            EXPECT_TRUE(lua_istable(State(), -1));
            lua_pop(State(), 1);
            const int before = Lines("Possibly leaked playback controller");
            ScriptManager::DestroyScriptObject(object);
            EXPECT_FALSE(p->TestFlag(PC::ePlaybackScriptLocked));
            EXPECT_EQ(Lines("Possibly leaked playback controller") - before, c.leaks ? 1 : 0) << c.flags;
            EXPECT_EQ(p->TestFlag(PC::ePlaybackCompleted), c.leaks);
        }
    }
    EXPECT_EQ(mEntries.With("Possibly leaked playback controller")[0].mLevel, 2);

    // An end-paused controller that completed is not a leak.
    PlaybackController* paused = Make(0.5f, PC::ePlaybackEndPause);
    paused->Play();
    Frame(0.1f);
    Frame(1.0f);
    Frame(0.1f);
    ASSERT_TRUE(paused->TestFlag(PC::ePlaybackCompleted) && paused->TestFlag(PC::ePlaybackPaused));
    const int before = Lines("Possibly leaked playback controller");
    ScriptObject* pausedObject = ScriptManager::RetrieveScriptObject(paused, desc).Get();
    ScriptManager::DestroyScriptObject(pausedObject);
    EXPECT_EQ(Lines("Possibly leaked playback controller"), before);

    // A controller that dies while a script object refers to it clears that object.
    Ptr<PlaybackController> dying = new PlaybackController();
    Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(dying, desc);
    ASSERT_TRUE(object);
    dying = nullptr;
    PC::GarbageCollect();
    EXPECT_EQ(object->mpObject, nullptr);
}

TEST_F(PlaybackScriptTest, AThreadWaitingOnAControllerWakesAtItsEnd)
{
    PlaybackController* p = Make(0.5f);
    spWaitedOn = p;
    RunLua(State(), "log = ''");
    ScriptManager::Execute("log = log .. 'a' TWaitOn() log = log .. 'b'");
    ScriptObject* thread = ScriptObject::msThreadList.mpTail;
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->mpWaitController, p);
    EXPECT_EQ(p->mRefCount, 2);  // the test and the thread (its wake-up counts the thread)
    p->Play();
    Frame(0.1f);
    Frame(1.0f);
    EXPECT_EQ(RunLua(State(), "return log"), "a");
    Frame(0.1f);  // the end callbacks run: the thread runs on
    EXPECT_EQ(RunLua(State(), "return log"), "ab");
    EXPECT_EQ(p->mRefCount, 1);
    EXPECT_EQ(p->mPlaybackEndCallbacks.GetNumCallbacks(), 0);
}

}  // namespace
