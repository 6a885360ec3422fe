// The script functions against tests/data/script_api/functions.txt, the list of every script
// function with its collection: the list holds each name once and each collection's number of
// functions, 869 in all; after a start of the Lua state and after a restart, every function a
// binding file registers is a row of its own collection, registered once, none of them a global of
// the standard libraries or the host's "_ALERT", "print" and "error", nothing in Wizard or
// Skeleton; every row is then a global C function of its name (a row no file registers fails by
// its name), and the globals hold no other C function: exactly 869 beyond the standard ones.
// Print stands beside print; a script that replaces a function keeps its own until the state
// restarts.

#include "script_api/ScriptApiTestHelpers.h"

#include "scripting/LuaFunctionRegistration.h"

#include <map>
#include <set>

using zqtest::ScriptApiTest;
using zqtest::ScriptFunctionRow;

namespace {

// The collections in the order of registration, with the number of functions each has in the
// engine's list of script functions; Wizard is declared and never registered.
const struct Collection {
    const char* mName;
    LuaFunctionCollection* mpCollection;
    int mFunctions;
} kCollections[] = {
    {"Acting", &gLuaCollectionLuaActing, 5},
    {"Agent", &gLuaCollectionLuaAgent, 83},
    {"Animation", &gLuaCollectionLuaAnimation, 7},
    {"Audio", &gLuaCollectionLuaAudio, 5},
    {"Sound", &gLuaCollectionLuaSound, 4},
    {"Camera", &gLuaCollectionLuaCamera, 14},
    {"Chore", &gLuaCollectionLuaChore, 16},
    {"Cursor", &gLuaCollectionLuaCursor, 22},
    {"Dialog", &gLuaCollectionLuaDialog, 58},
    {"File", &gLuaCollectionLuaFile, 18},
    {"Input", &gLuaCollectionLuaInput, 21},
    {"Mail", &gLuaCollectionLuaMail, 22},
    {"Misc", &gLuaCollectionLuaMisc, 103},
    {"PlaybackController", &gLuaCollectionLuaPlaybackController, 33},
    {"PropertySet", &gLuaCollectionLuaPropertySet, 29},
    {"Resource", &gLuaCollectionLuaResource, 18},
    {"Rollover", &gLuaCollectionLuaRollover, 7},
    {"Scene", &gLuaCollectionLuaScene, 30},
    {"Shader", &gLuaCollectionLuaShader, 23},
    {"Skeleton", &gLuaCollectionLuaSkeleton, 0},
    {"Language", &gLuaCollectionLuaLanguage, 15},
    {"Text", &gLuaCollectionLuaText, 23},
    {"Thread", &gLuaCollectionLuaThread, 13},
    {"WalkBoxes", &gLuaCollectionLuaWalkBoxes, 8},
    {"Render", &gLuaCollectionLuaRender, 29},
    {"Subtitle", &gLuaCollectionLuaSubtitle, 16},
    {"Container", &gLuaCollectionLuaContainer, 7},
    {"Mesh", &gLuaCollectionLuaMesh, 5},
    {"GameLogic", &gLuaCollectionLuaGameLogic, 5},
    {"Rules", &gLuaCollectionLuaRules, 7},
    {"Path", &gLuaCollectionLuaPath, 17},
    {"Texture", &gLuaCollectionLuaTexture, 12},
    {"Dictionary", &gLuaCollectionLuaDictionary, 3},
    {"Debug", &gLuaCollectionLuaDebug, 5},
    {"SQL", &gLuaCollectionLuaSQL, 4},
    {"Math", &gLuaCollectionLuaMath, 40},
    {"Install", &gLuaCollectionLuaInstall, 5},
    {"Engine", &gLuaCollectionLuaEngine, 3},
    {"Physics", &gLuaCollectionLuaPhysics, 9},
    {"Platform", &gLuaCollectionLuaPlatform, 11},
    {"Localization", &gLuaCollectionLuaLocalization, 4},
    {"SaveLoad", &gLuaCollectionLuaSaveLoad, 15},
    {"Dlg", &gLuaCollectionLuaDlg, 48},
    {"Idle", &gLuaCollectionLuaIdle, 5},
    {"String", &gLuaCollectionLuaString, 4},
    {"Xbox", &gLuaCollectionLuaXbox, 38},
    {"Wizard", &gLuaCollectionLuaWizard, 0},
};

// The globals a state has before the script functions: the standard libraries' and the host's.
std::set<std::string> StandardGlobals()
{
    std::set<std::string> names = {"_ALERT", "print", "error"};
    zqtest::BareLuaState bare;
    lua_pushnil(bare);
    while (lua_next(bare, LUA_GLOBALSINDEX)) {
        if (lua_type(bare, -2) == LUA_TSTRING)
            names.insert(lua_tostring(bare, -2));
        lua_pop(bare, 1);
    }
    return names;
}

class RegistrationTest : public ScriptApiTest {
protected:
    // Checks the registrations and the globals of the running state against the list.
    void CheckState(const std::vector<ScriptFunctionRow>& rows)
    {
        std::map<std::string, const ScriptFunctionRow*> byName;
        for (const ScriptFunctionRow& row : rows)
            byName[row.mName] = &row;
        const std::set<std::string> standard = StandardGlobals();
        std::map<std::string, lua_CFunction> registered;
        for (const Collection& collection : kCollections) {
            for (const LuaFunctionRegObject* registration = collection.mpCollection->mpHead; registration;
                 registration = registration->mpNext) {
                const std::string name = registration->mpName;
                SCOPED_TRACE(std::string(collection.mName) + ": " + name);
                const auto row = byName.find(name);
                if (row == byName.end()) {
                    ADD_FAILURE() << "registered but not in the list";
                    continue;
                }
                EXPECT_EQ(row->second->mCollection, collection.mName) << "registered into another collection";
                EXPECT_TRUE(registered.emplace(name, registration->mpFunction).second) << "registered twice";
                EXPECT_EQ(standard.count(name), 0u) << "the name of a standard global";
            }
        }
        EXPECT_EQ(gLuaCollectionLuaWizard.mpHead, nullptr);
        EXPECT_EQ(gLuaCollectionLuaSkeleton.mpHead, nullptr);

        lua_State* L = State();
        for (const ScriptFunctionRow& row : rows) {
            SCOPED_TRACE(row.mName);
            const auto found = registered.find(row.mName);
            if (found == registered.end()) {
                ADD_FAILURE() << "no binding file registers " << row.mName;
                continue;
            }
            lua_getglobal(L, row.mName.c_str());
            EXPECT_TRUE(lua_iscfunction(L, -1));
            EXPECT_EQ(lua_tocfunction(L, -1), found->second);
            lua_pop(L, 1);
        }
        // No other global is a C function: the engine's are exactly the list's.
        size_t engineFunctions = 0;
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX)) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
                const std::string name = lua_tostring(L, -2);
                if (!standard.count(name)) {
                    EXPECT_TRUE(registered.count(name)) << "an unlisted global C function: " << name;
                    ++engineFunctions;
                }
            }
            lua_pop(L, 1);
        }
        EXPECT_EQ(engineFunctions, rows.size());
        EXPECT_EQ(engineFunctions, 869u);
    }
};

