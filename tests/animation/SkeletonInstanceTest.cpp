// Skeleton instances on real agents, scenes, playback controllers, mixers and constant transform
// values: the module's set-up, binding and its translation kinds, posing once a frame (an agent on
// another agent's bone after it, stop motion), additional nodes, re-basing, skinning matrices.

#include "animation/SkeletonInstance.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/Skeleton.h"
#include "core/debug/Metrics.h"
#include "core/math/Matrix4.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

class SkeletonInstanceTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_skeleton.prop");
        InitializeAgentModules();
        mpScene = NewScene("stage.scene");
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        Metrics::mFrameNum = mFrame;
        Metrics::mbQuantizedFrame = false;
        SceneTest::TearDown();  // the agents, and with them their instances and mixers
        mValues.clear();
        mControllers.clear();
        PlaybackController::GarbageCollect();
        ShutdownAgentModules();
    }

    // On the engine heap, as the cache deletes it.
    static Skeleton* NewSkeleton()
    {
        return static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
    }
    static Skeleton::Entry Bone(const char* name, int parent, const Vector3& pos, const Vector3& scale = {1, 1, 1},
                                int flags = 0)
    {
        Skeleton::Entry e;
        e.mJointName = Symbol(name);
        e.mParentIndex = parent;
        e.mLocalPos = pos;
        e.mAnimTranslationScale = scale;
        e.mFlags.mFlags = flags;
        return e;
    }
    // A skeleton registered in the cache: "root" at (0, 2, 0) with flag 0x1; "arm" below it at
    // (4, 0, 0) with the animation scale (2, 1, 1); "tip" below "arm" at (3, 4, 0).
    Handle<Skeleton> ArmSkeleton()
    {
        Skeleton* skeleton = NewSkeleton();
        skeleton->mEntries.Push_Back(Bone("root", -1, Vector3(0, 2, 0), {1, 1, 1}, 0x1));
        skeleton->mEntries.Push_Back(Bone("arm", 0, Vector3(4, 0, 0), {2, 1, 1}));
        skeleton->mEntries.Push_Back(Bone("tip", 1, Vector3(3, 4, 0), {1, 2, 1}));
        return Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("arm.skl", skeleton));
    }
    // An agent with the skeleton module whose "Skeleton File" names the arm, set up.
    Agent* ArmAgent(const char* name)
    {
        Handle<Skeleton> arm = ArmSkeleton();
        Agent* agent = NewAgent(name, mpScene, {mModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, arm);
        Agent::SetupNewAgents();
        return agent;
    }
    PlaybackController* Controller(const char* name, float contribution = 1.0f)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        c->SetName(Symbol(name));
        c->SetLength(10.0f);
        c->SetContribution(contribution);
        c->Play();
        return c;
    }
    // A constant transform value for the named bone.
    AnimationValueInterfaceBase* Value(const char* bone, const Transform& t, bool homogenized = false)
    {
        auto* value = new SingleValue<Transform>(t);
        value->mName = Symbol(bone);
        value->mFlags = int32_t((3u << kAnimValue_TypeShift) | (homogenized ? kAnimValue_Homogenized : 0u));
        mValues.emplace_back(value);
        return value;
    }
    bool Bind(SkeletonInstance* instance, PlaybackController* c, AnimationValueInterfaceBase* value)
    {
        Ptr<PlaybackController> controller(c);
        return instance->AddAnimatedValue(controller, value);
    }
    static void NextFrame() { ++Metrics::mFrameNum; }

    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
    int32_t mFrame = 0;
    std::deque<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
    std::vector<Ptr<PlaybackController>> mControllers;
};

