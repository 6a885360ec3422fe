// Input maps against real Lua functions that record their calls in the global "log".
#include "input/InputMapper.h"
#include "input/Selectable.h"
#include "meta/ContainerMetaOps.h"

#include "meta/FunctionBase.h"
#include "scene/SceneTestHelpers.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

using zqtest::SceneTest;

// An engine callback of a mapping: runs `mFunction` with the event.
class EventProbe : public FunctionBase {
public:
    explicit EventProbe(std::function<void(const InputMapper::RawEvent&)> function) : mFunction(std::move(function)) {}
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        mFunction(*static_cast<const InputMapper::RawEvent*>(pArg));
    }
    std::function<void(const InputMapper::RawEvent&)> mFunction;
};

class InputMaps : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InputMapper::EnableInputMapping(true);
        Lua("log = {}\n"
            "function Record(tag) return function(e) log[#log + 1] = tag .. ':' .. e.code .. ':' .. e.type .. ':' "
            ".. e.agentName .. ':' .. e.controller .. ':' .. tostring(e.agent ~= nil) end end\n"
            "OnA = Record('A')\nOnB = Record('B')");
    }
    void TearDown() override
    {
        InputMapper::Shutdown();
        for (InputMapper* map : mMaps)
            delete map;
        InputMapper::EnableInputMapping(false);
        SceneTest::TearDown();
    }

    void Lua(const char* code)
    {
        lua_State* L = State();
        if (luaL_dostring(L, code) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    std::vector<std::string> Log()
    {
        lua_State* L = State();
        std::vector<std::string> entries;
        lua_getglobal(L, "log");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            entries.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        Lua("log = {}");
        return entries;
    }
    InputMapper* NewMap(const char* name)
    {
        InputMapper* map = new InputMapper();
        map->mName = name;
        mMaps.push_back(map);
        return map;
    }
    static void Key(int code, InputMapper::EventType type = InputMapper::eEventBegin, Agent* agent = nullptr,
                    InputMapper* target = nullptr)
    {
        InputMapper::QueueEvent(code, type, 0.25f, 0.5f, agent, 3, target);
    }

    std::vector<InputMapper*> mMaps;
};

using Strs = std::vector<std::string>;

TEST_F(InputMaps, EveryActiveMapInActivationOrderFromTheNextStep)
{
    InputMapper* first = NewMap("first.imap");
    InputMapper* second = NewMap("second.imap");
    first->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    second->AddEvent(65, InputMapper::eEventBegin, "OnB", 7);
    second->SetActive(true);
    first->SetActive(true);
    Key(65);
    Key(65, InputMapper::eEventEnd);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"B:65:0::7:false", "A:65:0::3:false"}));

    // Deactivated and activated again: behind the map that stayed active.
    second->SetActive(false);
    second->SetActive(true);
    Key(65);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"A:65:0::3:false", "B:65:0::7:false"}));
    EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
}

TEST_F(InputMaps, FiltersAndDisabledMappingDropEvents)
{
    InputMapper* first = NewMap("first.imap");
    InputMapper* second = NewMap("second.imap");
    first->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    second->AddEvent(65, InputMapper::eEventBegin, "OnB", -1);
    first->SetActive(true);
    second->SetActive(true);
    InputMapper::ProcessEvents();
    Key(65, InputMapper::eEventBegin, nullptr, second);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"B:65:0::3:false"}));

    // Queued, then mapping switched off: dropped at the next step; queued while off: never kept.
    Key(65);
    InputMapper::EnableInputMapping(false);
    Key(65);
    EXPECT_EQ(InputMapper::smPendingEvents.mSize, 1);
    InputMapper::ProcessEvents();
    EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
    InputMapper::EnableInputMapping(true);
    InputMapper::ProcessEvents();
    EXPECT_TRUE(Log().empty());
}

TEST_F(InputMaps, HandlerTablesAreCalledAsMethodsAndActivate)
{
    InputMapper* map = NewMap("handled.imap");
    map->AddEvent(66, InputMapper::eEventEnd, "OnKey", -1);
    Lua("handler = { name = 'H' }\n"
        "function handler:OnKey(e) log[#log + 1] = self.name .. ':' .. e.code .. ':' .. e.type end");
    lua_State* L = State();
    lua_getglobal(L, "handler");
    const int reference = luaL_ref(L, LUA_GLOBALSINDEX);
    map->AddHandlingTableRef(reference);
    EXPECT_TRUE(map->IsActive());
    Key(66, InputMapper::eEventEnd);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"H:66:1"}));

    map->RemoveHandlingTableRef(reference);
    EXPECT_FALSE(map->IsActive());
    EXPECT_EQ(InputMapper::smActiveInputMapperList.size(), 0);
    luaL_unref(L, LUA_GLOBALSINDEX, reference);
}

