// Look-at, IK and phoneme chores played through real chores on agents with skeletons: the
// resource's property set configures the object, the look-at turns its private node toward the
// view camera's agent, the IK module registers and resets its chain when the chore restarts, a
// chore phoneme plays its "default" agent, and chores naming missing agents, bones and targets
// play without effect.

#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "animation/ChoreInst.h"
#include "animation/InverseKinematics.h"
#include "animation/LipSync.h"
#include "animation/ProceduralLookAt.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/CameraLayer.h"
#include "support/MemoryFileSysScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* gpChoreIKCalls = nullptr;
Transform gChoreIKTarget;

class ChoreIKChain : public IKChain {
public:
    void SetTarget(const Transform& target) override
    {
        gpChoreIKCalls->push_back("target");
        gChoreIKTarget = target;
    }
    void Reset() override { gpChoreIKCalls->push_back("reset"); }
};

class ChoreIKSolver : public IKSkeleton {
public:
    ~ChoreIKSolver() override { gpChoreIKCalls->push_back("solver deleted"); }
    void Initialize(SkeletonInstance*) override { gpChoreIKCalls->push_back("init"); }
    IKChain* CreateChain(const Symbol&, int length, bool) override
    {
        gpChoreIKCalls->push_back("chain " + std::to_string(length));
        return new ChoreIKChain();
    }
    void Solve(SkeletonInstance*) override { gpChoreIKCalls->push_back("solve"); }
    bool GetNodeTransform(const Symbol&, Transform&) override { return false; }
};

IKSkeleton* MakeChoreIKSolver() { return new ChoreIKSolver(); }

// A row of a model's output file whose first word is `kind` and second `name` (or, with no
// name, whose first word is `kind`), as floats after those words.
std::vector<float> ChoreModelRow(const std::string& file, const std::string& kind, const std::string& name = "")
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first;
        if (first != kind)
            continue;
        if (!name.empty()) {
            words >> second;
            if (second != name)
                continue;
        }
        std::vector<float> values;
        float v;
        while (words >> v)
            values.push_back(v);
        return values;
    }
    ADD_FAILURE() << "no row " << kind << " " << name << " in " << file;
    return {};
}

