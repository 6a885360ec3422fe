// The Chore collection's readers and setters from Lua on chores of tools/fixtures/make_chore_fixtures.py
// in the object cache: the agent list keyed from 0, the length, an agent removed, the default remap
// (pairs only for an even count), the attachment members (the rotations against numpy's float32
// evaluation of the same Euler formula), a control value removed (and an index outside the
// resources left alone), one voice of a chore agent switched on by the engine's random source,
// and the chore a controller plays.

#include "animated_values/AnimationMixer.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "animation/ProceduralLookAt.h"
#include "core/math/Random.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "support/MemoryFileSysScope.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class FixedRandom : public RandomSource {
public:
    uint32_t NextInt() override { return mValue; }
    uint32_t mValue = 0;
};

class LuaChoreEditTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name : {"v1.chore", "curves.chore", "voices.chore"})
            AddFile(name, zqtest::MemoryFileSysScope::ReadFixture(std::string("chore/") + name));
        mpScene = NewScene("stage.scene");
        NewAgent("Guy", mpScene);
    }
    void TearDown() override
    {
        Random::Install(nullptr);
        Chore::SetAgentRemap(nullptr);
        ScriptManager::Shutdown();
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            controller->UnlockLockedResources();
        SceneTest::TearDown();
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        for (PlaybackController* controller : all)
            delete controller;
    }
    std::string Run(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    Chore* Loaded(const char* name)
    {
        mHandles.emplace_back(String(name));
        return mHandles.back().ObjectPointer();
    }
    ChoreAgent::Attachment& AttachmentOf(const char* chore, const char* agent)
    {
        Chore* c = Loaded(chore);
        return c->GetAgent(c->FindAgent(agent))->mAttachment;
    }

    Scene* mpScene = nullptr;
    std::vector<Handle<Chore>> mHandles;
};

