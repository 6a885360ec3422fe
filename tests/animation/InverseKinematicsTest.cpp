// IK modules on a real agent with a five-bone skeleton (root, spine, upper, lower, hand), driven
// by a recording solver written here on the abstract solver interface: the chain and its values,
// the marks, the posing protocol in order, the reset when the controller goes back, the solved
// pose reaching the bone, both targets against tools/fixtures/ik_target_model.py
// (tests/data/ik/ik_targets.txt), the completion deleting the solver, keys, lengths, streaming.

#include "animation/InverseKinematics.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/Skeleton.h"
#include "core/debug/Metrics.h"
#include "meta/stream/MetaStream.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct IKSolverLog {
    std::vector<std::string> mCalls;
    std::map<std::string, Transform> mSolved;  // what GetNodeTransform answers, by bone
    Transform mTarget;
};
IKSolverLog* gpIKSolverLog = nullptr;

// Symbols keep only their hash: the bone names the tests use, by hash.
std::string IKBoneName(const Symbol& name)
{
    for (const char* bone : {"root", "spine", "upper", "lower", "hand", "tentacle"})
        if (Symbol(bone) == name)
            return bone;
    return "?";
}

class IKTestChain : public IKChain {
public:
    explicit IKTestChain(IKSolverLog& log) : mLog(log) {}
    ~IKTestChain() override { mLog.mCalls.push_back("chain deleted"); }
    void SetTarget(const Transform& target) override
    {
        mLog.mCalls.push_back("target");
        mLog.mTarget = target;
    }
    void Reset() override { mLog.mCalls.push_back("reset"); }
    IKSolverLog& mLog;
};

class IKTestSolver : public IKSkeleton {
public:
    explicit IKTestSolver(IKSolverLog& log) : mLog(log) {}
    ~IKTestSolver() override { mLog.mCalls.push_back("solver deleted"); }
    void Initialize(SkeletonInstance* instance) override
    {
        mLog.mCalls.push_back(instance && instance->mNodes.mSize == 5 ? "init" : "init?");
    }
    IKChain* CreateChain(const Symbol& end, int length, bool match) override
    {
        mLog.mCalls.push_back("chain " + IKBoneName(end) + " " + std::to_string(length) + (match ? " match" : ""));
        return new IKTestChain(mLog);
    }
    void Solve(SkeletonInstance*) override { mLog.mCalls.push_back("solve"); }
    bool GetNodeTransform(const Symbol& bone, Transform& out) override
    {
        const std::string name = IKBoneName(bone);
        mLog.mCalls.push_back("get " + name);
        auto found = mLog.mSolved.find(name);
        if (found == mLog.mSolved.end())
            return false;
        out = found->second;
        return true;
    }
    IKSolverLog& mLog;
};

IKSkeleton* MakeIKTestSolver() { return new IKTestSolver(*gpIKSolverLog); }

Transform ReadIKTarget(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/ik/ik_targets.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        Transform t;
        fields >> key >> t.mRot.x >> t.mRot.y >> t.mRot.z >> t.mRot.w >> t.mTrans.x >> t.mTrans.y >> t.mTrans.z;
        if (key == name)
            return t;
    }
    ADD_FAILURE() << "no target " << name;
    return Transform::kIdentity;
}

void ExpectSameTransform(const Transform& got, const Transform& want)
{
    EXPECT_FLOAT_EQ(got.mRot.x, want.mRot.x);
    EXPECT_FLOAT_EQ(got.mRot.y, want.mRot.y);
    EXPECT_FLOAT_EQ(got.mRot.z, want.mRot.z);
    EXPECT_FLOAT_EQ(got.mRot.w, want.mRot.w);
    EXPECT_FLOAT_EQ(got.mTrans.x, want.mTrans.x);
    EXPECT_FLOAT_EQ(got.mTrans.y, want.mTrans.y);
    EXPECT_FLOAT_EQ(got.mTrans.z, want.mTrans.z);
}

class InverseKinematicsTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gpIKSolverLog = &mLog;
        IKSkeleton::smpCreate = &MakeIKTestSolver;
        mModule = NewSet("module_skeleton.prop");
        InitializeAgentModules();
        mpScene = NewScene("ik.scene");
        mResource = NewSet("ik_resource.prop");
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        // The IK values leave the bones' mixers before the modules that own them go.
        for (Agent* agent = Agent::msAgentList.mpHead; agent; agent = agent->ListNode<Agent, 0>::mpNext)
            if (SkeletonInstance* instance = GetSkeletonInstance(*agent))
                for (const Ptr<PlaybackController>& c : mControllers)
                    instance->RemoveAnimation(c.Get());
        mModules.clear();
        Metrics::mFrameNum = mFrame;
        SceneTest::TearDown();
        mControllers.clear();
        PlaybackController::GarbageCollect();
        ShutdownAgentModules();
        IKSkeleton::smpCreate = nullptr;
        gpIKSolverLog = nullptr;
    }

    static Skeleton::Entry IKBone(const char* name, int parent, const Vector3& pos,
                                  const Quaternion& turn = Quaternion::kIdentity)
    {
        Skeleton::Entry e;
        e.mJointName = Symbol(name);
        e.mParentIndex = parent;
        e.mLocalPos = pos;
        e.mLocalQuat = turn;
        return e;
    }
    // The model's skeleton on an agent at `at`, turned by `turn`.
    Agent* ArmAgent(const char* name, const Vector3& at = Vector3::Zero, const Quaternion& turn = Quaternion::kIdentity)
    {
        if (!mhSkeleton.HasObject()) {
            auto* skeleton =
                static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
            skeleton->mEntries.Push_Back(IKBone("root", -1, Vector3(0, 0, 0)));
            skeleton->mEntries.Push_Back(IKBone("spine", 0, Vector3(0, 2, 0)));
            skeleton->mEntries.Push_Back(IKBone("upper", 1, Vector3(0, 1.5f, 0), Quaternion(0, 0, 0.6f, 0.8f)));
            skeleton->mEntries.Push_Back(IKBone("lower", 2, Vector3(2, 0, 0)));
            skeleton->mEntries.Push_Back(IKBone("hand", 3, Vector3(0, 1, 0)));
            mhSkeleton = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("arm5.skl", skeleton));
        }
        Agent* agent = NewAgent(name, mpScene, {mModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, mhSkeleton);
        Agent::SetupNewAgents();
        agent->mpNode->mLocal = Transform(turn, at);
        agent->mpNode->Invalidate();
        return agent;
    }
    // The model's target animation: homogenized values for "lower" and "hand".
    Handle<Animation> ReachAnimation()
    {
        if (mhReach.HasObject())
            return mhReach;
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mLength = 4.0f;
        const struct {
            const char* mBone;
            Transform mPose;
        } poses[] = {{"lower", Transform(Quaternion(0.28f, 0, 0, 0.96f), Vector3(1, 0, 0))},
                     {"hand", Transform(Quaternion(0, 0.6f, 0, 0.8f), Vector3(0, 0.5f, 0))}};
        for (const auto& pose : poses) {
            auto* value = new SingleValue<Transform>(pose.mPose);
            value->mName = Symbol(pose.mBone);
            value->mFlags = int32_t((3u << kAnimValue_TypeShift) | kAnimValue_Homogenized);
            animation->AddAnimatedValue(value);
        }
        mhReach = Handle<Animation>(mpCache->AddCachedObject<Animation>("reach.anm", animation));
        return mhReach;
    }
    PlaybackController* Controller(const char* name)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.emplace_back(c);
        c->SetName(Symbol(name));
        c->SetLength(4.0f);
        c->Play();
        return c;
    }
    PropertySet& Resource() { return *mResource.ObjectPointer(); }
    // Binds the module under the controller, hands its values to the instance's mixers as a chore
    // agent would, and registers it.
    template <class M>
    M* Add(M* module, Agent* agent, PlaybackController* controller)
    {
        mModules.emplace_back(module);
        if (!module->BindToAgent(agent, controller, &Resource()))
            return module;
        SkeletonInstance* instance = GetSkeletonInstance(*agent);
        Ptr<PlaybackController> c(controller);
        for (const Ptr<AnimationValueInterfaceBase>& value : module->mIKAnimation.mValues)
            EXPECT_TRUE(instance->AddAnimatedValue(c, value));
        module->AddToSkeleton();
        return module;
    }
    InverseKinematics* AnimationIK(Agent* agent, PlaybackController* controller, int chain, const char* end = "hand")
    {
        Resource().SetKeyValue(InverseKinematics::kPropKeyTargetNode, Symbol(end));
        Resource().SetKeyValue(InverseKinematics::kPropKeyChainLength, chain);
        Resource().SetKeyValue(InverseKinematics::kPropKeyMatchRotation, true);
        auto* ik = new InverseKinematics();
        ik->mhTargetAnimation = ReachAnimation();
        return Add(ik, agent, controller);
    }
    // The controller ends: its values leave the bones' mixers (as the animation manager does) and
    // the instance drops its modules.
    static void Finish(SkeletonInstance* instance, PlaybackController* controller)
    {
        instance->RemoveAnimation(controller);
        controller->DoPlaybackCompleted();
    }
    static void NextFrame() { ++Metrics::mFrameNum; }
    static std::vector<std::string> BoneNames(const Animation& animation)
    {
        std::vector<std::string> names;
        for (const Ptr<AnimationValueInterfaceBase>& v : animation.mValues)
            names.push_back(IKBoneName(v->mName));
        return names;
    }

    IKSolverLog mLog;
    Handle<PropertySet> mModule, mResource;
    Handle<Skeleton> mhSkeleton;
    Handle<Animation> mhReach;
    Scene* mpScene = nullptr;
    int32_t mFrame = 0;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<InverseKinematicsBase>> mModules;
};

