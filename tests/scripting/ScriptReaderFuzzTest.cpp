// Bad input to the argument readers: every reader fed a value of each Lua type (and a missing
// argument) gives its line and its default; then a seeded loop of random values, nested tables
// and forged script-object entries through every reader (the script functions' integer reader
// among them), property-set write and metatable entry.
// Nothing may crash or leave the stack changed (the sanitizers watch the rest).
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

#include <cmath>
#include <functional>
#include <random>

using zqtest::RunLua;

namespace {

// The values, by what a reader may make of them.
enum Kind { eNone, eNil, eBoolean, eNumber, eText, eTable, eSymbol, eRecord, eForged, eFunction, eOther };

struct Value {
    const char* code;  // a Lua expression; "<none>" is a missing argument
    Kind kind;
};

const Value kValues[] = {
    {"<none>", eNone},
    {"nil", eNil},
    {"false", eBoolean},
    {"true", eBoolean},
    {"0", eNumber},
    {"-1.5", eNumber},
    {"0/0", eNumber},
    {"1e38 * 10", eNumber},
    {"''", eText},
    {"'1,2,3'", eText},
    {"'words'", eText},
    {"{}", eTable},
    {"{x = 'a', y = {}, r = true, min = print}", eTable},
    {"sym", eSymbol},
    {"rec", eRecord},
    {"{__ScriptObject = 5}", eForged},
    {"{__ScriptObject = io.stdout}", eForged},
    {"{__ScriptObject = newproxy(true)}", eForged},
    {"dead", eForged},
    {"print", eFunction},
    {"function() end", eFunction},
    {"coroutine.create(function() end)", eOther},
    {"io.stdout", eOther},
};

class ScriptReaderFuzzTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        lua_State* L = State();
        mpRecord = AddSet("fuzz.prop", &mpSet);
        Handle<PropertySet> handle(mpRecord);
        ScriptManager::PushHandle(L, handle, ScriptObject::ePropertySet);
        lua_setglobal(L, "rec");
        ScriptManager::PushObject(L, Symbol("Name"));
        lua_setglobal(L, "sym");
        // A table whose object is gone.
        int thing = 0;
        Ptr<ScriptObject> object =
            ScriptManager::RetrieveScriptObject(&thing, MetaClassDescription_Typed<int>::GetMetaClassDescription());
        object->PushTable(L, true);
        lua_setglobal(L, "dead");
        ScriptObject* raw = object.Get();
        object = nullptr;
        ScriptManager::DestroyScriptObject(raw);

