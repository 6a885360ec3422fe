// Procedural look-at and eyes on real agents with skeletons (root, neck, head) and a scene camera:
// the rotations against tools/fixtures/lookat_model.py (tests/data/lookat/lookat_cases.txt), the
// private node, target nodes and their fallback, renaming the host, the eyes' weights, the
// values posing a bone, the descriptions, and NaN input.

#include "animation/ProceduralLookAt.h"
#include "animated_values/ComputedValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/CameraLayer.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct LookAtModelCase {
    std::string mKind, mName;
    Vector3 mLocal;
    DCArray<Procedural_LookAt::Constraint> mConstraints;
    Quaternion mExpected;
};

std::vector<LookAtModelCase> ReadLookAtModelCases()
{
    std::vector<LookAtModelCase> cases;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/lookat/lookat_cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        LookAtModelCase c;
        fields >> c.mKind >> c.mName >> c.mLocal.x >> c.mLocal.y >> c.mLocal.z;
        if (c.mKind == "lookat") {
            int count = 0;
            fields >> count;
            for (int i = 0; i < count; ++i) {
                Procedural_LookAt::Constraint k;
                fields >> k.mMaxLeftRight >> k.mMinLeftRight >> k.mMaxUp >> k.mMinUp >> k.mLeftRightFixedOffsset >>
                    k.mUpDownFixedOffsset;
                c.mConstraints.Push_Back(k);
            }
        }
        fields >> c.mExpected.x >> c.mExpected.y >> c.mExpected.z >> c.mExpected.w;
        cases.push_back(c);
    }
    return cases;
}

void ExpectSameTurn(const Quaternion& got, const Quaternion& want, const std::string& what)
{
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
    EXPECT_FLOAT_EQ(got.w, want.w) << what;
}

class ProceduralLookAtTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        mSkeletonModule = NewSet("module_skeleton.prop");
        mCameraModule = NewSet("module_camera.prop");
        mCameraModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Camera Push"), false);
        InitializeAgentModules();
        mpScene = NewScene("lookat.scene");
        mpScene->CreateCameraLayer("lookat.scene", 0);
        Scene::msActiveSceneList.push_back(mpScene);
        mResource = NewSet("lookat_resource.prop");
    }
    void TearDown() override
    {
        Scene::msActiveSceneList.remove(mpScene);
        mLookAts.clear();
        SceneTest::TearDown();
        PlaybackController::GarbageCollect();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    static Skeleton::Entry LookAtBone(const char* name, int parent, const Vector3& pos)
    {
        Skeleton::Entry e;
        e.mJointName = Symbol(name);
        e.mParentIndex = parent;
        e.mLocalPos = pos;
        e.mResourceGroupMembership[String("face")] = 0.5f;
        return e;
    }
    // An agent at `at` whose skeleton is root (0, 0, 0), neck (0, 1, 0), head (0, 1, 0).
    Agent* SkeletonAgent(const char* name, const Vector3& at = Vector3::Zero)
    {
        if (!mhSkeleton.HasObject()) {
            auto* skeleton =
                static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
            skeleton->mEntries.Push_Back(LookAtBone("root", -1, Vector3(0, 0, 0)));
            skeleton->mEntries.Push_Back(LookAtBone("neck", 0, Vector3(0, 1, 0)));
            skeleton->mEntries.Push_Back(LookAtBone("head", 1, Vector3(0, 1, 0)));
            mhSkeleton = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("neck.skl", skeleton));
        }
        Agent* agent = NewAgent(name, mpScene, {mSkeletonModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, mhSkeleton);
        Agent::SetupNewAgents();
        Place(agent, at);
        return agent;
    }
    Agent* PlainAgent(const char* name, const Vector3& at)
    {
        Agent* agent = NewAgent(name, mpScene);
        Agent::SetupNewAgents();
        Place(agent, at);
        return agent;
    }
    Agent* CameraAgent(const char* name, const Vector3& at)
    {
        Agent* agent = NewAgent(name, mpScene, {mCameraModule});
        Agent::SetupNewAgents();
        Place(agent, at);
        mpScene->PushViewCamera(Ptr<Camera>(GetAgentModule<Camera>(*agent)));
        return agent;
    }
    static void Place(Agent* agent, const Vector3& at)
    {
        agent->mpNode->mLocal.mTrans = at;
        agent->mpNode->Invalidate();
    }
    PropertySet& Resource() { return *mResource.ObjectPointer(); }
    void SetConstraints(const DCArray<Procedural_LookAt::Constraint>& constraints)
    {
        Resource().SetKeyValue(Procedural_LookAt::kConstraints, constraints);
    }
    // A look-at bound to the host with the resource's keys: target agent, host bone "head".
    Procedural_LookAt* BoundLookAt(Agent* host, const char* target, bool privateNode = true)
    {
        Resource().SetKeyValue(Procedural_LookAt::kTargetKey, String(target));
        Resource().SetKeyValue(Procedural_LookAt::kHostNodeKey, String("head"));
        Resource().SetKeyValue(Procedural_LookAt::kUsePrivateNode, privateNode);
        mLookAts.emplace_back(new Procedural_LookAt());
        Procedural_LookAt* lookAt = mLookAts.back().get();
        lookAt->BindToHost(host, &Resource());
        return lookAt;
    }

    Handle<PropertySet> mSkeletonModule, mCameraModule, mResource;
    Handle<Skeleton> mhSkeleton;
    Scene* mpScene = nullptr;
    std::vector<std::unique_ptr<Procedural_LookAt>> mLookAts;
};

