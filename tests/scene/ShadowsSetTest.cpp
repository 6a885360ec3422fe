// The shadows parameter set over a real scene's lights and light cameras: what it gathers from the
// scene's shadow-light manager, its variance bits and hash, and what Apply uploads per shadow slot.
//
// Expected values: the variance bits are typed from the table of visible-map counts; the hashes of
// a set without pointers come from tools/fixtures/shadow_model.py --hash (the block between its BEGIN
// and END lines is its output, verbatim); the uploaded matrices and directions are checked by what
// they must do (a world point taken through the viewer's view and the uploaded matrix lands where
// the light camera's view and projection put it, y flipped; the uploaded direction turned back by
// the agent's rotation, or the local matrix, is the light camera's forward direction).

#include "../effects/ParameterRecordingTestHelpers.h"
#include "LightTestHelpers.h"

#include "effects/ZqEffect.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "effects/sets/ZqEffectShadowsInterface.h"
#include "render/device/ZqRenderTarget.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// clang-format off
// BEGIN shadows set hash golden (tools/fixtures/shadow_model.py --hash)
constexpr uint32_t kHashWithFlag = 0x59332743u;
constexpr uint32_t kHashWithoutFlag = 0x33B22E8Au;
// END shadows set hash golden
// clang-format on

using zqtest::ParameterRecordingEffect;

Vector4 Times(const Vector4& v, const Matrix4& m) { return v * m; }

void ExpectNear(const Vector4& got, const Vector4& want, const char* what)
{
    const float tolerance = 1e-3f * (1.0f + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
    EXPECT_NEAR(got.w, want.w, tolerance) << what;
}

class ShadowsSetTest : public zqtest::LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        mSavedQuality = ZqAfterEffectManager::mShadowQuality;
        ZqAfterEffectManager::mShadowQuality = 0;
        mpScene->mpShadowLightManager = &mManager;
        mpStatue = NewAgent("Statue", mpScene);
        mpStatue->mpNode->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), 0.7f), Vector3(1, 0, 2)));
    }
    void TearDown() override
    {
        mpScene->mpShadowLightManager = nullptr;
        ZqAfterEffectManager::mShadowQuality = mSavedQuality;
        LightTest::TearDown();
    }

    // A directional shadow light with `cameras` light cameras, each turned and moved apart and
    // given an orthographic volume of its own.
    LightInstance* NewShadowLight(const char* name, int cameras)
    {
        LightInstance* light = NewLight(
            name,
            zqtest::LightKeys{.type = LightType::eDirectionalShadows, .position = Vector3(0, 8, 0), .intensity = 2.5f});
        EXPECT_TRUE(light->UpdateLightCamera(cameras));
        for (int i = 0; i < cameras; ++i) {
            Camera* camera = light->GetLightCameraNum(i);
            const Quaternion turn = Quaternion(Vector3(1, 0, 0), 1.2f + 0.1f * i) * Quaternion(Vector3(0, 1, 0), 0.3f);
            camera->GetAgent()->mpNode->SetWorldTransform(Transform(turn, Vector3(0.5f * i, 9, -3)));
            camera->SetOrthoParameters(-4.0f - i, 5.0f, -3.0f, 6.0f + i, 1.0f, 30.0f);
            camera->mShadowStrength = 0.4f + 0.1f * i;
        }
        return light;
    }
    // Gives the light a record holding `count` maps.
    void GiveMaps(LightInstance* light, int count)
    {
        ZqShadowLight& record = mManager.GetShadowLight(light);
        record.mpLight = light;
        for (int i = 0; i < count; ++i) {
            mTargets.push_back(std::make_unique<ZqRenderTarget>());
            record.mShadowMaps.push_back(mTargets.back().get());
        }
    }
    Camera* NewViewer()
    {
        Agent* agent = NewAgent("Viewer", mpScene, {NewSet("viewer.prop", {mCameraModule})});
        Agent::SetupNewAgents();
        agent->mpNode->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), -0.5f), Vector3(-3, 2, -6)));
        return GetAgentModule<Camera>(*agent);
    }

    ZqRenderShadowLightManager mManager;
    std::vector<std::unique_ptr<ZqRenderTarget>> mTargets;
    Agent* mpStatue = nullptr;
    int mSavedQuality = 1;
};

