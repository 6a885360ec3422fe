// Walk boxes named by keys: a script writing a walk-box resource's table into a walk-box key, and
// a scene whose agent's "Walk Boxes" key names a file, which the scene loads and holds at once.

#include "scene/SceneTestHelpers.h"

#include "scene/modules/AgentModules.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"
#include "walking/WalkBoxes.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadWalkFixture(const std::string& name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/wbox/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class WalkBoxesBinding : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Scene::InstallModule();
        mModule = NewSet("module_scene.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        mpScene->CreateCameraLayer(mpScene->mName, 0);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    // The scene's own agent, its class set naming `file` under "Walk Boxes".
    Agent* NewSceneAgent(const char* file)
    {
        Handle<PropertySet> cls = NewSet("room.class", {mModule});
        cls.ObjectPointer()->SetKeyValue(Symbol("Walk Boxes"), Handle<WalkBoxes>(file));
        Agent* agent = NewAgent("room.scene", mpScene, {cls});
        Agent::SetupNewAgents();
        return agent;
    }

    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
};

// The bridge knows the walk boxes' handle class by its name: a script can hand a walk-box
// resource's table to such a key, and a table that stands for nothing empties it.
TEST_F(WalkBoxesBinding, ScriptsWriteWalkBoxTablesIntoWalkBoxKeys)
{
    lua_State* L = State();
    const MetaClassDescription* cls = MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription();
    HandleObjectInfo* record = mpCache->AddCachedObject("room.wbox", cls->New(), cls).Get();
    Handle<PropertySet> props = NewSet("keys.prop");
    PropertySet& set = *props.ObjectPointer();
    set.SetKeyValue(Symbol("Walk Boxes"), Handle<WalkBoxes>());
    ScriptManager::PushHandle(L, props, ScriptObject::ePropertySet);
    lua_setglobal(L, "p");
    ScriptManager::PushHandle(L, HandleBase(record), ScriptObject::eObject);
    lua_setglobal(L, "boxes");
    Clear();

    zqtest::RunLua(L, "p['Walk Boxes'] = boxes");
    EXPECT_TRUE(mEntries.mEntries.empty());
    const Handle<WalkBoxes>* held = set.GetKeyValue<Handle<WalkBoxes>>(Symbol("Walk Boxes"), false);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetHandleObjectInfo(), record);

    zqtest::RunLua(L, "p['Walk Boxes'] = {}");
    held = set.GetKeyValue<Handle<WalkBoxes>>(Symbol("Walk Boxes"), false);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsEmpty());
}

// The scene loads the named file when its agent is set up and keeps it loaded; a damaged file
// gives the reader's line and leaves the scene nothing to walk on.
TEST_F(WalkBoxesBinding, TheSceneLoadsTheWalkBoxesItsAgentNames)
{
    AddFile("strip.wbox", ReadWalkFixture("strip.wbox"));
    NewSceneAgent("strip.wbox");
    HandleObjectInfo* info = mpScene->mhWalkBoxes.GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->mObjectName.c_str()), "strip.wbox");
    ASSERT_NE(info->mpHandleObject, nullptr);  // loaded at once, before anything asks
    const WalkBoxes* boxes = static_cast<const WalkBoxes*>(info->mpHandleObject);
    EXPECT_EQ(boxes->mTris.mSize, 8);
    EXPECT_EQ(std::string(boxes->mName.c_str()), "strip.wbox");
    EXPECT_GT(info->mLockCount, 0);
    for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
        for (const char* fault : {"Failed to load", "not read", "bad triangle"})
            EXPECT_EQ(entry.mText.find(fault), std::string::npos) << entry.mText;
}

TEST_F(WalkBoxesBinding, ADamagedFileLeavesTheSceneWithoutWalkBoxes)
{
    AddFile("bad_quad_index.wbox", ReadWalkFixture("bad_quad_index.wbox"));
    NewSceneAgent("bad_quad_index.wbox");
    HandleObjectInfo* info = mpScene->mhWalkBoxes.GetHandleObjectInfo();
    EXPECT_TRUE(!info || !info->mpHandleObject);
    bool said = false;
    for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
        said = said ||
               entry.mText.find("walk boxes not read: a quad names a vertex it does not hold") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
