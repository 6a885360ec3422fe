// The Agent functions that make, find, copy, name, restore and destroy agents, and walk and change
// the hierarchy of their nodes, on the fixture's active scene; a posed skeleton gives an agent
// nodes of its own below its node.

#include "script_api/AgentSceneTestHelpers.h"
#include "script_api/ScriptApiTestHelpers.h"

#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"

#include "lua.h"

namespace {

class LuaAgentTest : public zqtest::AgentSceneTest {
protected:
    void TearDown() override
    {
        AgentSceneTest::TearDown();
        ShutdownAgentModules();
    }
    // "Guy", an agent of the room with a posed two-bone skeleton ("hip", then "hand" below it).
    Agent* MakeSkeletonAgent()
    {
        Skeleton* skeleton =
            static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
        for (const char* name : {"hip", "hand"}) {
            Skeleton::Entry* e = skeleton->mEntries.Push_Back();
            e->mJointName = Symbol(name);
            e->mParentIndex = skeleton->mEntries.mSize - 2;
            e->mLocalPos = Vector3(0, 1, 0);
        }
        Handle<Skeleton> handle(mpCache->AddCachedObject<Skeleton>("guy.skl", skeleton));
        Handle<PropertySet> guyClass = NewSet("guy.prop", {mSkeletonModule});
        guyClass.ObjectPointer()->SetKeyValue(kSkeletonFile, handle);
        Run("AgentCreate('Guy', 'guy.prop')");
        Agent* guy = Find("Guy");
        EXPECT_NE(guy, nullptr);
        EXPECT_NE(guy ? GetSkeletonInstance(*guy) : nullptr, nullptr);
        return guy;
    }
    static Node* SkeletonNodeOf(Agent& agent, const char* bone)
    {
        SklNodeData* data = GetSkeletonInstance(agent)->GetNode(Symbol(bone));
        return data ? data->mpNode.Get() : nullptr;
    }
    std::string Names(const std::string& table)
    {
        return Run("local t, out = " + table +
                   ", {} for i = 1, 8 do if t[i] then out[#out + 1] = AgentGetName(t[i]) end end "
                   "return table.concat(out, ' ')");
    }
};

TEST_F(LuaAgentTest, CreateReadsItsOptionalArgumentsOnlyForThreeToSevenArguments)
{
    struct Case {
        const char* mCall;
        Vector3 mPosition;
        bool mHidden;
    };
    const Case cases[] = {
        {"AgentCreate('A', 'prop.prop', {x = 1, y = 2, z = 3})", Vector3(1, 2, 3), false},
        {"AgentCreate('B', 'prop.prop', {x = 1, y = 2, z = 3}, nil, nil, nil, nil, nil)", Vector3(), false},
        {"AgentCreate('C', 'prop.prop', '1 2 3')", Vector3(), false},
        {"AgentCreate('D', 'prop.prop', {x = 4, y = 0, z = 0}, {x = 0, y = 90, z = 0}, 'room.scene', true, false)",
         Vector3(4, 0, 0), true},
        {"AgentCreate('E', 'prop.prop', {x = 0/0, y = 0, z = 0})", Vector3(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        EXPECT_EQ(Run(std::string("return AgentGetName(") + c.mCall + ")"), std::string(1, c.mCall[13]));
        Node* node = NodeOf(std::string(1, c.mCall[13]).c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mLocal.mTrans, c.mPosition);
        EXPECT_EQ(node->GetAgent()->IsHidden(), c.mHidden);
        EXPECT_EQ(node->GetAgent()->GetScene(), mpRoom);
    }
    // D: turned a quarter about y, hidden from the start, and not transient.
    Scene::AgentInfo* d = mpRoom->FindAgentInfo(Symbol("D"));
    EXPECT_NEAR(NodeOf("D")->mLocal.mRot.y, 0.70710677f, 1e-6f);
    EXPECT_EQ(*d->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false), false);
    EXPECT_EQ(*d->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneTransientKey, false), false);
    EXPECT_EQ(*mpRoom->FindAgentInfo(Symbol("A"))->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneTransientKey, false),
              true);

