// The walk animator's slots on agents set up with the module: what each key starts, at which
// priority, speed and time (random draws from a listed source), replacements, missing resources,
// hiding, talking, the priority calls and the companion agents.

#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "animation/ChoreTestHelpers.h"
#include "core/math/Random.h"
#include "support/MemoryFileSysScope.h"
#include "walking/MovementTestHelpers.h"

namespace {

using movetest::MovementTest;

// Hands out the listed integers in turn, then the last again.
class SlotDraws : public RandomSource {
public:
    uint32_t NextInt() override { return mValues[mNext < mValues.size() - 1 ? mNext++ : mNext]; }
    std::vector<uint32_t> mValues{1u << 30, 3u << 29, 1u << 29, 1u << 30};  // 0.5, 0.75, 0.25, 0.5
    size_t mNext = 0;
};

// Runtime sets as the save manager makes them, so that companion agents get theirs.
class SlotRuntimeSets : public SceneGameStateServices {
public:
    Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String& name) override
    {
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        Ptr<HandleObjectInfo> found = cache->FindCachedObject(name);
        if (found && found.Get() != HandleBase::kNotFound.GetHandleObjectInfo() && found->mpHandleObject)
            return Handle<PropertySet>(found);
        PropertySet* set = new PropertySet();
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        return Handle<PropertySet>(cache->AddCachedObject<PropertySet>(name, set));
    }
};

AnimOrChore SlotRef(const char* name)
{
    AnimOrChore ref;
    ref.SetFileName(name);
    return ref;
}

class WalkAnimatorSlots : public MovementTest {
protected:
    void SetUp() override
    {
        MovementTest::SetUp();
        mpDrawsBefore = Random::Install(&mDraws);
        mPriorities = {WalkAnimator::kForwardPriority, WalkAnimator::kEyePriority,
                       int(WalkAnimator::kWalkAnimatorFlags)};
        for (const char* name : {"idle.anm", "idle2.anm", "face.anm", "eyes.anm", "walk.anm", "talk.anm", "talk2.anm"})
            AddAnimation(name, 4.0f);
    }
    void TearDown() override
    {
        Random::Install(mpDrawsBefore);
        WalkAnimator::kForwardPriority = mPriorities[0];
        WalkAnimator::kEyePriority = mPriorities[1];
        WalkAnimator::kWalkAnimatorFlags = uint32_t(mPriorities[2]);
        MovementTest::TearDown();
    }
    void AddAnimation(const char* name, float length)
    {
        Animation* animation = movetest::MakeStride(1.5f, length, true);
        mpCache->AddCachedObject<Animation>(name, animation);
    }
    // An agent with the module, its class set holding the keys `keys` writes.
    WalkAnimator* Walker(const char* name, const std::function<void(PropertySet&)>& keys)
    {
        Handle<PropertySet> cls = NewSet(std::string(name) + ".prop", {mWalkAnimatorProps});
        keys(*cls.ObjectPointer());
        Agent* agent = MakeWalker(name, Vector3(0, 0, 0), {cls});
        return WalkAnimator::Find(*agent);
    }
    // A chore whose "default" agent plays the cached animation `animation`.
    void AddSlotChore(const char* name, const char* animation, float length)
    {
        AddOneAnimationChore(*mpCache, name, animation, length);
    }
    template <class T>
    static void SetKey(WalkAnimator* animator, const char* key, const T& value)
    {
        animator->mpAgent->GetRuntimeProperties()->SetKeyValue<T>(Symbol(key), value);
        PropertySet::UpdatePropertyChanges();
    }

    SlotDraws mDraws;
    RandomSource* mpDrawsBefore = nullptr;
    std::vector<int> mPriorities;
    SlotRuntimeSets mSets;
    zqtest::ServiceScope<SceneGameStateServices> mSetsScope{&mSets};
};

