// Values between Lua and the engine: PushObject by class with text mode off and on, the table
// shapes read back with missing keys, strings and bad arguments, symbols and their equality, and
// resource arguments by name, by table, with the own-extension sentinel and with none.
//
// Expected texts are written from printf's "%f" and Lua's own number text, not from the engine.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "meta/ops/ContainerMetaOps.h"
#include "resources/cache/Handle.h"
#include "scripting/ScriptEnum.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

#include <cmath>
#include <functional>

// A described class of no special kind (global: type names are hashed).
class ScriptValueThing {
public:
    int mValue = 0;
};
ZQ_META_CLASS_NAME(ScriptValueThing);

// Stands for the animation-or-chore reference, whose class lies above the host: the host knows it
// by its class name; its two handles, the animation's and the chore's, in that order.
class ScriptValueAnimOrChore {
public:
    HandleBase mhAnim;
    HandleBase mhChore;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription m[2];
        ZQ_META_MEMBER(pDesc, m[0], ScriptValueAnimOrChore, mhAnim, 0);
        ZQ_META_MEMBER(pDesc, m[1], ScriptValueAnimOrChore, mhChore, 0);
    }
};
ZQ_META_CLASS_NAME_AS(ScriptValueAnimOrChore, "AnimOrChore");

// Stands for the language folder's line reference, which lies above this layer: the bridge finds
// the class by its name and pushes the text its to-string gives.
class ScriptValueLineRef {
public:
    String mText;
    static MetaOpResult ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pText)
    {
        *static_cast<String*>(pText) = static_cast<ScriptValueLineRef*>(pObj)->mText;
        return eMetaOp_Succeed;
    }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription sToString = {eMetaOpToString, &ToString, nullptr};
        pDesc->InstallSpecializedMetaOperation(&sToString);
    }
};
ZQ_META_CLASS_NAME_AS(ScriptValueLineRef, "LanguageResProxy");

using zqtest::RunLua;

namespace {

template <class T>
const MetaClassDescription* ValueDesc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

class ScriptValuesTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        RunLua(State(), "function describe(v) "
                        "  if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end "
                        "  if rawget(v, '__ScriptObject') then return 'object' end "
                        "  local keys = {} for k, x in pairs(v) do keys[#keys + 1] = k .. '=' .. tostring(x) end "
                        "  table.sort(keys) return 'table{' .. table.concat(keys, ',') .. '}' "
                        "end");
    }
    // What PushObject left: "none" when nothing, else describe() of the one value.
    std::string Pushed(void* value, const MetaClassDescription* cls)
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        ScriptManager::PushObject(L, value, cls);
        if (lua_gettop(L) == top)
            return "none";
        EXPECT_EQ(top + 1, lua_gettop(L));
        lua_setglobal(L, "pushed");
        lua_settop(L, top);
        return RunLua(L, "return describe(pushed)");
    }
};