TEST_F(LuaChoreEditTest, AgentsLengthAndRemoval)
{
    const struct {
        const char* mCode;
        const char* mResult;
    } cases[] = {
        {"local t = ChoreGetAgents('v1') return t[0], t[1], t[2], ChoreGetAgents('missing')", "Cube,Sun,nil,nil"},
        {"return ChoreGetLength('v1.chore'), ChoreGetLength('missing')", "3,0"},
        {"return ChoreSetLength('v1', 5), ChoreGetLength('v1'), ChoreSetLength('missing', 1)", "true,5,false"},
        // None: the latest block end of the resources.
        {"return ChoreSetLength('v1', 0), ChoreGetLength('v1')", "true,2.75"},
        {"return ChoreRemoveAgent('v1', 'sun'), ChoreRemoveAgent('v1', 'Sun'), ChoreRemoveAgent('missing', 'Cube')",
         "true,false,false"},
        {"local t = ChoreGetAgents('v1') return t[0], t[1]", "Cube,nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCode);
        EXPECT_EQ(Run(c.mCode), c.mResult);
    }
}

TEST_F(LuaChoreEditTest, TheDefaultRemapTakesPairsOfAnEvenCountOnly)
{
    const struct {
        const char* mCode;
        std::vector<std::pair<std::string, std::string>> mRemap;
    } cases[] = {
        {"ChoreSetAgentRemap('a', 'b', 'c', 'd')", {{"a", "b"}, {"c", "d"}}},
        {"ChoreSetAgentRemap('a', 'b', 'a', 'c')", {{"a", "c"}}},
        {"ChoreSetAgentRemap('x', 'y', 'lone')", {}},
        {"ChoreSetAgentRemap('x', 'y') ChoreSetAgentRemap('lone')", {}},
        {"ChoreSetAgentRemap('x', 'y') ChoreSetAgentRemap()", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCode);
        Run(c.mCode);
        std::vector<std::pair<std::string, std::string>> remap;
        for (const auto& [key, value] : Chore::GetAgentRemap())
            remap.emplace_back(key.c_str(), value.c_str());
        EXPECT_EQ(remap, c.mRemap);
    }
}

TEST_F(LuaChoreEditTest, AttachmentSettersWriteTheCachedChoreAgent)
{
    const ChoreAgent::Attachment sun = AttachmentOf("v1.chore", "Sun");
    Run("ChoreSetAttachmentAgent('v1', 'cube', 'Guy', 'hand') "
        "ChoreSetAttachmentPosition('v1', 'cube', 1.5, -2, 3) "
        "ChoreSetAttachmentPreserveWorldPos('v1', 'cube', true) "
        "ChoreSetAttachmentLeaveAttached('v1', 'cube', false) "
        "ChoreSetAttachmentRotation('v1', 'nobody', 1, 2, 3)");
    const ChoreAgent::Attachment& cube = AttachmentOf("v1.chore", "Cube");
    EXPECT_TRUE(cube.mbDoAttach);
    EXPECT_EQ(cube.mAttachTo, "Guy");
    EXPECT_EQ(cube.mAttachToNode, "hand");
    EXPECT_EQ(cube.mAttachPos, Vector3(1.5f, -2.0f, 3.0f));
    EXPECT_TRUE(cube.mbAttachPreserveWorldPos);
    EXPECT_FALSE(cube.mbLeaveAttachedWhenComplete);
    // An empty agent to attach to switches attachment off; the node is kept as given.
    Run("ChoreSetAttachmentAgent('v1', 'Cube', '', 'joint')");
    EXPECT_FALSE(cube.mbDoAttach);
    EXPECT_EQ(cube.mAttachTo, "");
    EXPECT_EQ(cube.mAttachToNode, "joint");
    const ChoreAgent::Attachment& after = AttachmentOf("v1.chore", "Sun");
    EXPECT_EQ(after.mAttachQuat, sun.mAttachQuat) << "no chore agent of that name: nothing changes";

    // Rotations: numpy's float32 evaluation of the half-angle Euler formula, normalised, for the
    // degrees times 0.017453292.
    const struct {
        const char* mCode;
        Quaternion mWant;
    } rotations[] = {
        {"ChoreSetAttachmentRotation('v1', 'Cube', 0, 90, 0)", Quaternion(0.0f, 0.707106829f, 0.0f, 0.707106829f)},
        {"ChoreSetAttachmentRotation('v1', 'Cube', 30, 45, 60)",
         Quaternion(0.0222599953f, 0.439679772f, 0.360423386f, 0.822363138f)},
        {"ChoreSetAttachmentQuaternion('v1', 'Cube', 1, 2, 3, 4)",
         Quaternion(0.182574183f, 0.365148365f, 0.547722578f, 0.730296731f)},
    };
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.mCode);
        Run(r.mCode);
        EXPECT_NEAR(cube.mAttachQuat.x, r.mWant.x, 2e-7f);
        EXPECT_NEAR(cube.mAttachQuat.y, r.mWant.y, 2e-7f);
        EXPECT_NEAR(cube.mAttachQuat.z, r.mWant.z, 2e-7f);
        EXPECT_NEAR(cube.mAttachQuat.w, r.mWant.w, 2e-7f);
    }
}

TEST_F(LuaChoreEditTest, AControlValueLeavesItsResource)
{
    Animation& control = Loaded("curves.chore")->GetResource(0)->GetControlAnimation();
    const int count = control.mValues.mSize;
    ASSERT_NE(control.FindAnimatedValue(Symbol("time"), nullptr, 0), nullptr);
    Run("ChoreResourceRemoveAnimatedValue('curves', 1, 'time') ChoreResourceRemoveAnimatedValue('curves', -1, 'time') "
        "ChoreResourceRemoveAnimatedValue('curves', 0, 'none')");
    EXPECT_EQ(control.mValues.mSize, count) << "no resource 1 or -1, no value 'none'";
    Run("ChoreResourceRemoveAnimatedValue('curves', 0, 'time')");
    EXPECT_EQ(control.FindAnimatedValue(Symbol("time"), nullptr, 0), nullptr);
    EXPECT_EQ(control.mValues.mSize, count - 1);
}

