// The Agent functions over property sets, visibility, selection extents, picking and modules, on
// the fixture's scene: Lamp is selectable (extents -1, 0, -2 to 1, 2, 2), Cam carries a camera.

#include "script_api/AgentSceneTestHelpers.h"

#include "mesh/RenderObject_Mesh.h"
#include "render_resources/D3DMesh.h"
#include "walking/Mover.h"

#include "lua.h"

namespace {

class LuaAgentPropertiesTest : public zqtest::AgentSceneTest {
protected:
    void TearDown() override
    {
        AgentSceneTest::TearDown();
        ShutdownAgentModules();
    }
    PropertySet& Runtime(const char* agent) { return *Find(agent)->GetRuntimeProperties(); }
    // The resource names of the values the code returns, in order.
    std::vector<std::string> SetNames(const std::string& code)
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        std::vector<std::string> names;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
        } else {
            for (int i = top + 1; i <= lua_gettop(L); ++i)
                names.push_back(ScriptManager::GetResourceHandle(L, i).GetObjectName().c_str());
        }
        lua_settop(L, top);
        return names;
    }
};

TEST_F(LuaAgentPropertiesTest, PropertySetsAndKeys)
{
    // Two class sets: one result each, the last of the set's order first.
    Handle<PropertySet> extra = NewSet("extra.prop");
    SceneSet(Find("Table")).AddParent(extra, false);
    std::vector<std::string> expected;
    const Set<Handle<PropertySet>> classes = Find("Table")->GetClassProperties();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        expected.push_back(it->GetObjectName().c_str());
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(SetNames("return AgentGetClassProperties('Table')"), expected);
    // Resource names fold case.
    EXPECT_EQ(SetNames("return AgentGetProperties('Table')"), std::vector<std::string>{"room.scene.table.runtime"});
    EXPECT_EQ(Run("return type(AgentGetSceneProperties('Table')), AgentGetSceneProperties('Nobody')"), "table,nil");

    Clear();
    EXPECT_EQ(Run("return AgentGetProperty('Table', 'Weight'), AgentGetProperty('Table', 'Nope', false), "
                  "AgentHasProperty('Table', 'Weight'), AgentHasProperty('Table', 'Nope'), "
                  "AgentIsParentProperty('Table', 'prop.prop'), AgentIsParentProperty('Table', 'pickable.prop'), "
                  "AgentIsParentProperty('Table', 'missing.prop'), AgentGetProperty('Nobody', 'Weight')"),
              "3,nil,true,false,true,false,false,nil");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
    EXPECT_TRUE(LinesIn("ScriptOutput").empty());

    // Setters convert to the key's class, in the runtime set or the scene set.
    Run("AgentSetProperty('Table', 'Weight', 7) AgentSetSceneProperty('Chair', 'Weight', '5')");
    EXPECT_EQ(*Runtime("Table").GetKeyValue<int>(Symbol("Weight"), false), 7);
    EXPECT_EQ(*SceneSet(Find("Chair")).GetKeyValue<int>(Symbol("Weight"), false), 5);
    EXPECT_EQ(mProp.ObjectPointer()->GetKeyValue<int>(Symbol("Weight"), false) != nullptr, true);
    EXPECT_EQ(*mProp.ObjectPointer()->GetKeyValue<int>(Symbol("Weight"), false), 3);
    // A key the agent lacks is not made, and the line names it.
    Clear();
    Run("AgentSetProperty('Table', 'Nope', 1)");
    EXPECT_EQ(mEntries.With("Key \"Nope\" not found in property set").size(), 1u);
}