    // No property set, or no scene to make it in: nil after the line.
    Clear();
    EXPECT_EQ(Run("return AgentCreate('F', 'missing.prop')"), "nil");
    Run("SceneHide('room.scene', true)");
    EXPECT_EQ(Run("return AgentCreate('G', 'prop.prop')"), "nil");
    EXPECT_EQ(LinesIn("ScriptError"),
              (std::vector<std::string>{"Unable to create agent \"F\"", "Unable to create agent \"G\""}));
}

TEST_F(LuaAgentTest, FindNameDestroyAndRestore)
{
    EXPECT_EQ(Run("return AgentGetName(AgentFind('table')), AgentExists('Chair'), AgentExists('Nobody'), "
                  "AgentIsValid('Lamp'), AgentIsValid('Nobody'), AgentGetName('Nobody'), AgentIsReferenced('Lamp'), "
                  "AgentIsReferenced('Nobody')"),
              "Table,true,false,true,nil,,false,nil");
    Clear();
    EXPECT_EQ(Run("return AgentFind('Nobody'), AgentFind({}), AgentExists(false)"), "nil,nil,false");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Unable to find an agent named \"Nobody\"",
                                                 "Warning, AgentFind called with a null agent name",
                                                 "AgentExists: No agent name specified!"}));

    // Names: a taken one is refused (the agent would lose its key), a long one is kept whole.
    Clear();
    Run("AgentSetName('Table', 'Chair') AgentSetName('Nobody', 'X')");
    EXPECT_EQ(Find("Table")->GetName(), String("Table"));
    // The line without an agent has no line end of its own: it is written with the next one.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "AgentSetName() -- an agent named \"Chair\" exists already");
    EXPECT_EQ(Run("AgentSetName('Table', string.rep('x', 10240)) "
                  "return #AgentGetName(AgentFind(string.rep('x', 10240))), AgentExists('Table')"),
              "10240,false");
    EXPECT_NE(mpRoom->FindAgentInfo(Symbol(String(10240, 'x'))), nullptr);
    Run("AgentSetName(string.rep('x', 10240), 'Table')");

    // Start values: 7 reads as 2 (visibility), 0 as 1 (the transform), none as both.
    struct Case {
        const char* mRestore;
        float mX;
        bool mHidden;
    };
    const Case cases[] = {{"AgentRestore('Table', 7)", 5, false},
                          {"AgentRestore('Table', 0)", 0, true},
                          {"AgentRestore('Table')", 0, false}};
    for (const Case& c : cases) {
        Run(std::string("AgentSetPos('Table', {x = 5, y = 0, z = 0}) AgentHide('Table', true) ") + c.mRestore);
        PropertySet::UpdatePropertyChanges();
        EXPECT_EQ(NodeOf("Table")->mLocal.mTrans.x, c.mX) << c.mRestore;
        EXPECT_EQ(Find("Table")->IsHidden(), c.mHidden) << c.mRestore;
        Run("AgentHide('Table', false)");
    }

    // Destroyed at the next scene update: found until then, then nil (never false).
    Run("AgentDestroy('Chair')");
    EXPECT_EQ(Run("return AgentIsValid('Chair')"), "true");
    mpRoom->DeleteQueuedAgents();
    EXPECT_EQ(Run("return AgentIsValid('Chair'), AgentExists('Chair')"), "nil,false");
}

