// Chores played on real scenes, agents with skeletons, controllers and mixers: the build's remap,
// skip and missing-agent lines; the control curves steering each resource's controller;
// group weights (on bones); mover refusals; property values through the agent's animation manager;
// attachment; chore in chore; completion (render delay, navigation cameras, the list, the locks);
// and the add-to-chore operation's face as a handler below this folder sees it.

#include "animation/ChoreInst.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CPNavCams final : public ChoreServices {
public:
    void ResetNavCams() override { ++mResets; }
    int mResets = 0;
};

class CPWalk final : public WalkAnimatorServices {
public:
    bool Reset(Agent& agent) override
    {
        mReset.push_back(agent.GetName().c_str());
        return true;
    }
    std::vector<std::string> mReset;
};

// Stands for a sound's data: its add-to-chore handler sees only the face.
class CPSoundLike {
public:
    static inline PlaybackController* sController = nullptr;
    static inline float sPitch = -1.0f;
    static MetaOpResult AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void* arg)
    {
        PlaybackChoreAgent* face = PlaybackChoreAgent::FromOperationArgument(arg);
        sController = face->GetCurrentResourceController();
        if (const PlaybackControlCurve* pitch = face->GetCurrentControlCurve(Symbol("pitch")))
            sPitch = pitch->Evaluate(1.0f, 0.0f);
        return eMetaOp_Succeed;
    }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription op = {eMetaOpAddToChoreInst, &AddToChoreInst, nullptr};
        pDesc->mExtension = "cpsound";
        pDesc->InstallSpecializedMetaOperation(&op);
    }
};

}  // namespace

ZQ_META_CLASS_NAME(CPSoundLike);

namespace {

KeyframedValue<float>* CPCurve(const char* name, std::initializer_list<std::pair<float, float>> keys)
{
    auto* curve = new KeyframedValue<float>();
    curve->mName = Symbol(name);
    for (const auto& [t, v] : keys) {
        KeyframedValueSample<float>* key = curve->mSamples.Push_Back();
        key->mTime = t;
        key->mValue = v;
    }
    curve->SetRecipTimes();
    return curve;
}

template <class T>
SingleValue<T>* CPValue(const char* name, const T& v, int kind, uint32_t flags = 0)
{
    auto* value = new SingleValue<T>(v);
    value->mName = Symbol(name);
    value->mFlags = int32_t((uint32_t(kind) << kAnimValue_TypeShift) | flags);
    return value;
}

class ChorePlayback : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_skeleton.prop");
        mClass = NewSet("guy_class.prop");
        mClass->SetKeyValue(Symbol("glow"), 0.0f);
        InitializeAgentModules();
        mpScene = NewScene("stage.scene");
        mDelay = RenderDevice::mRenderDelayFrames;
        Chore::SetAgentRemap(nullptr);
    }
    void TearDown() override
    {
        RenderDevice::mRenderDelayFrames = mDelay;
        Chore::SetAgentRemap(nullptr);
        for (Ptr<PlaybackController>& controller : mControllers) {
            controller->DoPlaybackEndAndComplete();
            controller->UnlockLockedResources();
        }
        mControllers.clear();
        PlaybackController::GarbageCollect();
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    Handle<Skeleton> ArmSkeleton()
    {
        if (!mArm.IsEmpty())
            return mArm;
        auto* skeleton = static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
        for (const char* name : {"root", "arm"}) {
            Skeleton::Entry e;
            e.mJointName = Symbol(name);
            e.mParentIndex = skeleton->mEntries.mSize - 1;
            e.mLocalPos = Vector3(0, 1, 0);
            skeleton->mEntries.Push_Back(e);
        }
        skeleton->mEntries[1].mResourceGroupMembership[String("upper")] = 0.85f;
        skeleton->mEntries[1].mResourceGroupMembership[String("tiny")] = 0.001f;
        mArm = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("arm.skl", skeleton));
        return mArm;
    }
    Agent* Guy(const char* name)
    {
        Agent* agent = NewAgent(name, mpScene, {mClass, mModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, ArmSkeleton());
        Agent::SetupNewAgents();
        return agent;
    }
    Animation* NewAnimation(const char* name)
    {
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mName = Symbol(name);
        animation->mLength = 4.0f;
        mpCache->AddCachedObject<Animation>(name, animation);
        return animation;
    }
    Chore* NewChore(const char* name, float length = 4.0f)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = length;
        mpCache->AddCachedObject<Chore>(name, chore);
        return chore;
    }
    ChoreResource* Resource(Chore* chore, const char* objectName, float length = 2.0f)
    {
        ChoreResource* r = chore->AddResource(new ChoreResource());
        r->mResName = objectName;
        r->mResLength = length;
        if (*objectName)
            r->mhObject.SetObject(String(objectName), MetaClassDescription::FindMetaClassDescriptionByExtention(
                                                          String(objectName).Extention().c_str()));
        return r;
    }
    ChoreAgent* Role(Chore* chore, const char* name, std::initializer_list<int> resources)
    {
        ChoreAgent* a = chore->AddAgent(new ChoreAgent());
        a->mAgentName = name;
        for (int r : resources)
            a->mResources.Push_Back(r);
        return a;
    }
    PlaybackController* Play(Chore* chore, const Map<String, String>* remap = nullptr)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        mpInst = chore->CreateInstance(5, remap, c);
        c->Play();
        PlaybackController::UpdatePlaybackControllers(0.0f, 0.0f);
        return c;
    }
    void Frame(float step)
    {
        ++Metrics::mFrameNum;
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetProperties);
        PropertySet::UpdatePropertyChanges();
    }
    // Past the end of a chore of a few seconds: the step that ends it, then the one that completes it.
    void Finish()
    {
        for (int i = 0; i < 3; ++i)
            Frame(2.0f);
    }
    static float Glow(Agent* agent) { return *agent->mhProps->GetKeyValue<float>(Symbol("glow"), true); }

    Handle<PropertySet> mModule;
    Handle<PropertySet> mClass;
    Scene* mpScene = nullptr;
    Handle<Skeleton> mArm;
    std::vector<Ptr<PlaybackController>> mControllers;
    ChoreInst* mpInst = nullptr;
    int mDelay = 0;
    CPNavCams mNavCams;
    CPWalk mWalk;
    zqtest::ServiceScope<ChoreServices> mNavCamScope{&mNavCams};
    zqtest::ServiceScope<WalkAnimatorServices> mWalkScope{&mWalk};
};