// Every look-at case of the model: the target at L from the private node (at the neck, (0, 1, 0)),
// measured through a target agent; the same angles with the bone itself as host (at (0, 2, 0))
// and with the host agent moved and turned, which only moves L.
TEST_F(ProceduralLookAtTest, RotationsMatchTheModel)
{
    const std::vector<LookAtModelCase> cases = ReadLookAtModelCases();
    ASSERT_GT(cases.size(), 10u);
    Agent* host = SkeletonAgent("Host");
    Agent* target = PlainAgent("Target", Vector3::Zero);
    for (const LookAtModelCase& c : cases) {
        if (c.mKind != "lookat")
            continue;
        SetConstraints(c.mConstraints);
        Place(host, Vector3::Zero);
        host->mpNode->mLocal.mRot = Quaternion::kIdentity;
        Place(target, Vector3(0, 1, 0) + c.mLocal);
        Procedural_LookAt* lookAt = BoundLookAt(host, "Target");
        ExpectSameTurn(lookAt->GetLookAtQuat(), c.mExpected, c.mName + " (private node)");

        Procedural_LookAt* onBone = BoundLookAt(host, "Target", false);
        Place(target, Vector3(0, 2, 0) + c.mLocal);
        ExpectSameTurn(onBone->GetLookAtQuat(), c.mExpected, c.mName + " (bone)");

        // The host's own turn does not count, only its position and its parents'.
        Node* head = GetSkeletonInstance(*host)->GetNode(Symbol("head"))->mpNode;
        const Quaternion own = head->mLocal.mRot;
        head->mLocal.mRot = Quaternion(Vector3::Up, 1.0f);
        head->Invalidate();
        ExpectSameTurn(onBone->GetLookAtQuat(), c.mExpected, c.mName + " (turned bone)");
        EXPECT_EQ(head->mLocal.mRot, Quaternion(Vector3::Up, 1.0f));
        head->mLocal.mRot = own;
        head->Invalidate();
    }
}