TEST_F(WalkAnimatorSlots, SetUpStartsEverySlotByItsRule)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kIdleKeyName), SlotRef("idle.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kFaceIdleKeyName), SlotRef("face.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kEyeAnimKeyName), SlotRef("eyes.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kForwardKeyName), SlotRef("walk.anm"));
        keys.SetKeyValue<float>(Symbol(WalkAnimator::kIdleForceStart), 2.5f);
        keys.SetKeyValue<TRange<float>>(Symbol(WalkAnimator::kIdleScaleRange), TRange<float>(0.8f, 1.2f));
        keys.SetKeyValue<float>(Symbol(WalkAnimator::kTurnDampen), 7.0f);
    });
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(WalkAnimator::msWalkAnimatorList.size(), 1);
    EXPECT_EQ(animator->mTurnDampen, 7.0f);

    struct Row {
        const char* mName;
        Ptr<PlaybackController> mController;
        int mPriority;
        float mTimeScale;
        float mTime;
    };
    // Keys are delivered in binding order: face idle (draws 0.5, 0.75) before eyes (0.25, 0.5).
    const Row rows[] = {
        {"idle", animator->mpIdleController, -1000, 1.0f, 2.5f},
        {"face idle", animator->mpFaceIdleController, -1001, 0.85f + 0.5f * 0.29999995f, 0.75f * 4.0f},
        {"eyes", animator->mpEyeController, -1000, 0.85f + 0.25f * 0.29999995f, 0.5f * 4.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        ASSERT_TRUE(row.mController);
        EXPECT_EQ(row.mController->GetPriority(), row.mPriority);
        EXPECT_FLOAT_EQ(row.mController->mTimeScale, row.mTimeScale);
        EXPECT_FLOAT_EQ(row.mController->GetTime(), row.mTime);
        EXPECT_TRUE(row.mController->IsActive());
        EXPECT_TRUE(row.mController->TestFlag(PlaybackController::ePlaybackLooping));
        EXPECT_EQ(row.mController->GetLength(), 4.0f);
    }
    EXPECT_EQ(animator->mpIdleController->mName, Symbol("idle.anm"));
    EXPECT_TRUE(animator->mIdleRef.IsLocked());
    // The forward slot waits for the update: not started, contribution 0.
    ASSERT_TRUE(animator->mpForwardController);
    EXPECT_EQ(animator->mpForwardController->GetPriority(), -599);
    EXPECT_FALSE(animator->mpForwardController->IsActive());
    EXPECT_EQ(animator->mpForwardController->GetContribution(), 0.0f);
    EXPECT_NE(animator->mpForwardMotionValue, nullptr);
    // The slots play through the agent's animation manager.
    AnimationManager* manager = AnimationManager::GetManager(*animator->mpAgent, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpControllers.size(), 4u);
}

// The idle rule by "Idle Force Start" and "Idle Scale Range"; the draws are 0.5 then 0.75.
TEST_F(WalkAnimatorSlots, IdleForceStartAndScaleRange)
{
    struct Row {
        float mForceStart;
        TRange<float> mRange;
        float mTimeScale;
        float mTime;
    };
    const Row rows[] = {
        {2.5f, TRange<float>(0.8f, 1.2f), 1.0f, 2.5f},
        {-1.0f, TRange<float>(0.9f, 0.9f), 1.0f, 0.0f},
        {-1.0f, TRange<float>(0.8f, 1.2f), 0.8f + 0.4f * 0.5f, 0.75f * 4.0f},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mForceStart);
        mDraws.mNext = 0;
        const std::string name = "idler" + std::to_string(++made);
        WalkAnimator* animator = Walker(name.c_str(), [&](PropertySet& keys) {
            keys.SetKeyValue<float>(Symbol(WalkAnimator::kIdleForceStart), row.mForceStart);
            keys.SetKeyValue<TRange<float>>(Symbol(WalkAnimator::kIdleScaleRange), row.mRange);
            keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kIdleKeyName), SlotRef("idle.anm"));
        });
        ASSERT_TRUE(animator->mpIdleController);
        EXPECT_FLOAT_EQ(animator->mpIdleController->mTimeScale, row.mTimeScale);
        EXPECT_FLOAT_EQ(animator->mpIdleController->GetTime(), row.mTime);
    }
}