// The build: a remapped agent plays on the world agent (level 3), "__skip" and an empty name play
// nothing and say nothing, a missing agent is named (level 0) while the others play, also a
// ".scene" name when there is no bottom scene; an empty remap means the global one.
TEST_F(ChorePlayback, BuildRemapsSkipsAndReportsAgents)
{
    Agent* guy = Guy("Guy");
    Agent* pal = Guy("Pal");
    Chore* chore = NewChore("walk.chore");
    Resource(chore, "");
    Role(chore, "Hero", {0});
    Role(chore, "Extra", {0});
    Role(chore, "Ghost", {0});
    Role(chore, "", {0});
    Role(chore, "other.scene", {0});
    Role(chore, "Pal", {0});

    Map<String, String> remap;
    remap[String("Hero")] = String("Guy");
    remap[String("Extra")] = String("__skip");
    Play(chore, &remap);
    EXPECT_TRUE(mLines.Saw("Remapping chore agent \"Hero\" to world agent \"Guy\""));
    EXPECT_FALSE(mLines.Saw("\"Extra\" could not be found"));
    EXPECT_TRUE(mLines.Saw("walk.chore: Chore agent \"Ghost\" could not be found in the world."));
    // With no bottom scene a ".scene" name that names no agent is missing too.
    EXPECT_TRUE(mLines.Saw("walk.chore: Chore agent \"other.scene\" could not be found in the world."));
    EXPECT_EQ(mLines.CountOf("could not be found"), 2);
    EXPECT_NE(mpInst->GetChoreAgentInst(Ptr<Agent>(guy)), nullptr);
    EXPECT_NE(mpInst->GetAgentInst(String("Pal")), nullptr);
    EXPECT_EQ(mpInst->GetRemappedAgentName(String("Hero")), String("Guy"));
    EXPECT_EQ(mpInst->mAgentInstList.size(), 2);
    (void)pal;

    // An empty remap given: the global one applies.
    mLines.mLines.clear();
    Map<String, String> global;
    global[String("Ghost")] = String("Guy");
    Chore::SetAgentRemap(&global);
    Map<String, String> empty;
    Play(chore, &empty);
    EXPECT_TRUE(mLines.Saw("Remapping chore agent \"Ghost\" to world agent \"Guy\""));
}

