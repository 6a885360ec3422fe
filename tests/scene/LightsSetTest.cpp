// The lights set's choice of lights from a real scene's light groups, its variance bits and what
// it uploads, against the previous set of the pass. Expected values come from
// tools/fixtures/light_model.py --set, a numpy model of the formulas sharing nothing with the engine;
// the block between its BEGIN and END lines is its output, verbatim (tools/ci/check_fixtures.sh
// compares them).

#include "../effects/ParameterRecordingTestHelpers.h"
#include "LightTestHelpers.h"

#include "effects/ZqEffect.h"
#include "effects/ZqEffectParameters.h"
#include "effects/sets/ShaderParams.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "scene/render/SceneEffectServices.h"
#include "support/ServiceScope.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

// clang-format off
// BEGIN lights set golden (tools/fixtures/light_model.py --set)
const auto kSlotLight_0 = "Rimkey";
const auto kSlotPosition_0 = {-1.438276615812609f, 1.0f, 2.6327476856711183f, 1.0f};
const auto kSlotColor_0 = {0.2f, 0.4f, 0.6f, 0.0f};
const auto kSlotLight_1 = "Fill";
const auto kSlotPosition_1 = {1.7551651237807455f, 1.0f, 0.958851077208406f, 1.0f};
const auto kSlotColor_1 = {1.0f, 0.5f, 0.25f, 0.0f};
const auto kSlotLight_2 = "Back";
const auto kSlotPosition_2 = {-3.510330247561491f, 1.0f, -1.917702154416812f, 1.0f};
const auto kSlotColor_2 = {0.8999999999999999f, 0.8999999999999999f, 0.8999999999999999f, 0.0f};
const float kMinDistance[4] = {0.5f, 1.0f, 1.9995f, 0.0f};
const float kInvDelta[4] = {0.5f, 0.25f, 1000.0f, 1.0f};
const float kIntensity[4] = {1.0f, 2.0f, 1.5f, 1.2f};
const float kDynamic[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kSunDirection[4] = {2.9356347564056654e-17f, 1.0f, -5.373643377032895e-17f, 1.0f};
const float kSunColor[4] = {1.2f, 1.2f, 0.96f, 0.0f};
const float kAmbient[4] = {0.2f, 0.15000000000000002f, 0.12000000000000001f, 0.75f};
// END lights set golden
// clang-format on

// The material of the model: its light-group point (0, 1, 0) and radius, and its kind.
class LightingMaterial : public ShaderParams {
public:
    Vector3 GetLightGroupPosition() const override { return Vector3(0.0f, 1.0f, 0.0f); }
    float GetLightGroupRaius() const override { return 0.5f; }
    bool GetLightMapped() const override { return mbLightMapped; }
    bool GetSelfIlluminated() const override { return mbSelfIlluminated; }
    bool UseCartoonRendering() const override { return mbToon; }
    Color GetAmbientColor() const override { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
    bool mbLightMapped = false;
    bool mbSelfIlluminated = false;
    bool mbToon = false;
};

using zqtest::ParameterRecordingEffect;

// Compares element by element with a tolerance that grows with the expected value, so large golden
// values such as 1000 are not held to the absolute precision that values near zero are.
void ExpectFloats(const std::vector<float>& got, std::initializer_list<float> want, const char* what)
{
    // ASSERT_EQ returns from this void helper on a size mismatch, so the loop below never reads
    // past the end of got.
    ASSERT_EQ(got.size(), want.size()) << what;
    int i = 0;
    for (float w : want) {
        // Worked tolerance: for w = 0 the allowed error is 2e-5, and for w = 1000 it is 2e-5 *
        // 1001, about 0.02.
        EXPECT_NEAR(got[i], w, 2e-5f * (1.0f + std::fabs(w))) << what << " element " << i;
        ++i;
    }
}

// Four-element golden arrays are spread into an initializer list and checked by the overload
// above, so both kinds of expected value share one comparison.
void ExpectFloats(const std::vector<float>& got, const float (&want)[4], const char* what)
{
    ExpectFloats(got, {want[0], want[1], want[2], want[3]}, what);
}

// SetUp builds five lights and one statue in the scene "lights.scene". Every test then asks a
// fresh ZqEffectLightsInterface to choose lights for that statue.
class LightsSetTest : public zqtest::LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        ZqEffectParameters::Initialize();
        // The scene's ambient shows up in the expected ambients: the "static" case gives 0.5 +
        // 0.1, 0.5 + 0.05 and 0.5 + 0.02 (0.6, 0.55, 0.52), and the toon case gives this colour
        // alone.
        mpScene->mAmbientColor = Color(0.1f, 0.05f, 0.02f, 1.0f);
        using zqtest::LightKeys;
        // Makes a point light in both "default" and "static", so these four lights can be chosen
        // under either group. The type, on and dynamic keys keep the LightKeys defaults.
        const auto point = [](Vector3 p, Color c, float intensity, float dimmer, float near, float far) {
            return LightKeys{.position = p,
                             .intensity = intensity,
                             .dimmer = dimmer,
                             .color = c,
                             .minDistance = near,
                             .maxDistance = far,
                             .groups = {"default", "static"}};
        };
        // Seen from the statue at (2,0,3), Fill is 2 units off in x, Back 4 in x and Far 17 in z,
        // each also 1 up in y. That is the order the slots take once Rimkey is off.
        NewLight("Fill", point(Vector3(4, 1, 3), Color(1, 0.5f, 0.25f, 1), 2.0f, 0.5f, 1.0f, 5.0f));
        mpRimkey = NewLight("Rimkey", point(Vector3(2, 1, 6), Color(0.2f, 0.4f, 0.6f, 1), 1.0f, 1.0f, 0.5f, 2.5f));
        // Back's range from 1.9995 to 2.0 is only 0.0005 wide. Its min distance reappears
        // unchanged as the third element of kMinDistance.
        NewLight("Back", point(Vector3(-2, 1, 3), Color(0.3f, 0.3f, 0.3f, 1), 1.5f, 2.0f, 1.9995f, 2.0f));
        NewLight("Far", point(Vector3(2, 1, 20), Color(1, 1, 1, 1), 1.0f, 1.0f, 1.0f, 2.0f));
        // The only directional and only dynamic light, in "default" and "sunlit". The 1 that ends
        // kDynamic belongs to it, in the fourth slot, while the point lights give 0.
        LightInstance* sun = NewLight("Sun", LightKeys{.type = LightType::eDirectional,
                                                       .intensity = 1.2f,
                                                       .color = Color(1, 1, 0.8f, 1),
                                                       .dynamic = true,
                                                       .groups = {"default", "sunlit"}});
        // A quarter turn about x (1.5707964 radians), placed after NewLight because NewLightAgent
        // sets the identity rotation.
        sun->GetAgent()->mpNode->SetWorldTransform(
            Transform(Quaternion(Vector3(1, 0, 0), 1.5707964f), Vector3(0, 10, 0)));
        // A local ambient light that is only in "default", through the LightKeys default groups,
        // so the "static" group has no local ambient light.
        NewLight("Amb", LightKeys{.type = LightType::eLocalAmbient,
                                  .position = Vector3(2, 2, 3),
                                  .intensity = 0.5f,
                                  .color = Color(0.2f, 0.2f, 0.2f, 1)});
        // Made without a class set, so the statue is only something to light. The half-radian turn
        // about y is what the lights are measured against.
        mpStatue = NewAgent("Statue", mpScene);
        mpStatue->mpNode->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), 0.5f), Vector3(2, 0, 3)));
    }
    void TearDown() override { LightTest::TearDown(); }
    // An empty slot gives "", which is why the expected first slot is "" where no point light is
    // chosen.
    static std::string Name(ZqEffectLight* light)
    {
        return light ? static_cast<LightInstance*>(light)->GetAgent()->GetName().c_str() : "";
    }
    static std::vector<std::string> Slots(const ZqEffectLightsInterface& set)
    {
        // Three point-light slots in order, then the directional slot, matching the order of the
        // expected vectors.
        return {Name(set.mpPointLights[0]), Name(set.mpPointLights[1]), Name(set.mpPointLights[2]),
                Name(set.mpDirectionalLight)};
    }
    // Marks every effect parameter as wanted, so whether a value is uploaded depends only on the
    // comparison with the previous set.
    static ZqEffectParameters All()
    {
        ZqEffectParameters all;
        for (int p = 0; p < kEffectParameterCount; ++p)
            all.SetParameter(p);
        return all;
    }

    SceneEffectServices mEffectServices;
    // Declared after mEffectServices so the services exist before the scope installs them, and the
    // scope is destroyed before they are.
    zqtest::ServiceScope<EffectSceneServices> mEffectServicesScope{&mEffectServices};
    LightInstance* mpRimkey = nullptr;
    Agent* mpStatue = nullptr;
    LightingMaterial mMaterial;
    ParameterRecordingEffect mEffect;
};