// The module gives an agent whose key names a loadable skeleton an instance on its node, its
// root below the agent's node and a bone node for every entry; scene code finds bones by name.
// No module, no key or a file that does not load: no instance.
TEST_F(SkeletonInstanceTest, ModuleSetUpBuildsTheInstance)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpAgent.Get(), agent);
    EXPECT_EQ(instance->mpSkeletonNode->mpParent, agent->mpNode.Get());
    EXPECT_EQ(instance->mpSkeletonNode->GetAgent(), agent);
    ASSERT_EQ(instance->mNodes.mSize, 3);
    EXPECT_TRUE(instance->mhSkeleton.ObjectPointer()->mbRestComputed);
    EXPECT_EQ(instance->mNodes[2].mBoneLength, 5.0f);
    EXPECT_EQ(instance->mNodes[0].mNodeFlags, 0x3u);
    EXPECT_EQ(instance->mNodes[1].mNodeFlags, 0x2u);
    EXPECT_EQ(agent->GetChildNode(Symbol("tip")).Get(), instance->mNodes[2].mpNode.Get());
    ExpectNear(instance->mNodes[2].mpNode->GetGlobalTransform().mTrans, Vector3(7, 6, 0));

    Handle<PropertySet> keyOnly = NewSet("key_only.prop");
    keyOnly->SetKeyValue(kSkeletonFile, Handle<Skeleton>(String("arm.skl")));
    Agent* noModule = NewAgent("Sue", mpScene, {keyOnly});
    Agent* noKey = NewAgent("Bob", mpScene, {mModule});
    Agent* missing = NewAgent("Ann", mpScene, {mModule});
    SceneSet(missing).SetKeyValue(kSkeletonFile, Handle<Skeleton>(String("missing.skl")));
    Agent::SetupNewAgents();
    EXPECT_EQ(GetSkeletonInstance(*noModule), nullptr);
    EXPECT_EQ(GetSkeletonInstance(*noKey), nullptr);
    EXPECT_EQ(GetSkeletonInstance(*missing), nullptr);
    EXPECT_EQ(noKey->GetChildNode(Symbol("tip")).Get(), nullptr);
}

// Binding decides each node's translation kind from its first value and starts mCurrent at the
// node's pose in that value's space; posing blends from mCurrent and scales back. The other kind
// is refused with the line; so are values named like nothing or of another class.
TEST_F(SkeletonInstanceTest, BindingAndPosingByTranslationKind)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    PlaybackController* full = Controller("full");
    PlaybackController* half = Controller("half", 0.5f);

    // "arm", scale (2, 1, 1), local (4, 0, 0): non-homogenized data starts at (2, 0, 0).
    ASSERT_TRUE(Bind(instance, full, Value("arm", Transform(quarter, Vector3(3, 0, 0)))));
    SklNodeData& arm = instance->mNodes[1];
    EXPECT_EQ(arm.mNodeFlags, 0x6u);
    EXPECT_EQ(arm.mCurrent, Transform(Quaternion::kIdentity, Vector3(2, 0, 0)));
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(arm.mpNode->mLocal.mTrans, Vector3(6, 0, 0));
    EXPECT_EQ(arm.mpNode->mLocal.mRot, quarter);
    EXPECT_EQ(arm.mCurrent.mTrans, Vector3(3, 0, 0));

    // "tip", length 5: homogenized data is divided by the length and turned back by the
    // homogeneous rotation; posing undoes both.
    SklNodeData& tip = instance->mNodes[2];
    ASSERT_TRUE(Bind(instance, half, Value("tip", Transform(Quaternion::kIdentity, Vector3(0, 2, 0)), true)));
    EXPECT_EQ(tip.mNodeFlags, 0xAu);
    ExpectNear(tip.mCurrent.mTrans * tip.mHomogeneousRotation * 5.0f, Vector3(3, 4, 0));
    const Vector3 start = tip.mCurrent.mTrans;
    NextFrame();
    instance->UpdateAnimation();
    // Half way from mCurrent to (0, 2, 0), then back into the skeleton's proportions.
    const Vector3 blended = start + (Vector3(0, 2, 0) - start) * 0.5f;
    ExpectNear(tip.mpNode->mLocal.mTrans, (blended * 5.0f) * tip.mHomogeneousRotation);

    // The other kind on a bound node: refused with the line, the node keeps its mixer and values.
    Clear();
    AnimationMixerBase* mixer = arm.mpMixer;
    EXPECT_FALSE(Bind(instance, half, Value("arm", Transform::kIdentity, true)));
    // The controller's name as text: names keep only their hashes, so the text is empty.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Can't mix homogenized and non-homogonized animation data! ()"}));
    EXPECT_EQ(arm.mpMixer, mixer);
    EXPECT_EQ(arm.mNodeFlags, 0x6u);

    // Named like no bone, or not a transform: nothing bound.
    EXPECT_FALSE(Bind(instance, full, Value("thumb", Transform::kIdentity)));
    auto* number = new SingleValue<float>(1.0f);
    number->mName = Symbol("root");
    mValues.emplace_back(number);
    EXPECT_FALSE(Bind(instance, full, number));
    EXPECT_EQ(instance->mNodes[0].mpMixer, nullptr);

    // The controller's values leave; the bone keeps its last pose.
    instance->RemoveAnimation(full);
    const Transform kept = arm.mpNode->mLocal;
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(arm.mpNode->mLocal.mTrans, kept.mTrans);
}

