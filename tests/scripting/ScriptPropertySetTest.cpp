// Property sets in scripts: fields of a set's table read and write its keys (with the parents'),
// Lua values converted to the key's class, keys that exist nowhere, and the changed-by-script
// flag.
//
// Truncated ints are written from arithmetic; 0x80000000 is the x86 conversion's "integer
// indefinite" answer for NaN and out-of-range numbers.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

#include <climits>

using zqtest::RunLua;

namespace {

// Stand-ins for the mesh, texture, font, animation and classic dialog resources, whose classes lie above the
// host: it knows
// the handle keys a resource's table can be written into by their class names. The last one is
// a resource class it takes no tables for.
struct MeshStandIn {};
struct TextureStandIn {};
struct FontStandIn {};
struct AnimationStandIn {};
struct DialogStandIn {};
struct UnlistedStandIn {};

}  // namespace

ZQ_META_CLASS_NAME_AS(MeshStandIn, "D3DMesh");
ZQ_META_CLASS_NAME_AS(TextureStandIn, "ZqTexture");
ZQ_META_CLASS_NAME_AS(FontStandIn, "Font");
ZQ_META_CLASS_NAME_AS(AnimationStandIn, "Animation");
ZQ_META_CLASS_NAME_AS(DialogStandIn, "DialogResource");
ZQ_META_CLASS_NAME_AS(UnlistedStandIn, "UnlistedResource");

namespace {

class ScriptPropertySetTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        mParentRecord = AddSet("parent.prop", &mpParent);
        mChildRecord = AddSet("child.prop", &mpChild);
        mpParent->SetKeyValue(Symbol("Inherited Float"), 1.0f);
        mpParent->SetKeyValue(Symbol("Inherited Text"), String("old"));
        mpChild->SetKeyValue(Symbol("Count"), 5);
        mpChild->SetKeyValue(Symbol("Speed"), 1.0f);
        mpChild->SetKeyValue(Symbol("Name"), String("x"));
        mpChild->SetKeyValue(Symbol("Flag"), false);
        mpChild->SetKeyValue(Symbol("Where"), Vector3(9, 9, 9));
        mpChild->SetKeyValue(Symbol("Tint"), Color(9, 9, 9, 9));
        mpChild->SetKeyValue(Symbol("Range"), TRange<float>(9, 9));
        mpChild->SetKeyValue(Symbol("Props"), Handle<PropertySet>());
        DCArray<int> list;
        list.Push_Back(3);
        mpChild->SetKeyValue(Symbol("List"), list);
        Handle<PropertySet> parent(mParentRecord);
        mpChild->AddParent(parent, false);
        mpChild->mPropertyFlags.mFlags = 0;

        Handle<PropertySet> child(mChildRecord);
        ScriptManager::PushHandle(State(), child, ScriptObject::ePropertySet);
        lua_setglobal(State(), "p");
        Clear();
    }

    template <class T>
    T Value(const char* key)
    {
        const T* value = mpChild->GetKeyValue<T>(Symbol(key), true);
        EXPECT_NE(nullptr, value) << key;
        return value ? *value : T();
    }

    HandleObjectInfo* mParentRecord = nullptr;
    HandleObjectInfo* mChildRecord = nullptr;
    PropertySet* mpParent = nullptr;
    PropertySet* mpChild = nullptr;
    zqtest::EngineRecord mRecord;
};

TEST_F(ScriptPropertySetTest, NumbersWrittenIntoNumberAndTextKeys)
{
    struct Case {
        const char* code;
        int count;
    } ints[] = {
        {"p.Count = 2.9", 2},        {"p.Count = -2.9", -2},       {"p.Count = '7.8'", 7},
        {"p.Count = 1e10", INT_MIN}, {"p.Count = -1e10", INT_MIN}, {"p.Count = 0/0", INT_MIN},
        {"p.Count = 1/0", INT_MIN},
    };
    for (const Case& c : ints) {
        RunLua(State(), c.code);
        EXPECT_EQ(c.count, Value<int>("Count")) << c.code;
    }
    RunLua(State(), "p.Speed = '3.5'");
    EXPECT_FLOAT_EQ(3.5f, Value<float>("Speed"));
    RunLua(State(), "p.Name = 12");
    EXPECT_EQ("12", std::string(Value<String>("Name").c_str()));
    // A key of another class ignores numbers.
    RunLua(State(), "p.Where = 4");
    EXPECT_TRUE(Value<Vector3>("Where") == Vector3(9, 9, 9));
    EXPECT_TRUE(mEntries.mEntries.empty());
}