TEST_F(LuaAgentTest, HierarchyWalks)
{
    // Lamp on Chair on Table; Guy's skeleton nodes are Guy's own.
    Run("AgentAttach('Chair', 'Table') AgentAttach('Lamp', 'Chair')");
    Agent* guy = MakeSkeletonAgent();
    ASSERT_NE(guy, nullptr);
    Run("AgentAttachToNode('Cam', 'Guy', 'hand')");
    EXPECT_EQ(NodeOf("Cam")->mpParent, SkeletonNodeOf(*guy, "hand"));

    EXPECT_EQ(Run("return AgentGetName(AgentGetParent('Lamp')), AgentGetParent('Table'), "
                  "AgentGetParentNode('Table'), "
                  "AgentGetName(AgentGetChild('Table')), AgentGetChild('Lamp'), AgentHasChild('Lamp'), "
                  "AgentHasChild('Guy'), AgentHasNode('Guy', 'hand'), AgentHasNode('Guy', 'tail'), "
                  "AgentHasNode('Table', 'hand')"),
              "Chair,nil,nil,Chair,nil,false,true,true,false,false");
    EXPECT_EQ(ScriptManager::PopSymbol(State(), Push("AgentGetParentNode('Lamp')")), Symbol("Chair"));
    EXPECT_EQ(ScriptManager::PopSymbol(State(), Push("AgentGetParentNode('Cam')")), Symbol("hand"));
    lua_settop(State(), 0);
    EXPECT_EQ(Run("return AgentIsAncestor('Lamp', 'Table'), AgentIsAncestor('Lamp', 'Lamp'), "
                  "AgentIsAncestor('Table', 'Lamp'), AgentIsAncestor('Cam', 'Guy'), AgentIsAncestor('Cam', 'Nobody')"),
              "true,false,false,true,nil");
    EXPECT_EQ(Names("AgentGetChildren('Table')"), "Chair");
    EXPECT_EQ(Run("return AgentGetChildren('Lamp')"), "nil");
    // Guy's child is its hip node (Guy's), and the attachments reach past its bones, not past Cam.
    EXPECT_EQ(Names("AgentGetChildren('Guy')"), "Guy");
    Run("AgentAttach('Table', 'Cam')");
    EXPECT_EQ(Names("AgentGetAttachments('Guy')"), "Cam");
    EXPECT_EQ(Names("AgentGetAttachments('Table')"), "Chair");
    EXPECT_EQ(Run("return #AgentGetAttachments('Lamp'), AgentGetAttachments('Nobody')"), "0,nil");

    // Below itself: refused, with a line, and nothing moves.
    Clear();
    Run("AgentAttach('Cam', 'Lamp')");
    EXPECT_EQ(NodeOf("Cam")->mpParent, SkeletonNodeOf(*guy, "hand"));
    EXPECT_EQ(Lines().size(), 1u);

    // Detaching keeps the world position by default.
    Run("AgentSetPos('Table', {x = 0, y = 0, z = 0}) AgentSetPos('Chair', {x = 1, y = 0, z = 0}) "
        "AgentSetPos('Lamp', {x = 0, y = 2, z = 0}) AgentDetach('Lamp')");
    EXPECT_EQ(Run("return AgentGetParent('Lamp'), tostring(AgentGetPos('Lamp').x)"), "nil,1");
}

TEST_F(LuaAgentTest, DuplicateCopiesShallowOrDeep)
{
    Run("AgentSetPos('Table', {x = 2, y = 0, z = 1}) AgentAttach('Chair', 'Table') AgentAttach('Lamp', 'Chair') "
        "AgentSetProperty('Table', 'Weight', 7)");
    // Shallow: the first class set at the source's world place, transient.
    EXPECT_EQ(Run("local a = AgentDuplicate('Copy', 'Table') return AgentGetName(a), AgentGetChild(a), "
                  "AgentGetProperty(a, 'Weight')"),
              "Copy,nil,3");
    EXPECT_EQ(NodeOf("Copy")->GetGlobalTransform().mTrans, Vector3(2, 0, 1));
    EXPECT_EQ(
        *mpRoom->FindAgentInfo(Symbol("Copy"))->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneTransientKey, false),
        true);

    // Deep with any third argument: the children copied without names hang under their parents'
    // copies; numbers skip taken names.
    Run("AgentCreate('Chair1', 'prop.prop')");
    EXPECT_EQ(Run("return AgentGetName(AgentDuplicate('Deep', 'Table', false))"), "Deep");
    EXPECT_EQ(Run("return AgentGetName(AgentGetParent('Chair2')), AgentGetName(AgentGetParent('Lamp1')), "
                  "AgentGetName(AgentGetParent('Chair')), AgentGetProperty('Chair2', 'Weight')"),
              "Deep,Chair2,Table,3");
    EXPECT_EQ(NodeOf("Lamp1")->GetGlobalTransform().mTrans, NodeOf("Lamp")->GetGlobalTransform().mTrans);
    EXPECT_EQ(
        *mpRoom->FindAgentInfo(Symbol("Deep"))->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneTransientKey, false),
        false);
    EXPECT_EQ(Run("return AgentGetName(AgentDuplicate(nil, 'Lamp', true))"), "Lamp2");

    Clear();
    EXPECT_EQ(Run("return AgentDuplicate('X', 'Nobody'), AgentDuplicate('Chair', 'Table'), "
                  "AgentDuplicate('Chair', 'Table', true)"),
              "nil,nil,nil");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Unable to create agent \"X\"", "Unable to create agent \"Chair\"",
                                                 "Unable to create agent \"Chair\""}));
    EXPECT_EQ(NodeOf("Chair")->mpParent, NodeOf("Table")) << "the agent bearing the name is left alone";

    // AgentCreate with a taken name gives the agent bearing it, neither hidden nor changed.
    EXPECT_EQ(Run("return AgentGetName(AgentCreate('Lamp', 'prop.prop', {x = 9, y = 9, z = 9}, nil, "
                  "'room.scene', true)), AgentIsHidden('Lamp')"),
              "Lamp,false");
    EXPECT_EQ(
        mpRoom->FindAgentInfo(Symbol("Lamp"))->mAgentSceneProps.ExistKey(Scene::kSceneStartVisibilityKey, false) &&
            !*mpRoom->FindAgentInfo(Symbol("Lamp"))
                  ->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false),
        false);
}