// A chore agent whose name holds ".scene" and names no agent, or an agent made through a reference
// to another scene, plays on the agent of the bottom scene (the first shown one of the active
// list), with its level-2 line; a scene's own agent of that name is taken as it is, and a hidden
// scene is no bottom scene.
TEST_F(ChorePlayback, SceneNamesFallBackToTheBottomScenesAgent)
{
    Scene* hidden = NewScene("attic.scene");
    hidden->mbHidden = true;
    Scene::msActiveSceneList.push_back(hidden);
    Scene::msActiveSceneList.push_back(mpScene);
    Handle<PropertySet> noClass;
    Agent* stage = NewAgent("stage.scene", mpScene);
    mpScene->AddAgent("stage.scene", noClass)->mpAgent = stage;
    Agent* attic = NewAgent("attic.scene", hidden);
    hidden->AddAgent("attic.scene", noClass)->mpAgent = attic;
    Animation* glow = NewAnimation("glow.anm");
    glow->AddAnimatedValue(CPValue<float>("glow", 0.5f, 0, kAnimValue_Property));

    // An agent made in its scene through a reference to another scene is not that scene's own.
    Agent* annex = NewAgent("annex.scene", mpScene);
    annex->mbReferenced = true;

    Chore* chore = NewChore("room.chore");
    Resource(chore, "glow.anm");
    Role(chore, ".scene", {0});
    Role(chore, "attic.scene", {0});
    Role(chore, "annex.scene", {0});
    Play(chore);
    Scene::msActiveSceneList.remove(hidden);
    Scene::msActiveSceneList.remove(mpScene);

    EXPECT_TRUE(mLines.Saw("ChoreInst::Build() - .scene not found! Replacing with current scene: stage.scene"));
    EXPECT_TRUE(mLines.Saw("ChoreInst::Build() - annex.scene not found! Replacing with current scene: stage.scene"));
    EXPECT_EQ(mLines.CountOf("not found! Replacing"), 2);
    EXPECT_FALSE(mLines.Saw("could not be found in the world"));
    EXPECT_EQ(mpInst->GetChoreAgentInst(Ptr<Agent>(annex)), nullptr);
    ASSERT_EQ(mpInst->mAgentInstList.size(), 3);
    ChoreAgentInst* onStage = mpInst->GetChoreAgentInst(Ptr<Agent>(stage));
    ASSERT_NE(onStage, nullptr);
    EXPECT_EQ(onStage->mpChoreAgent->mAgentName, String(".scene"));
    EXPECT_NE(onStage->FindAnimatedValue<float>(Symbol("glow")), nullptr);
    EXPECT_EQ(mpInst->GetRemappedAgentName(String(".scene")), String("stage.scene"));
    EXPECT_NE(mpInst->GetChoreAgentInst(Ptr<Agent>(attic)), nullptr);
}

// The control curves: no "time" curve follows the chore one to one; a "time" curve of 0.5 puts the
// resource at half its length; "contribution" and "additive" (at 1: mix 0, at 0: mix 1) follow the
// chore time; a disabled resource gets no controller.
TEST_F(ChorePlayback, ControlCurvesSteerTheResourceControllers)
{
    Guy("Guy");
    Chore* chore = NewChore("steer.chore", 4.0f);
    Resource(chore, "", 3.0f);
    ChoreResource* timed = Resource(chore, "", 3.0f);
    timed->mControlAnimation.AddAnimatedValue(CPCurve("time", {{0.0f, 0.5f}, {4.0f, 0.5f}}));
    timed->mControlAnimation.AddAnimatedValue(CPCurve("contribution", {{0.0f, 1.0f}, {2.0f, 0.25f}}));
    timed->mControlAnimation.AddAnimatedValue(CPCurve("additive", {{0.0f, 0.0f}, {2.0f, 1.0f}}));
    ChoreResource* off = Resource(chore, "", 1.0f);
    off->SetEnabled(false);
    Role(chore, "Guy", {0, 1, 2});
    Play(chore);
    ChoreAgentInst* instance = mpInst->GetAgentInst(String("Guy"));
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->mResourceControllers.mSize, 2);
    PlaybackController* plain = instance->mResourceControllers[0];
    PlaybackController* steered = instance->mResourceControllers[1];
    EXPECT_TRUE(plain->TestFlag(PlaybackController::ePlaybackDriven));
    EXPECT_EQ(plain->GetPriority(), 1);
    Frame(1.0f);  // the chore starts moving
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(plain->GetTime(), 2.0f);
    EXPECT_FLOAT_EQ(steered->GetTime(), 1.5f);
    EXPECT_FLOAT_EQ(steered->mContribution, 0.25f);
    EXPECT_FLOAT_EQ(steered->GetAdditiveMix(), 0.0f);
    EXPECT_FLOAT_EQ(plain->GetAdditiveMix(), 1.0f);
    EXPECT_EQ(instance->mTimeSyncValues.size(), 1);
}