        mpSet->SetKeyValue(Symbol("Int"), 1);
        mpSet->SetKeyValue(Symbol("Float"), 1.0f);
        mpSet->SetKeyValue(Symbol("Text"), String("t"));
        mpSet->SetKeyValue(Symbol("Bool"), true);
        mpSet->SetKeyValue(Symbol("Vector3"), Vector3());
        mpSet->SetKeyValue(Symbol("Vector2"), Vector2());
        mpSet->SetKeyValue(Symbol("Color"), Color());
        mpSet->SetKeyValue(Symbol("Polar"), Polar());
        mpSet->SetKeyValue(Symbol("Range"), TRange<float>());
        mpSet->SetKeyValue(Symbol("Quaternion"), Quaternion());
        mpSet->SetKeyValue(Symbol("Handle"), Handle<PropertySet>());
        mpSet->SetKeyValue(Symbol("Symbol"), Symbol());
        mpSet->SetKeyValue(Symbol("List"), DCArray<int>());
        Clear();
    }

    // Pushes the value below a filler, so readers see it away from the top; its index, or an
    // index past the top for a missing argument.
    int Argument(const Value& value)
    {
        lua_State* L = State();
        if (std::string(value.code) == "<none>")
            return lua_gettop(L) + 5;
        const int index = Push(value.code);
        lua_pushinteger(L, 99);
        return index;
    }

    // Every reader, each answering whether it kept its default (true) and naming its line.
    struct Reader {
        const char* name;
        std::function<bool(lua_State*, int)> read;
        bool (*accepts)(Kind);
        const char* line;  // written when it does not accept the value
    };
    std::vector<Reader> Readers()
    {
        auto tableOnly = [](Kind k) { return k == eTable || k == eSymbol || k == eRecord || k == eForged; };
        auto textOrTable = [](Kind k) {
            return k == eNumber || k == eText || k == eTable || k == eSymbol || k == eRecord || k == eForged;
        };
        return {
            {"PopVector3",
             [](lua_State* L, int i) {
                 Vector3 v(7, 7, 7);
                 ScriptManager::PopVector3(L, i, v);
                 return v == Vector3(7, 7, 7);
             },
             textOrTable, " Vector3 parameter is not a string or lua table!"},
            {"PopQuaternion",
             [](lua_State* L, int i) {
                 Quaternion q(7, 7, 7, 7);
                 ScriptManager::PopQuaternion(L, i, q);
                 return q.x == 7 && q.y == 7 && q.z == 7 && q.w == 7;
             },
             textOrTable, " Quaternion parameter is not a string or lua table!"},
            {"PopVector2",
             [](lua_State* L, int i) {
                 Vector2 v(7, 7);
                 ScriptManager::PopVector2(L, i, v);
                 return v == Vector2(7, 7);
             },
             tableOnly, " Vector2 parameter is not a lua table!"},
            {"PopColor",
             [](lua_State* L, int i) {
                 Color c(7, 7, 7, 7);
                 ScriptManager::PopColor(L, i, c);
                 return c.r == 7 && c.g == 7 && c.b == 7 && c.a == 7;
             },
             tableOnly, " Color parameter is not a lua table!"},
            {"PopPolar",
             [](lua_State* L, int i) {
                 Polar p(7, 7, 7);
                 ScriptManager::PopPolar(L, i, p);
                 return p.mR == 7 && p.mTheta == 7 && p.mPhi == 7;
             },
             tableOnly, " Polar parameter is not a lua table!"},
            {"PopRangeFloat",
             [](lua_State* L, int i) {
                 TRange<float> r(7, 7);
                 ScriptManager::PopRangeFloat(L, i, r);
                 return r == TRange<float>(7, 7);
             },
             tableOnly, " Range parameter is not a lua table!"},
            {"PopSymbol", [](lua_State* L, int i) { return ScriptManager::PopSymbol(L, i).IsEmpty(); },
             [](Kind k) { return k == eNumber || k == eText || k == eSymbol; }, ":Invalid Symbol"},
            {"GetResourceHandle<PropertySet>",
             [](lua_State* L, int i) { return ScriptManager::GetResourceHandle<PropertySet>(L, i).IsEmpty(); },
             [](Kind k) { return k == eNumber || k == eText || k == eRecord; }, nullptr},
            {"GetResourceHandle", [](lua_State* L, int i) { return ScriptManager::GetResourceHandle(L, i).IsEmpty(); },
             [](Kind k) { return k == eNumber || k == eText || k == eRecord; }, nullptr},
            {"GetCachedObjectInterface",
             [](lua_State* L, int i) { return ScriptManager::GetCachedObjectInterface(L, i).Get() == nullptr; },
             [](Kind k) { return k == eNumber || k == eText || k == eRecord; }, nullptr},
        };
    }

    HandleObjectInfo* mpRecord = nullptr;
    PropertySet* mpSet = nullptr;
};

TEST_F(ScriptReaderFuzzTest, EveryReaderGivesItsLineAndDefaultForWhatItCannotRead)
{
    lua_State* L = State();
    for (const Reader& reader : Readers()) {
        for (const Value& value : kValues) {
            SCOPED_TRACE(std::string(reader.name) + " of " + value.code);
            Clear();
            const int index = Argument(value);
            const int top = lua_gettop(L);
            const bool keptDefault = reader.read(L, index);
            EXPECT_EQ(top, lua_gettop(L));
            const bool accepted = reader.accepts(value.kind);
            if (std::string(value.code) != "''") {  // the empty text is read, as the empty symbol
                EXPECT_EQ(!accepted, keptDefault);
            }
            if (reader.line) {
                EXPECT_EQ(accepted ? 0u : 1u, mEntries.With(reader.line).size());
            }
            lua_settop(L, 0);
        }
    }
}

TEST_F(ScriptReaderFuzzTest, AScriptThatWritesOverTheHostsReferences)
{
    // The host's references are numbered entries of the globals table, which a script can reach:
    // tables, keys and metatables come back whatever it wrote there.
    lua_State* L = State();
    RunLua(L, "for i = 1, 200 do _G[i] = 5 end");
    ScriptManager::PushVector3(L, Vector3(1, 2, 3));
    Vector3 back;
    ScriptManager::PopVector3(L, -1, back);
    EXPECT_TRUE(back == Vector3(1, 2, 3));
    lua_settop(L, 0);
    ScriptManager::PushObject(L, Symbol("Name"));
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    int thing = 0;
    Ptr<ScriptObject> object =
        ScriptManager::RetrieveScriptObject(&thing, MetaClassDescription_Typed<int>::GetMetaClassDescription());
    object->PushTable(L, false);
    EXPECT_EQ(object.Get(), ScriptManager::GetScriptObject(L, -1, false).Get());
    lua_settop(L, 0);
    ScriptObject* raw = object.Get();
    object = nullptr;
    ScriptManager::DestroyScriptObject(raw);
    // No coroutine can be made any more: no thread, and the stack as it was.
    EXPECT_EQ(0u, ScriptManager::Execute("return 1").mSize);
    EXPECT_EQ(0, lua_gettop(L));
    ScriptManager::Update(0.1f);
    ScriptManager::Shutdown();
}