TEST_F(ScriptValuesTest, PushObjectByClassAsValuesAndAsText)
{
    int seven = 7, negative = -3;
    float oneAndHalf = 1.5f;
    bool yes = true;
    String text("abc");
    Vector3 vector(1.0f, 2.0f, 3.0f);
    Vector2 flat(1.0f, 2.0f);
    Color color(0.5f, 0.25f, 1.0f, 0.0f);
    Polar polar(2.0f, 0.5f, 0.25f);
    TRange<float> range(1.0f, 2.0f);
    ScriptValueLineRef line{String("Hello there.")};
    struct Case {
        void* value;
        const MetaClassDescription* cls;
        const char* plain;
        const char* asText;
    } cases[] = {
        {&seven, ValueDesc<int>(), "number:7", "string:7"},
        {&negative, ValueDesc<int>(), "number:-3", "string:-3"},
        {&oneAndHalf, ValueDesc<float>(), "number:1.5", "string:1.500000"},
        {&yes, ValueDesc<bool>(), "boolean:true", "string:true"},
        {&text, ValueDesc<String>(), "string:abc", "string:abc"},
        {&line, ValueDesc<ScriptValueLineRef>(), "string:Hello there.", "string:Hello there."},
        {&vector, ValueDesc<Vector3>(), "table{x=1,y=2,z=3}", "string:1.000000,2.000000,3.000000"},
        {&flat, ValueDesc<Vector2>(), "table{x=1,y=2}", "none"},
        {&color, ValueDesc<Color>(), "table{a=0,b=1,g=0.25,r=0.5}", "string:0.500000,0.250000,1.000000,0.000000"},
        // Polar has no text form of its own: its text is empty.
        {&polar, ValueDesc<Polar>(), "table{pitch=0.25,r=2,yaw=0.5}", "string:"},
        {&range, ValueDesc<TRange<float>>(), "table{max=2,min=1}", "none"},
        {nullptr, ValueDesc<int>(), "nil:nil", "nil:nil"},
        {&seven, nullptr, "nil:nil", "nil:nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        ScriptManager::smbPushValuesAsText = false;
        EXPECT_EQ(c.plain, Pushed(c.value, c.cls));
        ScriptManager::smbPushValuesAsText = true;
        EXPECT_EQ(c.asText, Pushed(c.value, c.cls));
    }
}

TEST_F(ScriptValuesTest, PushObjectOfSymbolsContainersEnumerationsHandlesAndObjects)
{
    lua_State* L = State();
    // Symbols: a new collectable table each time, with the symbol metatable.
    const Symbol name("Bob");
    ScriptManager::PushObject(L, name);
    ScriptManager::PushObject(L, name);
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    EXPECT_EQ(ScriptObject::eSymbol, ScriptManager::GetScriptObject(L, -1, false)->mType);
    EXPECT_TRUE(ScriptManager::GetScriptObject(L, -1, false)->mFlags.Test(ScriptObject::eInCollectedList));
    lua_getmetatable(L, -1);
    luaL_getmetatable(L, ScriptManager::kSymbolMetaTable);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    // A container: the table of its ContainerInterface's script object, collectable.
    DCArray<int> numbers;
    ScriptManager::PushObject(L, numbers);
    Ptr<ScriptObject> container = ScriptManager::GetScriptObject(L, -1, false);
    ASSERT_TRUE(container);
    EXPECT_EQ(ValueDesc<ContainerInterface>(), container->mpObjectDescription);
    EXPECT_EQ(static_cast<ContainerInterface*>(&numbers), container->mpObject);
    EXPECT_TRUE(container->mFlags.Test(ScriptObject::eInCollectedList));
    container = nullptr;
    lua_settop(L, 0);

    // A script enumeration: its text.
    ScriptEnum::InitializeSpecilizations(nullptr);
    ScriptEnum mood;
    mood.mCurValue = "Grumpy";
    EXPECT_EQ("string:Grumpy", Pushed(&mood, ValueDesc<ScriptEnum>()));

    // Handles: the record's table when the object is there or loads now, else nil.
    Handle<PropertySet> loaded(AddSet("here.prop"));
    Handle<PropertySet> missing(String("missing.prop"));
    Handle<PropertySet> empty;
    EXPECT_EQ("object", Pushed(&loaded, ValueDesc<Handle<PropertySet>>()));
    EXPECT_EQ(loaded.GetHandleObjectInfo(), ScriptManager::FindScriptObject(loaded.GetHandleObjectInfo())->mpObject);
    EXPECT_EQ("nil:nil", Pushed(&missing, ValueDesc<Handle<PropertySet>>()));
    EXPECT_EQ("nil:nil", Pushed(&empty, ValueDesc<Handle<PropertySet>>()));

    // An animation-or-chore reference: the table of whichever record is usable, the second (the
    // chore's) winning; nil when neither is.
    ScriptValueAnimOrChore reference;
    Handle<PropertySet> other(AddSet("there.prop"));
    reference.mhAnim = loaded;
    EXPECT_EQ("object", Pushed(&reference, ValueDesc<ScriptValueAnimOrChore>()));
    reference.mhChore = other;
    ScriptManager::PushObject(L, &reference, ValueDesc<ScriptValueAnimOrChore>());
    EXPECT_EQ(other.GetHandleObjectInfo(), ScriptManager::GetScriptObject(L, -1, false)->mpObject);
    lua_settop(L, 0);
    reference.mhAnim = missing;
    reference.mhChore = empty;
    EXPECT_EQ("nil:nil", Pushed(&reference, ValueDesc<ScriptValueAnimOrChore>()));

    // Anything else: its one script object's table.
    ScriptValueThing thing;
    ScriptManager::PushObject(L, thing);
    ScriptManager::PushObject(L, thing);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_EQ(&thing, ScriptManager::GetScriptObject(L, -1, false)->mpObject);
    lua_settop(L, 0);
    ScriptObject* object = ScriptManager::FindScriptObject(&thing).Get();  // no Ptr outlives the deletion
    ScriptManager::DestroyScriptObject(object);
}

TEST_F(ScriptValuesTest, ShapesReadBackWithMissingKeysAndText)
{
    lua_State* L = State();
    struct Case {
        const char* argument;
        std::function<std::string(int)> read;
        const char* expected;
    } cases[] = {
        {"{x = 1}",
         [&](int i) {
             Vector3 v(9, 9, 9);
             ScriptManager::PopVector3(L, i, v);
             return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
         },
         "1.000000 0.000000 0.000000"},
        {"'1,2,3'",
         [&](int i) {
             Vector3 v;
             ScriptManager::PopVector3(L, i, v);
             return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
         },
         "1.000000 2.000000 3.000000"},
        // A number is read as its text; with no comma every member takes the same number.
        {"5",
         [&](int i) {
             Vector3 v;
             ScriptManager::PopVector3(L, i, v);
             return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
         },
         "5.000000 5.000000 5.000000"},
        {"{r = 1, g = 0.5, b = 0.25}",
         [&](int i) {
             Color c(9, 9, 9, 9);
             ScriptManager::PopColor(L, i, c);
             return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
                    std::to_string(c.a);
         },
         "1.000000 0.500000 0.250000 0.000000"},
        {"'1,2,3,4'",
         [&](int i) {
             Quaternion q;
             ScriptManager::PopQuaternion(L, i, q);
             return std::to_string(q.x) + " " + std::to_string(q.y) + " " + std::to_string(q.z) + " " +
                    std::to_string(q.w);
         },
         "1.000000 2.000000 3.000000 4.000000"},
        {"{r = 2, yaw = 3, pitch = 4}",
         [&](int i) {
             Polar p;
             ScriptManager::PopPolar(L, i, p);
             return std::to_string(p.mR) + " " + std::to_string(p.mTheta) + " " + std::to_string(p.mPhi);
         },
         "2.000000 3.000000 4.000000"},
        {"{min = -1, max = 2}",
         [&](int i) {
             TRange<float> r;
             ScriptManager::PopRangeFloat(L, i, r);
             return std::to_string(r.min) + " " + std::to_string(r.max);
         },
         "-1.000000 2.000000"},
        {"{y = 2}",
         [&](int i) {
             Vector2 v(9, 9);
             ScriptManager::PopVector2(L, i, v);
             return std::to_string(v.x) + " " + std::to_string(v.y);
         },
         "0.000000 2.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const int index = Push(c.argument);
        EXPECT_EQ(c.expected, c.read(index));
        // The argument itself is left as it was (a number stays a number).
        EXPECT_EQ(RunLua(L, (std::string("return type(") + c.argument + ")").c_str()),
                  std::string(lua_typename(L, lua_type(L, index))));
        lua_settop(L, 0);
    }
    EXPECT_TRUE(mEntries.mEntries.empty());

    // The pushed shapes read back the same.
    const Vector3 there(0.5f, -2.0f, 8.0f);
    ScriptManager::PushVector3(L, there);
    Vector3 back;
    ScriptManager::PopVector3(L, -1, back);
    EXPECT_TRUE(back == there);
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, BadShapeArgumentsWriteTheirLineAndKeepTheDefault)
{
    lua_State* L = State();
    struct Case {
        const char* argument;
        std::function<bool(int)> readKeeps;  // true when the default survived
        const char* line;
    } cases[] = {
        {"true",
         [&](int i) {
             Vector3 v(7, 7, 7);
             ScriptManager::PopVector3(L, i, v);
             return v == Vector3(7, 7, 7);
         },
         " Vector3 parameter is not a string or lua table!"},
        {"true",
         [&](int i) {
             Quaternion q(1, 2, 3, 4);
             ScriptManager::PopQuaternion(L, i, q);
             return q.x == 1 && q.w == 4;
         },
         " Quaternion parameter is not a string or lua table!"},
        {"'1,2'",
         [&](int i) {
             Vector2 v(7, 7);
             ScriptManager::PopVector2(L, i, v);
             return v == Vector2(7, 7);
         },
         " Vector2 parameter is not a lua table!"},
        {"'1,1,1,1'",
         [&](int i) {
             Color c(7, 7, 7, 7);
             ScriptManager::PopColor(L, i, c);
             return c.r == 7 && c.a == 7;
         },
         " Color parameter is not a lua table!"},
        {"nil",
         [&](int i) {
             Polar p(7, 7, 7);
             ScriptManager::PopPolar(L, i, p);
             return p.mR == 7;
         },
         " Polar parameter is not a lua table!"},
        {"print",
         [&](int i) {
             TRange<float> r(7, 8);
             ScriptManager::PopRangeFloat(L, i, r);
             return r.min == 7 && r.max == 8;
         },
         " Range parameter is not a lua table!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Clear();
        const int index = Push(c.argument);
        EXPECT_TRUE(c.readKeeps(index));
        // Outside a script the position is "Zq Call Thread\n", a line of its own.
        EXPECT_EQ((std::vector<std::string>{"Zq Call Thread", c.line}), Lines());
        EXPECT_EQ("ScriptError", mEntries.mEntries.back().mCategory);
        lua_settop(L, 0);
    }
}

TEST_F(ScriptValuesTest, SymbolsFromNamesAndTablesAndTheirEquality)
{
    lua_State* L = State();
    EXPECT_EQ(Symbol("name"), ScriptManager::PopSymbol(L, Push("'Name'")));
    EXPECT_EQ(Symbol("42"), ScriptManager::PopSymbol(L, Push("42")));
    ScriptManager::PushObject(L, Symbol("Bob"));
    EXPECT_EQ(Symbol("bob"), ScriptManager::PopSymbol(L, -1));
    lua_setglobal(L, "s");
    ScriptManager::PushObject(L, Symbol("Bob"));
    lua_setglobal(L, "s2");
    lua_settop(L, 0);
    EXPECT_TRUE(mEntries.mEntries.empty());

    struct Bad {
        const char* argument;
        std::vector<std::string> lines;
    } bad[] = {
        {"nil", {"Zq Call Thread", ":Invalid Symbol"}},
        {"{}",
         {"Zq Call Thread", ": Parameter at index 1 is not a valid Zq object! (no script object)", "Zq Call Thread",
          ":Invalid Symbol"}},
    };
    for (const Bad& b : bad) {
        Clear();
        EXPECT_TRUE(ScriptManager::PopSymbol(L, Push(b.argument)).IsEmpty()) << b.argument;
        EXPECT_EQ(b.lines, Lines()) << b.argument;
        lua_settop(L, 0);
    }

    // The symbol's table equals its name's text when it stands on the left; the text on the left
    // compares as a string with a table, which is never equal.
    EXPECT_EQ("true,true,false,true,true,false,true",
              RunLua(L, "return s == 'Bob', s == 'BOB', 'Bob' == s, s ~= 'Ann', s == s, s == s2, s ~= s2"));
    EXPECT_EQ("true,false,2,nil", RunLua(L, "return table.contains({'Ann', 'Bob'}, s), table.contains({s}, 'Bob'), "
                                            "table.find({'Ann', 'bob'}, s), table.find({s}, 'Bob')"));
}

TEST_F(ScriptValuesTest, ResourceArgumentsByNameTableSentinelAndNone)
{
    lua_State* L = State();
    HandleObjectInfo* record = AddSet("Known.prop");
    Handle<PropertySet> knownHandle(record);
    ScriptManager::PushHandle(L, knownHandle, ScriptObject::ePropertySet);
    lua_setglobal(L, "known");
    EXPECT_EQ(ScriptObject::ePropertySet, ScriptManager::FindScriptObject(record)->mType);

    struct Case {
        const char* argument;
        const char* extension;  // "own": the sentinel
        const char* name;       // of the record; null: an empty handle
    } cases[] = {
        {"'Thing.lua'", "own", "thing.prop"},
        {"'Thing.lua'", nullptr, "thing.lua"},
        {"'Thing.lua'", "scene", "thing.scene"},
        {"'Bare'", "own", "bare.prop"},
        {"12", "own", "12.prop"},
        {"known", "own", "known.prop"},
        {"known", "scene", "known.prop"},  // a table gives its record whatever the extension
        {"nil", "own", nullptr},
        {"{}", "own", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " " + (c.extension ? c.extension : "null"));
        const int index = Push(c.argument);
        const char* extension =
            c.extension && std::string(c.extension) == "own" ? ScriptManager::OwnExtension() : c.extension;
        Handle<PropertySet> handle = ScriptManager::GetResourceHandle<PropertySet>(L, index, extension);
        if (c.name) {
            ASSERT_FALSE(handle.IsEmpty());
            EXPECT_EQ(c.name, std::string(handle.GetObjectName().c_str()));
        } else {
            EXPECT_TRUE(handle.IsEmpty());
        }
        lua_settop(L, 0);
    }
    // The sentinel is the default.
    EXPECT_EQ(
        "thing.prop",
        std::string(ScriptManager::GetResourceHandle<PropertySet>(L, Push("'Thing.lua'")).GetObjectName().c_str()));

    // Without a class: the name's extension picks it; the table form gives its record.
    HandleBase byName = ScriptManager::GetResourceHandle(L, Push("'known.prop'"));
    EXPECT_EQ(record, byName.GetHandleObjectInfo());
    EXPECT_EQ(record, ScriptManager::GetCachedObjectInterface(L, Push("known")).Get());
    EXPECT_EQ(HandleBase::kNotFound.GetHandleObjectInfo(),
              ScriptManager::GetResourceHandle(L, Push("'what.noclass'")).GetHandleObjectInfo());
    EXPECT_EQ(nullptr, ScriptManager::GetCachedObjectInterface(L, Push("nil")).Get());
    lua_settop(L, 0);

    // PushHandle pushes nothing for an empty handle.
    EXPECT_EQ(0, ScriptManager::PushHandle(L, Handle<PropertySet>(), ScriptObject::ePropertySet));
}

}  // namespace