// A property animated by a resource reaches the agent through its animation manager; values join
// one mixer per name, class and kind; mover values are refused for an agent flagged 1; the group
// filter: no weights (1), weights summing past 1 (capped at 1), below 0.001 (refused), and
// values other than bones refused unless the agent's flag 2 lets them through.
TEST_F(ChorePlayback, ValuesMixersAndGroupWeights)
{
    Agent* guy = Guy("Guy");
    Animation* glow = NewAnimation("glow.anm");
    glow->AddAnimatedValue(CPValue<float>("glow", 0.75f, 0, kAnimValue_Property));
    glow->AddAnimatedValue(CPValue<Transform>("absoluteNode", Transform::kIdentity, 4));
    Animation* glow2 = NewAnimation("glow2.anm");
    glow2->AddAnimatedValue(CPValue<float>("glow", 0.75f, 0, kAnimValue_Property));
    Animation* arm = NewAnimation("arm.anm");
    const Quaternion bent(0.0f, 0.6f, 0.0f, 0.8f);
    arm->AddAnimatedValue(CPValue<Transform>("arm", Transform(bent, Vector3(0.0f, 1.0f, 0.0f)), 3));
    arm->AddAnimatedValue(CPValue<Transform>("ghostbone", Transform::kIdentity, 3));

    Chore* chore = NewChore("values.chore");
    Resource(chore, "glow.anm");
    Resource(chore, "glow2.anm");
    ChoreResource* upper = Resource(chore, "arm.anm");
    upper->mResourceGroupInclude[String("upper")] = 2.0f;  // 2 x 0.85 = 1.7: capped
    ChoreResource* tiny = Resource(chore, "arm.anm");
    tiny->mResourceGroupInclude[String("tiny")] = 0.5f;  // 0.0005: refused
    ChoreAgent* role = Role(chore, "Guy", {0, 1, 2, 3});
    role->mFlags.Set(ChoreAgent::eNoMoverValues);
    Play(chore);
    ChoreAgentInst* instance = mpInst->GetAgentInst(String("Guy"));
    ASSERT_NE(instance, nullptr);

    Ptr<AnimationValueInterfaceBase> glowMixer = instance->FindAnimatedValue<float>(Symbol("glow"));
    ASSERT_NE(glowMixer, nullptr);
    AnimationMixerBase* mixer = glowMixer->CastToMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->mPendingValues.size() + mixer->mActiveValues.size(), 2);
    // A bone with no group weights at all is refused.
    EXPECT_EQ(instance->FindAnimatedValue<Transform>(Symbol("ghostbone"), 3), nullptr);
    EXPECT_EQ(instance->FindAnimatedValue(Symbol("absoluteNode"), nullptr, 0), nullptr);
    Ptr<AnimationValueInterfaceBase> armMixer = instance->FindAnimatedValue<Transform>(Symbol("arm"), 3);
    ASSERT_NE(armMixer, nullptr);
    AnimationMixerBase* bones = armMixer->CastToMixer();
    ASSERT_EQ(bones->mPendingValues.size() + bones->mActiveValues.size(), 1);
    const AnimationMixerValueInfo* entry =
        bones->mPendingValues.empty() ? *bones->mActiveValues.begin() : *bones->mPendingValues.begin();
    EXPECT_FLOAT_EQ(entry->mContribution, 1.0f);

    Frame(0.5f);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(Glow(guy), 0.75f);
    // The skinned agent's bone takes the chore's rotation.
    SkeletonInstance* skeleton = GetSkeletonInstance(*guy);
    ASSERT_NE(skeleton, nullptr);
    skeleton->UpdateAnimation();
    const Quaternion& posed = skeleton->GetNode(Symbol("arm"))->mpNode->mLocal.mRot;
    EXPECT_NEAR(posed.y, bent.y, 1e-5f);
    EXPECT_NEAR(posed.w, bent.w, 1e-5f);
}