class ChoreProcedural : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        mSkeletonModule = NewSet("module_skeleton.prop");
        mCameraModule = NewSet("module_camera.prop");
        mCameraModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Camera Push"), false);
        mLipSyncModule = NewSet("module_lipsync.prop");
        InitializeAgentModules();
        mpScene = NewScene("chore.scene");
        mpScene->CreateCameraLayer("chore.scene", 0);
        Scene::msActiveSceneList.push_back(mpScene);
        mDelay = RenderDevice::mRenderDelayFrames;
        gpChoreIKCalls = &mIKCalls;
    }
    void TearDown() override
    {
        Scene::msActiveSceneList.remove(mpScene);
        RenderDevice::mRenderDelayFrames = mDelay;
        for (Ptr<PlaybackController>& controller : mControllers) {
            controller->DoPlaybackEndAndComplete();
            controller->UnlockLockedResources();
        }
        mControllers.clear();
        PlaybackController::GarbageCollect();
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
        IKSkeleton::smpCreate = nullptr;
        gpChoreIKCalls = nullptr;
    }

    Agent* Body(const char* name, std::initializer_list<Handle<PropertySet>> extra = {})
    {
        if (!mhSkeleton.HasObject()) {
            auto* skeleton =
                static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
            const char* bones[] = {"root", "neck", "head"};
            for (int i = 0; i < 3; ++i) {
                Skeleton::Entry e;
                e.mJointName = Symbol(bones[i]);
                e.mParentIndex = i - 1;
                e.mLocalPos = i ? Vector3(0, 1, 0) : Vector3::Zero;
                skeleton->mEntries.Push_Back(e);
            }
            mhSkeleton = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("body.skl", skeleton));
        }
        std::vector<Handle<PropertySet>> classes{mSkeletonModule};
        classes.insert(classes.end(), extra.begin(), extra.end());
        Agent* agent = NewAgent(name, mpScene);
        for (Handle<PropertySet>& c : classes)
            SceneSet(agent).AddParent(c, false);
        SceneSet(agent).SetKeyValue(kSkeletonFile, mhSkeleton);
        Agent::SetupNewAgents();
        return agent;
    }
    // An agent at `at`, turned by `turn`, on a skeleton file of tests/data/skl/.
    Agent* FileBody(const char* name, const char* skeletonFile, const Vector3& at = Vector3::Zero,
                    const Quaternion& turn = Quaternion::kIdentity)
    {
        AddFile(skeletonFile, zqtest::MemoryFileSysScope::ReadFixture(std::string("skl/") + skeletonFile));
        Agent* agent = NewAgent(name, mpScene, {mSkeletonModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, Handle<Skeleton>(skeletonFile));
        Agent::SetupNewAgents();
        agent->mpNode->mLocal = Transform(turn, at);
        agent->mpNode->Invalidate();
        return agent;
    }
    Chore* NewChore(const char* name)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = 4.0f;
        mpCache->AddCachedObject<Chore>(name, chore);
        return chore;
    }
    // A resource embedding `object` of class T, played by the named agent.
    template <class T>
    ChoreResource* Embed(Chore* chore, const char* agentName, T* object)
    {
        ChoreResource* r = chore->AddResource(new ChoreResource());
        r->mResName = "procedural";
        r->mResLength = 4.0f;
        r->mbEmbedded = true;
        Ptr<HandleObjectInfo> record =
            HandleObjectInfo::Alloc(r->mResName, MetaClassDescription_Typed<T>::GetMetaClassDescription(), object);
        r->mhObject.SetObject(record.Get());
        record->LockAsNotUnloadable(true);
        record->mFlags |= HandleObjectInfo::eLoaded | HandleObjectInfo::eExists;
        ChoreAgent* a = chore->AddAgent(new ChoreAgent());
        a->mAgentName = agentName;
        a->mResources.Push_Back(chore->mResources.mSize - 1);
        return r;
    }
    template <class T>
    static T* Make()
    {
        return static_cast<T*>(MetaClassDescription_Typed<T>::GetMetaClassDescription()->New());
    }
    PlaybackController* Play(Chore* chore)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        chore->CreateInstance(5, nullptr, c);
        c->Play();
        PlaybackController::UpdatePlaybackControllers(0.0f, 0.0f);
        return c;
    }
    void Frame(float step)
    {
        ++Metrics::mFrameNum;
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
        PropertySet::UpdatePropertyChanges();
    }

    Handle<PropertySet> mSkeletonModule, mCameraModule, mLipSyncModule;
    Handle<Skeleton> mhSkeleton;
    Scene* mpScene = nullptr;
    int mDelay = 0;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::string> mIKCalls;
};

// A look-at resource ("Target Agent" "cam", "Host Agent Node" "head", constraints) played in a
// chore: the look-at binds to the agent and the resource's keys, its private node is made, and
// posing turns that node by the look-at's rotation toward the camera; renaming the target key
// while it plays retargets it. A chore naming a missing bone or target turns nothing.
TEST_F(ChoreProcedural, LookAtChoreTurnsTowardTheCamera)
{
    Agent* guy = Body("Guy");
    Agent* cam = NewAgent("Cam", mpScene, {mCameraModule});
    Agent::SetupNewAgents();
    cam->mpNode->mLocal.mTrans = Vector3(3, 1, 3);
    cam->mpNode->Invalidate();
    mpScene->PushViewCamera(Ptr<Camera>(GetAgentModule<Camera>(*cam)));

    Chore* chore = NewChore("look.chore");
    auto* lookAt = Make<Procedural_LookAt>();
    ChoreResource* r = Embed(chore, "Guy", lookAt);
    DCArray<Procedural_LookAt::Constraint> limits;
    limits.Push_Back(Procedural_LookAt::Constraint());
    r->mResourceProperties.SetKeyValue(Procedural_LookAt::kTargetKey, String("cam"));
    r->mResourceProperties.SetKeyValue(Procedural_LookAt::kHostNodeKey, String("head"));
    r->mResourceProperties.SetKeyValue(Procedural_LookAt::kConstraints, limits);
    Play(chore);
    EXPECT_EQ(lookAt->mpHostAgent.Get(), guy);
    EXPECT_EQ(lookAt->mTargetAgent, String("cam"));
    SkeletonInstance* instance = GetSkeletonInstance(*guy);
    SklNodeAdditionalData* look = instance->GetAddAdditionalNode(Symbol("head:procedural look"), false);
    ASSERT_NE(look, nullptr);

    Frame(0.1f);
    instance->UpdateAnimation();
    const Quaternion turn = lookAt->GetLookAtQuat();
    EXPECT_GT(turn.y, 0.2f);  // 45 degrees to the right, clamped to 30
    EXPECT_NEAR(look->mpNode->mLocal.mRot.y, turn.y, 1e-5f);
    EXPECT_NEAR(look->mpNode->mLocal.mRot.w, turn.w, 1e-5f);

    // Missing host bone and target agent: no private node for the bone, the identity.
    Chore* lost = NewChore("lost.chore");
    auto* lostLook = Make<Procedural_LookAt>();
    ChoreResource* lr = Embed(lost, "Guy", lostLook);
    lr->mResourceProperties.SetKeyValue(Procedural_LookAt::kTargetKey, String("Nobody"));
    lr->mResourceProperties.SetKeyValue(Procedural_LookAt::kHostNodeKey, String("tail"));
    lr->mResourceProperties.SetKeyValue(Procedural_LookAt::kConstraints, limits);
    Play(lost);
    Frame(0.1f);
    EXPECT_EQ(lostLook->GetLookAtQuat(), Quaternion::kIdentity);
}