TEST_F(LightsSetTest, ChoosesTheNearestWithTheKeyLightFirstAndUploadsThem)
{
    ZqEffectLightsInterface set;
    // The 0.75 passed here comes back as the alpha of the uploaded ambient, the last element of
    // kAmbient.
    set.SetLightsForAgent(mpStatue, mMaterial, 0.75f, Symbol("default"), false, nullptr);
    EXPECT_EQ(Slots(set), (std::vector<std::string>{kSlotLight_0, kSlotLight_1, kSlotLight_2, "Sun"}));
    EXPECT_EQ(set.mData.mpHashLights[0], set.mpPointLights[0]);
    EXPECT_EQ(set.mData.mpLightGroup, mpScene->GetLightGroup(Symbol("default"), false));
    // mVariance is read only after Commit. Point lights and a sun on a material that is not
    // light-mapped, toon or self-illuminated give 0.
    set.Commit();
    EXPECT_EQ(set.mVariance, 0u);

    // With no previous set, every wanted parameter is uploaded, so all thirteen golden vectors can
    // be checked.
    set.Apply(&mEffect, All(), nullptr);
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight0Position], kSlotPosition_0, "position 0");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight1Position], kSlotPosition_1, "position 1");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight2Position], kSlotPosition_2, "position 2");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight0Color], kSlotColor_0, "colour 0");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight1Color], kSlotColor_1, "colour 1");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight2Color], kSlotColor_2, "colour 2");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightMinDistance], kMinDistance, "min distance");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightInvDeltaDistance], kInvDelta, "inverse range");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightIntensity], kIntensity, "intensity");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightLightMapSpecularOnly], kDynamic, "dynamic");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightDirDirection], kSunDirection, "sun direction");
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightDirColor], kSunColor, "sun colour");
    ExpectFloats(mEffect.mValues[eEffectParameter_sAmbientLightColor], kAmbient, "ambient");

    // Against a previous set with the same lights only positions and the vectors go up again.
    ZqEffectLightsInterface next = set;
    mEffect.mValues.clear();
    next.Apply(&mEffect, All(), &set);
    for (EffectParameters p :
         {eEffectParameter_sLight0Color, eEffectParameter_sLight1Color, eEffectParameter_sLight2Color,
          eEffectParameter_sLightDirColor, eEffectParameter_sAmbientLightColor})
        EXPECT_FALSE(mEffect.Has(p)) << p;
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sLight2Position));
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sLightIntensity));

    // One slot changed: only its colour goes up.
    std::swap(next.mpPointLights[1], next.mpPointLights[2]);
    mEffect.mValues.clear();
    next.Apply(&mEffect, All(), &set);
    // Slot 1 now holds Back, so it carries Back's colour from the golden block.
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight1Color], kSlotColor_2, "colour 1 after the swap");
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sLight2Color));
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sLight0Color));
}

