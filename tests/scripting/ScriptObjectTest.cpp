// Script objects: one table per engine object, symbols and rule-flagged classes handed to Lua's
// collector, script locks, the lists, labels, reading table arguments, and what a script that
// kept a table sees after its object died.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include "core/containers/Map.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptObject.h"

// Described test classes live at global scope (their type names are hashed).

// An engine object whose script locks are counted.
class ScriptTestThing {
public:
    int mLocks = 0;
    static MetaOpResult Lock(void* p, const MetaClassDescription*, const MetaMemberDescription*, void*)
    {
        ++static_cast<ScriptTestThing*>(p)->mLocks;
        return eMetaOp_Succeed;
    }
    static MetaOpResult Unlock(void* p, const MetaClassDescription*, const MetaMemberDescription*, void*)
    {
        --static_cast<ScriptTestThing*>(p)->mLocks;
        return eMetaOp_Succeed;
    }
    static MetaOpResult Name(void*, const MetaClassDescription*, const MetaMemberDescription*, void* out)
    {
        *static_cast<String*>(out) = "thing one";
        return eMetaOp_Succeed;
    }
    static void Describe(MetaClassDescription* pDesc, MetaOperationDescription* ops)
    {
        ops[0].mId = eMetaOpScriptLock;
        ops[0].mpOpFn = &Lock;
        ops[1].mId = eMetaOpScriptUnlock;
        ops[1].mpOpFn = &Unlock;
        ops[2].mId = eMetaOpGetObjectName;
        ops[2].mpOpFn = &Name;
        for (int i = 0; i < 3; ++i)
            pDesc->InstallSpecializedMetaOperation(&ops[i]);
    }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription ops[3];
        Describe(pDesc, ops);
    }
};
ZQ_META_CLASS_NAME(ScriptTestThing);

// The same, with the class flag that hands its tables to the collector whenever pushed.
class ScriptTestRule : public ScriptTestThing {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription ops[3];
        Describe(pDesc, ops);
        pDesc->mClassFlags |= kMetaClass_Rule;
    }
};
ZQ_META_CLASS_NAME(ScriptTestRule);

using zqtest::RunLua;
using zqtest::ScriptHostTest;

namespace {

// The raw object of a Ptr, which is emptied first: a Ptr must not outlive a deletion.
ScriptObject* Take(Ptr<ScriptObject>& p)
{
    ScriptObject* raw = p.Get();
    p = nullptr;
    return raw;
}

template <class T>
const MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

class ScriptObjectTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ScriptManager::Initialize();
        ASSERT_NE(nullptr, State());
        mBaseCount = ScriptObject::sgSOCount;
    }
    // Pushes the object's table into the global `name` (the engine keeps its own hold).
    void Publish(ScriptObject* object, const char* name)
    {
        object->PushTable(State(), false);
        lua_setglobal(State(), name);
    }
    void Collect() { lua_gc(State(), LUA_GCCOLLECT, 0); }

    int mBaseCount = 0;
};

TEST_F(ScriptObjectTest, OneTablePerObject)
{
    ScriptTestThing thing;
    Ptr<ScriptObject> first = ScriptManager::RetrieveScriptObject(&thing, Desc<ScriptTestThing>());
    Ptr<ScriptObject> second = ScriptManager::RetrieveScriptObject(&thing, Desc<ScriptTestThing>());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first.Get(), ScriptManager::FindScriptObject(&thing).Get());
    EXPECT_EQ(1, thing.mLocks);
    EXPECT_EQ(nullptr, ScriptManager::RetrieveScriptObject(nullptr, Desc<ScriptTestThing>()).Get());

    Publish(first, "a");
    Publish(second, "b");
    EXPECT_EQ("true,true", RunLua(State(), "return rawequal(a, b), type(a.__ScriptObject) == 'userdata'"));
    EXPECT_TRUE(first->mFlags.Test(ScriptObject::eInObjectList));
    EXPECT_EQ(ScriptObject::eObject, first->mType);

    // print writes the object's name between quotes.
    RunLua(State(), "print('x', a)");
    EXPECT_EQ(1u, mEntries.With("x\"thing one\"").size());

    // A Ptr dropping to 0 deletes nothing; the object lives until the engine deletes it.
    first = nullptr;
    second = nullptr;
    ScriptObject* raw = ScriptManager::FindScriptObject(&thing).Get();
    ASSERT_NE(nullptr, raw);
    ScriptManager::DestroyScriptObject(raw);
    EXPECT_EQ(0, thing.mLocks);
    EXPECT_EQ(mBaseCount, ScriptObject::sgSOCount);
}