// Of Guy's resources hello.vox, bye.vox, wave.anm, again.vox and shout.VOX, the three ".vox" ones
// count: a draw of 0 picks the first, one of 2^31 - 1 the last (its product rounds to 3 in floats),
// one of 2^30 the second; the others keep their state.
TEST_F(LuaChoreEditTest, OneVoiceIsSwitchedOnAtRandom)
{
    FixedRandom source;
    Random::Install(&source);
    Chore* chore = Loaded("voices.chore");
    const struct {
        uint32_t mDraw;
        std::vector<bool> mEnabled;  // the six resources
    } cases[] = {
        {0u, {true, false, true, false, false, true}},
        {0x7FFFFFFFu, {false, false, true, true, false, true}},
        {0x40000000u, {false, true, true, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mDraw);
        source.mValue = c.mDraw;
        Run("ChoreAgentEnableRandomSFX('voices', 'Guy')");
        std::vector<bool> enabled;
        for (int i = 0; i < chore->GetNumResources(); ++i)
            enabled.push_back(chore->GetResource(i)->mbEnabled);
        EXPECT_EQ(enabled, c.mEnabled);
    }
    // The agent's name names no chore agent, or no agent: nothing changes.
    Run("ChoreAgentEnableRandomSFX('curves', 'Guy') ChoreAgentEnableRandomSFX('voices', 'Nobody')");
    EXPECT_TRUE(chore->GetResource(1)->mbEnabled);
}

// Guy's mixers in a playing chore, each holding a look-at value: a rotation mixer (a quaternion's,
// or a transform's, the class a look-at value is mixed in) has its look-ats start at the index; a
// mixer of anything else is left alone, as are a value name and a chore that name nothing.
TEST_F(LuaChoreEditTest, ALookAtConstraintIsForcedInRotationMixersOnly)
{
    Run("ChorePlay('voices')");
    Agent* guy = Agent::FindAgent(Symbol("Guy"));
    AnimationManager* manager = AnimationManager::GetManager(*guy, false);
    ASSERT_NE(manager, nullptr);
    Ptr<PlaybackController> controller = manager->FindAnimation(Symbol("voices"));
    ASSERT_TRUE(controller);
    Ptr<ChoreAgentInst> agentInst = ChoreInst::FindOn(controller.Get())->GetChoreAgentInst(Ptr<Agent>(guy));
    ASSERT_TRUE(agentInst);
    const struct {
        const char* mMixer;
        AnimationMixerBase* mpMixer;
        bool mbForced;
    } kCases[] = {
        {"turn", new AnimationMixer<Quaternion>(), true},
        {"bone", new AnimationMixer<Transform>(), true},
        {"slide", new AnimationMixer<Vector3>(), false},
        {"fade", new AnimationMixer<float>(), false},
    };
    std::vector<std::unique_ptr<Procedural_LookAt>> lookAts;
    for (const auto& c : kCases) {
        c.mpMixer->mName = Symbol(c.mMixer);
        lookAts.push_back(std::make_unique<Procedural_LookAt>());
        Procedural_LookAt_Value* value = new Procedural_LookAt_Value();
        value->mpLookAt = lookAts.back().get();
        value->mFlags |= kAnimValue_OwnedByMixer;
        c.mpMixer->AddValue(controller.Get(), Ptr<AnimationValueInterfaceBase>(value), 1.0f, nullptr, 0.0f, 1.0f);
        static_cast<Animation&>(*agentInst).AddAnimatedValue(c.mpMixer);
    }
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const std::string call = std::string("ChoreForceLookAtConstraint('Guy', 'voices', '") + kCases[i].mMixer;
        Run(call + "', 'x') " + call + "', 3) ChoreForceLookAtConstraint('Guy', 'other', '" + kCases[i].mMixer +
            "', 4)");
        EXPECT_EQ(lookAts[i]->mConstraintIndex, kCases[i].mbForced ? 3 : -1) << kCases[i].mMixer;
    }
    Run("ChoreForceLookAtConstraint('Guy', 'voices', 'none', 5)");
    EXPECT_EQ(lookAts[0]->mConstraintIndex, 3);
    for (const auto& c : kCases) {
        Ptr<AnimationValueInterfaceBase> mixer(c.mpMixer);
        agentInst->RemoveAnimatedValue(mixer);
    }
}

TEST_F(LuaChoreEditTest, AControllerGivesTheChoreItPlays)
{
    EXPECT_EQ(Run("local c = ChorePlay('voices') local chore = ControllerGetChore(c) "
                  "return ChoreGetLength(chore), ChoreGetAgents(chore)[1]"),
              "2,Other");
}

}  // namespace
