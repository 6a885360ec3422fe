#pragma once
// The fixture of the mood tests: the acting data fixture with a scene, agents (with the style
// module's file at hand), the guides of tests/data/acting/ (moods.style and its winter override,
// from tools/fixtures/make_acting_fixtures.py), idle animations and chores made in code, and one
// engine frame at a fixed step in the engine's order: controllers, chores, animation managers,
// property changes, periodic objects (statuses, then the monitor's sweep).

#include "ActingDataTestHelpers.h"

#include "acting/PaletteClassStatus.h"
#include "acting/Style.h"
#include "acting/StyleGuide.h"
#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "animation/ChoreTestHelpers.h"
#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "playback/PlaybackController.h"
#include "scene/ActorMapServices.h"
#include "scene/modules/AgentModules.h"

#include <string>
#include <utility>

namespace zqtest {

// The classic dialogs' answers, as a test sets them.
class MoodDialogs final : public ActorMapServices {
public:
    String GameActorToAgent(const String& actor) override { return mbMapsActors ? actor : String(); }
    int GetCurrentSingleDialogInstanceID() override { return mCurrentDialog; }
    bool mbMapsActors = true;
    int mCurrentDialog = -1;
};

class MoodTest : public ActingDataTest {
protected:
    typedef ActingPaletteClass::PaletteClassStatus Status;
    static constexpr float kStep = 1.0f / 30.0f;

    void SetUp() override
    {
        ActingDataTest::SetUp();
        mSavedClock = {Metrics::mFrameTime, Metrics::mTotalTime};
        mStyleProps = NewSet("module_style.prop");
        InitializeAgentModules();
        mpScene = NewScene("mood.scene");
        mpScene->mTimeScale = 1.0f;
        AddFile("moods.style", Fixture("moods.style"));
        AddFile("moods_winter.style", Fixture("moods_winter.style"));
        for (const char* name : {"happy_idle.anm", "seated_idle.anm", "quick_idle.anm", "sad_idle.anm", "cold_idle.anm",
                                 "wave.anm", "base.anm"})
            AddIdle(name, 3.0f);
        AddIdleChore("angry_idle.chore", "sad_idle.anm", 2.0f);
    }
    void TearDown() override
    {
        ActingPaletteClass::DeleteAllPaletteClassStatus();
        ActingPaletteClass::msPaletteClassStatusMap.clear();
        Style::msUsePersistentBehavior = false;
        Style::msStyleIdlesOnManualControl = false;
        // Idle controllers lock guides: they go, with the agents, before the cache does. Idles left
        // to play on (a chore idle of no agent loops on by itself) end as at engine shutdown.
        while (!Agent::msAgentList.empty()) {
            Ptr<Agent> agent = Agent::msAgentList.mpHead;
            agent->DetatchNode();
            Agent::FreeAgent(agent);
        }
        PlaybackController::TerminateAll();
        ActingDataTest::TearDown();
        ShutdownAgentModules();
        PlaybackController::GarbageCollect();
        Metrics::mFrameTime = mSavedClock.first;
        Metrics::mTotalTime = mSavedClock.second;
    }

    // An empty animation of that length in the cache.
    Animation* AddIdle(const char* name, float length)
    {
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mName = Symbol(name);
        animation->mLength = length;
        mpCache->AddCachedObject<Animation>(name, animation);
        return animation;
    }
    // A chore whose "default" agent plays the cached animation.
    Chore* AddIdleChore(const char* name, const char* animation, float length)
    {
        return AddOneAnimationChore(*mpCache, name, animation, length);
    }
    // An agent of the scene whose class set has `classes` as parents; its modules set up.
    Agent* MakeActor(const char* name, std::initializer_list<Handle<PropertySet>> classes = {})
    {
        Agent* agent = NewAgent(name, mpScene, classes);
        SetupAgentModules(agent);
        return agent;
    }
    // An agent with the style module.
    Agent* MakeStyled(const char* name) { return MakeActor(name, {mStyleProps}); }

    // One frame of `step` seconds.
    void Frame(float step = kStep)
    {
        Metrics::mFrameTime = step;
        Metrics::mTotalTime += step;
        PlaybackController::UpdatePlaybackControllers(step, step);
        PropertySet::UpdatePropertyChanges();
        ChoreInst::UpdateChoreInstances();
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
        PropertySet::UpdatePropertyChanges();
        Periodic::CallPeriodics();
    }
    void Frames(int count, float step = kStep)
    {
        for (int i = 0; i < count; ++i)
            Frame(step);
    }

    static Handle<StyleGuide> Guide(const char* name = "moods.style") { return Handle<StyleGuide>(name); }
    static Ptr<ActingPaletteClass> ClassOf(const char* name, const char* guide = "moods.style")
    {
        StyleGuide* loaded = Guide(guide).ObjectPointer();
        return loaded ? loaded->FindPaletteClass(name) : Ptr<ActingPaletteClass>();
    }
    static int GroupID(const char* className, const char* group)
    {
        Ptr<ActingPaletteGroup> found = ClassOf(className)->FindActingPaletteGroup(group);
        return found ? found->miUniqueID : -2;
    }
    // Moves the agent into the class and group of moods.style.
    static bool Enter(const char* agent, const char* className, int groupID = -1, int dialog = -1)
    {
        Handle<StyleGuide> guide = Guide();
        return ActingPaletteClass::AgentTransitionPaletteClass(agent, guide, ClassOf(className), groupID, dialog);
    }
    static AnimOrChore Ref(const char* name)
    {
        AnimOrChore ref;
        ref.SetFileName(name);
        return ref;
    }
    static Status* Active(const char* agent)
    {
        Status* status = nullptr;
        ActingPaletteClass::GetAgentActivePaletteClassStatus(agent, &status);
        return status;
    }
    static int CountOf(const char* agent)
    {
        ActingPaletteClass::StatusList* list = ActingPaletteClass::msPaletteClassStatusMap.ValueAtKey(agent);
        return list ? list->mSize : 0;
    }
    static Status* At(const char* agent, int index)
    {
        return (*ActingPaletteClass::msPaletteClassStatusMap.ValueAtKey(agent))[index].Get();
    }
    static bool Plays(const Status* status, const char* idle)
    {
        return status && status->mpStatusController && status->mpStatusController->mName == Symbol(idle);
    }
    template <class T>
    static void SetKey(Agent* agent, const Symbol& key, const T& value)
    {
        agent->GetRuntimeProperties()->SetKeyValue<T>(key, value);
        PropertySet::UpdatePropertyChanges();
    }
    template <class T>
    static T KeyOf(Agent* agent, const Symbol& key, const T& absent = T())
    {
        const T* value = agent->GetRuntimeProperties()->GetKeyValue<T>(key, true);
        return value ? *value : absent;
    }

    std::pair<float, float> mSavedClock;
    Handle<PropertySet> mStyleProps;
    Scene* mpScene = nullptr;
    MoodDialogs mDialogs;
    ServiceScope<ActorMapServices> mDialogsScope{&mDialogs};
};

}  // namespace zqtest