// The same name changes nothing; another replaces (the old one ended); a missing resource ends
// the old one with a line and leaves the slot empty; an empty value does it silently.
TEST_F(WalkAnimatorSlots, ReplacementsAndMissingResources)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kIdleKeyName), SlotRef("idle.anm"));
    });
    Ptr<PlaybackController> first = animator->mpIdleController;
    first->SetTime(1.25f);
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle.anm"));
    EXPECT_EQ(animator->mpIdleController.Get(), first.Get());
    EXPECT_EQ(first->GetTime(), 1.25f);

    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle2.anm"));
    EXPECT_NE(animator->mpIdleController.Get(), first.Get());
    EXPECT_TRUE(first->TestFlag(PlaybackController::ePlaybackCompleted) || !first->IsActive());

    // A file that does not read as an animation (a missing one has no name to report).
    AddFile("broken.anm", "not an animation");
    Ptr<PlaybackController> second = animator->mpIdleController;
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("broken.anm"));
    EXPECT_FALSE(animator->mpIdleController);
    EXPECT_FALSE(second->IsActive());
    const auto lines = mEntries.With("WalkAnimation - Can't find idle animation 'broken.anm for agent hero'");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().mLevel, 0);

    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle.anm"));
    ASSERT_TRUE(animator->mpIdleController);
    const size_t before = mEntries.mEntries.size();
    SetKey(animator, WalkAnimator::kIdleKeyName, AnimOrChore());
    EXPECT_FALSE(animator->mpIdleController);
    EXPECT_EQ(mEntries.mEntries.size(), before);

    SetKey(animator, WalkAnimator::kForwardKeyName, SlotRef("broken.anm"));
    EXPECT_EQ(mEntries.With("WalkAnimation - Can't find forward animation 'broken.anm for agent hero'").size(), 1u);
    // A name that finds nothing empties the slot too.
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle.anm"));
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("missing.anm"));
    EXPECT_FALSE(animator->mpIdleController);
}

// Hiding stops the background slots and keeps them; a slot set while hidden ends the old value
// and starts on showing. The forward and talk slots are not touched.
TEST_F(WalkAnimatorSlots, HidingAndShowing)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kIdleKeyName), SlotRef("idle.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kEyeAnimKeyName), SlotRef("eyes.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kForwardKeyName), SlotRef("walk.anm"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kTalkAnimKeyName), SlotRef("talk.anm"));
        keys.SetKeyValue<bool>(Symbol(WalkAnimator::kTalkingKeyName), true);
    });
    Agent* hero = animator->mpAgent.Get();
    Ptr<PlaybackController> idle = animator->mpIdleController, eyes = animator->mpEyeController;
    Ptr<PlaybackController> forward = animator->mpForwardController, talk = animator->mpTalkController;
    ASSERT_TRUE(idle && eyes && forward && talk);
    forward->Play();

    hero->SetHidden(true);
    EXPECT_EQ(animator->mpIdleController.Get(), idle.Get());
    EXPECT_FALSE(idle->IsActive());
    EXPECT_FALSE(eyes->IsActive());
    EXPECT_TRUE(forward->IsActive());
    EXPECT_TRUE(talk->IsActive());

    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle2.anm"));
    EXPECT_FALSE(animator->mpIdleController);

    hero->SetHidden(false);
    ASSERT_TRUE(animator->mpIdleController);
    EXPECT_EQ(animator->mpIdleController->mName, Symbol("idle2.anm"));
    EXPECT_TRUE(animator->mpIdleController->IsActive());
    EXPECT_EQ(animator->mpEyeController.Get(), eyes.Get());
    EXPECT_TRUE(eyes->IsActive());
    EXPECT_EQ(animator->mpTalkController.Get(), talk.Get());
}