// An IK resource in a chore: the module binds to the agent under the resource's controller, its
// keys configure the chain, the solver is made once and asked for the chain; a posing with the IK
// value pending sets the target and solves; restarting the chore resets the chain before solving;
// the chore's completion removes the module and deletes the solver.
TEST_F(ChoreProcedural, IKChoreRegistersAndResetsOnRestart)
{
    IKSkeleton::smpCreate = &MakeChoreIKSolver;
    Agent* guy = Body("Guy");
    Chore* chore = NewChore("reach.chore");
    auto* ik = Make<InverseKinematicsAttach>();
    ChoreResource* r = Embed(chore, "Guy", ik);
    r->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyTargetNode, Symbol("head"));
    r->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyChainLength, 2);
    r->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyAttachAgent, Symbol("default"));
    r->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyAttachNode, Symbol("default"));
    PlaybackController* controller = Play(chore);
    EXPECT_EQ(mIKCalls, (std::vector<std::string>{"init", "chain 2"}));
    EXPECT_TRUE(ik->IsRegistered());
    EXPECT_EQ(ik->mIKAnimation.mValues.mSize, 2);
    SkeletonInstance* instance = GetSkeletonInstance(*guy);

    mIKCalls.clear();
    Frame(0.5f);
    instance->UpdateAnimation();
    Frame(0.5f);
    instance->UpdateAnimation();
    EXPECT_EQ(mIKCalls, (std::vector<std::string>{"target", "solve", "target", "solve"}));

    mIKCalls.clear();
    controller->SetTime(0.0f);
    Frame(0.1f);
    instance->UpdateAnimation();
    EXPECT_EQ(mIKCalls, (std::vector<std::string>{"target", "reset", "solve"}));

    mIKCalls.clear();
    for (int i = 0; i < 4; ++i)
        Frame(2.0f);
    EXPECT_FALSE(ik->IsRegistered());
    EXPECT_EQ(instance->mpIKSkeleton, nullptr);
    EXPECT_EQ(std::count(mIKCalls.begin(), mIKCalls.end(), "solver deleted"), 1);
}

