// Calls into Lua: Lua callables in callback lists and their equality, key callbacks that read the
// key's current value, calls by name and by reference with their console lines, what survives a
// restart, and the registration of the function collections in their fixed order.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "meta/props/Callbacks.h"
#include "scripting/LUAFunction.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptObject.h"

using zqtest::RunLua;

namespace {

int AnswerFirst(lua_State* L)
{
    lua_pushstring(L, "first");
    return 1;
}
int AnswerSecond(lua_State* L)
{
    lua_pushstring(L, "second");
    return 1;
}
int AnswerThird(lua_State* L)
{
    lua_pushstring(L, "third");
    return 1;
}

// The platform's calls that may answer later, with the sleep test of their script functions: a
// thread the platform put to sleep yields, else the call returns what is on the stack.
int ReturnAfterPlatform(lua_State* L)
{
    ScriptObject* thread = ScriptManager::smpExecutingThread;
    if (thread && thread->mType == ScriptObject::eSleepingThread)
        return ScriptManager::DoYield(L);
    return lua_gettop(L);
}
int TGetAchievements(lua_State* L)
{
    lua_settop(L, 0);
    Platform platform;
    platform.GetAchievements(ScriptManager::smpExecutingThread);
    return ReturnAfterPlatform(L);
}
int TRequestSignIn(lua_State* L)
{
    const bool request = lua_toboolean(L, 1);
    lua_settop(L, 0);
    Platform platform;
    platform.SetRequestSignIn(request, ScriptManager::smpExecutingThread);
    return ReturnAfterPlatform(L);
}
const LuaFunctionRegObject sGetAchievements(gLuaCollectionLuaPlatform, TGetAchievements, "TGetAchievements");
const LuaFunctionRegObject sRequestSignIn(gLuaCollectionLuaPlatform, TRequestSignIn, "TRequestSignIn");

// The same name in the first and the last registered collection: the last wins.  Within one
// collection the first declared is registered last, so it wins.  Wizard is never registered.
const LuaFunctionRegObject sEarly(gLuaCollectionLuaActing, AnswerFirst, "TwoCollections");
const LuaFunctionRegObject sLate(gLuaCollectionLuaXbox, AnswerSecond, "TwoCollections");
const LuaFunctionRegObject sDeclaredFirst(gLuaCollectionLuaMisc, AnswerFirst, "OneCollection");
const LuaFunctionRegObject sDeclaredSecond(gLuaCollectionLuaMisc, AnswerSecond, "OneCollection");
const LuaFunctionRegObject sWizard(gLuaCollectionLuaWizard, AnswerThird, "NeverRegistered");

class ScriptCallbackTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        // record(...) keeps the count and the texts of its arguments.
        RunLua(State(), "calls = {} function record(...) local a = {...} calls[#calls + 1] = select('#', ...) .. ':' "
                        ".. tostring(a[1]) .. ',' .. tostring(a[2]) .. ',' .. tostring(a[3]) end "
                        "function other(...) end function twin(...) end");
        Clear();
    }
    std::string Calls() { return RunLua(State(), "return table.concat(calls, ' ')"); }
};

TEST_F(ScriptCallbackTest, LuaCallablesCompareByTheirFunction)
{
    LUAFunction byName("record");
    LUAFunction sameName("record");
    LUAFunction otherName("other");
    LUAFunction twin("twin");  // the same body as "other", another function
    LUAFunction none;
    LUAFunction alsoNone;
    lua_State* L = State();
    lua_getglobal(L, "record");
    LUAFunction byIndex(-1);
    lua_pop(L, 1);

    EXPECT_TRUE(byName.Equals(sameName));
    EXPECT_TRUE(byName.Equals(byIndex));
    EXPECT_FALSE(byName.Equals(otherName));
    EXPECT_FALSE(otherName.Equals(twin));
    EXPECT_TRUE(none.Equals(alsoNone));
    EXPECT_FALSE(byName.Equals(none));
    LUAPropertyKeyCallback keyCallback;
    keyCallback.SetLuaFunction("record");
    EXPECT_FALSE(byName.Equals(keyCallback));
    EXPECT_FALSE(keyCallback.Equals(byName));

    EXPECT_EQ(FunctionBase::eLuaFunction, byName.mCallKind);
    EXPECT_EQ(MetaClassDescription_Typed<LUAFunction>::GetMetaClassDescription(), byName.GetArg1MetaClassDescription());

    // Called with an engine value: the function gets it pushed by its class.
    const int number = 5;
    byName(number);
    none(number);
    EXPECT_EQ("1:5,nil,nil", Calls());
    EXPECT_EQ(0, lua_gettop(L));

    // A callable gives its reference back when it goes: the globals table does not grow with
    // every callback made and dropped.
    int released = -1;
    {
        LUAFunction shortLived("record");
        released = shortLived.GetReference();
    }
    EXPECT_EQ(released, ScriptManager::ReferenceFunction("record"));
    ScriptManager::UnReferenceFunction(released);

    // Names are looked up when set: a later definition is not seen until the name is set again.
    RunLua(L, "function late() calls[#calls + 1] = 'late' end");
    LUAFunction early("late2");
    RunLua(L, "function late2() calls[#calls + 1] = 'late2' end");
    early(number);
    early.SetLuaFunction("late2");
    early(number);
    EXPECT_EQ("1:5,nil,nil late2", Calls());
}