// "Talking" fades the talking idle in; a new "Talking Idle" while talking cross-fades; an empty
// one fades out and plays nothing; "Talking" false fades out and drops the slot.
TEST_F(WalkAnimatorSlots, TalkingFades)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kTalkAnimKeyName), SlotRef("talk.anm"));
    });
    EXPECT_FALSE(animator->mpTalkController);
    SetKey(animator, WalkAnimator::kTalkingKeyName, true);
    Ptr<PlaybackController> talk = animator->mpTalkController;
    ASSERT_TRUE(talk);
    EXPECT_EQ(talk->GetPriority(), 10000);
    EXPECT_TRUE(talk->TestFlag(PlaybackController::ePlaybackFadingIn));
    EXPECT_EQ(talk->mFadeTime, 0.1f);
    // (A fade out of a controller still at contribution 0 completes at once: let the fades run;
    // a controller's first update after starting does not advance it.)
    Frame();
    Frame();

    SetKey(animator, WalkAnimator::kTalkAnimKeyName, SlotRef("talk2.anm"));
    Ptr<PlaybackController> talk2 = animator->mpTalkController;
    ASSERT_TRUE(talk2);
    EXPECT_NE(talk2.Get(), talk.Get());
    EXPECT_TRUE(talk->TestFlag(PlaybackController::ePlaybackFadingOut));
    EXPECT_TRUE(talk2->TestFlag(PlaybackController::ePlaybackFading));
    Frame();
    Frame();

    SetKey(animator, WalkAnimator::kTalkAnimKeyName, AnimOrChore());
    EXPECT_FALSE(animator->mpTalkController);
    EXPECT_TRUE(talk2->TestFlag(PlaybackController::ePlaybackFadingOut));

    SetKey(animator, WalkAnimator::kTalkAnimKeyName, SlotRef("talk.anm"));
    SetKey(animator, WalkAnimator::kTalkingKeyName, false);
    EXPECT_FALSE(animator->mpTalkController);
    SetKey(animator, WalkAnimator::kTalkingKeyName, true);
    ASSERT_TRUE(animator->mpTalkController);
    Ptr<PlaybackController> last = animator->mpTalkController;
    Frame();
    Frame();
    SetKey(animator, WalkAnimator::kTalkingKeyName, false);
    EXPECT_FALSE(animator->mpTalkController);
    EXPECT_TRUE(last->TestFlag(PlaybackController::ePlaybackFadingOut));
}

// The eye slot's priority before and after either priority call; running controllers keep theirs.
TEST_F(WalkAnimatorSlots, PriorityCalls)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kEyeAnimKeyName), SlotRef("eyes.anm"));
    });
    WalkAnimator::kWalkAnimatorFlags = 0;
    EXPECT_EQ(animator->mpEyeController->GetPriority(), -1000);
    WalkAnimator::UseCurrentPriorities();
    EXPECT_EQ(animator->mpEyeController->GetPriority(), -1000);
    SetKey(animator, WalkAnimator::kEyeAnimKeyName, SlotRef("idle.anm"));
    EXPECT_EQ(animator->mpEyeController->GetPriority(), -598);
    WalkAnimator::UsePrioritiesVer2();
    EXPECT_EQ(WalkAnimator::kForwardPriority, -549);
    SetKey(animator, WalkAnimator::kEyeAnimKeyName, SlotRef("eyes.anm"));
    EXPECT_EQ(animator->mpEyeController->GetPriority(), -548);
    SetKey(animator, WalkAnimator::kForwardKeyName, SlotRef("walk.anm"));
    EXPECT_EQ(animator->mpForwardController->GetPriority(), -549);
}