// A chain of 2 on the hand (four bone ancestors): five node entries from the hand up, each with
// the target animation's value or none and its rest pose; IK values for the hand and the lower
// arm only, homogenized bone values; those two bones marked. The solver is made and initialised
// once, and asked for one chain per add.
TEST_F(InverseKinematicsTest, ChainEntriesValuesAndMarks)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    InverseKinematics* ik = AnimationIK(agent, Controller("reach"), 2);
    ASSERT_EQ(ik->mNodeEntries.mSize, 5);
    const char* up[] = {"hand", "lower", "upper", "spine", "root"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ik->mNodeEntries[i].mpNodeData, instance->GetNode(Symbol(up[i]))) << up[i];
        EXPECT_EQ(bool(ik->mNodeEntries[i].mpTargetValue), i < 2) << up[i];
    }
    EXPECT_EQ(ik->mNodeEntries[2].mLocalRest, Transform(Quaternion(0, 0, 0.6f, 0.8f), Vector3(0, 1.5f, 0)));
    EXPECT_EQ(BoneNames(ik->mIKAnimation), (std::vector<std::string>{"hand", "lower"}));
    for (const Ptr<AnimationValueInterfaceBase>& value : ik->mIKAnimation.mValues)
        EXPECT_EQ(uint32_t(value->mFlags), 0x03000200u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bool(instance->mNodes[i].mNodeFlags & SklNodeData::eDrivenByIK), i >= 3) << i;
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"init", "chain hand 2 match"}));

    // A second module on the same instance: one more chain, no second solver.
    InverseKinematicsAttach* attach = Add(new InverseKinematicsAttach(), agent, Controller("grab"));
    EXPECT_EQ(mLog.mCalls.back(), "chain hand 2");
    EXPECT_EQ(BoneNames(attach->mIKAnimation), (std::vector<std::string>{"hand", "lower"}));
}