TEST_F(ScriptObjectTest, AFreedObjectLeavesAnEmptyTable)
{
    ScriptTestThing thing;
    Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(&thing, Desc<ScriptTestThing>());
    Publish(object, "kept");
    RunLua(State(), "keptUserData = kept.__ScriptObject copy = { __ScriptObject = keptUserData }");
    ScriptManager::DestroyScriptObject(Take(object));
    Collect();
    mEntries.mEntries.clear();
    lua_State* L = State();
    for (const char* name : {"kept", "copy"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(nullptr, ScriptManager::GetScriptObject(L, -1, false).Get()) << name;
        lua_pop(L, 1);
    }
    // Both read as missing objects; the copied userdata holds null, not the freed object.
    EXPECT_EQ(2u, mEntries.With("is not a valid Zq object! (no script object)").size());
    RunLua(State(), "print(copy)");
    EXPECT_EQ(1u, mEntries.With("\"\"").size());
}

TEST_F(ScriptObjectTest, ReadingTableArguments)
{
    ScriptTestThing thing;
    Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(&thing, Desc<ScriptTestThing>());
    Publish(object, "good");
    struct Case {
        const char* value;
        bool quiet;
        bool found;
        const char* line;  // null: no line
    } cases[] = {
        {"good", false, true, nullptr},
        {"nil", false, false, nullptr},
        {"5", true, false, "(no table)"},
        {"'text'", false, false, "(no table)"},
        {"{}", false, false, "(no script object)"},
        {"{}", true, false, nullptr},
        {"{ __ScriptObject = 5 }", true, false, "(script object not userdata)"},
        // Userdata a script stores there is not taken for the host's own.
        {"{ __ScriptObject = io.stdout }", true, false, "(script object not userdata)"},
        {"{ __ScriptObject = newproxy() }", true, false, "(script object not userdata)"},
    };
    lua_State* L = State();
    for (const Case& c : cases) {
        mEntries.mEntries.clear();
        const std::string code = std::string("return ") + c.value;
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        lua_pushinteger(L, 1);  // the argument sits below the top
        Ptr<ScriptObject> read = ScriptManager::GetScriptObject(L, -2, c.quiet);
        EXPECT_EQ(c.found, read.Get() == object.Get()) << c.value;
        EXPECT_EQ(c.found, ScriptManager::IsScriptObject(L, -2)) << c.value;
        if (c.line) {
            // Outside any script the position is "Zq Call Thread\n", a line of its own.
            ASSERT_EQ(2u, mEntries.mEntries.size()) << c.value;
            EXPECT_EQ("Zq Call Thread", mEntries.mEntries[0].mText);
            EXPECT_EQ(std::string(": Parameter at index -2 is not a valid Zq object! ") + c.line,
                      mEntries.mEntries[1].mText)
                << c.value;
            EXPECT_EQ("ScriptError", mEntries.mEntries[1].mCategory);
        } else {
            EXPECT_TRUE(mEntries.mEntries.empty()) << c.value;
        }
        EXPECT_EQ(2, lua_gettop(L));
        lua_settop(L, 0);
    }
    // A missing argument is not a table; an explicit nil is silent (above).
    mEntries.mEntries.clear();
    EXPECT_EQ(nullptr, ScriptManager::GetScriptObject(L, 3, true).Get());
    EXPECT_EQ(1u, mEntries.With(": Parameter at index 3 is not a valid Zq object! (no table)").size());
    // The object unlocks the thing when it goes: before the thing does, not at the host's shutdown.
    ScriptManager::DestroyScriptObject(Take(object));
    EXPECT_EQ(0, thing.mLocks);
}

TEST_F(ScriptObjectTest, SymbolsAreCollectedWithTheirTables)
{
    Ptr<ScriptObject> symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
    symbol->SetSymbol(Symbol("name"));
    EXPECT_EQ(ScriptObject::eSymbol, symbol->mType);
    symbol->PushTable(State(), false);
    symbol->SetTableToGarbageCollect(State(), true);
    lua_setglobal(State(), "sym");
    EXPECT_TRUE(symbol->mFlags.Test(ScriptObject::eInCollectedList));
    EXPECT_EQ(-1, symbol->mTableRef);
    // Its membership stays with the collector whatever its kind says next.
    symbol->SetType(ScriptObject::eObject);
    EXPECT_TRUE(symbol->mFlags.Test(ScriptObject::eInCollectedList));
    symbol = nullptr;
    EXPECT_EQ("true", RunLua(State(), "return getmetatable(sym) == debug.getregistry().SymbolMetaTable"));
    RunLua(State(), "print(sym)");
    EXPECT_EQ(1u, mEntries.With("\"\"").size());
    EXPECT_EQ(mBaseCount + 1, ScriptObject::sgSOCount);
    RunLua(State(), "sym = nil");
    Collect();
    Collect();
    EXPECT_EQ(mBaseCount, ScriptObject::sgSOCount);
    EXPECT_EQ(0, ScriptObject::msGarbageCollectedObjectList.size());
}

TEST_F(ScriptObjectTest, ARuleFlaggedClassKeepsALockPerTable)
{
    ScriptTestRule rule;
    Ptr<ScriptObject> first = ScriptManager::RetrieveScriptObject(&rule, Desc<ScriptTestRule>());
    Publish(first, "one");  // handed to the collector by the push: the map forgets it
    Ptr<ScriptObject> second = ScriptManager::RetrieveScriptObject(&rule, Desc<ScriptTestRule>());
    Publish(second, "two");
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(2, rule.mLocks);
    EXPECT_TRUE(first->mFlags.Test(ScriptObject::eTableCollectable));
    first = nullptr;
    second = nullptr;
    RunLua(State(), "one = nil");
    Collect();
    Collect();
    EXPECT_EQ(1, rule.mLocks);
    RunLua(State(), "two = nil");
    Collect();
    Collect();
    EXPECT_EQ(0, rule.mLocks);
    EXPECT_EQ(mBaseCount, ScriptObject::sgSOCount);
}

TEST_F(ScriptObjectTest, AnObjectCalledWithOutlivesAFunctionThatLetsItGo)
{
    // A rule-flagged object's table goes to Lua's collector as it is pushed for the call. The
    // function drops its argument and collects: the object must live until the call has returned
    // (the callers' pointers are still out), as a thread and as a plain call.
    RunLua(State(), "function drop(o) o = nil collectgarbage() collectgarbage() end");
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "thread" : "plain call");
        ScriptTestRule rule;
        WeakPtr<ScriptObject> weak = ScriptManager::RetrieveScriptObject(&rule, Desc<ScriptTestRule>()).Get();
        // No function of the name: nothing is pushed, so nothing is handed over.
        ScriptManager::CallFunction("nothing", weak.Get(), nullptr);
        EXPECT_FALSE(weak->mFlags.Test(ScriptObject::eTableCollectable));
        const bool allowYield = ScriptManager::sbAllowYield;
        ScriptManager::sbAllowYield = threads;
        ScriptManager::CallFunction("drop", weak.Get(), nullptr);
        ScriptManager::sbAllowYield = allowYield;
        ScriptManager::CleanUpThreads();
        ASSERT_NE(nullptr, weak.Get());
        EXPECT_TRUE(weak->mFlags.Test(ScriptObject::eTableCollectable));
        EXPECT_EQ(0, lua_gettop(State()));

        // Once the call is over, Lua collects it as before.
        Collect();
        Collect();
        EXPECT_EQ(nullptr, weak.Get());
        EXPECT_EQ(0, rule.mLocks);
        EXPECT_EQ(mBaseCount, ScriptObject::sgSOCount);
    }
}