// "cam" follows the view camera of the bottom scene; no camera, no bottom scene, an unknown
// target agent or no host: the identity.
TEST_F(ProceduralLookAtTest, CameraTargetAndMissingAgents)
{
    Agent* host = SkeletonAgent("Host");
    DCArray<Procedural_LookAt::Constraint> wide;
    wide.Push_Back(Procedural_LookAt::Constraint{45, -45, 45, -45, 0, 0});
    SetConstraints(wide);
    Procedural_LookAt* lookAt = BoundLookAt(host, "cam");
    EXPECT_EQ(lookAt->GetLookAtQuat(), Quaternion::kIdentity);

    Agent* camera = CameraAgent("Cam", Vector3(1, 1, 1));
    Quaternion right45;
    right45.SetEuler(0.0f, 45.0f * 0.017453292f, 0.0f);
    const Quaternion turned = lookAt->GetLookAtQuat();
    EXPECT_NEAR(turned.y, right45.y, 1e-6f);
    EXPECT_NEAR(turned.w, right45.w, 1e-6f);
    Place(camera, Vector3(-1, 1, 1));
    EXPECT_NEAR(lookAt->GetLookAtQuat().y, -right45.y, 1e-6f);

    Scene::msActiveSceneList.remove(mpScene);
    EXPECT_EQ(lookAt->GetLookAtQuat(), Quaternion::kIdentity);
    Scene::msActiveSceneList.push_back(mpScene);

    EXPECT_EQ(BoundLookAt(host, "Nobody")->GetLookAtQuat(), Quaternion::kIdentity);
    Procedural_LookAt hostless;
    hostless.mTargetAgent = "cam";
    hostless.mLookAtConstraints = wide;
    EXPECT_EQ(hostless.GetLookAtQuat(), Quaternion::kIdentity);
}

// The constraint index a script forces: the choice among the constraints starts there (one outside
// the list, like the -1 of a new look-at, starts at the first).
TEST_F(ProceduralLookAtTest, AForcedConstraintIndexStartsTheChoice)
{
    Agent* host = SkeletonAgent("Host");
    DCArray<Procedural_LookAt::Constraint> two;
    two.Push_Back(Procedural_LookAt::Constraint{60, -60, 60, -60, 0, 0});
    two.Push_Back(Procedural_LookAt::Constraint{10, -10, 60, -60, 0, 0});
    SetConstraints(two);
    Procedural_LookAt* lookAt = BoundLookAt(host, "cam");
    CameraAgent("Cam", Vector3(1, 1, 1));  // 45 degrees to the right
    const struct {
        int mIndex;
        float mDegrees;
    } cases[] = {{-1, 45.0f}, {0, 45.0f}, {1, 10.0f}, {2, 45.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mIndex);
        lookAt->mConstraintIndex = c.mIndex;
        Quaternion want;
        want.SetEuler(0.0f, c.mDegrees * 0.017453292f, 0.0f);
        const Quaternion turned = lookAt->GetLookAtQuat();
        EXPECT_NEAR(turned.y, want.y, 1e-6f);
        EXPECT_NEAR(turned.w, want.w, 1e-6f);
    }
}

// "Target Agent Node" names an additional node first, then a bone, of the target's skeleton; one
// it lacks falls back to the agent's node. The offset is in the target node's frame.
TEST_F(ProceduralLookAtTest, TargetNodesAndTheirFallback)
{
    Agent* host = SkeletonAgent("Host");
    Agent* target = SkeletonAgent("Target", Vector3(4, 1, 4));
    DCArray<Procedural_LookAt::Constraint> wide;
    wide.Push_Back(Procedural_LookAt::Constraint{90, -90, 90, -90, 0, 0});
    SetConstraints(wide);

    struct Row {
        const char* mNode;
        Vector3 mOffset;
        Vector3 mPoint;  // the world point it should aim at
    } rows[] = {
        {"", Vector3::Zero, Vector3(4, 1, 4)},
        {"head", Vector3::Zero, Vector3(4, 3, 4)},
        {"head", Vector3(0, 0, -2), Vector3(4, 3, 2)},
        {"nothere", Vector3(1, 0, 0), Vector3(5, 1, 4)},
    };
    int markers = 0;
    for (const Row& row : rows) {
        Resource().SetKeyValue(Procedural_LookAt::kTargetNodeKey, String(row.mNode));
        Resource().SetKeyValue(Procedural_LookAt::kTargetNodeOffKey, row.mOffset);
        Procedural_LookAt* lookAt = BoundLookAt(host, "Target");
        Agent* marker = PlainAgent(("Marker" + std::to_string(markers++)).c_str(), row.mPoint);
        Procedural_LookAt* reference = BoundLookAt(host, marker->GetName().c_str());
        Resource().SetKeyValue(Procedural_LookAt::kTargetNodeKey, String());
        Resource().SetKeyValue(Procedural_LookAt::kTargetNodeOffKey, Vector3::Zero);
        reference->BindToHost(host, &Resource());
        ExpectSameTurn(lookAt->GetLookAtQuat(), reference->GetLookAtQuat(), row.mNode);
        EXPECT_NE(lookAt->GetLookAtQuat(), Quaternion::kIdentity) << row.mNode;
    }

    // An additional node of that name wins over the bone.
    SkeletonInstance* targetSkeleton = GetSkeletonInstance(*target);
    SklNodeAdditionalData* extra = targetSkeleton->GetAddAdditionalNode(Symbol("head"), true);
    extra->mpNode->AttachTo(target->mpNode, false);
    extra->mpNode->mLocal.mTrans = Vector3(0, -1, 0);
    extra->mpNode->Invalidate();
    Resource().SetKeyValue(Procedural_LookAt::kTargetNodeKey, String("head"));
    Procedural_LookAt* lookAt = BoundLookAt(host, "Target");
    Agent* low = PlainAgent("Low", Vector3(4, 0, 4));
    Resource().SetKeyValue(Procedural_LookAt::kTargetNodeKey, String());
    ExpectSameTurn(lookAt->GetLookAtQuat(), BoundLookAt(host, low->GetName().c_str())->GetLookAtQuat(), "additional");
}

