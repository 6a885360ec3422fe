// Animation managers on real agents, scenes, skeleton instances, controllers and mixers: routing by
// target flags and value kind (the mesh, mover and style faces recorded by fakes), the property
// route with writes counted by a key callback, animation-set variants, removal, RemoveAll's line,
// the frame's update.

#include "animation/AnimationManager.h"
#include "animated_values/SingleValue.h"
#include "animation/AnimationTargets.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "meta/props/FunctionBase.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "support/MemoryFileSysScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// What reached a face, one line per call: "<face> <call> <value name's kind>".
struct TargetLog {
    std::vector<std::string> mCalls;
    void Note(const std::string& call) { mCalls.push_back(call); }
    static std::string Kind(const Ptr<AnimationValueInterfaceBase>& value)
    {
        return std::to_string(value->GetTypeCode());
    }
};

class FakeMesh final : public AnimationMeshServices {
public:
    explicit FakeMesh(TargetLog& log) : mLog(log) {}
    bool HasMesh(Agent&) override { return mbHasMesh; }
    bool AddAnimatedTextureValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase> v) override
    {
        mLog.Note("mesh texture " + TargetLog::Kind(v));
        return true;
    }
    bool AddAnimatedVertexValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase> v) override
    {
        mLog.Note("mesh vertex " + TargetLog::Kind(v));
        return true;
    }
    void RemoveAnimation(Agent&, PlaybackController*) override { mLog.Note("mesh remove"); }
    void UpdateAnimation(Agent&) override { mLog.Note("mesh update"); }
    bool mbHasMesh = true;
    TargetLog& mLog;
};

class FakeMover final : public AnimationMoverServices {
public:
    explicit FakeMover(TargetLog& log) : mLog(log) {}
    void PrepareMover(Agent&) override { mLog.Note("mover prepare"); }
    void ApplyAnimation(Agent&, Ptr<PlaybackController>&, Animation*) override { mLog.Note("mover apply"); }
    void AddAnimatedValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase> v) override
    {
        mLog.Note("mover value " + TargetLog::Kind(v));
    }
    TargetLog& mLog;
};

class FakeStyle final : public AnimationStyleServices {
public:
    explicit FakeStyle(TargetLog& log) : mLog(log) {}
    bool HasStyle(Agent&) override { return mbHasStyle; }
    void AddAnimatedValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase> v) override
    {
        mLog.Note("style value " + TargetLog::Kind(v));
    }
    void RemoveAnimation(Agent&, PlaybackController*) override { mLog.Note("style remove"); }
    bool mbHasStyle = true;
    TargetLog& mLog;
};

// A key callback recording every float written to the key.
class RecordingKeyCallback final : public FunctionBase {
public:
    explicit RecordingKeyCallback(std::vector<float>* seen) : mpSeen(seen) {}
    MetaClassDescription* GetArg1MetaClassDescription() const override
    {
        return MetaClassDescription_Typed<float>::GetMetaClassDescription();
    }
    bool Equals(const FunctionBase& other) const override
    {
        const auto* that = dynamic_cast<const RecordingKeyCallback*>(&other);
        return that && that->mpSeen == mpSeen;
    }
    void Call(void* value, const MetaClassDescription*) const override
    {
        if (value)
            mpSeen->push_back(*static_cast<float*>(value));
    }
    using FunctionBase::Call;
    std::vector<float>* mpSeen;
};

// A value of a class that has no mixer.
class Vector2Value final : public AnimationValueInterfaceBase {
public:
    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<Vector2>::GetMetaClassDescription();
    }
    void ComputeValue(void*, float, float) override {}
};

class AnimationManagerTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_skeleton.prop");
        mClass = NewSet("guy_class.prop");
        mClass->SetKeyValue(Symbol("glow"), 0.0f);
        mClass->SetKeyValue(Symbol("root"), Transform::kIdentity);
        InitializeAgentModules();
        mpScene = NewScene("stage.scene");
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        Metrics::mFrameNum = mFrame;
        // The locks go while the cache is still there.
        for (Ptr<PlaybackController>& controller : mControllers)
            controller->UnlockLockedResources();
        SceneTest::TearDown();
        mControllers.clear();
        PlaybackController::GarbageCollect();
        ShutdownAgentModules();
    }

    // "arm.skl": "root" and "arm" below it.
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
        mArm = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("arm.skl", skeleton));
        return mArm;
    }
    // An agent of the class set with a manager; with a skeleton instance when asked.
    Agent* Guy(const char* name = "Guy", bool skeleton = true)
    {
        Agent* agent = NewAgent(name, mpScene, {mClass, mModule});
        if (skeleton)
            SceneSet(agent).SetKeyValue(kSkeletonFile, ArmSkeleton());
        Agent::SetupNewAgents();
        mpManager = AnimationManager::GetManager(*agent, true);
        return agent;
    }
    PlaybackController* Controller(const char* name = "play")
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        c->SetName(Symbol(name));
        c->SetLength(10.0f);
        c->Play();
        return c;
    }
    template <class T>
    static SingleValue<T>* Value(const char* name, const T& v, int kind, uint32_t flags = 0)
    {
        auto* value = new SingleValue<T>(v);
        value->mName = Symbol(name);
        value->mFlags = int32_t((uint32_t(kind) << kAnimValue_TypeShift) | flags);
        return value;
    }
    // An animation made in code and registered in the cache (named after its file).
    Animation* NewAnimation(std::string name = std::string())
    {
        if (name.empty())
            name = "made_" + std::to_string(mMade++) + ".anm";
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mName = Symbol(name.c_str());
        animation->mLength = 10.0f;
        mpCache->AddCachedObject<Animation>(name.c_str(), animation);
        return animation;
    }
    void Apply(PlaybackController* c, Animation* animation, int flags)
    {
        Ptr<PlaybackController> controller(c);
        mpManager->ApplyAnimation(controller, animation, flags);
    }
    // Writes into the property set are delivered as change callbacks.
    void Update(int flags = AnimationManager::eTargetProperties)
    {
        ++Metrics::mFrameNum;
        mpManager->UpdateAnimation(flags);
        PropertySet::UpdatePropertyChanges();
    }
    std::vector<float>& WatchGlow(Agent* agent)
    {
        agent->mhProps->AddCallback(Symbol("glow"), new RecordingKeyCallback(&mGlowWrites));
        return mGlowWrites;
    }

    Handle<PropertySet> mModule;
    Handle<PropertySet> mClass;
    Scene* mpScene = nullptr;
    AnimationManager* mpManager = nullptr;
    int32_t mFrame = 0;
    std::vector<Ptr<PlaybackController>> mControllers;
    Handle<Skeleton> mArm;
    int mMade = 0;
    std::vector<float> mGlowWrites;
    TargetLog mLog;
    FakeMesh mMesh{mLog};
    FakeMover mMover{mLog};
    FakeStyle mStyle{mLog};
    zqtest::ServiceScope<AnimationMeshServices> mMeshScope{&mMesh};
    zqtest::ServiceScope<AnimationMoverServices> mMoverScope{&mMover};
    zqtest::ServiceScope<AnimationStyleServices> mStyleScope{&mStyle};
};