TEST_F(ScriptObjectTest, ReleasingHandsTheTableOverOrDeletes)
{
    ScriptTestThing withTable, withoutTable;
    Ptr<ScriptObject> a = ScriptManager::RetrieveScriptObject(&withTable, Desc<ScriptTestThing>());
    Publish(a, "released");
    ScriptManager::ReleaseScriptObject(a);
    EXPECT_TRUE(a->mFlags.Test(ScriptObject::eInCollectedList));
    EXPECT_EQ(nullptr, ScriptManager::FindScriptObject(&withTable).Get());
    EXPECT_EQ(1, withTable.mLocks);  // held until Lua lets the table go
    a = nullptr;

    Ptr<ScriptObject> b = ScriptManager::RetrieveScriptObject(&withoutTable, Desc<ScriptTestThing>());
    ScriptManager::ReleaseScriptObject(Take(b));
    EXPECT_EQ(0, withoutTable.mLocks);
    EXPECT_EQ(mBaseCount + 1, ScriptObject::sgSOCount);

    // The engine deletes a handed-over object while Lua still holds its table: the later
    // "__gc" finds null and does nothing (ASan watches for the second delete).
    ScriptManager::DestroyScriptObject(ScriptObject::msGarbageCollectedObjectList.mpHead);
    EXPECT_EQ(0, withTable.mLocks);
    RunLua(State(), "released = nil");
    Collect();
    Collect();
    EXPECT_EQ(mBaseCount, ScriptObject::sgSOCount);
}