// Blend weights: rotation weight 1 copies the value's rotation, 0.5 gives the normalised halfway
// rotation; a bone whose mixer has nothing active keeps its translation.
TEST_F(SkeletonInstanceTest, RotationAndTranslationWeights)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    const Quaternion eighth(Vector3(0, 0, 1), 0.7853982f);
    const struct {
        float contribution;
        Quaternion rotation;
        Vector3 translation;  // the root's posed local position
    } cases[] = {
        {1.0f, quarter, Vector3(1, 0, 0)},
        {0.5f, eighth, Vector3(0.5f, 1, 0)},
        {0.0f, Quaternion::kIdentity, Vector3(0, 2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contribution);
        PlaybackController* controller = Controller("pose", c.contribution);
        instance->mNodes[0].mCurrent = Transform(Quaternion::kIdentity, Vector3(0, 2, 0));
        ASSERT_TRUE(Bind(instance, controller, Value("root", Transform(quarter, Vector3(1, 0, 0)))));
        NextFrame();
        instance->UpdateAnimation();
        ExpectNear(instance->mNodes[0].mpNode->mLocal.mRot, c.rotation);
        ExpectNear(instance->mNodes[0].mpNode->mLocal.mTrans, c.translation);
        instance->RemoveAnimation(controller);
    }
}

// Posing runs once a frame; an agent carried on another agent's bone poses that agent first, which
// then is not posed again in the frame. On a quantized frame of a stop-motion scene only bones
// flagged 0x1 move.
TEST_F(SkeletonInstanceTest, OnceAFrameCarriersFirstAndStopMotion)
{
    Agent* guy = ArmAgent("Guy");
    SkeletonInstance* carrier = GetSkeletonInstance(*guy);
    Agent* bob = NewAgent("Bob", mpScene, {mModule});
    SceneSet(bob).SetKeyValue(kSkeletonFile, Handle<Skeleton>(String("arm.skl")));
    Agent::SetupNewAgents();
    SkeletonInstance* carried = GetSkeletonInstance(*bob);
    ASSERT_NE(carried, nullptr);
    bob->mpNode->AttachTo(carrier->mNodes[2].mpNode, false);

    PlaybackController* c = Controller("walk");
    auto* root =
        static_cast<SingleValue<Transform>*>(Value("root", Transform(Quaternion::kIdentity, Vector3(1, 1, 1))));
    ASSERT_TRUE(Bind(carrier, c, root));
    ASSERT_TRUE(Bind(carrier, c, Value("arm", Transform(Quaternion::kIdentity, Vector3(1, 0, 0)))));
    NextFrame();
    carried->UpdateAnimation();
    EXPECT_EQ(carrier->mLastUpdateFrame, uint32_t(Metrics::mFrameNum));
    EXPECT_EQ(carrier->mNodes[0].mpNode->mLocal.mTrans, Vector3(1, 1, 1));

    root->mValue.mTrans = Vector3(5, 5, 5);
    carrier->UpdateAnimation();
    carried->UpdateAnimation();
    EXPECT_EQ(carrier->mNodes[0].mpNode->mLocal.mTrans, Vector3(1, 1, 1));

    // Stop motion: the root (flag 0x1) moves, the arm does not.
    mpScene->SetStopMotion(true);
    Metrics::mbQuantizedFrame = true;
    root->mValue.mTrans = Vector3(2, 2, 2);
    carrier->mNodes[1].mpNode->mLocal.mTrans = Vector3(9, 9, 9);
    NextFrame();
    carrier->UpdateAnimation();
    EXPECT_EQ(carrier->mNodes[0].mpNode->mLocal.mTrans, Vector3(2, 2, 2));
    EXPECT_EQ(carrier->mNodes[1].mpNode->mLocal.mTrans, Vector3(9, 9, 9));
    Metrics::mbQuantizedFrame = false;
    NextFrame();
    carrier->UpdateAnimation();
    EXPECT_EQ(carrier->mNodes[1].mpNode->mLocal.mTrans, Vector3(2, 0, 0));
}