// Chain length 0 makes no values and marks nothing: posing never asks for IK. A bone that does not
// exist gives no entries and no values, and the solver is still asked for a chain. No agent, or no
// skeleton: nothing is bound.
TEST_F(InverseKinematicsTest, EmptyChains)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    InverseKinematics* none = AnimationIK(agent, Controller("none"), 0);
    EXPECT_EQ(none->mNodeEntries.mSize, 5);
    EXPECT_EQ(none->mIKAnimation.mValues.mSize, 0);
    for (const SklNodeData& data : instance->mNodes)
        EXPECT_FALSE(data.mNodeFlags & SklNodeData::eDrivenByIK);
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_FALSE(instance->mbIKPending);
    EXPECT_EQ(std::count(mLog.mCalls.begin(), mLog.mCalls.end(), "solve"), 0);

    InverseKinematics* missing = AnimationIK(agent, Controller("missing"), 3, "tentacle");
    EXPECT_EQ(missing->mNodeEntries.mSize, 0);
    EXPECT_EQ(missing->mIKAnimation.mValues.mSize, 0);
    EXPECT_EQ(mLog.mCalls.back(), "chain tentacle 3 match");

    // No loadable target animation: nothing built, no chain, still registered.
    Resource().SetKeyValue(InverseKinematics::kPropKeyTargetNode, Symbol("hand"));
    auto* unloaded = new InverseKinematics();
    unloaded->mhTargetAnimation = Handle<Animation>("gone.anm");
    const size_t calls = mLog.mCalls.size();
    Add(unloaded, agent, Controller("gone"));
    EXPECT_EQ(unloaded->mNodeEntries.mSize, 0);
    EXPECT_EQ(unloaded->mpChain, nullptr);
    EXPECT_EQ(mLog.mCalls.size(), calls);
    EXPECT_TRUE(unloaded->IsRegistered());

    Agent* plain = NewAgent("Plain", mpScene);
    Agent::SetupNewAgents();
    auto* unbound = new InverseKinematics();
    mModules.emplace_back(unbound);
    EXPECT_FALSE(unbound->BindToAgent(plain, Controller("plain"), &Resource()));
    EXPECT_FALSE(unbound->BindToAgent(nullptr, Controller("nobody"), &Resource()));
    EXPECT_EQ(unbound->mpSkeletonInstance.Get(), nullptr);
}

// One posing with a pending IK value: the target, solve, one GetNodeTransform per chain bone, the
// second pass with the solved bone at full weight, then the weights back to 0. The solved local
// transform reaches the bone's node (homogenized by the module, scaled back by the instance); a
// bone the solver does not drive keeps its animation. The controller's time going back resets the
// chain before solving. The controller's completion removes the module and deletes the solver.
TEST_F(InverseKinematicsTest, PosingProtocolResetAndCompletion)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    PlaybackController* reach = Controller("reach");
    InverseKinematics* ik = AnimationIK(agent, reach, 2);
    const Transform solvedHand(Quaternion(0, 0, 0.6f, 0.8f), Vector3(0, 3, 0));
    mLog.mSolved["hand"] = solvedHand;
    mLog.mCalls.clear();

    reach->mCachedTime = 1.0f;
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"target", "solve", "get hand", "get lower"}));
    Node* hand = instance->GetNode(Symbol("hand"))->mpNode;
    EXPECT_EQ(hand->mLocal.mRot, solvedHand.mRot);
    EXPECT_NEAR(hand->mLocal.mTrans.y, 3.0f, 1e-6f);
    EXPECT_EQ(instance->GetNode(Symbol("lower"))->mpNode->mLocal.mTrans, Vector3(2, 0, 0));
    for (const Ptr<AnimationValueInterfaceBase>& value : ik->mIKAnimation.mValues)
        EXPECT_EQ(static_cast<IKAnimatedValue*>(value.Get())->mWeight, 0.0f);
    // The hand's value held the homogenized translation: divided by the bone length (1).
    EXPECT_EQ(static_cast<IKAnimatedValue*>(ik->mIKAnimation.mValues[0].Get())->mTransform.mTrans, Vector3(0, 3, 0));

    mLog.mCalls.clear();
    reach->mCachedTime = 1.5f;
    NextFrame();
    instance->UpdateAnimation();
    reach->mCachedTime = 0.25f;
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"target", "solve", "get hand", "get lower", "target", "reset",
                                                     "solve", "get hand", "get lower"}));
    EXPECT_EQ(ik->mLastControllerTime, 0.25f);

    mLog.mCalls.clear();
    Finish(instance, reach);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"solver deleted"}));
    EXPECT_EQ(instance->mpIKSkeleton, nullptr);
    EXPECT_FALSE(ik->IsRegistered());
    EXPECT_EQ(ik->mpSkeletonInstance.Get(), nullptr);
    EXPECT_EQ(ik->mNodeEntries.mSize, 0);
    for (const SklNodeData& data : instance->mNodes)
        EXPECT_FALSE(data.mNodeFlags & SklNodeData::eDrivenByIK);
    // Its key callbacks left the resource's set with it.
    Resource().SetKeyValue(InverseKinematics::kPropKeyChainLength, 7);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(ik->mChainLength, 2);
}