TEST_F(LuaAgentPropertiesTest, ImportAndRemoveKeys)
{
    // keys.prop names Weight and Size; src.prop, below it, holds its own values.
    Handle<PropertySet> keys = NewSet("keys.prop");
    keys.ObjectPointer()->SetKeyValue<int>(Symbol("Weight"), 0);
    keys.ObjectPointer()->SetKeyValue<float>(Symbol("Size"), 0.0f);
    Handle<PropertySet> source = NewSet("src.prop", {keys});
    source.ObjectPointer()->SetKeyValue<int>(Symbol("Weight"), 9);
    source.ObjectPointer()->SetKeyValue<float>(Symbol("Size"), 2.5f);
    Handle<PropertySet> stray = NewSet("stray.prop");
    stray.ObjectPointer()->SetKeyValue<int>(Symbol("Weight"), 1);

    Clear();
    Run("AgentImportPropertyKeyValues('Table', 'src.prop', 'keys.prop')");
    EXPECT_EQ(*Runtime("Table").GetKeyValue<int>(Symbol("Weight"), false), 9);
    EXPECT_EQ(*Runtime("Table").GetKeyValue<float>(Symbol("Size"), false), 2.5f);
    EXPECT_TRUE(Lines().empty());

    // The agent's set as source: the line, nothing changes.
    Run("AgentImportPropertyKeyValues('Table', AgentGetProperties('Table'))");
    EXPECT_EQ(LinesIn("ScriptError"), std::vector<std::string>{"Source and destination properties are the same!"});

    // A key set that is not above the source: the line, and the keys the source has still go.
    Clear();
    Run("AgentRemovePropertyKeyValues('Table', 'src.prop', 'stray.prop')");
    EXPECT_EQ(LinesIn("ScriptError"),
              std::vector<std::string>{"From property set is not a parent of source property set."});
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(Runtime("Table").ExistKey(Symbol("Weight"), false));
    EXPECT_TRUE(Runtime("Table").ExistKey(Symbol("Size"), false));

    // From another agent: every key of its set and its parents, with the source agent's values.
    Run("AgentSetProperty('Lamp', 'Game Selectable', false) AgentImportAgentPropertyKeyValues('Chair', 'Lamp')");
    EXPECT_EQ(*Runtime("Chair").GetKeyValue<bool>(Symbol(Selectable::kGameSelectableKey), false), false);
    EXPECT_EQ(*Runtime("Chair").GetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), false), Vector3(1, 2, 2));

    // Lighting groups: every entry of the map takes the group, in the agent's own set.
    Map<Symbol, Symbol> groups;
    groups[Symbol("a")] = Symbol("day");
    groups[Symbol("b")] = Symbol("dusk");
    mProp.ObjectPointer()->SetKeyValue(Symbol("Render Lighting Groups"), groups);
    Run("AgentSetLightingForAllTextures('Table', 'night') AgentSetLightingForAllTextures('Lamp', 'night')");
    const Map<Symbol, Symbol>* set =
        Runtime("Table").GetKeyValue<Map<Symbol, Symbol>>(Symbol("Render Lighting Groups"), false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->size(), 2u);
    for (const auto& entry : *set)
        EXPECT_EQ(entry.second, Symbol("night"));
    EXPECT_FALSE(Runtime("Lamp").ExistKey(Symbol("Render Lighting Groups"), true));
}

TEST_F(LuaAgentPropertiesTest, VisibilityAndSelectionExtents)
{
    Run("AgentAttach('Chair', 'Table') AgentHide('Table', true)");
    EXPECT_EQ(Run("return AgentIsHidden('Table'), AgentIsHidden('Chair'), AgentIsHidden('Nobody')"), "true,false,nil");
    Run("AgentHide('Table', true, true)");
    EXPECT_EQ(Run("return AgentIsHidden('Chair')"), "true");

    Run("AgentSetPos('Lamp', {x = 3, y = 0, z = 0})");
    struct Case {
        const char* mCall;
        const char* mResult;
    };
    const Case cases[] = {
        {"local c = AgentGetSelectionCenter('Lamp') return c.x, c.y, c.z", "0,1,0"},
        {"local c = AgentGetSelectionCenter('Lamp', true) return c.x, c.y, c.z", "3,1,0"},
        {"local c = AgentGetSelectionCenter('Lamp', true, 0) return c.x, c.y, c.z", "0,1,0"},
        {"return AgentGetSelectionCenter('Table')", "nil"},
        {"local c = AgentGetCorner('Lamp', 1) return c.x, c.y, c.z", "-1,2,2"},
        {"local c = AgentGetCorner('Lamp', 0) return c.x, c.y, c.z", "1,2,2"},
        {"local c = AgentGetCorner('Lamp', 7.9) return c.x, c.y, c.z", "-1,0,-2"},
        {"local c = AgentGetCorner('Lamp', 6) return c.x, c.y, c.z", "1,0,-2"},
        {"local c = AgentGetCorner('Table', 1) return c.x, c.y, c.z", "0,0,0"},
        {"return AgentIsOnScreen('Table'), AgentIsOnScreen('Lamp')", "false,false"},
        {"local s = AgentGetSelectionScreenPos('Lamp') return s.x, s.y, s.z, AgentGetSelectionScreenPos('Nobody')",
         "0,0,0,nil"},
        {"return AgentAtCursorPos(5)", "5,nil"},
        {"return AgentAtScreenPos({x = 0.5, y = 0.5}), AgentIsUnderCursor('Lamp')", "nil,false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.mCall), c.mResult) << c.mCall;

    Run("AgentSetSelectable('Lamp', false)");
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(Find("Lamp")->GetNode()->GetObjData<Selectable>(Symbol::EmptySymbol, false)->mbGameSelectable);
}

TEST_F(LuaAgentPropertiesTest, ContainingAndCollidingInTheWorld)
{
    // Bulb: a small selectable (-0.5, 0.5, -0.5 to 0.5, 1, 0.5) at x = 1.5, half out of Lamp's box.
    Run("AgentCreate('Bulb', 'pickable.prop', {x = 1.5, y = 0, z = 0})");
    ASSERT_NE(Find("Bulb"), nullptr);
    Runtime("Bulb").SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), Vector3(-0.5f, 0.5f, -0.5f));
    Runtime("Bulb").SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(0.5f, 1, 0.5f));
    PropertySet::UpdatePropertyChanges();
    const char* const ask = "return AgentContaining('Lamp', 'Bulb'), AgentContaining('Bulb', 'Lamp'), "
                            "AgentCollide('Lamp', 'Bulb'), AgentCollide('Bulb', 'Lamp')";
    EXPECT_EQ(Run(ask), "false,false,true,true");
    // Lamp turned a quarter: its box spans x from -2 to 2 in the world.
    Run("AgentSetRot('Lamp', {x = 0, y = 90, z = 0})");
    EXPECT_EQ(Run(ask), "true,false,true,true");
    Run("AgentSetPos('Bulb', {x = 5, y = 0, z = 0})");
    EXPECT_EQ(Run(ask), "false,false,false,false");
    EXPECT_EQ(Run("return AgentContaining('Lamp', 'Table'), AgentCollide('Nobody', 'Lamp')"), "false,false");
}

