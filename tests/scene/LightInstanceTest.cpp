// The light module over real agents, nodes and property sets: key-light names, the distance
// clamps, world positions by type, the cached transform, groups joined and left, light cameras,
// the light type's text form and bad keys. Expected positions are worked by hand in the comments.

#include "LightTestHelpers.h"

#include "meta/ops/PerformMeta.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using zqtest::LightKeys;

class LightInstanceTest : public zqtest::LightTest {
protected:
    std::vector<Symbol> GroupNames()
    {
        std::vector<Symbol> names;
        for (LightGroup* g = mpScene->mLightGroups.mpHead; g; g = g->ListNode<LightGroup, 0>::mpNext)
            names.push_back(g->mName);
        return names;
    }
    static bool Holds(LightGroup* group, LightInstance* light)
    {
        return group && group->mLights.IsElement(Ptr<LightInstance>(light));
    }
};

TEST_F(LightInstanceTest, SetUpFromKeysWithKeyLightNames)
{
    const struct {
        const char* name;
        bool key;
    } cases[] = {{"KeyLight01", true}, {"rimkey", true}, {"Keystone", true}, {"Kitchen", false}, {"K_e_y", false}};
    for (const auto& c : cases) {
        LightInstance* light = NewLight(c.name, LightKeys{.intensity = 3.0f, .color = Color(0.5f, 0.25f, 0, 1)});
        ASSERT_NE(light, nullptr) << c.name;
        EXPECT_EQ(light->IsKeyLight(), c.key) << c.name;
        EXPECT_EQ(light->mIntensity, 3.0f);
        EXPECT_EQ(light->mColor, Color(0.5f, 0.25f, 0, 1));
        EXPECT_EQ(light->GetType(), LightType::ePointLight);
        EXPECT_EQ(mpScene->mLightInstances.mpTail, light);
    }
    EXPECT_EQ(int(mpScene->GetLightGroup(Symbol("default"), false)->mLights.size()), 5);

    // An agent without the module file gets no light.
    Agent* plain = NewAgent("Plain", mpScene, {NewSet("plain.prop")});
    Agent::SetupNewAgents();
    EXPECT_EQ(GetAgentModule<LightInstance>(*plain), nullptr);

    // The description's members, in order.
    std::vector<std::string> members;
    for (const MetaMemberDescription* m =
             MetaClassDescription_Typed<LightInstance>::GetMetaClassDescription()->mpFirstMember;
         m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"mpAgent", "mColor", "mIntensity", "mMaxDistance", "mDimmer",
                                                 "mLightType", "mGroups", "mbDynamicOnLightMap"}));
}

TEST_F(LightInstanceTest, DistanceClampsKeepMinimumBelowMaximum)
{
    LightInstance* light = NewLight("Lamp", LightKeys{.minDistance = 1.0f, .maxDistance = 4.0f});
    PropertySet& keys = Runtime(light);
    const struct {
        const char* key;
        float value, wantMin, wantMax;
    } steps[] = {
        {"Light Min Distance", 6.0f, 4.0f, 4.0f},  // above the maximum: the maximum
        {"Light Max Distance", 9.0f, 4.0f, 9.0f},
        {"Light Max Distance", 2.0f, 4.0f, 4.0f},  // below the minimum: the minimum
        {"Light Min Distance", 0.5f, 0.5f, 4.0f},
    };
    for (const auto& s : steps) {
        keys.SetKeyValue<float>(Symbol(s.key), s.value);
        PropertySet::UpdatePropertyChanges();
        EXPECT_EQ(light->mMinDistance, s.wantMin) << s.key << " " << s.value;
        EXPECT_EQ(light->mMaxDistance, s.wantMax) << s.key << " " << s.value;
    }
}