// The animation target: the rest pose for bones the animation lacks, the animation's homogenized
// values scaled by the bone lengths, composed from the top bone down. The node target: the attach
// node's global transform relative to the skeleton's root node, for a named agent and for
// "default" (the skeleton's own agent); a missing attach agent or node leaves the last target.
TEST_F(InverseKinematicsTest, TargetsMatchTheModel)
{
    Agent* agent = ArmAgent("Guy", Vector3(1, 0, 2), Quaternion(0, 0.6f, 0, 0.8f));
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    PlaybackController* reach = Controller("reach");
    AnimationIK(agent, reach, 2);
    NextFrame();
    instance->UpdateAnimation();
    ExpectSameTransform(mLog.mTarget, ReadIKTarget("animation"));
    Finish(instance, reach);

    Agent* post = NewAgent("Post", mpScene);
    Agent::SetupNewAgents();
    post->mpNode->mLocal = Transform(Quaternion(0.28f, 0, 0, 0.96f), Vector3(3, 2, 0));
    post->mpNode->Invalidate();
    Resource().SetKeyValue(InverseKinematicsAttach::kPropKeyTargetNode, Symbol("hand"));
    Resource().SetKeyValue(InverseKinematicsAttach::kPropKeyChainLength, 1);
    Resource().SetKeyValue(InverseKinematicsAttach::kPropKeyAttachAgent, Symbol("Post"));
    Resource().SetKeyValue(InverseKinematicsAttach::kPropKeyAttachNode, Symbol("default"));
    InverseKinematicsAttach* attach = Add(new InverseKinematicsAttach(), agent, Controller("grab"));
    EXPECT_EQ(attach->_GetAttachNode(), post->mpNode.Get());
    NextFrame();
    instance->UpdateAnimation();
    ExpectSameTransform(mLog.mTarget, ReadIKTarget("attach"));

    attach->SetAttachAgent(Symbol("Nobody"));
    mLog.mCalls.clear();
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"solve", "get hand"}));
    attach->SetAttachAgent(Symbol("Post"));
    attach->SetAttachNode(Symbol("nonode"));
    EXPECT_EQ(attach->_GetAttachNode(), nullptr);

    attach->SetAttachAgent(Symbol("default"));
    attach->SetAttachNode(Symbol("default"));
    EXPECT_EQ(attach->_GetAttachNode(), agent->mpNode.Get());
    NextFrame();
    instance->UpdateAnimation();
    ExpectSameTransform(mLog.mTarget, Transform::kIdentity);
    attach->SetAttachNode(Symbol("hand"));
    EXPECT_EQ(attach->_GetAttachNode(), instance->GetNode(Symbol("hand"))->mpNode.Get());
}