// The private node is inserted once between the host bone and its parent, at the parent's
// origin, blending from the identity, with the bone's group memberships; later plays find it.
// A host bone the skeleton lacks gets an unattached private node with "Use Private Node", and
// without it the host agent's node is measured.
TEST_F(ProceduralLookAtTest, PrivateNodeMadeOnceAndKept)
{
    Agent* host = SkeletonAgent("Host");
    PlainAgent("Target", Vector3(0, 1, 5));
    SkeletonInstance* instance = GetSkeletonInstance(*host);
    BoundLookAt(host, "Target");
    BoundLookAt(host, "Target");
    int extras = 0;
    for (SklNodeAdditionalData* e = instance->mAdditionalNodes.mpHead; e; e = e->mpNext)
        ++extras;
    EXPECT_EQ(extras, 1);
    SklNodeAdditionalData* look = instance->GetAddAdditionalNode(Symbol("head:procedural look"), false);
    ASSERT_NE(look, nullptr);
    Node* head = instance->GetNode(Symbol("head"))->mpNode;
    Node* neck = instance->GetNode(Symbol("neck"))->mpNode;
    EXPECT_EQ(head->mpParent, look->mpNode.Get());
    EXPECT_EQ(look->mpNode->mpParent, neck);
    EXPECT_EQ(look->mpNode->mLocal, Transform::kIdentity);
    EXPECT_EQ(head->GetGlobalTransform().mTrans, Vector3(0, 2, 0));
    EXPECT_FALSE(look->mNodeFlags & SklNodeData::eBlendFromCurrent);
    EXPECT_EQ(look->mResourceGroupMembership.size(), 1);

    // A bone the skeleton lacks.
    Resource().SetKeyValue(Procedural_LookAt::kHostNodeKey, String("tail"));
    auto* missing = new Procedural_LookAt();
    mLookAts.emplace_back(missing);
    missing->BindToHost(host, &Resource());
    EXPECT_EQ(instance->GetAddAdditionalNode(Symbol("tail:procedural look"), false), nullptr);
    Ptr<Node> hostNode = missing->GetHostNode();
    ASSERT_TRUE(hostNode);
    EXPECT_EQ(hostNode->mpParent, nullptr);
    missing->SetUsePrivatNode(false);
    EXPECT_FALSE(missing->GetHostNode());
}