// Activation resets the walk animator of an agent whose instance moves it; attachment follows
// activation: attached to another agent's bone (keeping or setting the local transform), detached
// at the end unless asked to stay, and "Nothing" in any case detaches.
TEST_F(ChorePlayback, ActivationAttachesAndDetaches)
{
    Agent* guy = Guy("Guy");
    Agent* pal = Guy("Pal");
    Node* home = guy->GetNode()->mpParent;
    Animation* move = NewAnimation("move.anm");
    move->AddAnimatedValue(CPValue<Transform>("absoluteNode", Transform::kIdentity, 4));
    Chore* chore = NewChore("attach.chore", 1.0f);
    Resource(chore, "move.anm");
    ChoreAgent* role = Role(chore, "Guy", {0});
    role->mAttachment.mbDoAttach = true;
    role->mAttachment.mAttachTo = "Pal";
    role->mAttachment.mAttachToNode = "arm";
    role->mAttachment.mbAttachPreserveWorldPos = false;
    role->mAttachment.mAttachPos = Vector3(1.0f, 2.0f, 3.0f);
    Play(chore);
    Node* bone = GetSkeletonInstance(*pal)->GetNode(Symbol("arm"))->mpNode;
    EXPECT_EQ(guy->GetNode()->mpParent, bone);
    EXPECT_EQ(guy->GetNode()->mLocal.mTrans, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(mWalk.mReset, std::vector<std::string>{"Guy"});
    Finish();
    EXPECT_EQ(guy->GetNode()->mpParent, home);

    role->mAttachment.mbLeaveAttachedWhenComplete = true;
    Play(chore);
    Finish();
    EXPECT_EQ(guy->GetNode()->mpParent, bone);

    role->mAttachment.mAttachTo = "NoThInG";
    Play(chore);
    EXPECT_EQ(guy->GetNode()->mpParent, home);
}

// A chore as a resource of another plays its agent of the outer agent's name, else "default",
// under the resource's controller; a chore that contains itself is merged once, with a line.
TEST_F(ChorePlayback, ChoreInChoreThroughDefault)
{
    Agent* guy = Guy("Guy");
    Animation* glow = NewAnimation("glow.anm");
    glow->AddAnimatedValue(CPValue<float>("glow", 0.5f, 0, kAnimValue_Property));
    Chore* inner = NewChore("inner.chore");
    Resource(inner, "glow.anm");
    Role(inner, "default", {0});
    Chore* outer = NewChore("outer.chore");
    Resource(outer, "inner.chore");
    Role(outer, "Guy", {0});
    Play(outer);
    ChoreAgentInst* instance = mpInst->GetAgentInst(String("Guy"));
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->FindAnimatedValue<float>(Symbol("glow")), nullptr);
    EXPECT_NE(ChoreInst::FindOn(instance->mResourceControllers[0]), nullptr);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(Glow(guy), 0.5f);

    Chore* loop = NewChore("loop.chore");
    Resource(loop, "loop.chore");
    Role(loop, "Guy", {0});
    Play(loop);
    EXPECT_TRUE(mLines.Saw("loop.chore: the chore plays itself"));
}

// A chore played as another's resource is activated with it: its agent attaches as its chore
// agent says (and its walk animator resets) when the outer chore starts, and detaches when it
// completes.
TEST_F(ChorePlayback, AChoreInAChoreAttachesWithIt)
{
    Agent* guy = Guy("Guy");
    Agent* pal = Guy("Pal");
    Node* home = guy->GetNode()->mpParent;
    Animation* move = NewAnimation("move.anm");
    move->AddAnimatedValue(CPValue<Transform>("absoluteNode", Transform::kIdentity, 4));
    Chore* inner = NewChore("carried.chore", 1.0f);
    Resource(inner, "move.anm");
    ChoreAgent* role = Role(inner, "default", {0});
    role->mAttachment.mbDoAttach = true;
    role->mAttachment.mAttachTo = "Pal";
    Chore* outer = NewChore("carry.chore", 1.0f);
    Resource(outer, "carried.chore", 1.0f);
    Role(outer, "Guy", {0});
    Play(outer);
    EXPECT_EQ(guy->GetNode()->mpParent, pal->GetNode());
    // The inner agent instance and the outer one (which holds its values) each reset it.
    EXPECT_EQ(mWalk.mReset, (std::vector<std::string>{"Guy", "Guy"}));
    Finish();
    EXPECT_EQ(guy->GetNode()->mpParent, home);
}