// Routes by target flags and kind, in the fixed order; missing targets drop their values.
TEST_F(AnimationManagerTest, RoutesValuesByFlagsAndKind)
{
    const struct {
        const char* what;
        int flags;
        bool skeleton, mesh, style;
        bool boneBound;
        std::vector<std::string> calls;
        bool propertyEntry;
    } cases[] = {
        {"flags 5", 5, true, true, true, true, {"style value 3", "mesh texture 20", "mesh vertex 70"}, false},
        {"all",
         -1,
         true,
         true,
         true,
         true,
         {"mover prepare", "mover apply", "style value 3", "mover value 4", "mesh texture 20", "mesh vertex 70"},
         true},
        {"no skeleton, mesh or style",
         -1,
         false,
         false,
         false,
         false,
         {"mover prepare", "mover apply", "mover value 4"},
         true},
        {"properties only", 8, true, true, true, false, {"style value 3"}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.mCalls.clear();
        mMesh.mbHasMesh = c.mesh;
        mStyle.mbHasStyle = c.style;
        Agent* agent = Guy(("Guy" + std::to_string(n++)).c_str(), c.skeleton);
        Animation* animation = NewAnimation();
        // Kind 3 for the "root" bone, also a style and a property value; kind 4 (mover); kind 20
        // (textures); kind 70 (vertices).
        animation->AddAnimatedValue(Value("root", Transform::kIdentity, 3, kAnimValue_Style | kAnimValue_Property));
        animation->AddAnimatedValue(Value("position", Vector3(1, 2, 3), 4));
        animation->AddAnimatedValue(Value("tex", 1.0f, 20));
        animation->AddAnimatedValue(Value("verts", 1.0f, 70));
        PlaybackController* controller = Controller();
        Apply(controller, animation, c.flags);

        EXPECT_EQ(mLog.mCalls, c.calls);
        SkeletonInstance* skeleton = GetSkeletonInstance(*agent);
        if (skeleton) {
            EXPECT_EQ(skeleton->GetNode(Symbol("root"))->mpMixer != nullptr, c.boneBound);
        }
        EXPECT_EQ(mpManager->FindAnimatedPropertyValue(Symbol("root")) != nullptr, c.propertyEntry);
        EXPECT_EQ(mpManager->mNumAnimations, 1);
        EXPECT_TRUE(mpManager->mpControllers.Contains(controller));
        // The controller is bound to the agent's scene.
        EXPECT_EQ(controller->GetScene(), static_cast<PlaybackScene*>(mpScene));

        // Completion takes the values back from every present target but the mover.
        mLog.mCalls.clear();
        controller->DoPlaybackEndAndComplete();
        std::vector<std::string> removed;
        if (c.mesh)
            removed.push_back("mesh remove");
        if (c.style)
            removed.push_back("style remove");
        EXPECT_EQ(mLog.mCalls, removed);
        EXPECT_EQ(mpManager->mNumAnimations, 0);
        EXPECT_TRUE(mpManager->mpControllers.empty());
        if (skeleton && c.boneBound) {
            AnimationMixerBase* mixer = skeleton->GetNode(Symbol("root"))->mpMixer;
            EXPECT_EQ(mixer->mActiveValues.size() + mixer->mPendingValues.size(), 0);
        }
    }
}

// The property route: an inherited key becomes local and is written on the first update (the
// forced write), then only when the mixed value changes; a key the agent does not have is not
// routed; two animations share one entry; completion stops the writes and the key keeps its value.
TEST_F(AnimationManagerTest, PropertyValuesWriteOnChange)
{
    Agent* agent = Guy("Guy", false);
    PropertySet& runtime = *agent->mhProps.ObjectPointer();
    ASSERT_FALSE(runtime.ExistKey(Symbol("glow"), false));
    std::vector<float>& writes = WatchGlow(agent);

    Animation* first = NewAnimation();
    SingleValue<float>* glow = Value("glow", 0.5f, 0, kAnimValue_Property);
    first->AddAnimatedValue(glow);
    first->AddAnimatedValue(Value("nothing", 1.0f, 0, kAnimValue_Property));
    Animation* second = NewAnimation();
    SingleValue<float>* glow2 = Value("glow", 0.25f, 0, kAnimValue_Property);
    second->AddAnimatedValue(glow2);
    PlaybackController* a = Controller("a");
    PlaybackController* b = Controller("b");
    Apply(a, first, -1);
    EXPECT_TRUE(runtime.ExistKey(Symbol("glow"), false));
    EXPECT_EQ(mpManager->FindAnimatedPropertyValue(Symbol("nothing")), nullptr);
    EXPECT_FALSE(runtime.ExistKey(Symbol("nothing"), true));
    AnimationManager::AnimatedPropertyValue* entry = mpManager->FindAnimatedPropertyValue(Symbol("glow"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mpMixer->TestFlag(AnimationManager::kForcePropertyWrite));

    Update();
    EXPECT_EQ(writes, std::vector<float>{0.5f});
    EXPECT_FALSE(entry->mpMixer->TestFlag(AnimationManager::kForcePropertyWrite));
    Update();
    Update(AnimationManager::eTargetAllButSkeleton & ~AnimationManager::eTargetProperties);
    EXPECT_EQ(writes.size(), 1u) << "an unchanged value is not written again";
    glow->mValue = 0.75f;
    Update();
    EXPECT_EQ(writes, (std::vector<float>{0.5f, 0.75f}));

    // The same key in a second animation: the same entry, and a forced write of the same value.
    b->SetPriority(-1);
    Apply(b, second, 8);
    EXPECT_EQ(mpManager->FindAnimatedPropertyValue(Symbol("glow")), entry);
    EXPECT_EQ(entry->mpMixer->mActiveValues.size() + entry->mpMixer->mPendingValues.size(), 2);
    Update();
    EXPECT_EQ(writes, (std::vector<float>{0.5f, 0.75f, 0.75f}));

    // a completes: b's value takes over; b completes: nothing contributes, the key keeps 0.25.
    a->DoPlaybackEndAndComplete();
    Update();
    EXPECT_EQ(writes.back(), 0.25f);
    b->DoPlaybackEndAndComplete();
    const size_t before = writes.size();
    Update();
    EXPECT_EQ(writes.size(), before);
    EXPECT_EQ(*runtime.GetKeyValue<float>(Symbol("glow"), false), 0.25f);
    EXPECT_EQ(mpManager->FindAnimatedPropertyValue(Symbol("glow")), entry) << "entries outlive their values";
}

// A property value of a class without a mixer is skipped with one line; its key is left alone.
TEST_F(AnimationManagerTest, PropertyValueWithoutMixerIsSkipped)
{
    mClass->SetKeyValue(Symbol("offset"), Vector2(0, 0));
    Agent* agent = Guy("Guy", false);
    Animation* animation = NewAnimation();
    auto* value = new Vector2Value();
    value->mName = Symbol("offset");
    value->mFlags = int32_t(kAnimValue_Property);
    animation->AddAnimatedValue(value);
    Clear();
    Apply(Controller(), animation, -1);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{
                  "AnimationManager: property values of class Vector2 have no mixer; the value is not played"});
    EXPECT_EQ(mpManager->FindAnimatedPropertyValue(Symbol("offset")), nullptr);
    Update();
    EXPECT_EQ(agent->mhProps->GetKeyValue<Vector2>(Symbol("offset"), true)->x, 0.0f);
}

// Animation-set variants: the set name followed by the resource name from its first "_", each
// found variant applied under the same controller and locked on it.
TEST_F(AnimationManagerTest, AnimationSetVariants)
{
    Guy("Guy", false);
    Animation* walk = NewAnimation("guy_walk.anm");
    NewAnimation("bob_walk.anm");
    NewAnimation("sue_walk.anm");
    Animation* idle = NewAnimation("idle.anm");
    NewAnimation("bobidle.anm");
    const struct {
        const char* what;
        std::vector<const char*> sets;
        Animation* animation;
        std::vector<const char*> played;  // besides the animation itself
    } cases[] = {
        {"bob and sue", {"bob", "sue"}, walk, {"bob_walk.anm", "sue_walk.anm"}},
        {"its own set", {"guy"}, walk, {}},
        {"a variant that does not exist", {"ann", "bob"}, walk, {"bob_walk.anm"}},
        {"no underscore", {"bob", "sue"}, idle, {"bobidle.anm"}},
        {"no sets", {}, walk, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mpManager->mAnimationSets.clear();
        for (const char* set : c.sets)
            mpManager->mAnimationSets.insert(String(set));
        PlaybackController* controller = Controller();
        Clear();
        Apply(controller, c.animation, -1);
        EXPECT_EQ(mpManager->mNumAnimations, int(1 + c.played.size()));
        EXPECT_EQ(Lines(), std::vector<std::string>{});
        std::set<std::string> locked;
        for (int i = 0; i < controller->mLockedResources.mSize; ++i)
            locked.insert(controller->mLockedResources[i]->mObjectName.c_str());
        std::set<std::string> expected(c.played.begin(), c.played.end());
        expected.insert(c.animation->GetCacheRecord()->mObjectName.c_str());
        EXPECT_EQ(locked, expected);
        // Each variant counted one; the controller's completion takes one off.
        mpManager->RemoveAll();
        EXPECT_EQ(mpManager->mNumAnimations, int(c.played.size()));
        mpManager->mNumAnimations = 0;
    }
}

// FindAnimation by controller name; RemoveAll completes every controller, and gives up with the
// line after eleven attempts that remove nothing.
TEST_F(AnimationManagerTest, FindAndRemoveAll)
{
    Guy("Guy", false);
    Animation* animation = NewAnimation();
    animation->AddAnimatedValue(Value("glow", 1.0f, 0, kAnimValue_Property));
    PlaybackController* walk = Controller("walk");
    PlaybackController* wave = Controller("wave");
    Apply(walk, animation, -1);
    Apply(wave, animation, -1);
    EXPECT_EQ(mpManager->FindAnimation(Symbol("wave")).Get(), wave);
    EXPECT_EQ(mpManager->FindAnimation(Symbol("run")).Get(), nullptr);

    Clear();
    mpManager->RemoveAll();
    EXPECT_TRUE(mpManager->mpControllers.empty());
    EXPECT_EQ(mpManager->mNumAnimations, 0);
    EXPECT_TRUE(walk->TestFlag(PlaybackController::ePlaybackCompleted));
    EXPECT_EQ(Lines(), std::vector<std::string>{});

    // A controller the manager holds whose completion does not take it out.
    PlaybackController* stuck = Controller("stuck");
    mpManager->mpControllers.insert(stuck);
    mpManager->RemoveAll();
    EXPECT_EQ(Lines(), std::vector<std::string>{"Can't remove all animations!"});
    EXPECT_TRUE(mpManager->mpControllers.Contains(stuck));
    mpManager->mpControllers.clear();
}

// A real file (tools/fixtures/make_anm_pose_fixtures.py): its packed transform track turns the
// "arm" bone about z (0, 45 and 90 degrees at 0, 0.5 and 1 s, rest translation (0, 1, 0)) and its
// keyframed "glow" (0 to 1) drives the property, each as the controller's time says. The packed
// track is quantised: the pose within 1e-3.
TEST_F(AnimationManagerTest, AnimationFilePosesTheSkeletonAndDrivesAProperty)
{
    AddFile("arm_turn.anm", zqtest::MemoryFileSysScope::ReadFixture("anm/arm_turn.anm"));
    Agent* agent = Guy();
    Handle<Animation> turn(String("arm_turn.anm"));
    ASSERT_NE(turn.ObjectPointer(), nullptr);
    PlaybackController* controller = Controller("turn");
    Apply(controller, turn.ObjectPointer(), AnimationManager::eTargetAll);
    Node* arm = GetSkeletonInstance(*agent)->GetNode(Symbol("arm"))->mpNode;
    const float degrees = 3.14159265f / 180.0f;
    for (const float time : {0.5f, 1.0f, 0.25f}) {
        SCOPED_TRACE(time);
        controller->SetTime(time);
        Update(AnimationManager::eTargetSkeleton | AnimationManager::eTargetProperties);
        const Quaternion expected(Vector3(0, 0, 1), 90.0f * time * degrees);
        const Quaternion& pose = arm->mLocal.mRot;
        EXPECT_NEAR(std::fabs(pose.x * expected.x + pose.y * expected.y + pose.z * expected.z + pose.w * expected.w),
                    1.0f, 1e-3f);
        EXPECT_NEAR(arm->mLocal.mTrans.x, 0.0f, 1e-3f);
        EXPECT_NEAR(arm->mLocal.mTrans.y, 1.0f, 1e-3f);
        EXPECT_NEAR(*agent->GetRuntimeProperties()->GetKeyValue<float>(Symbol("glow"), false), time, 1e-5f);
    }
}

// The per-frame update: bit 1 poses the skeleton (not while hidden), bit 4 updates the mesh; the
// frame's -2 leaves the skeleton alone; every manager is updated, in creation order.
TEST_F(AnimationManagerTest, UpdatesByFlags)
{
    Agent* guy = Guy("Guy");
    AnimationManager* guyManager = mpManager;
    Agent* sue = Guy("Sue", false);
    EXPECT_EQ(AnimationManager::msAnimationManagerList.mpTail, mpManager);
    EXPECT_EQ(guyManager->mpNext, mpManager);
    std::vector<float>& writes = WatchGlow(sue);
    Animation* animation = NewAnimation();
    const Transform raised(Quaternion::kIdentity, Vector3(0, 5, 0));
    animation->AddAnimatedValue(Value("root", raised, 3));
    animation->AddAnimatedValue(Value("glow", 0.5f, 0, kAnimValue_Property));
    Apply(Controller(), animation, -1);
    mpManager = guyManager;
    Apply(Controller(), animation, -1);
    Node* root = GetSkeletonInstance(*guy)->GetNode(Symbol("root"))->mpNode;
    const Vector3 rest = root->mLocal.mTrans;

    mLog.mCalls.clear();
    ++Metrics::mFrameNum;
    AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(root->mLocal.mTrans, rest);
    EXPECT_EQ(mLog.mCalls, std::vector<std::string>(2, "mesh update"));
    EXPECT_EQ(writes, std::vector<float>{0.5f});

    guy->mbHidden = true;
    Update(AnimationManager::eTargetSkeleton);
    EXPECT_EQ(root->mLocal.mTrans, rest);
    guy->mbHidden = false;
    Update(AnimationManager::eTargetSkeleton);
    EXPECT_FALSE(root->mLocal.mTrans == rest);
}

}  // namespace

namespace {

// The description carries its golden name (tests/data/meta/type_names_animation_manager.txt) and
// lists the agent, the count and the controllers, in this order.
TEST(AnimationManagerDescription, NameAndMembers)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<AnimationManager>::GetMetaClassDescription();
    EXPECT_EQ(desc->GetToolDescriptionName(), "AnimationManager");
    const std::string golden = zqtest::MemoryFileSysScope::ReadFixture("meta/type_names_animation_manager.txt");
    char hash[32];
    snprintf(hash, sizeof(hash), "0x%016llX", (unsigned long long)desc->mNameHash);
    EXPECT_NE(golden.find(std::string("AnimationManager ") + hash), std::string::npos) << hash;
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"mpAgent", "mNumAnimations", "mpControllers"}));
}

}  // namespace