// The value names the private node (or the bone); renaming the host while bound renames the value
// but leaves it in the mixer it was bound to, which keeps turning the private node. The value
// writes only a rotation, at full rotation weight.
TEST_F(ProceduralLookAtTest, ValuePosesThePrivateNodeAndRenamingKeepsTheBinding)
{
    Agent* host = SkeletonAgent("Host");
    PlainAgent("Target", Vector3(1, 1, 1));
    DCArray<Procedural_LookAt::Constraint> wide;
    wide.Push_Back(Procedural_LookAt::Constraint{90, -90, 90, -90, 0, 0});
    SetConstraints(wide);
    Procedural_LookAt* lookAt = BoundLookAt(host, "Target");
    Procedural_LookAt_Value* value = lookAt->GetLookAtValue();
    EXPECT_EQ(value->mName, Symbol("head:procedural look"));
    EXPECT_EQ(uint32_t(value->mFlags), 0x03000000u);
    EXPECT_EQ(value->mpLookAt, lookAt);

    ComputedValue<Transform> computed;
    computed.mValue.mTrans = Vector3(7, 7, 7);
    value->ComputeValue(&computed, 0.0f, 0.25f);
    EXPECT_EQ(computed.mContribution, 0.0f);
    EXPECT_EQ(computed.mRotationContribution, 1.0f);
    EXPECT_EQ(computed.mValue.mRot, lookAt->GetLookAtQuat());

    SkeletonInstance* instance = GetSkeletonInstance(*host);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(1.0f);
    controller->Play();
    ASSERT_TRUE(instance->AddAnimatedValue(controller, value));
    ++Metrics::mFrameNum;
    instance->UpdateAnimation();
    SklNodeAdditionalData* look = instance->GetAddAdditionalNode(Symbol("head:procedural look"), false);
    const Quaternion turn = lookAt->GetLookAtQuat();
    EXPECT_NEAR(look->mpNode->mLocal.mRot.y, turn.y, 1e-6f);
    EXPECT_EQ(look->mpNode->mLocal.mTrans, Vector3::Zero);

    Resource().SetKeyValue(Procedural_LookAt::kHostNodeKey, String("neck"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(value->mName, Symbol("neck:procedural look"));
    // Still bound to the head's private node, which keeps following the look-at.
    PlainAgent("Other", Vector3(-2, 1, 1));
    Resource().SetKeyValue(Procedural_LookAt::kTargetKey, String("Other"));
    PropertySet::UpdatePropertyChanges();
    ++Metrics::mFrameNum;
    instance->UpdateAnimation();
    const Quaternion turnedBack = lookAt->GetLookAtQuat();
    EXPECT_LT(turnedBack.y, 0.0f);
    EXPECT_NEAR(look->mpNode->mLocal.mRot.y, turnedBack.y, 1e-6f);
    Resource().SetKeyValue(Procedural_LookAt::kUsePrivateNode, false);
    Resource().SetKeyValue(Procedural_LookAt::kHostNodeKey, String("head"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(value->mName, Symbol("head"));
    instance->RemoveAnimation(controller.Get());
    controller->Stop();
}

// The eyes against the model (their bone is the second value's, measured toward the view camera):
// at most 40 degrees sideways, 35 up, 20 down. The first two values reach full weight at a
// contribution of 0.1; the third always weighs 0.1.
TEST_F(ProceduralLookAtTest, EyesLimitsAndWeights)
{
    Agent* host = SkeletonAgent("Host");
    Agent* camera = CameraAgent("Cam", Vector3::Zero);
    ProceduralEyes eyes;
    eyes.mpSecondValue->mName = Symbol("head");
    eyes.BindToHost(host);
    for (const LookAtModelCase& c : ReadLookAtModelCases()) {
        if (c.mKind != "eyes")
            continue;
        Place(camera, Vector3(0, 2, 0) + c.mLocal);
        ExpectSameTurn(eyes.GetLookAtQuat(), c.mExpected, "eyes " + c.mName);
    }

    struct Row {
        Procedural_Eyes_Value* mValue;
        float mContribution, mWeight;
    } rows[] = {
        {eyes.mpFirstValue, 0.05f, 0.5f}, {eyes.mpFirstValue, 0.1f, 1.0f}, {eyes.mpSecondValue, 0.7f, 1.0f},
        {eyes.mpSecondValue, 0.0f, 0.0f}, {eyes.mpThirdValue, 1.0f, 0.1f}, {eyes.mpThirdValue, 0.0f, 0.1f},
    };
    for (const Row& row : rows) {
        ComputedValue<Transform> computed;
        row.mValue->ComputeValue(&computed, 0.0f, row.mContribution);
        EXPECT_FLOAT_EQ(computed.mRotationContribution, row.mWeight) << row.mContribution;
        EXPECT_EQ(computed.mContribution, 0.0f);
        EXPECT_EQ(computed.mValue.mRot, eyes.GetLookAtQuat());
    }
    EXPECT_EQ(eyes.mValues.mSize, 3);
    EXPECT_EQ(eyes.mLength, 1.0f);

    // No bone of the second value's name, or no camera in the bottom scene: the identity.
    eyes.mpSecondValue->mName = Symbol("nose");
    EXPECT_EQ(eyes.GetLookAtQuat(), Quaternion::kIdentity);
}

// NaN in the target offset or in a constraint's bounds limits nothing and turns nothing.
TEST_F(ProceduralLookAtTest, NaNInputTurnsNothing)
{
    Agent* host = SkeletonAgent("Host");
    PlainAgent("Target", Vector3(3, 1, 3));
    const float nan = std::nanf("");
    DCArray<Procedural_LookAt::Constraint> bad;
    bad.Push_Back(Procedural_LookAt::Constraint{nan, nan, nan, nan, 0, 0});
    SetConstraints(bad);
    EXPECT_EQ(BoundLookAt(host, "Target")->GetLookAtQuat(), Quaternion::kIdentity);

    DCArray<Procedural_LookAt::Constraint> wide;
    wide.Push_Back(Procedural_LookAt::Constraint{45, -45, 45, -45, 0, 0});
    SetConstraints(wide);
    Resource().SetKeyValue(Procedural_LookAt::kTargetNodeOffKey, Vector3(nan, 0, nan));
    EXPECT_EQ(BoundLookAt(host, "Target")->GetLookAtQuat(), Quaternion::kIdentity);
}

// A new constraint is (30, -30, 35, -20, 0, 0); the classes carry their golden names and the
// look-at's stored members; both procedural animations last 1 second.
TEST_F(ProceduralLookAtTest, Descriptions)
{
    const Procedural_LookAt::Constraint k;
    EXPECT_EQ(k.mMaxLeftRight, 30.0f);
    EXPECT_EQ(k.mMinLeftRight, -30.0f);
    EXPECT_EQ(k.mMaxUp, 35.0f);
    EXPECT_EQ(k.mMinUp, -20.0f);
    EXPECT_EQ(k.mLeftRightFixedOffsset, 0.0f);
    EXPECT_EQ(k.mUpDownFixedOffsset, 0.0f);

    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation_procedural.txt");
    ASSERT_FALSE(golden.empty());
    std::map<std::string, uint64_t> described;
    for (MetaClassDescription* d :
         {MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Procedural_LookAt::Constraint>::GetMetaClassDescription(),
          MetaClassDescription_Typed<DCArray<Procedural_LookAt::Constraint>>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription(),
          MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Procedural_Eyes_Value>::GetMetaClassDescription()})
        described[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    for (const auto& [name, hash] : described) {
        ASSERT_TRUE(golden.count(name)) << name;
        EXPECT_EQ(hash, golden[name]) << name;
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(hash), nullptr) << name;
    }

    std::vector<std::string> members;
    for (const MetaMemberDescription* m =
             MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription()->mpFirstMember;
         m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_Animation", "mHostNode", "mTargetAgent", "mTargetNode",
                                                 "mTargetOffset", "mbUsePrivateNode"}));
    float length = 0.0f;
    Procedural_LookAt lookAt;
    EXPECT_EQ(
        PerformMetaOperation(&lookAt, lookAt.GetMetaClassDescription(), nullptr, eMetaOpGetLength, nullptr, &length),
        eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
    EXPECT_TRUE(lookAt.mbUsePrivateNode);
    EXPECT_EQ(lookAt.mLookAtConstraints.mSize, 0);
}

}  // namespace