TEST_F(ScriptPropertySetTest, TextBooleansAndTablesByTheKeysClass)
{
    lua_State* L = State();
    Handle<PropertySet> parentHandle(mParentRecord);
    ScriptManager::PushHandle(L, parentHandle, ScriptObject::ePropertySet);
    lua_setglobal(L, "parentTable");

    RunLua(L, "p['Inherited Text'] = 'new' p.Speed = 'fast' p.Flag = true p.Where = {x = 1} p.Tint = {r = 1} "
              "p.Range = {min = 1, max = 2} p.Props = parentTable p.Name = parentTable");
    EXPECT_TRUE(mEntries.mEntries.empty());
    // Text into an inherited key makes it the child's own; the parent keeps its value.
    EXPECT_TRUE(mpChild->ExistKey(Symbol("Inherited Text"), false));
    EXPECT_EQ("new", std::string(Value<String>("Inherited Text").c_str()));
    EXPECT_EQ("old", std::string(mpParent->GetKeyValue<String>(Symbol("Inherited Text"), false)->c_str()));
    EXPECT_FLOAT_EQ(0.0f, Value<float>("Speed"));  // the float's own reading of "fast"
    EXPECT_TRUE(Value<bool>("Flag"));
    EXPECT_TRUE(Value<Vector3>("Where") == Vector3(1, 0, 0));
    const Color tint = Value<Color>("Tint");
    EXPECT_TRUE(tint.r == 1 && tint.g == 0 && tint.b == 0 && tint.a == 0);
    EXPECT_TRUE(Value<TRange<float>>("Range") == TRange<float>(1, 2));
    EXPECT_EQ(mParentRecord, Value<Handle<PropertySet>>("Props").GetHandleObjectInfo());
    // A table's object gives its text: the record's name.
    EXPECT_EQ("parent.prop", std::string(Value<String>("Name").c_str()));

    // Tables a key's class cannot take; values that change nothing.
    for (const char* code : {"p.Name = {}", "p.Count = {1}"}) {
        Clear();
        RunLua(L, code);
        EXPECT_EQ(1u, mEntries.With(" Property value not a supported type!").size()) << code;
        EXPECT_EQ("ScriptError", mEntries.With(" Property value not a supported type!")[0].mCategory);
    }
    Clear();
    RunLua(L, "p.Count = nil p.Where = print p.Flag = coroutine.create(print)");
    EXPECT_EQ(5, Value<int>("Count"));
    EXPECT_TRUE(Value<Vector3>("Where") == Vector3(1, 0, 0));
    EXPECT_TRUE(Value<bool>("Flag"));
    EXPECT_TRUE(mEntries.mEntries.empty());
}

// A resource's table written into a mesh, texture, font, animation or classic dialog key: the key takes the
// resource the table stands for. A handle class without a row takes no tables.
TEST_F(ScriptPropertySetTest, ResourceTablesIntoMeshTextureAndFontKeys)
{
    lua_State* L = State();
    // Made through their descriptions, as the cache deletes them.
    auto add = [&]<class T>(const char* name, T*) {
        const MetaClassDescription* cls = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        return mpCache->AddCachedObject(name, cls->New(), cls).Get();
    };
    HandleObjectInfo* mesh = add("hero.d3dmesh", (MeshStandIn*)nullptr);
    HandleObjectInfo* texture = add("hero.d3dtx", (TextureStandIn*)nullptr);
    HandleObjectInfo* font = add("sans.font", (FontStandIn*)nullptr);
    HandleObjectInfo* walk = add("walk.anm", (AnimationStandIn*)nullptr);
    HandleObjectInfo* dialogs = add("demo.dlg", (DialogStandIn*)nullptr);
    mpChild->SetKeyValue(Symbol("Mesh"), Handle<MeshStandIn>());
    mpChild->SetKeyValue(Symbol("Skin"), Handle<TextureStandIn>());
    mpChild->SetKeyValue(Symbol("Face"), Handle<FontStandIn>());
    mpChild->SetKeyValue(Symbol("Walk"), Handle<AnimationStandIn>());
    mpChild->SetKeyValue(Symbol("Dialogs"), Handle<DialogStandIn>());
    mpChild->SetKeyValue(Symbol("Other"), Handle<UnlistedStandIn>());
    for (auto [record, global] : {std::pair{mesh, "meshTable"},
                                  {texture, "skinTable"},
                                  {font, "faceTable"},
                                  {walk, "walkTable"},
                                  {dialogs, "dialogTable"}}) {
        ScriptManager::PushHandle(L, HandleBase(record), ScriptObject::eObject);
        lua_setglobal(L, global);
    }
    Clear();
    RunLua(L, "p.Mesh = meshTable p.Skin = skinTable p.Face = faceTable p.Walk = walkTable p.Dialogs = dialogTable");
    EXPECT_TRUE(mEntries.mEntries.empty());
    EXPECT_EQ(mesh, Value<Handle<MeshStandIn>>("Mesh").GetHandleObjectInfo());
    EXPECT_EQ(texture, Value<Handle<TextureStandIn>>("Skin").GetHandleObjectInfo());
    EXPECT_EQ(font, Value<Handle<FontStandIn>>("Face").GetHandleObjectInfo());
    EXPECT_EQ(walk, Value<Handle<AnimationStandIn>>("Walk").GetHandleObjectInfo());
    EXPECT_EQ(dialogs, Value<Handle<DialogStandIn>>("Dialogs").GetHandleObjectInfo());

    RunLua(L, "p.Other = meshTable");
    EXPECT_EQ(1u, mEntries.With(" Property value not a supported type!").size());
    EXPECT_TRUE(Value<Handle<UnlistedStandIn>>("Other").IsEmpty());
    // A table that stands for no resource empties the key, as for sets.
    RunLua(L, "p.Mesh = {}");
    EXPECT_TRUE(Value<Handle<MeshStandIn>>("Mesh").IsEmpty());
}