TEST_F(ScriptObjectTest, ShutdownDeletesEveryObject)
{
    static ScriptTestThing kept, collectable;
    ScriptManager::RetrieveScriptObject(&kept, Desc<ScriptTestThing>());
    Ptr<ScriptObject> handed = ScriptManager::RetrieveScriptObject(&collectable, Desc<ScriptTestThing>());
    Publish(handed, "handed");
    ScriptManager::ReleaseScriptObject(handed);
    handed = nullptr;
    ScriptManager::Shutdown();
    EXPECT_EQ(0, ScriptObject::sgSOCount);
    EXPECT_EQ(0, kept.mLocks);
    EXPECT_EQ(0, collectable.mLocks);
    EXPECT_EQ(0, ScriptObject::msObjectList.size() + ScriptObject::msThreadList.size() +
                     ScriptObject::msGarbageCollectedObjectList.size());
}

TEST_F(ScriptObjectTest, KindsListsAndLabels)
{
    Ptr<ScriptObject> object = ScriptManager::CreateScriptObject(nullptr, nullptr);
    struct Case {
        int kind;
        int list;
        const char* label;
    } cases[] = {
        {ScriptObject::eExecutingThread, ScriptObject::eInThreadList, "ExecutingThread"},
        {ScriptObject::eSleepingThread, ScriptObject::eInThreadList, "SleepingThread"},
        {ScriptObject::eDeadThread, ScriptObject::eInThreadList, "DeadThread"},
        {ScriptObject::eSymbol, ScriptObject::eInThreadList, "Symbol"},  // a symbol stays where it is
        {ScriptObject::eAgent, ScriptObject::eInObjectList, ""},
        {ScriptObject::eTexture, ScriptObject::eInObjectList, ""},
    };
    for (const Case& c : cases) {
        object->SetType(c.kind);
        EXPECT_TRUE(object->mFlags.Test(c.list)) << c.kind;
        EXPECT_EQ(c.label, std::string(object->GetObjectLabel().c_str())) << c.kind;
    }
    // A dead thread's waits are dropped.
    object->mDlgWaitingOn = 4;
    object->SetType(ScriptObject::eExecutingThread);
    object->SetType(ScriptObject::eDeadThread);
    EXPECT_EQ(-1, object->mDlgWaitingOn);

    ScriptTestThing thing;
    object->SetType(ScriptObject::eObject);
    object->SetObjectPtr(&thing, Desc<ScriptTestThing>());
    EXPECT_EQ("ScriptTestThing", std::string(object->GetObjectLabel().c_str()));
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc("x.prop", Desc<PropertySet>(), nullptr);
    object->SetObjectPtr(record, Desc<HandleObjectInfo>());
    EXPECT_EQ("Handle<PropertySet>", std::string(object->GetObjectLabel().c_str()));
    EXPECT_EQ(0, thing.mLocks);
    // A property set record's table reads and writes keys through its metatable.
    Publish(object, "props");
    EXPECT_EQ("true", RunLua(State(), "return getmetatable(props) == debug.getregistry().PropertySetMetaTable"));
    // Asking a record for another class writes the wrong-type line while a script thread runs.
    mEntries.mEntries.clear();
    EXPECT_EQ(nullptr, object->GetObjectPtr<ScriptTestThing>());
    EXPECT_TRUE(mEntries.mEntries.empty());
    ScriptManager::smpExecutingState = State();
    EXPECT_EQ(nullptr, object->GetObjectPtr<ScriptTestThing>());
    ScriptManager::smpExecutingState = nullptr;
    EXPECT_EQ(1u, mEntries.With("ScriptObject is not of requested type.").size());
    EXPECT_EQ(record.Get(), object->GetObjectPtr<HandleObjectInfo>());
    ScriptManager::DestroyScriptObject(Take(object));
}

TEST_F(ScriptObjectTest, RemainingPoolCells)
{
    const int before = ScriptManager::LuaGetRemainingPoolObjects();
    Ptr<ScriptObject> object = ScriptManager::CreateScriptObject(nullptr, nullptr);
    EXPECT_EQ(before - 1, ScriptManager::LuaGetRemainingPoolObjects());
    ScriptManager::DestroyScriptObject(Take(object));
    EXPECT_EQ(before, ScriptManager::LuaGetRemainingPoolObjects());
}

}  // namespace