// Without a solver (the engine's own case) the bones are still marked, no chain is made and posing
// runs no IK steps; the IK values weigh nothing and ask for a pose.
TEST_F(InverseKinematicsTest, WithoutASolverNothingIsSolved)
{
    IKSkeleton::smpCreate = nullptr;
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    InverseKinematics* ik = AnimationIK(agent, Controller("reach"), 2);
    EXPECT_EQ(ik->mpChain, nullptr);
    EXPECT_TRUE(instance->mNodes[4].mNodeFlags & SklNodeData::eDrivenByIK);
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_TRUE(mLog.mCalls.empty());
    EXPECT_EQ(instance->GetNode(Symbol("hand"))->mpNode->mLocal.mTrans, Vector3(0, 1, 0));

    ComputedValue<Transform> computed;
    instance->mbIKPending = false;
    ik->mIKAnimation.mValues[0]->ComputeValue(&computed, 0.0f, 1.0f);
    EXPECT_TRUE(instance->mbIKPending);
    EXPECT_EQ(computed.mContribution, 0.0f);
    EXPECT_EQ(computed.mRotationContribution, 0.0f);
    EXPECT_EQ(computed.mAdditiveMix, 1.0f);
}

// Keys reach the setters through the resource's set; lengths are the target animation's (1 without
// one) and always 1 for the attach variant; a stream cut short fails to read the module.
TEST_F(InverseKinematicsTest, KeysLengthsAndStreaming)
{
    Agent* agent = ArmAgent("Guy");
    InverseKinematics* ik = AnimationIK(agent, Controller("reach"), 3);
    EXPECT_EQ(ik->mTargetNodeName, Symbol("hand"));
    EXPECT_EQ(ik->mChainLength, 3);
    EXPECT_TRUE(ik->mbMatchRotation);
    Resource().SetKeyValue(InverseKinematics::kPropKeyMatchRotation, false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(ik->mbMatchRotation);

    struct Row {
        InverseKinematicsBase* mModule;
        float mLength;
    } rows[] = {{ik, 4.0f}, {new InverseKinematics(), 1.0f}, {new InverseKinematicsAttach(), 1.0f}};
    mModules.emplace_back(rows[1].mModule);
    mModules.emplace_back(rows[2].mModule);
    for (const Row& row : rows) {
        float length = -1.0f;
        EXPECT_EQ(PerformMetaOperation(row.mModule, row.mModule->GetMetaClassDescription(), nullptr, eMetaOpGetLength,
                                       nullptr, &length),
                  eMetaOp_Succeed);
        EXPECT_EQ(length, row.mLength);
    }

    std::vector<std::string> members;
    for (const MetaMemberDescription* m =
             MetaClassDescription_Typed<InverseKinematics>::GetMetaClassDescription()->mpFirstMember;
         m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_InverseKinematicsBase", "mhTargetAnimation"}));

    // Written and read back whole; cut short, the read fails.
    MetaClassDescription* desc = MetaClassDescription_Typed<InverseKinematics>::GetMetaClassDescription();
    {
        MetaStream out;
        ASSERT_TRUE(out.Open("ik.bin", eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(ik, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out),
                  eMetaOp_Succeed);
        EXPECT_TRUE(out.Close());
    }
    const std::string bytes = mpData->mFiles["ik.bin"];
    AddFile("short.bin", bytes.substr(0, bytes.size() - 3));
    for (const char* name : {"ik.bin", "short.bin"}) {
        InverseKinematics read;
        MetaStream in;
        ASSERT_TRUE(in.Open(name, eMetaStream_Read, 0)) << name;
        const bool whole = std::string(name) == "ik.bin";
        EXPECT_EQ(PerformMetaOperation(&read, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &in),
                  whole ? eMetaOp_Succeed : eMetaOp_Fail)
            << name;
        if (whole) {
            EXPECT_EQ(read.mhTargetAnimation.GetObjectName(), String("reach.anm"));
        }
    }
}

}  // namespace