// Additional nodes: made once by name at the tail, not found among the bones, bound with the
// scale 1 (no blending from mCurrent: half of (2, 0, 0) is (1, 0, 0)); sorting puts parents first.
TEST_F(SkeletonInstanceTest, AdditionalNodes)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    EXPECT_EQ(instance->GetAddAdditionalNode(Symbol("eye"), false), nullptr);
    SklNodeAdditionalData* eye = instance->GetAddAdditionalNode(Symbol("eye"), true);
    SklNodeAdditionalData* head = instance->GetAddAdditionalNode(Symbol("head"), true);
    SklNodeAdditionalData* lid = instance->GetAddAdditionalNode(Symbol("lid"), true);
    EXPECT_EQ(instance->GetAddAdditionalNode(Symbol("eye"), true), eye);
    EXPECT_EQ(eye->mNodeFlags, 0u);
    EXPECT_EQ(eye->mpNode->GetAgent(), agent);
    EXPECT_EQ(eye->mpNode->mpParent, nullptr);
    EXPECT_EQ(instance->GetNode(Symbol("eye")), nullptr);
    EXPECT_EQ(instance->GetNode(Symbol("arm")), &instance->mNodes[1]);

    head->mpNode->AttachTo(instance->mNodes[0].mpNode, false);
    eye->mpNode->AttachTo(head->mpNode, false);
    lid->mpNode->AttachTo(eye->mpNode, false);
    instance->SortAdditionalNodes();
    std::vector<SklNodeAdditionalData*> order;
    for (SklNodeAdditionalData* n = instance->mAdditionalNodes.mpHead; n; n = n->mpNext)
        order.push_back(n);
    EXPECT_EQ(order, (std::vector<SklNodeAdditionalData*>{head, eye, lid}));

    ASSERT_TRUE(
        Bind(instance, Controller("look", 0.5f), Value("eye", Transform(Quaternion::kIdentity, Vector3(2, 0, 0)))));
    EXPECT_EQ(eye->mNodeFlags, 0x4u);
    NextFrame();
    instance->UpdateAnimation();
    EXPECT_EQ(eye->mpNode->mLocal.mTrans, Vector3(1, 0, 0));
}