TEST_F(ScriptPropertySetTest, ReadingKeysOwnInheritedAndMissing)
{
    lua_State* L = State();
    EXPECT_EQ("5,1,x,false,9,nil,table", RunLua(L, "return p.Count, p['Inherited Float'], p.Name, p.Flag, p.Where.y, "
                                                   "p.nothere, type(p.List)"));
    EXPECT_TRUE(mEntries.mEntries.empty());
    // A container's key is marked: scripts can change it through its table.
    EXPECT_TRUE(mpChild->GetKeyInfo(Symbol("List"), false, false)->mFlags & PropertySet::KeyInfo::eKept);
    EXPECT_FALSE(mpChild->GetKeyInfo(Symbol("Count"), false, false)->mFlags & PropertySet::KeyInfo::eKept);

    // A key record without a value reports when asked to.
    mpChild->GetKeyInfo(Symbol("Hollow"), true, false);
    EXPECT_EQ("nil", RunLua(L, "return p.Hollow"));
    ASSERT_EQ(1u, mEntries.With("Property Value Key \"\" was not found.").size());
    EXPECT_EQ("[string \"return p.Hollow\"]:1:Property Value Key \"\" was not found.",
              mEntries.With("Property Value Key")[0].mText);
    EXPECT_EQ("ScriptOutput", mEntries.With("Property Value Key")[0].mCategory);
    Clear();
    Ptr<PropertySet> child = mpChild;
    ScriptManager::PushPropertyValue(L, child, Symbol("Hollow"), false);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_TRUE(mEntries.mEntries.empty());
    lua_settop(L, 0);
}

TEST_F(ScriptPropertySetTest, ScriptsNeverCreateKeys)
{
    lua_State* L = State();
    RunLua(L, "p.nothere = 1");
    EXPECT_FALSE(mpChild->ExistKey(Symbol("nothere"), true));
    ASSERT_EQ(1u, mEntries.mEntries.size());
    EXPECT_EQ("Key \"nothere\" not found in property set", mEntries.mEntries[0].mText);
    EXPECT_EQ("", mEntries.mEntries[0].mCategory);
    EXPECT_FALSE(mpChild->mPropertyFlags.Test(PropertySet::eScriptChanged));

    // Run from the command line: no line.
    Clear();
    zqtest::EngineRecord::SetRunningFromCommandLine(true);
    RunLua(L, "p.nothere = 1");
    EXPECT_TRUE(mEntries.mEntries.empty());
    zqtest::EngineRecord::SetRunningFromCommandLine(false);

    // An empty key text reads and writes nothing; a table without an object changes nothing.
    Clear();
    EXPECT_EQ("nil", RunLua(L, "p[''] = 1 return p['']"));
    EXPECT_TRUE(mEntries.mEntries.empty());
    EXPECT_EQ("nil", RunLua(L, "local t = setmetatable({}, getmetatable(p)) t.Count = 1 return t.Count"));
    EXPECT_EQ(5, Value<int>("Count"));
}

TEST_F(ScriptPropertySetTest, AScriptsWriteMarksTheSetUnlessItIsARuntimeOrUnsavedSet)
{
    struct Case {
        int flags;
        bool marked;
    } cases[] = {{0, true}, {PropertySet::eDontSaveInSaveGames, false}, {PropertySet::eRuntimeSet, false}};
    for (const Case& c : cases) {
        mpChild->mPropertyFlags.mFlags = c.flags;
        RunLua(State(), "p.Count = nil");  // even a write that changes nothing
        EXPECT_EQ(c.marked, mpChild->mPropertyFlags.Test(PropertySet::eScriptChanged)) << c.flags;
    }
}

}  // namespace