TEST_F(ShadowsSetTest, GathersLightsWithMapsAndTheirVisibleFlags)
{
    ZqEffectShadowsInterface set;
    EXPECT_FALSE(set.SetShadowsForAgent(mpStatue, nullptr, false, false, nullptr));  // no records

    LightInstance* mapped = NewShadowLight("Sun", 3);
    LightInstance* bare = NewShadowLight("Moon", 1);
    GiveMaps(mapped, 3);
    GiveMaps(bare, 0);  // a record without maps takes no entry
    mapped->SetLightCameraVisible(1, true);

    struct Case {
        bool mAllVisible;
        bool mVisible[3];
        uint32_t mVariance;
    };
    for (const Case& c : {Case{false, {false, true, false}, 0x800u}, Case{true, {true, true, true}, 0x200u}}) {
        SCOPED_TRACE(c.mAllVisible);
        ZqEffectShadowsInterface set;
        ASSERT_TRUE(set.SetShadowsForAgent(mpStatue, nullptr, c.mAllVisible, false, nullptr));
        ASSERT_EQ(set.mShadowLightCount, 1);
        const ZqEffectShadowsInterface::ShadowLightEntry& entry = set.mEntries[0];
        EXPECT_EQ(entry.mpLight, mapped);
        ASSERT_EQ(entry.mShadowMapCount, 3);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(entry.mpShadowMaps[j], &mManager.GetShadowLight(mapped).mShadowMaps[j]->mTexture);
            EXPECT_EQ(entry.mbVisible[j], c.mVisible[j]) << j;
        }
        set.Commit();
        EXPECT_EQ(set.mVariance, c.mVariance);
    }

    // Another scene's agent, and an agent without a scene, get nothing.
    ZqEffectShadowsInterface other;
    EXPECT_FALSE(other.SetShadowsForAgent(nullptr, nullptr, true, false, nullptr));
    EXPECT_EQ(other.mShadowLightCount, 0);
}

// Only eight lights take entries, however many have maps (the table has eight).
TEST_F(ShadowsSetTest, NineMappedLightsFillEightEntries)
{
    char keys[9];
    for (char& key : keys) {
        ZqShadowLight& record = mManager.GetShadowLight(reinterpret_cast<LightInstance*>(&key));
        record.mShadowMaps.assign(9, nullptr);  // a ninth map is left out too
    }
    ZqEffectShadowsInterface set;
    ASSERT_TRUE(set.SetShadowsForAgent(mpStatue, nullptr, true, false, nullptr));
    EXPECT_EQ(set.mShadowLightCount, 8);
    EXPECT_EQ(set.mEntries[7].mpLight, reinterpret_cast<LightInstance*>(&keys[7]));
    EXPECT_EQ(set.mEntries[7].mShadowMapCount, 8);
    set.Commit();
    EXPECT_EQ(set.mVariance, 0u);  // 64 visible maps select no variant
}

TEST_F(ShadowsSetTest, VarianceFollowsTheVisibleCount)
{
    struct Case {
        int mVisible;  // spread over three entries, with invisible maps between
        int mQuality;
        uint32_t mVariance;
    };
    const Case cases[] = {{0, 0, 0u},      {0, 1, 0x8000u}, {1, 0, 0x800u},  {2, 0, 0x400u},
                          {3, 1, 0x8200u}, {4, 0, 0x100u},  {5, 0, 0x80u},   {6, 0, 0x40u},
                          {7, 0, 0x20u},   {8, 0, 0u},      {9, 1, 0x8000u}, {12, 0, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mVisible);
        ZqAfterEffectManager::mShadowQuality = c.mQuality;
        ZqEffectShadowsInterface set;
        set.mShadowLightCount = 3;
        for (int k = 0; k < c.mVisible; ++k) {
            ZqEffectShadowsInterface::ShadowLightEntry& entry = set.mEntries[k % 3];
            entry.mbVisible[entry.mShadowMapCount] = true;
            entry.mShadowMapCount += 2;  // every other map hidden
        }
        set.mEntries[3].mShadowMapCount = 1;  // an entry out of use counts nothing
        set.mEntries[3].mbVisible[0] = true;
        set.Commit();
        EXPECT_EQ(set.mVariance, c.mVariance);
    }
}

TEST_F(ShadowsSetTest, HashCoversTheFieldsButNotTheLights)
{
    auto make = [](bool flag) {
        ZqEffectShadowsInterface set;
        set.mShadowLightCount = 2;
        set.mbUseLocalMatrix = flag;
        for (int i = 0; i < 16; ++i)
            set.mLocalMatrix.m[i / 4][i % 4] = float(i) + 0.5f;
        set.mEntries[0].mShadowMapCount = 3;
        set.mEntries[0].mbVisible[0] = set.mEntries[0].mbVisible[2] = true;
        set.mEntries[7].mShadowMapCount = 8;
        for (bool& visible : set.mEntries[7].mbVisible)
            visible = true;
        return set;
    };
    ZqEffectShadowsInterface with = make(true), without = make(false);
    with.Commit();
    without.Commit();
    EXPECT_EQ(with.mHash, kHashWithFlag);
    EXPECT_EQ(without.mHash, kHashWithoutFlag);

    ZqEffectShadowsInterface otherLight = make(true);
    otherLight.mEntries[0].mpLight = reinterpret_cast<LightInstance*>(&otherLight);
    otherLight.Commit();
    EXPECT_EQ(otherLight.mHash, with.mHash);
    EXPECT_TRUE(otherLight.HashedWordsEqual(with));
}