// The choice stands until the group counts a change or the agent moves.
TEST_F(LightsSetTest, ChoosesAgainOnlyAfterAChangeOrAMove)
{
    ZqEffectLightsInterface set;
    LightGroup* group = mpScene->GetLightGroup(Symbol("default"), false);
    // Counts whatever changes have built up so far, so that only Rimkey's switch-off below is left
    // for the second PeriodicCall to count.
    group->PeriodicCall();
    set.SetLightsForAgent(mpStatue, mMaterial, 1.0f, Symbol("default"), false, nullptr);
    const std::vector<std::string> first = Slots(set);
    ASSERT_EQ(first[0], "Rimkey");

    // Switches Rimkey off through its runtime property set. UpdatePropertyChanges passes the
    // change on, but the set keeps its choice until the group counts it.
    Runtime(mpRimkey).SetKeyValue<bool>(Symbol("Light Turned On"), false);
    PropertySet::UpdatePropertyChanges();
    set.SetLightsForAgent(mpStatue, mMaterial, 1.0f, Symbol("default"), false, nullptr);
    EXPECT_EQ(Slots(set), first);  // no change counted yet

    group->PeriodicCall();
    set.SetLightsForAgent(mpStatue, mMaterial, 1.0f, Symbol("default"), false, nullptr);
    EXPECT_EQ(Slots(set), (std::vector<std::string>{"Fill", "Back", "Far", "Sun"}));

    // Moving the agent to the far light brings it first.
    mpStatue->mpNode->SetWorldTransform(Transform(Quaternion(), Vector3(2, 0, 19)));
    // At (2,0,19) the statue is 1 unit in z from Far, so the move alone makes Far the first slot.
    set.SetLightsForAgent(mpStatue, mMaterial, 1.0f, Symbol("default"), false, nullptr);
    EXPECT_EQ(Slots(set)[0], "Far");

    // A group the scene lacks leaves the set as it was.
    const std::vector<std::string> before = Slots(set);
    // The old slots stay, but the group pointer is cleared. Commit is still called on the set in
    // that state.
    set.SetLightsForAgent(mpStatue, mMaterial, 1.0f, Symbol("nowhere"), false, nullptr);
    EXPECT_EQ(Slots(set), before);
    EXPECT_EQ(set.mData.mpLightGroup, nullptr);
    set.Commit();
}