TEST_F(RegistrationTest, TheListHoldsEveryFunctionOnceInItsCollection)
{
    const std::vector<ScriptFunctionRow> rows = zqtest::ReadScriptFunctionRows();
    std::map<std::string, int> perCollection;
    std::set<std::string> names;
    for (const ScriptFunctionRow& row : rows) {
        EXPECT_TRUE(names.insert(row.mName).second) << "listed twice: " << row.mName;
        ++perCollection[row.mCollection];
    }
    size_t all = 0;
    for (const Collection& collection : kCollections) {
        EXPECT_EQ(perCollection[collection.mName], collection.mFunctions) << collection.mName;
        all += size_t(collection.mFunctions);
    }
    EXPECT_EQ(rows.size(), all) << "rows of collections that do not exist";
    EXPECT_EQ(all, 869u);
}

TEST_F(RegistrationTest, TheRowsAreTheGlobalsOfEveryStart)
{
    const std::vector<ScriptFunctionRow> rows = zqtest::ReadScriptFunctionRows();
    {
        SCOPED_TRACE("the first start");
        CheckState(rows);
    }
    ScriptManager::Initialize();
    {
        SCOPED_TRACE("a restart");
        CheckState(rows);
    }
}

TEST_F(RegistrationTest, PrintStandsBesidePrint)
{
    lua_State* L = State();
    lua_getglobal(L, "Print");
    lua_getglobal(L, "print");
    EXPECT_TRUE(lua_iscfunction(L, -2));
    EXPECT_EQ(lua_tocfunction(L, -1), &LuaOutput) << "print stays the host's";
    EXPECT_NE(lua_tocfunction(L, -2), lua_tocfunction(L, -1));
    lua_settop(L, 0);
}

TEST_F(RegistrationTest, AReplacedFunctionHoldsUntilTheStateRestarts)
{
    Run("VectorAdd = function() return 'mine' end");
    EXPECT_EQ(Run("return VectorAdd(1, 2)"), "mine");
    ScriptManager::CleanUpThreads();
    EXPECT_EQ(Run("return VectorAdd(1, 2)"), "mine");
    ScriptManager::Initialize();
    EXPECT_EQ(Run("local v = VectorAdd({x = 1, y = 2, z = 3}, {x = 1, y = 1, z = 1}) return v.x, v.y, v.z"), "2,3,4");
}

}  // namespace