TEST_F(LuaAgentPropertiesTest, ModulesAndTheViewCamera)
{
    Clear();
    Run("AgentEnableMover('Table', false)");
    Mover* mover = Mover::GetMover(*Find("Table"), false);
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->IsOff());
    EXPECT_EQ(mover->mpAgent.Get(), Find("Table"));
    Run("AgentEnableMover('Table', true) AgentEnableMover('Nobody', true)");
    EXPECT_FALSE(mover->IsOff());
    EXPECT_EQ(LinesIn("ScriptError"), std::vector<std::string>{"Unable to find agent"});

    EXPECT_EQ(Run("return AgentGetCamera('Table'), AgentHasAlphaBlendedTexture('Table'), "
                  "AgentHasAlphaBlendedTexture('Nobody')"),
              "nil,false,false");
    Run("AgentPreLoad('Table') AgentResetSkeletonHomogenousInfo('Table', 'missing.skl')");
    mpRoom->PushViewCamera(GetAgentModule<Camera>(*Find("Cam")));
    EXPECT_EQ(Run("return AgentGetName(AgentGetCamera('Table'))"), "Cam");
}

}  // namespace

namespace {

class LuaAgentMeshTest : public zqtest::AgentSceneTest {
protected:
    void TearDown() override
    {
        AgentSceneTest::TearDown();
        ShutdownAgentModules();
    }
    // The agent's mesh object drawing a mesh of triangle sets with those blend modes, made in
    // memory (reading a mesh file makes its buffers on the render device, which these tests have
    // not); no modes: a mesh that cannot be loaded.
    RenderObject_Mesh* GiveMesh(const char* agent, std::initializer_list<int> modes)
    {
        const std::string file = std::string(agent) + ".d3dmesh";
        if (modes.size()) {
            D3DMesh* data =
                static_cast<D3DMesh*>(MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription()->New());
            for (int mode : modes)
                data->mTriangleSets.Push_Back()->mAlphaMode = mode;
            mpCache->AddCachedObject<D3DMesh>(file.c_str(), data);
        }
        RenderObject_Mesh* mesh = AttachAgentModule(*Find(agent), new RenderObject_Mesh(Ptr<Scene>(mpRoom)));
        mesh->mhD3DMesh = Handle<D3DMesh>(file.c_str());
        return mesh;
    }
};

// Blend mode 1 (alpha) in a second triangle set; none among other modes; a mesh drawn as alpha by
// force; a mesh that cannot be loaded.
TEST_F(LuaAgentMeshTest, AlphaBlendedTexture)
{
    GiveMesh("Table", {0, 1});
    RenderObject_Mesh* quad = GiveMesh("Chair", {0, 2, 3, 5});
    RenderObject_Mesh* lost = GiveMesh("Lamp", {});
    const char* const ask = "return AgentHasAlphaBlendedTexture('Table'), AgentHasAlphaBlendedTexture('Chair'), "
                            "AgentHasAlphaBlendedTexture('Lamp'), AgentHasAlphaBlendedTexture('Cam')";
    EXPECT_EQ(Run(ask), "true,false,false,false");
    quad->mbForceAsAlpha = true;
    lost->mbForceAsAlpha = true;
    EXPECT_EQ(Run(ask), "true,true,true,false");
}

}  // namespace
