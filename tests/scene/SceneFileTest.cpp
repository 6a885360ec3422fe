// Scene files made by tools/fixtures/make_scene_fixtures.py (built on the stream and property-set
// generators, sharing no code with the engine): reading, the entries kept and dropped, the
// referenced scenes held loaded, the description's operations, writing byte for byte what the
// generator wrote, and damaged files.

#include "SceneTestHelpers.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "engine/SoundReverbPreset.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneInstData.h"
#include "scene/modules/AfterEffectModule.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"
#include "scene/modules/RenderableModules.h"
#include "scene/modules/Viewport.h"

#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/cache/HandleObjectInfo.h"

#include <random>

namespace zqtest {
namespace {

class SceneFileTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name :
             {"adv_forest.scene", "adv_shared.scene", "transient_class.prop", "adv_base.prop", "roundtrip.scene"})
            AddSceneFixture(name);
    }
};

std::vector<std::string> EntryNames(Scene& scene)
{
    std::vector<std::string> names;
    for (Scene::AgentInfo* entry = scene.mAgentList.mpHead; entry; entry = entry->mpNext)
        names.push_back(entry->mAgentName.c_str());
    return names;
}

TEST_F(SceneFileTest, ReadsSettingsEntriesAndReferencedScenes)
{
    Handle<Scene> handle("adv_forest.scene");
    Scene* scene = handle.ObjectPointer();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mName, "adv_forest.scene");
    EXPECT_FALSE(scene->mbHidden);
    EXPECT_TRUE(scene->mbAfterEffectEnabled);
    EXPECT_EQ(scene->mGlowClearColor, Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(scene->mb2DShadowEnabled);
    EXPECT_EQ(scene->m2DShadowSize, 2.0f);
    EXPECT_EQ(scene->m2DShadowZMin, -1.0f);
    EXPECT_EQ(scene->m2DShadowZMax, 8.0f);
    EXPECT_EQ(scene->mFXColor, Color(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(scene->mFXColorOpacity, 0.5f);
    EXPECT_EQ(scene->mFXLevelsWhite, 0.875f);
    EXPECT_EQ(scene->mFXLevelsIntensity, 0.75f);
    // Not in the file: construction values.
    EXPECT_EQ(scene->mTimeScale, 1.0f);
    EXPECT_TRUE(scene->mbInputEnabled);
    EXPECT_EQ(scene->mAmbientColor, Color::Black);

    // "Lantern" is transient in its own keys, "Crate" through its parent set: both dropped.
    EXPECT_EQ(EntryNames(*scene), (std::vector<std::string>{"adv_forest.scene", "Guide", "guide", "Lamp Post"}));
    Scene::AgentInfo* guide = scene->FindAgentInfo(Symbol("GUIDE"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->mAgentName, "Guide");  // the first of the two: the second is never found
    EXPECT_EQ(scene->FindAgentInfo(Symbol("Lantern")), nullptr);
    EXPECT_EQ(*guide->mAgentSceneProps.GetKeyValue<Symbol>(Symbol("Scene: Attach Node"), false), Symbol("hand"));
    for (Scene::AgentInfo* entry = scene->mAgentList.mpHead; entry; entry = entry->mpNext) {
        EXPECT_TRUE(entry->mAgentSceneProps.mPropertyFlags.Test(0x8000));
        EXPECT_EQ(entry->mAgentNameSymbol, Symbol(entry->mAgentName));
    }

    // The referenced scene is loaded, and held loaded by one lock.
    ASSERT_EQ(scene->mReferencedScenes.mSize, 1);
    HandleLock<Scene>& shared = scene->mReferencedScenes[0];
    EXPECT_EQ(shared.GetObjectName(), "adv_shared.scene");
    EXPECT_EQ(shared.GetHandleObjectInfo()->mLockCount, 1);
    ASSERT_NE(shared.ObjectPointer(), nullptr);
    EXPECT_TRUE(shared.ObjectPointer()->mbHidden);
    EXPECT_EQ(EntryNames(*shared.ObjectPointer()), (std::vector<std::string>{"Lamp Post"}));

    // Registered by the cache: the scene knows its record.
    EXPECT_EQ(scene->GetSceneHandle().GetHandleObjectInfo(), handle.GetHandleObjectInfo());
}

TEST_F(SceneFileTest, DescriptionOperationsAndCopies)
{
    MetaClassDescription* desc = MetaClassDescription_Typed<Scene>::GetMetaClassDescription();
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("scene"), desc);
    Scene* scene = Handle<Scene>("adv_forest.scene").ObjectPointer();
    ASSERT_NE(scene, nullptr);

    String name;
    EXPECT_EQ(PerformMetaOperation(scene, desc, nullptr, eMetaOpGetObjectName, nullptr, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, "Scene: adv_forest.scene");
    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(scene, desc, nullptr, eMetaOpGetLength, nullptr, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
    String renamed("renamed.scene");
    PerformMetaOperation(scene, desc, nullptr, eMetaOpSetObjectName, nullptr, &renamed);
    EXPECT_EQ(scene->mName, "renamed.scene");
    EXPECT_EQ(PerformMetaOperation(scene, desc, nullptr, eMetaOpAddToChore, nullptr, nullptr), eMetaOp_Succeed);

    // A copied scene starts empty; a copied entry carries a full copy of its scene set.
    Scene* copy = static_cast<Scene*>(desc->New());
    desc->mpFunctionTable->mpDestroy(copy);
    desc->mpFunctionTable->mpCopyConstruct(copy, scene);
    EXPECT_TRUE(copy->mAgentList.empty());
    EXPECT_TRUE(copy->mName.empty());
    EXPECT_EQ(copy->mReferencedScenes.mSize, 0);
    desc->Delete(copy);

    Scene::AgentInfo* guide = scene->FindAgentInfo(Symbol("Guide"));
    Scene::AgentInfo entryCopy(*guide);
    EXPECT_EQ(entryCopy.mAgentName, "Guide");
    EXPECT_EQ(entryCopy.mAgentNameSymbol, Symbol("Guide"));
    EXPECT_FALSE(entryCopy.is_linked());
    ASSERT_NE(entryCopy.mAgentSceneProps.GetKeyValue<String>(Symbol("Scene: Attach Agent"), false), nullptr);
    EXPECT_EQ(*entryCopy.mAgentSceneProps.GetKeyValue<String>(Symbol("Scene: Attach Agent"), false), "Lamp Post");
    EXPECT_EQ(scene->FindAgentInfo(Symbol("Guide")), guide);

    // The class descriptions against tests/data/meta/type_names_scene.txt, whose hashes
    // tools/fixtures/type_name_model.py computes on its own.
    std::map<std::string, uint64_t> golden;
    std::istringstream lines(ReadSceneFixture("../meta/type_names_scene.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        char text[256];
        unsigned long long hash = 0;
        if (line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", text, &hash) == 2)
            golden[text] = hash;
    }
    const MetaClassDescription* described[] = {
        MetaClassDescription_Typed<Agent>::GetMetaClassDescription(),
        desc,
        MetaClassDescription_Typed<Scene::AgentInfo>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Scene::AgentList>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<Scene>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<HandleLock<Scene>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<HandleLock<Scene>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Scene::AddSceneInfo>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Scene::AddSceneInfo>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Camera>::GetMetaClassDescription(),
        MetaClassDescription_Typed<SceneInstData>::GetMetaClassDescription(),
        MetaClassDescription_Typed<RenderObject_Viewport>::GetMetaClassDescription(),
        MetaClassDescription_Typed<AfterEffect>::GetMetaClassDescription(),
        MetaClassDescription_Typed<SoundReverbPreset>::GetMetaClassDescription(),
        MetaClassDescription_Typed<LightType>::GetMetaClassDescription(),
        MetaClassDescription_Typed<LightInstance>::GetMetaClassDescription(),
        MetaClassDescription_Typed<RenderObjectInterface>::GetMetaClassDescription(),
        MetaClassDescription_Typed<ZTestFunction>::GetMetaClassDescription(),
        MetaClassDescription_Typed<CameraFacingTypes>::GetMetaClassDescription(),
    };
    std::map<std::string, uint64_t> names;
    for (const MetaClassDescription* d : described)
        names[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(names, golden);
}

TEST_F(SceneFileTest, WritesWhatTheGeneratorWrote)
{
    Handle<Scene> handle("roundtrip.scene");
    Scene* scene = handle.ObjectPointer();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(EntryNames(*scene), (std::vector<std::string>{"roundtrip.scene", "Guide"}));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("written.scene", eMetaStream_Write, 0));
    EXPECT_EQ(PerformMetaOperation(scene, MetaClassDescription_Typed<Scene>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
              eMetaOp_Succeed);
    ASSERT_TRUE(stream.Close());
    EXPECT_TRUE(mpData->mFiles["written.scene"] == ReadSceneFixture("roundtrip.scene"));
    // The entry keeps its parent after the write.
    EXPECT_EQ(*scene->FindAgentInfo(Symbol("Guide"))->mAgentSceneProps.GetKeyValue<float>(Symbol("Radius"), true),
              4.0f);
}

// An entry whose set cannot be written (the mark of a live set): saving the scene fails with a
// line, and the file keeps what it held rather than a scene without that entry's keys.
TEST_F(SceneFileTest, ASaveThatCannotWriteAnEntrysSetLeavesTheFileAsItWas)
{
    Handle<Scene> handle("roundtrip.scene");
    Scene* scene = handle.ObjectPointer();
    ASSERT_NE(scene, nullptr);
    const std::string before = mpData->mFiles["roundtrip.scene"];
    PropertySet& guide = scene->FindAgentInfo(Symbol("Guide"))->mAgentSceneProps;
    guide.mPropertyFlags.Set(PropertySet::eCannotSerialize);
    Clear();
    EXPECT_FALSE(handle.GetHandleObjectInfo()->QuickSave());
    EXPECT_TRUE(mpData->mFiles["roundtrip.scene"] == before);
    EXPECT_FALSE(mEntries.With("Cannot serialize").empty());
    EXPECT_FALSE(mEntries.With("is not written").empty());

    guide.mPropertyFlags.Clear(PropertySet::eCannotSerialize);
    EXPECT_TRUE(handle.GetHandleObjectInfo()->QuickSave());
    EXPECT_TRUE(mpData->mFiles["roundtrip.scene"] == ReadSceneFixture("roundtrip.scene"));
}

// Every damaged file fails: a console line, the record failed, no scene, no leak.
TEST_F(SceneFileTest, DamagedFilesFailTheLoad)
{
    for (const char* name : {"huge_entries.scene", "negative_entries.scene", "huge_refs.scene", "bad_entry_set.scene",
                             "truncated.scene"}) {
        SCOPED_TRACE(name);
        AddSceneFixture(name);
        Clear();
        Handle<Scene> handle(name);
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
        EXPECT_TRUE(handle.LoadFailed());
        EXPECT_FALSE(mEntries.With(std::string("Failed to load: ") + name).empty());
    }
}

// Thousands of cut and bit-flipped copies of a good file: each loads or fails, none crashes or
// leaks (the sanitizers watch), and a cut file always fails.
TEST_F(SceneFileTest, CutAndFlippedFilesNeverCrash)
{
    const std::string good = ReadSceneFixture("adv_forest.scene");
    int n = 0;
    for (size_t length = 0; length < good.size(); ++length) {
        const std::string name = "cut" + std::to_string(n++) + ".scene";
        AddFile(name.c_str(), good.substr(0, length));
        Handle<Scene> handle(name.c_str());
        EXPECT_EQ(handle.ObjectPointer(), nullptr) << "cut at " << length;
    }
    std::mt19937 random(17);
    for (int i = 0; i < 1500; ++i) {
        std::string bytes = good;
        const int flips = 1 + int(random() % 3);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
        const std::string name = "flip" + std::to_string(i) + ".scene";
        AddFile(name.c_str(), bytes);
        Handle<Scene> handle(name.c_str());
        if (Scene* scene = handle.ObjectPointer()) {
            EXPECT_LE(scene->mAgentList.size(), 6);
        }
    }
}

}  // namespace
}  // namespace zqtest