// One shadow per agent, under its node at the offset; a second request or a name already taken
// changes nothing. The eye look-at target likewise.
TEST_F(WalkAnimatorSlots, CompanionAgents)
{
    Handle<PropertySet> shadowProps = NewSet("shadow.prop");
    shadowProps->SetKeyValue<Vector3>(Symbol(WalkAnimator::kShadowOffset), Vector3(0, 0.01f, 0.5f));
    Handle<PropertySet> lookProps = NewSet("look.prop");
    auto keys = [&](PropertySet& set) {
        set.SetKeyValue<Handle<PropertySet>>(Symbol(WalkAnimator::kShadowProps), shadowProps);
        set.SetKeyValue<Handle<PropertySet>>(Symbol(WalkAnimator::kEyeLookAtProps), lookProps);
        set.SetKeyValue<Vector3>(Symbol(WalkAnimator::kEyeLookAtPosition), Vector3(0, 1.7f, 1));
    };
    WalkAnimator* hero = Walker("hero", keys);
    WalkAnimator* sidekick = Walker("sidekick", keys);
    for (WalkAnimator* animator : {hero, sidekick}) {
        Ptr<Agent> shadow = animator->GetShadowAgent();
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->GetName(), animator->mpAgent->GetName() + "_shadow");
        EXPECT_EQ(shadow->GetNode()->mpParent, animator->mpAgent->GetNode());
        EXPECT_EQ(shadow->GetNode()->mLocal.mTrans, Vector3(0, 0.01f, 0.5f));
        Agent* look = Agent::FindAgent(Symbol(String("obj_lookAt") + animator->mpAgent->GetName()));
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->GetNode()->mLocal.mTrans, Vector3(0, 1.7f, 1));
    }
    Ptr<Agent> shadow = hero->GetShadowAgent();
    shadow->GetNode()->mLocal.mTrans = Vector3(9, 9, 9);
    hero->SetShadow(shadowProps);
    EXPECT_EQ(shadow->GetNode()->mLocal.mTrans, Vector3(9, 9, 9));
    // Hiding the owner hides its shadow.
    hero->mpAgent->SetHidden(true);
    EXPECT_TRUE(shadow->IsHidden());

    // A name already taken by another agent: that agent is left as it is.
    Agent* taken = MakeWalker("third_shadow", Vector3(5, 5, 5));
    WalkAnimator* third = Walker("third", keys);
    EXPECT_EQ(third->GetShadowAgent().Get(), taken);
    EXPECT_EQ(taken->GetNode()->mLocal.mTrans, Vector3(5, 5, 5));
}

// Chores in the slots play as instances on the slots' controllers, "default" being the walker:
// the instance sets the chore priority on the controller (the face idle one is the idle priority
// until the priority calls, the eye one the eye priority), and the forward slot's walk cycle is
// the instance's agent instance, its stride value paced by the update.
TEST_F(WalkAnimatorSlots, ChoresPlayInTheSlotsAsTheWalkersOwn)
{
    for (const char* name : {"idle.chore", "face.chore", "eyes.chore", "walk.chore"})
        AddSlotChore(name, std::string(name) == "walk.chore" ? "walk.anm" : "idle.anm", 3.0f);
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kIdleKeyName), SlotRef("idle.chore"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kFaceIdleKeyName), SlotRef("face.chore"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kEyeAnimKeyName), SlotRef("eyes.chore"));
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kForwardKeyName), SlotRef("walk.chore"));
    });
    ASSERT_NE(animator, nullptr);
    struct Row {
        const char* mName;
        Ptr<PlaybackController> mController;
        int mPriority;
    };
    const Row rows[] = {
        {"idle.chore", animator->mpIdleController, -1000},
        {"face.chore", animator->mpFaceIdleController, -1000},
        {"eyes.chore", animator->mpEyeController, WalkAnimator::kEyePriority},
        {"walk.chore", animator->mpForwardController, WalkAnimator::kForwardPriority},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        ASSERT_TRUE(row.mController);
        ChoreInst* instance = ChoreInst::FindOn(row.mController.Get());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetChore().Get(), Handle<Chore>(row.mName).ObjectPointer());
        EXPECT_TRUE(instance->GetAgentInst("hero"));
        EXPECT_EQ(row.mController->GetPriority(), row.mPriority);
        EXPECT_EQ(row.mController->mName, Symbol(row.mName));
        EXPECT_TRUE(row.mController->mFlags.Test(PlaybackController::ePlaybackLooping));
    }
    EXPECT_FALSE(mLines.Saw("could not be found in the world"));

    ChoreInst* walk = ChoreInst::FindOn(animator->mpForwardController.Get());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(animator->GetForwardAnimation(), walk->GetAgentInst("hero").Get());
    ASSERT_NE(animator->mpForwardMotionValue, nullptr);
    EXPECT_EQ(animator->mpForwardMotionValue->mName, Symbol("relativeNode"));
    EXPECT_EQ(animator->mpForwardController->mContribution, 0.0f);

    // The same chore again changes nothing; another one replaces the instance.
    Ptr<PlaybackController> idle = animator->mpIdleController;
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("idle.chore"));
    EXPECT_EQ(animator->mpIdleController, idle);
    SetKey(animator, WalkAnimator::kIdleKeyName, SlotRef("face.chore"));
    ASSERT_TRUE(animator->mpIdleController);
    EXPECT_NE(animator->mpIdleController, idle);
    ChoreInst* replaced = ChoreInst::FindOn(animator->mpIdleController.Get());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->GetChore().Get(), Handle<Chore>("face.chore").ObjectPointer());
}