// A random Lua value: scalars, texts that read as numbers or vectors, nested tables with the
// shapes' keys, forged script-object entries, and the live tables of the fixture.
void PushRandom(lua_State* L, std::mt19937& random, int depth)
{
    static const char* const kTexts[] = {"", "1", "1,2", "-3.5,4,5,6", "x", "Name", "0x10", "1e999", "nan"};
    static const char* const kKeys[] = {
        "x", "y", "z", "w", "r", "g", "b", "a", "yaw", "pitch", "min", "max", "__ScriptObject", "Int", "Text"};
    static const char* const kGlobals[] = {"rec", "sym", "dead", "print", "io"};
    switch (random() % (depth > 2 ? 7 : 9)) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, random() & 1);
        break;
    case 2: {
        // Script numbers past the integers (as priorities 3e9, 1e30 and NaN were given): readers
        // that take integers must convert them without an undefined cast.
        const float numbers[] = {0.0f, -1.0f, 2.9f, 1e10f, -1e10f, 3.4e38f, 1e-40f, 3e9f, 1e30f, NAN};
        lua_pushnumber(L, numbers[random() % std::size(numbers)]);
        break;
    }
    case 3:
        lua_pushstring(L, kTexts[random() % std::size(kTexts)]);
        break;
    case 4:
        lua_getglobal(L, kGlobals[random() % std::size(kGlobals)]);
        break;
    case 5:
        lua_pushlightuserdata(L, &random);
        break;
    case 6:
        lua_newuserdata(L, random() % 16);
        break;
    default: {
        lua_newtable(L);
        const int fields = int(random() % 5);
        for (int i = 0; i < fields; ++i) {
            lua_pushstring(L, kKeys[random() % std::size(kKeys)]);
            PushRandom(L, random, depth + 1);
            lua_rawset(L, -3);
        }
        break;
    }
    }
}

TEST_F(ScriptReaderFuzzTest, RandomValuesThroughEveryReaderAndPropertyWrite)
{
    lua_State* L = State();
    static const char* const kKeyNames[] = {"Int",     "Float",  "Text",  "Bool",   "Vector3",
                                            "Vector2", "Color",  "Polar", "Range",  "Quaternion",
                                            "Handle",  "Symbol", "List",  "Absent", ""};
    const std::vector<Reader> readers = Readers();
    std::mt19937 random(20261212);
    Ptr<PropertySet> set = mpSet;
    for (int round = 0; round < 400; ++round) {
        lua_settop(L, 0);
        PushRandom(L, random, 0);
        PushRandom(L, random, 0);
        const int top = lua_gettop(L);
        for (int index : {1, 2, -1, 3}) {
            for (const Reader& reader : readers)
                reader.read(L, index);
            const int32_t whole = ScriptIntArgument(L, index, "Fuzz", "number");
            if (lua_type(L, index) != LUA_TNUMBER && !lua_isstring(L, index)) {
                ASSERT_EQ(whole, 0);
            }
            ScriptManager::GetScriptObject(L, index, random() & 1);
            ScriptManager::IsScriptObject(L, index);
            ASSERT_EQ(top, lua_gettop(L));
        }
        // Writes of the value into every key class, and through the set's table.
        for (const char* key : kKeyNames)
            ScriptManager::SetPropertyValue(L, set, Symbol(key), 1);
        ASSERT_EQ(top, lua_gettop(L));
        lua_setglobal(L, "value");
        lua_setglobal(L, "key");
        RunLua(L, "pcall(function() rec[key] = value end) pcall(function() return rec[key], rec[value] end)");
        RunLua(L, "pcall(function() return sym == value, value == sym, table.contains({value}, sym) end)");

        // Lua callables from stack indexes anywhere, and threads of whatever lies there.
        lua_settop(L, 0);
        PushRandom(L, random, 0);
        LUAFunction byIndex(int(random() % 11) - 5);
        byIndex(round);
        ScriptManager::CreateThread(L, 1, false);
        ASSERT_EQ(0, lua_gettop(L) > 0 && lua_type(L, 1) == LUA_TFUNCTION ? 1 : 0);
        lua_settop(L, 0);
        ScriptManager::Update(0.0f);
    }
    // The set kept every key it had and gained none.
    Set<Symbol> keys;
    mpSet->GetKeys(keys, false);
    EXPECT_EQ(13, keys.size());
}

}  // namespace