// Re-basing takes the rest data and flags from the skeleton's entries: the bound kind is dropped,
// so the next value re-initialises mCurrent and may be of the other kind.
TEST_F(SkeletonInstanceTest, ResetHomogenousInfoDropsTheBoundKind)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    PlaybackController* c = Controller("pose");
    ASSERT_TRUE(Bind(instance, c, Value("arm", Transform::kIdentity)));
    EXPECT_EQ(instance->mNodes[1].mNodeFlags, 0x6u);

    Skeleton* other = NewSkeleton();
    other->mEntries.Push_Back(Bone("arm", -1, Vector3(0, 0, 8), {1, 1, 1}, 0x1));
    Handle<Skeleton> handle(mpCache->AddCachedObject<Skeleton>("other.skl", other));
    instance->ResetHomogenousInfo(handle);
    SklNodeData& arm = instance->mNodes[1];
    EXPECT_EQ(arm.mNodeFlags, 0x1u);
    EXPECT_EQ(arm.mBoneLength, 8.0f);
    EXPECT_EQ(arm.mRest.mTrans, Vector3(0, 0, 8));
    EXPECT_NE(arm.mpMixer, nullptr);

    arm.mpNode->mLocal.mTrans = Vector3(16, 0, 0);
    ASSERT_TRUE(Bind(instance, c, Value("arm", Transform::kIdentity, true)));
    EXPECT_EQ(arm.mNodeFlags, 0x9u);
    ExpectNear(arm.mCurrent.mTrans, Vector3(2, 0, 0));
    instance->ResetHomogenousInfo(Handle<Skeleton>());
    EXPECT_EQ(arm.mNodeFlags, 0x9u);
}

// Skinning matrices: one per bone, relative to the agent's node, mapping the rest pose onto the
// current one; a capacity below the bone count writes no further.
TEST_F(SkeletonInstanceTest, SkinningMatrices)
{
    Agent* agent = ArmAgent("Guy");
    agent->mpNode->mLocal = Transform(Quaternion(Vector3(0, 1, 0), 0.5f), Vector3(10, 0, 0));
    agent->mpNode->Invalidate();
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    ASSERT_TRUE(Bind(instance, Controller("pose"), Value("root", Transform(quarter, Vector3(0, 2, 0)))));
    NextFrame();
    instance->UpdateAnimation();

    Matrix4 out[4];
    Matrix4 sentinel;
    MatrixTransformation(&sentinel, 3.0f, Quaternion::kIdentity, Vector3(1, 2, 3));
    out[3] = sentinel;
    instance->PrepareLinearBoneArray(out);
    // Each bone turns a quarter about z around the root's rest position (0, 2, 0).
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Matrix4 expected;
        MatrixTransformation(&expected, 1.0f, quarter, Vector3(2, 2, 0));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR((&out[i].m[0][0])[k], (&expected.m[0][0])[k], 1e-5f);
    }
    EXPECT_EQ(std::memcmp(&out[3], &sentinel, sizeof(Matrix4)), 0);

    Matrix4 two[2];
    EXPECT_EQ(instance->PrepareLinearBoneArray(two, 2), 2);
    EXPECT_EQ(instance->PrepareLinearBoneArray(two, 0), 0);
}

}  // namespace

namespace {

// An IK module and solver that record what the instance asks of them, in order.
struct IKLog {
    std::vector<std::string> mCalls;
};

class RecordingIK : public SkeletonIKModule {
public:
    RecordingIK(IKLog& log, const char* name, PlaybackController* controller, int bone)
        : mLog(log), mName(name), mpController(controller), mBone(bone)
    {
        mpPrev = mpNext = nullptr;
    }
    PlaybackController* GetController() override { return mpController; }
    void MarkSkeletonNodes(SkeletonInstance* instance) override
    {
        mLog.mCalls.push_back(mName + ".mark");
        instance->mNodes[mBone].mNodeFlags |= SklNodeData::eDrivenByIK;
    }
    void BeginUpdate() override { mLog.mCalls.push_back(mName + ".begin"); }
    void UpdateValues() override { mLog.mCalls.push_back(mName + ".values"); }
    void EndUpdate() override { mLog.mCalls.push_back(mName + ".end"); }
    void RemoveFromSkeleton() override { mLog.mCalls.push_back(mName + ".removed"); }

    IKLog& mLog;
    std::string mName;
    PlaybackController* mpController;
    int mBone;
};

class RecordingSolver : public IKSkeleton {
public:
    explicit RecordingSolver(IKLog& log) : mLog(log) {}
    ~RecordingSolver() override { mLog.mCalls.push_back("solver.deleted"); }
    void Initialize(SkeletonInstance*) override {}
    IKChain* CreateChain(const Symbol&, int, bool) override { return nullptr; }
    void Solve(SkeletonInstance*) override { mLog.mCalls.push_back("solve"); }
    bool GetNodeTransform(const Symbol&, Transform&) override { return false; }
    IKLog& mLog;
};

}  // namespace