// Completion raises the render delay and never lowers it, resets navigation cameras only with
// flag 1 (with its line), unlinks the instance, releases the controller, and gives back the locks.
TEST_F(ChorePlayback, CompletionRaisesDelayResetsCamerasAndUnlocks)
{
    Guy("Guy");
    NewAnimation("glow.anm");
    const struct {
        int flags;
        int delay;
        int before;
        int after;
        int resets;
    } cases[] = {{0, 3, 1, 3, 0}, {Chore::eResetNavCams, 2, 5, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        mNavCams.mResets = 0;
        mLines.mLines.clear();
        Chore* chore = NewChore(c.flags ? "cams.chore" : "delay.chore", 1.0f);
        chore->mFlags.mFlags = c.flags;
        chore->mRenderDelay = c.delay;
        ChoreResource* r = Resource(chore, "glow.anm");
        Role(chore, "Guy", {0});
        HandleObjectInfo* choreRecord = chore->GetHandleObjectInfo();
        HandleObjectInfo* animRecord = r->mhObject.GetHandleObjectInfo();
        const int choreLocks = choreRecord->mLockCount, animLocks = animRecord->mLockCount;
        RenderDevice::mRenderDelayFrames = c.before;
        PlaybackController* controller = Play(chore);
        EXPECT_GT(choreRecord->mLockCount, choreLocks);
        EXPECT_GT(animRecord->mLockCount, animLocks);
        const int listed = ChoreInst::smChoreInstList.size();
        Finish();
        EXPECT_EQ(RenderDevice::mRenderDelayFrames, c.after);
        EXPECT_EQ(mNavCams.mResets, c.resets);
        EXPECT_EQ(mLines.Saw("PlaybackCompleted: \"cams.chore\" is reseting nav cameras..."), c.resets == 1);
        EXPECT_EQ(ChoreInst::smChoreInstList.size(), listed - 1);
        EXPECT_EQ(mpInst->mpController, nullptr);
        EXPECT_EQ(ChoreInst::FindOn(controller), mpInst);
        mControllers.clear();
        PlaybackController::GarbageCollect();
        EXPECT_EQ(animRecord->mLockCount, animLocks);
        EXPECT_EQ(choreRecord->mLockCount, choreLocks);
    }
}

// The operation's argument, as a handler below this folder sees it: the resource's controller and
// its control curves as floats; the controller's name, priority, length and end pause from the chore.
TEST_F(ChorePlayback, HandlersBelowSeeTheFace)
{
    Guy("Guy");
    mpCache->AddCachedObject<CPSoundLike>(
        "chime.cpsound",
        static_cast<CPSoundLike*>(MetaClassDescription_Typed<CPSoundLike>::GetMetaClassDescription()->New()));
    Chore* chore = NewChore("sound.chore", 3.0f);
    chore->mFlags.Set(Chore::eEndPause);
    ChoreResource* r = Resource(chore, "chime.cpsound");
    r->mControlAnimation.AddAnimatedValue(CPCurve("pitch", {{0.0f, 1.0f}, {2.0f, 2.0f}}));
    Role(chore, "Guy", {0});
    PlaybackController* controller = Play(chore);
    ChoreAgentInst* instance = mpInst->GetAgentInst(String("Guy"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(CPSoundLike::sController, instance->mResourceControllers[0].Get());
    EXPECT_FLOAT_EQ(CPSoundLike::sPitch, 1.5f);
    EXPECT_EQ(controller->mName, Symbol("sound.chore"));
    EXPECT_EQ(controller->GetPriority(), 5);
    EXPECT_FLOAT_EQ(controller->GetLength(), 3.0f);
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackEndPause));
}

}  // namespace