TEST_F(LuaAgentTest, DestroyCallbacksRunWhenTheAgentIsFreed)
{
    Run("seen = {} AgentAddOnDestroyCallback('Chair', function(a) seen[#seen + 1] = AgentGetName(a) end) "
        "AgentAddOnDestroyCallback('Chair', 'not a function')");
    EXPECT_EQ(LinesIn("ScriptError"), std::vector<std::string>{"Invalid Function"});
    Run("AgentDestroy('Chair')");
    mpRoom->DeleteQueuedAgents();
    EXPECT_EQ(Run("return table.concat(seen, ',')"), "Chair");

    // Callbacks that destroy and make agents while their scene shuts down: the scene refuses the
    // deletion with a line, and nothing is freed twice.
    Run("AgentAddOnDestroyCallback('Table', function() AgentDestroy('Lamp') AgentCreate('Late', 'prop.prop', "
        "{x = 0, y = 0, z = 0}, nil, 'room.scene') end) "
        "AgentAddOnDestroyCallback('Lamp', function() AgentDestroy('Table') end)");
    Scene::ShutdownAll();
    EXPECT_EQ(Find("Table"), nullptr);
    EXPECT_EQ(Find("Lamp"), nullptr);
}

}  // namespace

namespace {

class LuaAgentDeadTablesTest : public zqtest::AgentSceneTest {
protected:
    void TearDown() override
    {
        AgentSceneTest::TearDown();
        ShutdownAgentModules();
    }
};

// Every Agent and Scene function given, in the place of its first argument, the table of a freed
// agent, a scene's table where an agent is asked for, and a dead thread's table: no call fails, and
// none reaches a live agent.
TEST_F(LuaAgentDeadTablesTest, FreedAgentsScenesAndDeadThreadsAsArguments)
{
    Run("freed = AgentFind('Chair') scene = SceneFind('room.scene') dead = ThreadStart(function() end)");
    Run("AgentDestroy('Chair')");
    mpRoom->DeleteQueuedAgents();
    ScriptManager::CleanUpThreads();
    EXPECT_EQ(Run("return AgentIsValid(freed), AgentIsValid(scene), AgentIsValid(dead), AgentGetName(freed)"),
              "nil,nil,nil,");
    int calls = 0;
    for (const zqtest::ScriptFunctionRow& row : zqtest::ReadScriptFunctionRows()) {
        if ((row.mCollection != "Agent" && row.mCollection != "Scene") || row.mName == "SceneRemoveAll")
            continue;
        for (const char* value : {"freed", "scene", "dead"}) {
            const std::string code = "local ok, message = pcall(" + row.mName + ", " + value +
                                     ", 'Table', {x = 1, y = 2, z = 3}, 1) return ok or message";
            EXPECT_EQ(Run(code), "true") << row.mName << "(" << value << ", ...)";
            ++calls;
        }
    }
    EXPECT_EQ(calls, 112 * 3);
    EXPECT_NE(Find("Table"), nullptr);
}

}  // namespace