// Eyes played from a chore resource on the look-at model's skeleton (tests/data/skl/neck.skl):
// the chore binds them to its agent and gives the third value its fixed weight; the value named
// for the head bone turns that bone toward the scene camera by the rotation
// tools/fixtures/lookat_model.py gives for each eye case.
TEST_F(ChoreProcedural, EyesChoreTurnsTheHeadAsTheModelSays)
{
    Agent* guy = FileBody("Guy", "neck.skl");
    Agent* cam = NewAgent("Cam", mpScene, {mCameraModule});
    Agent::SetupNewAgents();
    mpScene->PushViewCamera(Ptr<Camera>(GetAgentModule<Camera>(*cam)));

    Chore* chore = NewChore("eyes.chore");
    auto* eyes = Make<ProceduralEyes>();
    eyes->mpSecondValue->mName = Symbol("head");
    eyes->mpSecondValue->mFlags = int32_t(3u << kAnimValue_TypeShift);
    Embed(chore, "Guy", eyes);
    Play(chore);
    EXPECT_EQ(eyes->mpHostAgent.Get(), guy);
    EXPECT_EQ(eyes->mpThirdValue->mFixedWeight, 0.1f);
    SkeletonInstance* instance = GetSkeletonInstance(*guy);
    ASSERT_NE(instance, nullptr);
    Node* head = instance->GetNode(Symbol("head"))->mpNode;
    for (const char* name : {"ahead", "small_turn", "right_limited", "left_limited", "up_limited", "down_limited"}) {
        SCOPED_TRACE(name);
        const std::vector<float> row = ChoreModelRow("lookat/lookat_cases.txt", "eyes", name);
        ASSERT_EQ(row.size(), 7u);
        // The case's point L is measured from the head, two units up.
        cam->mpNode->mLocal.mTrans = Vector3(row[0], 2.0f + row[1], row[2]);
        cam->mpNode->Invalidate();
        Frame(0.1f);
        instance->UpdateAnimation();
        const Quaternion turned = head->mLocal.mRot;
        EXPECT_NEAR(turned.x, row[3], 1e-6f);
        EXPECT_NEAR(turned.y, row[4], 1e-6f);
        EXPECT_NEAR(turned.z, row[5], 1e-6f);
        EXPECT_NEAR(turned.w, row[6], 1e-6f);
    }
}

// IK from chore resources on the IK model's skeleton (tests/data/skl/ik_arm.skl), its agent at
// (1, 0, 2) turned by (0, 0.6, 0, 0.8), each configured by its resource's property set: the
// animation target (a chain of 2 on the hand, posed by the target animation's homogenized values)
// and the node target (a chain of 1 toward another agent's node) reach the solver as
// tools/fixtures/ik_target_model.py computes them.
TEST_F(ChoreProcedural, IKChoreTargetsMatchTheModel)
{
    IKSkeleton::smpCreate = &MakeChoreIKSolver;
    Agent* guy = FileBody("Guy", "ik_arm.skl", Vector3(1, 0, 2), Quaternion(0, 0.6f, 0, 0.8f));
    Agent* post = NewAgent("Post", mpScene);
    Agent::SetupNewAgents();
    post->mpNode->mLocal = Transform(Quaternion(0.28f, 0, 0, 0.96f), Vector3(3, 2, 0));
    post->mpNode->Invalidate();
    auto* reach = Make<Animation>();
    reach->mLength = 4.0f;
    const struct {
        const char* mBone;
        Transform mPose;
    } poses[] = {{"lower", Transform(Quaternion(0.28f, 0, 0, 0.96f), Vector3(1, 0, 0))},
                 {"hand", Transform(Quaternion(0, 0.6f, 0, 0.8f), Vector3(0, 0.5f, 0))}};
    for (const auto& pose : poses) {
        auto* value = new SingleValue<Transform>(pose.mPose);
        value->mName = Symbol(pose.mBone);
        value->mFlags = int32_t((3u << kAnimValue_TypeShift) | kAnimValue_Homogenized);
        reach->AddAnimatedValue(value);
    }
    mpCache->AddCachedObject<Animation>("reach.anm", reach);
    SkeletonInstance* instance = GetSkeletonInstance(*guy);
    ASSERT_NE(instance, nullptr);

    Chore* reachChore = NewChore("reach.chore");
    auto* ik = Make<InverseKinematics>();
    ik->mhTargetAnimation = Handle<Animation>("reach.anm");
    ChoreResource* r = Embed(reachChore, "Guy", ik);
    r->mResourceProperties.SetKeyValue(InverseKinematics::kPropKeyTargetNode, Symbol("hand"));
    r->mResourceProperties.SetKeyValue(InverseKinematics::kPropKeyChainLength, 2);
    r->mResourceProperties.SetKeyValue(InverseKinematics::kPropKeyMatchRotation, true);

    Chore* grabChore = NewChore("grab.chore");
    auto* attach = Make<InverseKinematicsAttach>();
    ChoreResource* g = Embed(grabChore, "Guy", attach);
    g->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyTargetNode, Symbol("hand"));
    g->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyChainLength, 1);
    g->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyAttachAgent, Symbol("Post"));
    g->mResourceProperties.SetKeyValue(InverseKinematicsAttach::kPropKeyAttachNode, Symbol("default"));

    const struct {
        Chore* mChore;
        const char* mTarget;
        const char* mChain;
    } rows[] = {{reachChore, "animation", "chain 2"}, {grabChore, "attach", "chain 1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mTarget);
        mIKCalls.clear();
        Play(row.mChore);
        Frame(0.1f);
        instance->UpdateAnimation();
        EXPECT_EQ(std::count(mIKCalls.begin(), mIKCalls.end(), row.mChain), 1);
        EXPECT_EQ(std::count(mIKCalls.begin(), mIKCalls.end(), "target"), 1);
        const std::vector<float> want = ChoreModelRow("ik/ik_targets.txt", row.mTarget);
        ASSERT_EQ(want.size(), 7u);
        const Transform& got = gChoreIKTarget;
        const float values[] = {got.mRot.x,   got.mRot.y,   got.mRot.z,  got.mRot.w,
                                got.mTrans.x, got.mTrans.y, got.mTrans.z};
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(values[i], want[i]) << i;
        // The chore's end takes the module and the solver away.
        for (int i = 0; i < 4; ++i)
            Frame(2.0f);
        EXPECT_EQ(instance->mpIKSkeleton, nullptr);
    }
}