TEST_F(LightsSetTest, VarianceAndAmbientByMaterial)
{
    // Each case sets the three material flags, chooses lights for one group and checks the
    // variance bits, the first slot and the ambient.
    const struct {
        const char* group;
        bool lightMapped, selfIlluminated, toon;
        uint32_t variance;
        const char* firstSlot;
        Color ambient;  // worked by hand from the lights of SetUp and the scene's ambient
    } cases[] = {
        // only the sun: one directional light, even when light-mapped
        {"sunlit", true, false, false, 0x4, "", Color(0, 0, 0, 0.5f)},
        // three static point lights on a light map
        {"static", true, false, false, 0x1, "Rimkey", Color(0, 0, 0, 0.5f)},
        // self-illuminated without a light map: no lights, white
        {"default", false, true, false, 0x8, "", Color(1, 1, 1, 0.5f)},
        // toon: the two nearest, and the scene's ambient alone
        {"default", false, false, true, 0x2, "Rimkey", Color(0.1f, 0.05f, 0.02f, 0.5f)},
        // no local ambient light in the group: the material's ambient plus the scene's
        {"static", false, false, false, 0, "Rimkey", Color(0.6f, 0.55f, 0.52f, 0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.lightMapped ? " light-mapped" : "") +
                     (c.selfIlluminated ? " self-illuminated" : "") + (c.toon ? " toon" : ""));
        mMaterial.mbLightMapped = c.lightMapped;
        mMaterial.mbSelfIlluminated = c.selfIlluminated;
        mMaterial.mbToon = c.toon;
        ZqEffectLightsInterface set;
        // The 0.5 passed here is the ambient alpha expected in every case.
        set.SetLightsForAgent(mpStatue, mMaterial, 0.5f, Symbol(c.group), false, nullptr);
        set.Commit();
        EXPECT_EQ(set.mVariance, c.variance);
        EXPECT_EQ(Slots(set)[0], c.firstSlot);
        const Color& a = set.mData.mAmbientColor;
        EXPECT_NEAR(a.r, c.ambient.r, 1e-6f);
        EXPECT_NEAR(a.g, c.ambient.g, 1e-6f);
        EXPECT_NEAR(a.b, c.ambient.b, 1e-6f);
        // Compared exactly, because the alpha is expected to be the 0.5 that was passed in, not a
        // computed value.
        EXPECT_EQ(a.a, c.ambient.a);
    }
}

}  // namespace