TEST_F(ScriptCallbackTest, CallbackListsTakeScriptFunctionsByNameAndByStackIndex)
{
    Callbacks<int> list;
    EXPECT_TRUE(list.AddCallback(String("record")));
    lua_State* L = State();
    lua_getglobal(L, "record");
    EXPECT_TRUE(list.AddCallback(lua_gettop(L)));
    lua_pop(L, 1);
    EXPECT_TRUE(list.AddCallback(String("record")));  // no check for the same name twice
    EXPECT_EQ(3, list.GetNumCallbacks());
    list(8);
    EXPECT_EQ("1:8,nil,nil 1:8,nil,nil 1:8,nil,nil", Calls());
    list.Clear();
}

TEST_F(ScriptCallbackTest, AKeyCallbackSeesTheCurrentValue)
{
    PropertySet* set = nullptr;
    AddSet("keys.prop", &set);
    set->SetKeyValue(Symbol("Mood"), 1);
    LUAPropertyKeyCallback* callback = new LUAPropertyKeyCallback();
    callback->mKey = Symbol("Mood");
    callback->mpSet = set;
    callback->mpValueClass = MetaClassDescription_Typed<int>::GetMetaClassDescription();
    lua_State* L = State();
    RunLua(L, "function onKey(...) local k, v = ... keyIsMood = k == 'Mood' record(...) end");
    lua_getglobal(L, "onKey");
    callback->SetLuaFunction(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(set->AddCallback(Symbol("Mood"), callback));
    EXPECT_EQ(callback->mpValueClass, callback->GetArg1MetaClassDescription());

    set->SetKeyValue(Symbol("Mood"), 3);
    const int stale = 2;
    (*callback)(stale);
    // The key as a symbol's table, then the value the set holds now.
    EXPECT_EQ("2:table,3,nil,true", RunLua(L, "return (string.gsub(calls[1], 'table: 0x%x+', 'table')), keyIsMood"));
    EXPECT_EQ("", RunLua(L, "return calls[2] or ''"));

    // A removal by value finds it: the same key, set and function.
    LUAPropertyKeyCallback probe;
    probe.mKey = Symbol("Mood");
    probe.mpSet = set;
    probe.SetLuaFunction("onKey");
    EXPECT_TRUE(callback->Equals(probe));
    probe.mKey = Symbol("Other");
    EXPECT_FALSE(callback->Equals(probe));

    // Clearing every Lua callable takes the key callback out of its set.
    LUAPropertyKeyCallback* twin = new LUAPropertyKeyCallback();
    twin->mKey = Symbol("Mood");
    twin->mpSet = set;
    twin->SetLuaFunction("onKey");
    ASSERT_TRUE(set->AddCallback(Symbol("Mood"), twin));
    LUAFunction::ClearLuaFunctions();
    EXPECT_FALSE(set->HasCallback(Symbol("Mood"), nullptr));
    EXPECT_EQ(-1, probe.GetReference());
}

TEST_F(ScriptCallbackTest, CallsByNameAndByReference)
{
    lua_State* L = State();
    int thing = 0;
    Ptr<ScriptObject> object =
        ScriptManager::RetrieveScriptObject(&thing, MetaClassDescription_Typed<int>::GetMetaClassDescription());
    object->PushTable(L, true);
    lua_setglobal(L, "objectTable");

    ScriptManager::CallFunction("record");
    ScriptManager::CallFunction("record", nullptr, object);  // a null object is not passed
    ScriptManager::CallFunction("record", object, object);
    ScriptManager::CallFunctionNoThread("record");
    EXPECT_EQ("0:nil,nil,nil 1:objectTable,nil,nil 2:objectTable,objectTable,nil 0:nil,nil,nil",
              RunLua(L, "local text = table.concat(calls, ' ') "
                        "return (string.gsub(text, tostring(objectTable):gsub('%p', '%%%0'), 'objectTable'))"));
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_TRUE(ScriptManager::ExistFunction("record"));
    EXPECT_FALSE(ScriptManager::ExistFunction("nothing"));
    EXPECT_FALSE(ScriptManager::ExistFunction(""));

    Clear();
    ScriptManager::CallFunction("nothing");
    ASSERT_EQ(1u, mEntries.mEntries.size());
    EXPECT_EQ("Function \"nothing\" does not exist.", mEntries.mEntries[0].mText);
    EXPECT_EQ("ScriptError", mEntries.mEntries[0].mCategory);
    EXPECT_EQ(0, lua_gettop(L));

    // References: 0 for none, with a line for anything that is not a function.
    Clear();
    RunLua(L, "notAFunction = 5");
    EXPECT_EQ(0, ScriptManager::ReferenceFunction(""));
    EXPECT_EQ(0, ScriptManager::ReferenceFunction("nothing"));
    const int toNumber = ScriptManager::ReferenceFunction("notAFunction");
    EXPECT_NE(0, toNumber);
    EXPECT_EQ((std::vector<std::string>{"Lua Function nothing can not be found!",
                                        "Lua Function notAFunction can not be found!"}),
              Lines());
    EXPECT_EQ("ScriptOutput", mEntries.mEntries[0].mCategory);
    const int reference = ScriptManager::ReferenceFunction("record");
    ASSERT_GT(reference, 0);
    ScriptManager::CallFunctionNoThread(reference, "text");
    ScriptManager::CallFunctionNoThread(0, "nothing happens");
    EXPECT_EQ("1:text,nil,nil", RunLua(L, "return calls[#calls]"));
    ScriptManager::UnReferenceFunction(reference);
    ScriptManager::UnReferenceFunction(toNumber);
    ScriptManager::UnReferenceFunction(0);
    // Released references are handed out again.
    const int again = ScriptManager::ReferenceFunction("record");
    EXPECT_TRUE(again == reference || again == toNumber);
    ScriptManager::UnReferenceFunction(again);
    ScriptObject* raw = object.Get();
    object = nullptr;
    ScriptManager::DestroyScriptObject(raw);
}

TEST_F(ScriptCallbackTest, ACallableThatSurvivesARestartCallsNothing)
{
    LUAFunction survivor("record");
    ASSERT_NE(-1, survivor.GetReference());
    ScriptManager::Initialize();
    EXPECT_EQ(-1, survivor.GetReference());
    RunLua(State(), "calls = {} function record(...) calls[#calls + 1] = 'again' end");
    survivor(1);
    EXPECT_EQ("", Calls());
    survivor.SetLuaFunction("record");
    survivor(1);
    EXPECT_EQ("again", Calls());
}

TEST_F(ScriptCallbackTest, TheEngineAndThePlatformCallIntoScripts)
{
    // The shutdown callback the engine keeps is a Lua callable made by name.
    GameEngine::SetShutdownLuaCallback("record");
    GameEngine::CallShutdownLuaCallback();
    EXPECT_EQ("1:nil,nil,nil", Calls());
    GameEngine::SetShutdownLuaCallback("");
    GameEngine::CallShutdownLuaCallback();
    EXPECT_EQ("1:nil,nil,nil", Calls());

    // This platform answers achievements with nil at once and leaves sign-in requests alone: the
    // thread never sleeps.
    EXPECT_EQ((std::vector<std::string>{"nil", "1", "0", "false"}),
              zqtest::Texts(ScriptManager::Execute("local a = TGetAchievements() "
                                                   "return a, select('#', TGetAchievements()), "
                                                   "select('#', TRequestSignIn(true)), a ~= nil")));
    EXPECT_EQ(ScriptObject::eDeadThread, ScriptObject::msThreadList.mpTail->mType);
    // Outside a thread nothing is pushed.
    EXPECT_EQ("0", RunLua(State(), "return select('#', TGetAchievements())"));
}

TEST_F(ScriptCallbackTest, CollectionsRegisterInTheirFixedOrder)
{
    EXPECT_EQ("second,first,nil", RunLua(State(), "return TwoCollections(), OneCollection(), NeverRegistered"));
    // A script may replace a script function until the state restarts.
    RunLua(State(), "TwoCollections = function() return 'mine' end");
    EXPECT_EQ("mine", RunLua(State(), "return TwoCollections()"));
    ScriptManager::Initialize();
    EXPECT_EQ("second", RunLua(State(), "return TwoCollections()"));

    // Registration objects sit at the head of their collection; every collection is listed.
    EXPECT_EQ(&sDeclaredSecond, gLuaCollectionLuaMisc.mpHead);
    EXPECT_EQ(&sDeclaredFirst, sDeclaredSecond.mpNext);
    int collections = 0;
    for (LuaFunctionCollection* c = LuaFunctionCollection::smpCollections; c; c = c->mpNext)
        ++collections;
    EXPECT_EQ(47, collections);
}

}  // namespace