// A phoneme whose reference is a chore: the agent has no chore agent of its name, so the chore's
// "default" agent plays; the phoneme entry is made and a key starts it. A chore with neither gives
// no entry.
TEST_F(ChoreProcedural, ChorePhonemePlaysItsDefaultAgent)
{
    auto* mouth = Make<Animation>();
    mouth->mLength = 0.5f;
    auto* value = new SingleValue<Transform>(Transform(Quaternion(Vector3(1, 0, 0), 0.5f), Vector3::Zero));
    value->mName = Symbol("head");
    value->mFlags = int32_t(3u << kAnimValue_TypeShift);
    mouth->AddAnimatedValue(value);
    mpCache->AddCachedObject<Animation>("open.anm", mouth);

    Chore* chore = NewChore("open.chore");
    ChoreResource* r = chore->AddResource(new ChoreResource());
    r->mResName = "open.anm";
    r->mResLength = 0.5f;
    r->mhObject.SetObject(String("open.anm"), MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
    ChoreAgent* role = chore->AddAgent(new ChoreAgent());
    role->mAgentName = "default";
    role->mResources.Push_Back(0);
    Chore* nobody = NewChore("nobody.chore");
    ChoreAgent* other = nobody->AddAgent(new ChoreAgent());
    other->mAgentName = "Someone";

    auto* table = Make<PhonemeTable>();
    table->mAnimations[Symbol("AA")].mAnimation.SetFileName("open.chore");
    table->mAnimations[Symbol("EE")].mAnimation.SetFileName("nobody.chore");
    Handle<PhonemeTable> handle(mpCache->AddCachedObject<PhonemeTable>("chore.ptable", table));

    Agent* guy = Body("Guy", {mLipSyncModule});
    LipSync* lipSync = GetAgentModule<LipSync>(*guy);
    ASSERT_NE(lipSync, nullptr);
    lipSync->SetPhonemeTable(handle);
    ASSERT_TRUE(lipSync->mCurrentTable);
    EXPECT_EQ(lipSync->mCurrentTable->mIdleEntries.count(Symbol("AA")), 1u);
    EXPECT_EQ(lipSync->mCurrentTable->mIdleEntries.count(Symbol("EE")), 0u);
    PhonemeKey key;
    key.mPhoneme = Symbol("AA");
    key.mHoldTime = 0.3f;
    lipSync->SetPhonemeKey(key);
    EXPECT_EQ(lipSync->mCurrentTable->mActiveEntries.size(), 1);
    key.mPhoneme = Symbol("EE");
    lipSync->SetPhonemeKey(key);
    EXPECT_EQ(lipSync->mCurrentTable->mActiveEntries.size(), 1);
}

}  // namespace