TEST_F(InputMaps, AgentNamesAreResolvedPerEvent)
{
    Scene* scene = NewScene("room.scene");
    Agent* door = NewAgent("Red Door", scene);
    Agent* box = NewAgent("box", scene);
    Lua("On_Red_Door = Record('door')\nOn_box = Record('box')");
    InputMapper* map = NewMap("agents.imap");
    map->AddEvent(800, InputMapper::eEventBegin, "On_<AGENT>", -1);
    map->SetActive(true);
    Key(800, InputMapper::eEventBegin, door);
    Key(800, InputMapper::eEventBegin, box);
    Key(800, InputMapper::eEventBegin, door);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"door:800:0:Red Door:3:true", "box:800:0:box:3:true", "door:800:0:Red Door:3:true"}));
    EXPECT_EQ(map->mMappedEvents[0].mScriptFunctionRef, 0);
}

TEST_F(InputMaps, AFunctionDeactivatingMapsDoesNotBreakTheStep)
{
    InputMapper* first = NewMap("first.imap");
    InputMapper* second = NewMap("second.imap");
    InputMapper* third = NewMap("third.imap");
    first->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    second->AddEvent(65, InputMapper::eEventBegin, "OnB", -1);
    third->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    // The first map's mapping deactivates the first and the second map.
    first->mMappedEvents[0].GetCallbacks().AddCallback(new EventProbe([&](const InputMapper::RawEvent&) {
        first->SetActive(false);
        second->SetActive(false);
    }));
    first->SetActive(true);
    second->SetActive(true);
    third->SetActive(true);
    InputMapper::ProcessEvents();
    Key(65);
    Key(65);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"A:65:0::3:false", "A:65:0::3:false", "A:65:0::3:false"}));
    EXPECT_EQ(InputMapper::smActiveInputMapperList.size(), 1);
    EXPECT_EQ(InputMapper::smActiveInputMapperList.mpHead, third);
}

TEST_F(InputMaps, EditsOutsideTheMappingsAreRefused)
{
    InputMapper* map = NewMap("edits.imap");
    map->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    EXPECT_TRUE(map->SetCallback(0, "OnB(self, event)"));
    EXPECT_EQ(std::string(map->mMappedEvents[0].mScriptFunction.c_str()), "OnB");
    EXPECT_FALSE(map->SetInputCode(1, 66));
    EXPECT_FALSE(map->SetEvent(-1, InputMapper::eEventEnd));
    EXPECT_FALSE(map->SetControllerOverride(5, 1));
    EXPECT_FALSE(map->SetCallback(1, "OnA"));
    EXPECT_FALSE(map->DeleteEvent(1));
    EXPECT_EQ(mEntries.With("is outside the 1 mappings of \"edits.imap\"").size(), 5u);
    EXPECT_TRUE(map->DeleteEvent(0));
    EXPECT_EQ(map->mMappedEvents.mSize, 0);
}

TEST_F(InputMaps, UnknownFunctionsAndCodesCallNothing)
{
    InputMapper* map = NewMap("missing.imap");
    map->AddEvent(99999, InputMapper::eEventBegin, "NoSuchFunction", -1);
    int calls = 0;
    map->mMappedEvents[0].GetCallbacks().AddCallback(new EventProbe([&](const InputMapper::RawEvent&) { ++calls; }));
    map->SetActive(true);
    Key(99999);
    Key(-7);
    InputMapper::ProcessEvents();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST_F(InputMaps, ClassDescriptionsMatchTheGoldenNames)
{
    // tests/data/meta/type_names_input.txt: hashes computed by tools/make_type_name_golden.py.
    std::map<std::string, uint64_t> golden;
    std::istringstream lines(ReadSceneFixture("../meta/type_names_input.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        char text[256];
        unsigned long long hash = 0;
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", text, &hash) == 2)
            golden[text] = hash;
    }
    const MetaClassDescription* described[] = {
        MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription(),
        MetaClassDescription_Typed<InputMapper::EventMapping>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<InputMapper::EventMapping>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<InputMapper::RawEvent>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<InputMapper>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Selectable>::GetMetaClassDescription(),
    };
    std::map<std::string, uint64_t> names;
    for (const MetaClassDescription* d : described)
        names[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(names, golden);
    EXPECT_STREQ(described[0]->mExtension, "imap");
}

}  // namespace