TEST_F(LightInstanceTest, WorldPositionByTypeAndTheCachedTransform)
{
    const float halfTurn = 1.5707964f;  // about y: forward (0, 0, 1) turns to (1, 0, 0)
    const struct {
        int type;
        Quaternion rotation;
        Vector3 want;
    } cases[] = {
        {LightType::eDirectional, Quaternion(), Vector3(2, 3, 4 - 1000)},  // 1000 behind, along -z
        {LightType::eDirectional, Quaternion(Vector3(0, 1, 0), halfTurn), Vector3(2 - 1000, 3, 4)},
        {LightType::ePointLight, Quaternion(Vector3(0, 1, 0), halfTurn), Vector3(2, 3, 4)},
        {LightType::eLocalAmbient, Quaternion(), Vector3(2, 3, 4)},
        {LightType::eDirectionalShadows, Quaternion(), Vector3(0, 0, 0)},
        {LightType::ePointShadows, Quaternion(), Vector3(0, 0, 0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "Light" + std::to_string(n++);
        LightInstance* light = NewLight(name.c_str(), LightKeys{.type = c.type});
        light->GetAgent()->mpNode->SetWorldTransform(Transform(c.rotation, Vector3(2, 3, 4)));
        const Vector3 got = light->GetWorldPosition();
        EXPECT_NEAR(got.x, c.want.x, 1e-3f) << c.type;
        EXPECT_NEAR(got.y, c.want.y, 1e-3f) << c.type;
        EXPECT_NEAR(got.z, c.want.z, 1e-3f) << c.type;
    }

    // Moving the agent (through its parent) only marks the light; the next read refreshes it.
    LightInstance* lamp = NewLight("Lamp", LightKeys{.position = Vector3(1, 0, 0)});
    EXPECT_EQ(lamp->GetWorldPosition(), Vector3(1, 0, 0));
    EXPECT_FALSE(lamp->mbWorldTransformDirty);
    Agent* holder = NewAgent("Holder", mpScene);
    lamp->GetAgent()->mpNode->AttachTo(holder->mpNode, false);
    EXPECT_EQ(lamp->GetWorldPosition(), Vector3(1, 0, 0));
    holder->mpNode->SetWorldTransform(Transform(Quaternion(), Vector3(0, 5, 0)));
    EXPECT_TRUE(lamp->mbWorldTransformDirty);
    EXPECT_EQ(lamp->mWorldTransform.mTrans, Vector3(1, 0, 0));
    EXPECT_EQ(lamp->GetWorldPosition(), Vector3(1, 5, 0));
    EXPECT_FALSE(lamp->mbWorldTransformDirty);
}

TEST_F(LightInstanceTest, GroupsJoinedLeftAndMadeOnDemand)
{
    LightInstance* light = NewLight("Lamp");
    LightGroup* fallback = mpScene->GetLightGroup(Symbol("default"), false);
    ASSERT_TRUE(Holds(fallback, light));

    Set<String, std::less<String>> groups;
    groups.insert(String("porch"));
    Runtime(light).SetKeyValue<Set<String, std::less<String>>>(Symbol("Light Groups"), groups);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(Holds(fallback, light));
    EXPECT_TRUE(Holds(mpScene->GetLightGroup(Symbol("porch"), false), light));
    EXPECT_EQ(GroupNames(), (std::vector<Symbol>{Symbol("default"), Symbol("porch")}));

    // Leaving a group the scene no longer has skips it (and does not make it).
    mpScene->DeleteLightGroups();
    groups.clear();
    groups.insert(String("garden"));
    light->SetLightGroups(groups);
    EXPECT_EQ(GroupNames(), (std::vector<Symbol>{Symbol("garden")}));

    // Removing the light from a scene that lacks one of its groups makes that group, empty.
    mpScene->DeleteLightGroups();
    mpScene->RemoveLightInstance(light);
    EXPECT_EQ(GroupNames(), (std::vector<Symbol>{Symbol("garden")}));
    EXPECT_TRUE(mpScene->GetLightGroup(Symbol("garden"), false)->mLights.empty());
    EXPECT_TRUE(mpScene->mLightInstances.empty());
    mpScene->AddLightInstance(light);

    // The light's end leaves its groups and unbinds its keys.
    Ptr<Agent> agent = light->GetAgent();
    PropertySet& keys = Runtime(light);
    agent->DetatchNode();
    Agent::FreeAgent(agent);
    EXPECT_TRUE(mpScene->GetLightGroup(Symbol("garden"), false)->mLights.empty());
    EXPECT_TRUE(mpScene->mLightInstances.empty());
    keys.SetKeyValue<float>(Symbol("Light Intensity"), 2.0f);
    PropertySet::UpdatePropertyChanges();  // nothing left to call
}

// A scene that is shutting down has deleted its groups: lights going then make none again.
TEST_F(LightInstanceTest, LightsLeavingAShuttingDownSceneMakeNoGroups)
{
    Ptr<Agent> agent = NewLightAgent("Lamp", LightKeys{.groups = {"default", "porch"}});
    mpScene->DeleteLightGroups();
    mpScene->mbShuttingDown = true;
    agent->DetatchNode();
    Agent::FreeAgent(agent);
    mpScene->mbShuttingDown = false;
    EXPECT_TRUE(GroupNames().empty());
}

TEST_F(LightInstanceTest, LightCamerasNamedPlacedAndLimitedToEight)
{
    const Transform pose(Quaternion(Vector3(1, 0, 0), 0.5f), Vector3(3, 8, -2));
    LightInstance* sun = NewLight("Sun", LightKeys{.type = LightType::eDirectionalShadows});
    sun->GetAgent()->mpNode->SetWorldTransform(pose);
    EXPECT_TRUE(sun->UpdateLightCamera(12));
    EXPECT_EQ(sun->GetNumLightCameras(), 8);
    for (int i = 0; i < 8; ++i) {
        Camera* camera = sun->GetLightCameraNum(i);
        ASSERT_NE(camera, nullptr) << i;
        EXPECT_EQ(camera->GetAgent()->GetName(), String(("SunLIGHT_CAM_" + std::to_string(i)).c_str()));
        EXPECT_TRUE(camera->mbOrthoCamera);
        EXPECT_EQ(camera->mHFOV, 180.0f);
        const Transform& placed = camera->GetAgent()->mpNode->GetGlobalTransform();
        EXPECT_NEAR((placed.mTrans - pose.mTrans).Length(), 0.0f, 1e-5f);
    }
    EXPECT_EQ(Agent::FindAgent(Symbol("SunLIGHT_CAM_8")), nullptr);
    EXPECT_EQ(sun->mpLightCamera, nullptr);
    // Asked directly for more than eight, the light still keeps eight.
    EXPECT_TRUE(sun->CreateLightCamera(12));
    EXPECT_EQ(sun->GetNumLightCameras(), 8);

    // Indexes outside 0..7, below 0 too, read as nothing and set nothing.
    for (int index : {-1, 8, -100}) {
        EXPECT_EQ(sun->GetLightCameraNum(index), nullptr) << index;
        sun->SetLightCameraVisible(index, true);
        EXPECT_FALSE(sun->GetLightCameraVisible(index)) << index;
    }
    sun->SetLightCameraVisible(3, true);
    EXPECT_TRUE(sun->GetLightCameraVisible(3));
    EXPECT_FALSE(sun->GetLightCameraVisible(2));
    sun->SetAllCameraVisible();
    EXPECT_TRUE(sun->GetLightCameraVisible(0) && sun->GetLightCameraVisible(7));

    // Zero cameras: the single one, named without an index, perspective for a point light.
    LightInstance* lamp = NewLight("Lamp", LightKeys{.position = Vector3(1, 1, 1)});
    EXPECT_TRUE(lamp->UpdateLightCamera(0));
    ASSERT_NE(lamp->mpLightCamera, nullptr);
    EXPECT_EQ(lamp->mpLightCamera->GetAgent()->GetName(), String("LampLIGHT_CAM_"));
    EXPECT_FALSE(lamp->mpLightCamera->mbOrthoCamera);
    EXPECT_EQ(lamp->mpLightCamera->GetAgent()->mpNode->GetGlobalTransform().mTrans, Vector3(1, 1, 1));
    EXPECT_EQ(lamp->GetNumLightCameras(), 0);
    EXPECT_EQ(lamp->GetLightCameraNum(0), nullptr);
}

// A camera agent that cannot become a camera leaves its entry empty: the update fails there.
TEST_F(LightInstanceTest, LightCameraThatCannotBeMadeFailsTheUpdate)
{
    LightInstance* sun = NewLight("Sun", LightKeys{.type = LightType::ePointShadows});
    mRuntimeSets.mbGive = false;
    EXPECT_FALSE(sun->UpdateLightCamera(2));
    EXPECT_EQ(sun->GetLightCameraNum(0), nullptr);
    EXPECT_FALSE(sun->UpdateLightCamera(0));
    EXPECT_EQ(sun->mpLightCamera, nullptr);
}

TEST_F(LightInstanceTest, LightTypeFromTextAndBadKeys)
{
    const struct {
        const char* text;
        int want;  // -1: refused, the value kept
    } texts[] = {{"Directional", 0},
                 {"point light", 1},
                 {"LOCAL AMBIENT LIGHT", 2},
                 {"Directional Casting Shadows", 3},
                 {"point casting shadows", 4},
                 {"Spotlight", -1},
                 {"Point", -1},
                 {"", -1}};
    for (const auto& t : texts) {
        LightType type;
        type.mLightType = 2;
        String text(t.text);
        const MetaOpResult result =
            PerformMetaOperation(&type, MetaClassDescription_Typed<LightType>::GetMetaClassDescription(), nullptr,
                                 eMetaOpFromString, Meta::MetaOperation_FromString, &text);
        EXPECT_EQ(result, t.want < 0 ? eMetaOp_Fail : eMetaOp_Succeed) << t.text;
        EXPECT_EQ(type.mLightType, t.want < 0 ? 2 : t.want) << t.text;
    }

    // Missing keys leave the starting values; keys of another class are ignored.
    Handle<PropertySet> bare = NewSet("bare.prop", {mLightModule});
    PropertySet& set = *bare.ObjectPointer();
    set.SetKeyValue<String>(Symbol("Light Intensity"), String("bright"));
    set.SetKeyValue<float>(Symbol("Light Type"), 1.0f);
    set.SetKeyValue<int>(Symbol("Light Groups"), 3);
    Agent* agent = NewAgent("Bare", mpScene, {bare});
    Agent::SetupNewAgents();
    LightInstance* light = GetAgentModule<LightInstance>(*agent);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->mIntensity, 1.0f);
    EXPECT_EQ(light->GetType(), LightType::eDirectional);
    EXPECT_TRUE(light->GetGroups().empty());
    EXPECT_EQ(light->mColor, Color(0, 0, 0, 1));
    EXPECT_EQ(light->mMaxDistance, 2.0f);
    EXPECT_EQ(light->mMinDistance, 1.0f);
    EXPECT_FALSE(light->IsOn());
    EXPECT_EQ(mpScene->GetLightGroup(Symbol("default"), false), nullptr);
}

}  // namespace