// Map 0 hidden, map 1 visible: map 1 takes slot 0 and nothing goes to slot 1. Then the same with
// a local matrix.
TEST_F(ShadowsSetTest, ApplyFillsOneSlotPerVisibleMap)
{
    LightInstance* light = NewShadowLight("Sun", 2);
    GiveMaps(light, 2);
    light->SetLightCameraVisible(1, true);
    Camera* viewer = NewViewer();
    Camera* lightCamera = light->GetLightCameraNum(1);
    const Vector3 forward = lightCamera->GetAgent()->mpNode->Forward();
    const Transform statue = mpStatue->mpNode->GetGlobalTransform();

    Matrix4 local;
    MatrixTransformation(&local, Vector3(2.0f, 0.5f, 1.0f), Quaternion(Vector3(1, 1, 0), 0.6f), Vector3(1, 2, 3));

    for (bool useLocal : {false, true}) {
        SCOPED_TRACE(useLocal);
        ZqEffectShadowsInterface set;
        ASSERT_TRUE(set.SetShadowsForAgent(mpStatue, viewer, false, useLocal, &local));
        set.Commit();
        ParameterRecordingEffect effect;
        set.Apply(&effect, effect.GetNeededParameters(), nullptr);

        // A world point through the viewer's view and the slot matrix lands in the light camera's
        // clip space with y flipped.
        const Matrix4 view = viewer->GetViewMatrix();
        const Matrix4 lightView = lightCamera->GetViewMatrix();
        const Matrix4 lightProjection = lightCamera->GetProjectionMatrix();
        const Matrix4 slot = effect.GetMatrix(eEffectParameter_sLightDirShadow0Matrix);
        for (const Vector4& world : {Vector4(1, 2, 3, 1), Vector4(-4, 0.5f, 7, 1)}) {
            Vector4 want = Times(Times(world, lightView), lightProjection);
            want.y = -want.y;
            ExpectNear(Times(Times(world, view), slot), want, "shadow matrix");
        }
        EXPECT_EQ(effect.GetMatrix(eEffectParameter_sLightDirShadow0ViewMatrix), lightView);
        ASSERT_EQ(effect.mValues.count(eEffectParameter_sLightDirShadow0Intensity), 1u);
        EXPECT_FLOAT_EQ(effect.mValues[eEffectParameter_sLightDirShadow0Intensity][0], 0.5f * 2.5f);
        EXPECT_EQ(effect.mTextures[eEffectParameter_sShadowMap], set.mEntries[0].mpShadowMaps[1]);

        // Turned back into the world, the direction is the light camera's forward direction.
        const std::vector<float>& d = effect.mValues[eEffectParameter_sLightDirShadow0Direction];
        ASSERT_EQ(d.size(), 4u);
        EXPECT_EQ(d[3], 1.0f);
        Vector4 back;
        if (useLocal) {
            Matrix4 world;
            MatrixTransformation(&world, 1.0f, statue.mRot, statue.mTrans);
            back = Times(Vector4(d[0], d[1], d[2], 0.0f), local * world);
        } else {
            const Vector3 turned = Vector3(d[0], d[1], d[2]) * statue.mRot;
            back = Vector4(turned.x, turned.y, turned.z, 0.0f);
        }
        ExpectNear(back, Vector4(forward.x, forward.y, forward.z, 0.0f), "direction");

        for (int p : {eEffectParameter_sLightDirShadow0Matrix + 1, eEffectParameter_sLightDirShadow0Intensity + 1,
                      eEffectParameter_sLightDirShadow0Direction + 1, eEffectParameter_sLightDirShadow0ViewMatrix + 1})
            EXPECT_EQ(effect.mValues.count(p), 0u) << p;
        EXPECT_EQ(effect.mTextures.count(eEffectParameter_sShadowMap + 1), 0u);
    }

    // Without an agent nothing is set.
    ZqEffectShadowsInterface empty;
    ParameterRecordingEffect effect;
    empty.Apply(&effect, effect.GetNeededParameters(), nullptr);
    EXPECT_TRUE(effect.mValues.empty() && effect.mTextures.empty());
}

// Nine visible maps over two lights: the ninth takes no slot (slot 8's matrix would land on the
// view matrix of slot 0).
TEST_F(ShadowsSetTest, ApplyStopsAtEightSlots)
{
    LightInstance* first = NewShadowLight("Sun", 8);
    LightInstance* second = NewShadowLight("Moon", 1);
    GiveMaps(first, 8);
    GiveMaps(second, 1);
    ZqEffectShadowsInterface set;
    ASSERT_TRUE(set.SetShadowsForAgent(mpStatue, NewViewer(), true, false, nullptr));
    set.Commit();
    ParameterRecordingEffect effect;
    set.Apply(&effect, effect.GetNeededParameters(), nullptr);
    EXPECT_EQ(effect.mTextures.size(), 8u);
    LightInstance* slotZero = set.mEntries[0].mpLight;
    EXPECT_EQ(effect.GetMatrix(eEffectParameter_sLightDirShadow0ViewMatrix),
              slotZero->GetLightCameraNum(0)->GetViewMatrix());
    EXPECT_EQ(effect.mValues.count(eEffectParameter_sLightDirShadow0Direction + 8), 0u);
}

}  // namespace