// A walk-cycle chore read from its file (tests/data/chore/walk_slot.chore: "default" plays
// walk.anm, a stride of 1.5 a second) in the forward slot: the walker plays the chore's agent, its
// stride is read through the instance (the walk velocity), and the slot's time follows the
// measured speed: walking 3 a second runs the cycle at twice its speed.
TEST_F(WalkAnimatorSlots, AWalkChoreFromItsFilePlaysInTheForwardSlot)
{
    AddFile("walk_slot.chore", zqtest::MemoryFileSysScope::ReadFixture("chore/walk_slot.chore"));
    WalkAnimator* animator = Walker("hero", [](PropertySet& keys) {
        keys.SetKeyValue<AnimOrChore>(Symbol(WalkAnimator::kForwardKeyName), SlotRef("walk_slot.chore"));
    });
    ASSERT_NE(animator, nullptr);
    PlaybackController* forward = animator->mpForwardController.Get();
    ASSERT_NE(forward, nullptr);
    ChoreInst* walk = ChoreInst::FindOn(forward);
    ASSERT_NE(walk, nullptr);
    const Chore* chore = walk->GetChore().Get();
    ASSERT_NE(chore, nullptr);
    EXPECT_EQ(chore, Handle<Chore>("walk_slot.chore").ObjectPointer());
    EXPECT_EQ(chore->GetNumAgents(), 1);
    EXPECT_EQ(animator->GetForwardAnimation(), walk->GetAgentInst("hero").Get());
    ASSERT_NE(animator->mpForwardMotionValue, nullptr);
    EXPECT_EQ(animator->mpForwardMotionValue->mName, Symbol("relativeNode"));
    EXPECT_FALSE(mLines.Saw("could not be found"));

    Frame();
    EXPECT_NEAR(animator->GetCurrentWalkVelocity().z, 1.5f, 1e-6f);
    animator->mbBlendAnimations = false;
    forward->SetTime(1.0f);
    Node* node = animator->mpAgent->GetNode();
    node->mLocal.mTrans.z += 0.3f;
    node->Invalidate();
    animator->Update(0.1f);
    EXPECT_NEAR(forward->GetTime(), 1.2f, 1e-4f);
    EXPECT_EQ(forward->GetContribution(), 1.0f);
}

// A chore that moves an agent resets that agent's walk animator when it starts, through the
// answer start-up installed; an agent without one is left alone.
TEST_F(WalkAnimatorSlots, AChoreThatMovesTheAgentResetsItsWalkAnimator)
{
    WalkAnimator* animator = Walker("hero", [](PropertySet&) {});
    ASSERT_NE(animator, nullptr);
    Agent* bystander = NewAgent("bystander", mpScene, {});
    mpCache->AddCachedObject<Animation>(
        "carry.anm",
        movetest::MakeMotionAnimation("absoluteNode", Transform(Quaternion::kIdentity, Vector3(1, 0, 0)), 2.0f, true));
    AddSlotChore("carry.chore", "carry.anm", 2.0f);
    EXPECT_FALSE(WalkAnimatorServices::Get().Reset(*bystander));

    for (const char* who : {"bystander", "hero"}) {
        SCOPED_TRACE(who);
        animator->mbReset = false;
        Map<String, String> remap;
        remap[String("default")] = String(who);
        Ptr<PlaybackController> controller(new PlaybackController());
        Handle<Chore>("carry.chore").ObjectPointer()->CreateInstance(5, &remap, controller.Get());
        EXPECT_FALSE(animator->mbReset);
        controller->Play();
        PlaybackController::UpdatePlaybackControllers(0.0f, 0.0f);
        EXPECT_EQ(animator->mbReset, std::string(who) == "hero");
        controller->DoPlaybackEndAndComplete();
        controller->UnlockLockedResources();
    }
    // The next update takes the reset.
    Frame();
    EXPECT_FALSE(animator->mbReset);
}

}  // namespace