// The IK bookkeeping: modules mark their bones; a pending IK pose runs begin, solve, values, the
// second pass and end; an IK bone keeps its animated pose out of mCurrent until that pass. When the
// modules' controller completes they all leave, the IK marks go and the solver is deleted. No
// solver is built yet: GetIKSkeleton answers none.
TEST_F(SkeletonInstanceTest, InverseKinematicsBookkeeping)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    EXPECT_EQ(instance->GetIKSkeleton(), nullptr);

    IKLog log;
    PlaybackController* reach = Controller("reach");
    RecordingIK hand(log, "hand", reach, 1), elbow(log, "elbow", reach, 2);
    const int callbacks = reach->mPlaybackCompletedCallbacks.GetNumCallbacks();
    instance->AddInverseKinematics(&hand);
    instance->AddInverseKinematics(&elbow);
    EXPECT_EQ(reach->mPlaybackCompletedCallbacks.GetNumCallbacks(), callbacks + 1);
    EXPECT_EQ(instance->mNodes[1].mNodeFlags, 0x12u);
    instance->mpIKSkeleton = new RecordingSolver(log);

    ASSERT_TRUE(Bind(instance, Controller("pose"), Value("arm", Transform(Quaternion::kIdentity, Vector3(5, 0, 0)))));
    const Transform before = instance->mNodes[1].mCurrent;
    log.mCalls.clear();
    instance->mbIKPending = true;
    NextFrame();
    instance->_UpdateNodes(false, false);
    EXPECT_EQ(instance->mNodes[1].mCurrent, before);
    EXPECT_EQ(instance->mNodes[1].mpNode->mLocal.mTrans, Vector3(10, 0, 0));
    instance->UpdateAnimation();
    EXPECT_EQ(log.mCalls, (std::vector<std::string>{"hand.begin", "elbow.begin", "solve", "hand.values", "elbow.values",
                                                    "hand.end", "elbow.end"}));
    EXPECT_FALSE(instance->mbIKPending);
    EXPECT_EQ(instance->mNodes[1].mCurrent.mTrans, Vector3(5, 0, 0));

    log.mCalls.clear();
    reach->DoPlaybackCompleted();
    EXPECT_EQ(log.mCalls, (std::vector<std::string>{"hand.removed", "elbow.removed", "solver.deleted"}));
    EXPECT_EQ(instance->mpIKSkeleton, nullptr);
    for (const SklNodeData& data : instance->mNodes)
        EXPECT_FALSE(data.mNodeFlags & SklNodeData::eDrivenByIK);
    EXPECT_EQ(reach->mPlaybackCompletedCallbacks.GetNumCallbacks(), callbacks);
}

// Copying node data keeps the node, rest data and flags but starts at the identity without a
// mixer; assigning copies everything.
TEST_F(SkeletonInstanceTest, NodeDataCopyRules)
{
    Agent* agent = ArmAgent("Guy");
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    ASSERT_TRUE(Bind(instance, Controller("pose"), Value("arm", Transform::kIdentity)));
    const SklNodeData& arm = instance->mNodes[1];
    const SklNodeData copy(arm);
    EXPECT_EQ(copy.mpNode.Get(), arm.mpNode.Get());
    EXPECT_EQ(copy.mRest, arm.mRest);
    EXPECT_EQ(copy.mNodeFlags, arm.mNodeFlags);
    EXPECT_EQ(copy.mCurrent, Transform::kIdentity);
    EXPECT_EQ(copy.mpMixer, nullptr);
    SklNodeData assigned;
    assigned = arm;
    EXPECT_EQ(assigned.mpMixer, arm.mpMixer);
    EXPECT_EQ(assigned.mCurrent, arm.mCurrent);
    EXPECT_EQ(SklNodeData().mNodeFlags, 0u);
}
