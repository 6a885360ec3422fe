// Input maps against real Lua functions that record their calls in the global "log"; maps read
// from the files tools/fixtures/make_imap_fixtures.py lays out (sharing nothing with the engine), and
// damaged ones.
#include "input/InputMapper.h"
#include "input/GameWindow.h"
#include "input/MacInput.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/modules/Selectable.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/FunctionBase.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scene/SceneTestHelpers.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

using zqtest::SceneTest;

// An engine callback of a mapping: runs `mFunction` with the event.
class EventProbe : public FunctionBase {
public:
    // Wraps a lambda as a mapping callback, so a test can watch or act on a match from C++ without
    // going through Lua.
    explicit EventProbe(std::function<void(const InputMapper::RawEvent&)> function) : mFunction(std::move(function)) {}
    // pArg is read as the RawEvent being dispatched; the class description argument is ignored.
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        mFunction(*static_cast<const InputMapper::RawEvent*>(pArg));
    }
    std::function<void(const InputMapper::RawEvent&)> mFunction;
};

// Each test starts with mapping enabled and a Lua Record(tag) that builds functions appending
// "tag:code:type:agentName:controller:hasAgent" to the global log; OnA and OnB are two such
// recorders. Maps made by NewMap belong to the fixture and are deleted in TearDown.
class InputMaps : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InputMapper::EnableInputMapping(true);
        // Record returns a closure, so every function it makes logs its own tag; tostring(e.agent
        // ~= nil) prints true only for events that carried an agent.
        Lua("log = {}\n"
            "function Record(tag) return function(e) log[#log + 1] = tag .. ':' .. e.code .. ':' .. e.type .. ':' "
            ".. e.agentName .. ':' .. e.controller .. ':' .. tostring(e.agent ~= nil) end end\n"
            "OnA = Record('A')\nOnB = Record('B')");
    }
    void TearDown() override
    {
        // Shutdown runs before the maps are deleted, so the mapper's global lists are cleared
        // while the maps in them still exist.
        InputMapper::Shutdown();
        for (InputMapper* map : mMaps)
            delete map;
        InputMapper::EnableInputMapping(false);
        SceneTest::TearDown();
    }

    // A load or runtime error becomes a non-fatal failure carrying the Lua message, and popping
    // that message keeps the stack balanced.
    void Lua(const char* code)
    {
        lua_State* L = State();
        if (luaL_dostring(L, code) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // Reads log[1], log[2] and so on up to the first nil, then replaces log with an empty table,
    // so each call returns only the entries made since the previous call. One pop per value read,
    // plus one for the table, leaves the stack as it was.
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
    // The fixed arguments 0.25 and 0.5 and controller 3 are why the logs show controller 3 unless
    // a mapping overrides it; a non-null target sends the event to that map alone.
    static void Key(int code, InputMapper::EventType type = InputMapper::eEventBegin, Agent* agent = nullptr,
                    InputMapper* target = nullptr)
    {
        InputMapper::QueueEvent(code, type, 0.25f, 0.5f, agent, 3, target);
    }

    std::vector<InputMapper*> mMaps;
};

using Strs = std::vector<std::string>;

// The order in which SetActive is called decides the dispatch order, not the order of creation:
// second is activated first, so B logs before A. B logs controller 7 from its override, while A,
// with -1, keeps the queued 3. No end mapping exists, so the end event calls nothing.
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
    // Activating second again puts it behind first, which stayed active, so A now logs first.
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
    // The event targets second, so only B logs although first also maps 65 begin.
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

// Adding a handler table activates the map by itself, and the mapped function is looked up in that
// table and called with the table as self, giving "H:66:1", where 1 is the end type. Removing the
// only handler deactivates the map and empties the active list.
TEST_F(InputMaps, HandlerTablesAreCalledAsMethodsAndActivate)
{
    InputMapper* map = NewMap("handled.imap");
    map->AddEvent(66, InputMapper::eEventEnd, "OnKey", -1);
    Lua("handler = { name = 'H' }\n"
        "function handler:OnKey(e) log[#log + 1] = self.name .. ':' .. e.code .. ':' .. e.type end");
    lua_State* L = State();
    lua_getglobal(L, "handler");
    // luaL_ref pops the table and returns an integer key that keeps it reachable; the test
    // releases that key only after the map has dropped it.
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

// "<AGENT>" is replaced by each event's agent name with its space turned into an underscore, so
// "Red Door" calls On_Red_Door; the three events alternate agents and each one resolves its own
// function.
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
    // The templated mapping keeps no single stored function reference.
    EXPECT_EQ(map->mMappedEvents[0].mScriptFunctionRef, 0);
}

// The probe deactivates first and second during the first event. The first event still logs from
// first, skips second and reaches third; the second event reaches only third, giving three A
// entries. Only third is left active.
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

// Index-based edits accept only 0 to mSize - 1; each refused edit returns false and logs a message
// naming the map and its mapping count, five in this test.
TEST_F(InputMaps, EditsOutsideTheMappingsAreRefused)
{
    InputMapper* map = NewMap("edits.imap");
    map->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    // Only the name before the parenthesis is stored, so "OnB(self, event)" becomes "OnB".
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

// Code 99999 still matches its mapping although the function it names does not exist, so the probe
// runs once and Lua logs nothing; -7 has no mapping and reaches neither.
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

// Reads "name 0xhash" lines, skipping empty lines and lines starting with '#'. The tool names and
// name hashes of the listed descriptions must equal the file's entries exactly, with no extra or
// missing entry on either side.
TEST_F(InputMaps, ClassDescriptionsMatchTheGoldenNames)
{
    // tests/data/meta/type_names_input.txt: hashes computed by tools/fixtures/type_name_model.py.
    std::map<std::string, uint64_t> golden;
    std::istringstream lines(ReadSceneFixture("../meta/type_names_input.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        char text[256];
        unsigned long long hash = 0;
        // %255s fits the 256-byte buffer and stops at whitespace, so each name must be a single
        // token; lines that do not yield both fields are ignored.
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
    // The InputMapper description also carries the "imap" extension its files use.
    EXPECT_STREQ(described[0]->mExtension, "imap");
}

}  // namespace

namespace {

// --- maps read from files ------------------------------------------------------------------------

class InputMapFiles : public InputMaps {
protected:
    // Registers the fixture under its bare name, which is the name handles then load it by.
    void AddImap(const std::string& name) { AddFile(name.c_str(), ReadSceneFixture("../imap/" + name)); }

    // One mapping reduced to comparable fields: code, event type as an int, function name and
    // controller override.
    struct Row {
        int mCode;
        int mEvent;
        std::string mFunction;
        int mController;
        bool operator==(const Row& o) const
        {
            return mCode == o.mCode && mEvent == o.mEvent && mFunction == o.mFunction && mController == o.mController;
        }
    };
    // Also requires every loaded mapping to have no stored function reference yet.
    static std::vector<Row> Rows(const InputMapper& map)
    {
        std::vector<Row> rows;
        for (int i = 0; i < map.mMappedEvents.mSize; ++i) {
            const InputMapper::EventMapping& m = map.mMappedEvents[i];
            rows.push_back(Row{m.mInputCode, int(m.mEvent), m.mScriptFunction.c_str(), m.mControllerIndexOverride});
            EXPECT_EQ(m.mScriptFunctionRef, 0);
        }
        return rows;
    }
};

// A freshly loaded map is inactive, has no handler tables and is linked to no other map, and its
// cache info is the handle's own record.
TEST_F(InputMapFiles, ALoadedMapCallsItsFunctionsWhileActiveAndHeldLoaded)
{
    AddImap("keys.imap");
    Handle<InputMapper> handle("keys.imap");
    InputMapper* map = handle.ObjectPointer();
    ASSERT_NE(map, nullptr);
    // The rows the generator wrote (tools/fixtures/make_imap_fixtures.py, KEYS).
    EXPECT_EQ(std::string(map->mName.c_str()), "keys.imap");
    EXPECT_TRUE(Rows(*map) == (std::vector<Row>{{65, 0, "OnA", -1},
                                                {65, 1, "OnAUp", -1},
                                                {800, 0, "Hover_<AGENT>", -1},
                                                {13, 0, "OnReturn", 2},
                                                {768, 1, "OnClick", -1}}));
    EXPECT_FALSE(map->IsActive());
    EXPECT_EQ(map->mHandlerTables.size(), 0);
    EXPECT_EQ(map->mpNext, nullptr);
    EXPECT_EQ(map->mpPrev, nullptr);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    EXPECT_EQ(map->mpCacheInfo.Get(), record);

    Lua("OnAUp = Record('AUp')\nHover_Lamp_Post = Record('hover')\nOnReturn = Record('ret')\n"
        "OnClick = Record('click')");
    Agent* lamp = NewAgent("Lamp Post", NewScene("room.scene"));
    // Activation takes one lock on the record and deactivation gives it back, so the map stays
    // loaded while active.
    const int locks = record->mLockCount;
    map->SetActive(true);
    EXPECT_EQ(record->mLockCount, locks + 1);
    Key(65);
    Key(65, InputMapper::eEventEnd);
    // The order traced: 65 begin calls OnA from SetUp and 65 end calls OnAUp. The lamp event calls
    // Hover_Lamp_Post. 13 logs controller 2 from its override. 768 end calls OnClick, and 768
    // begin has no mapping.
    Key(800, InputMapper::eEventBegin, lamp);
    Key(13);
    Key(768, InputMapper::eEventEnd);
    Key(768);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"A:65:0::3:false", "AUp:65:1::3:false", "hover:800:0:Lamp Post:3:true", "ret:13:0::2:false",
                           "click:768:1::3:false"}));
    map->SetActive(false);
    EXPECT_EQ(record->mLockCount, locks);
}

TEST_F(InputMapFiles, EmptyMapsAndOddCodesLoadAndHarmNothing)
{
    AddImap("empty.imap");
    AddImap("odd_codes.imap");
    InputMapper* empty = Handle<InputMapper>("empty.imap").ObjectPointer();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mMappedEvents.mSize, 0);
    InputMapper* odd = Handle<InputMapper>("odd_codes.imap").ObjectPointer();
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(Rows(*odd) ==
                (std::vector<Row>{
                    {12345, 0, "OnOdd", -1}, {-1, 1, "OnNegative", -1}, {65, 7, "OnSeven", -1}, {65, 0, "OnA", -1}}));
    // Codes no window sends and an event type that is neither begin nor end match only events
    // queued with exactly them; the functions they name do not exist.
    empty->SetActive(true);
    odd->SetActive(true);
    // Only 65 begin finds an existing function; -1 end and 12345 name missing functions, and code
    // 0 and 65 end have no mapping.
    Key(65);
    Key(65, InputMapper::eEventEnd);
    Key(12345);
    Key(-1, InputMapper::eEventEnd);
    Key(0);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Log(), (Strs{"A:65:0::3:false"}));
    Clear();
    EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
}

// The loaded map has nine mappings, the last one "OnRoundTripMappingNumber08" with override 7.
// Serializing it must reproduce the fixture byte for byte.
TEST_F(InputMapFiles, WritesWhatTheGeneratorWrote)
{
    AddImap("roundtrip.imap");
    Handle<InputMapper> handle("roundtrip.imap");
    InputMapper* map = handle.ObjectPointer();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mMappedEvents.mSize, 9);
    EXPECT_EQ(std::string(map->mMappedEvents[8].mScriptFunction.c_str()), "OnRoundTripMappingNumber08");
    EXPECT_EQ(map->mMappedEvents[8].mControllerIndexOverride, 7);
    MetaStream stream;
    ASSERT_TRUE(stream.Open("written.imap", eMetaStream_Write, 0));
    EXPECT_EQ(PerformMetaOperation(map, MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
              eMetaOp_Succeed);
    ASSERT_TRUE(stream.Close());
    // Any difference in field order, string encoding or counts written makes this comparison fail.
    EXPECT_TRUE(mpData->mFiles["written.imap"] == ReadSceneFixture("../imap/roundtrip.imap"));
}

// Damaged files fail with a line and no map; every cut of a good file fails, and bit flips load
// or fail but never crash or leak (the sanitizers watch).
TEST_F(InputMapFiles, DamagedFilesFailTheLoad)
{
    // Each damaged fixture must leave the handle with no object, report LoadFailed, and log
    // "Failed to load: " followed by its name.
    for (const char* name :
         {"truncated.imap", "huge_count.imap", "huge_string.imap", "short_block.imap", "cut_table.imap"}) {
        SCOPED_TRACE(name);
        AddImap(name);
        Clear();
        Handle<InputMapper> handle(name);
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
        EXPECT_TRUE(handle.LoadFailed());
        EXPECT_FALSE(mEntries.With(std::string("Failed to load: ") + name).empty());
    }

    const std::string good = ReadSceneFixture("../imap/keys.imap");
    // Every prefix of keys.imap, from empty to one byte short, must fail to load; the full length
    // is left out because it is the good file.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::string name = "cut" + std::to_string(length) + ".imap";
        AddFile(name.c_str(), good.substr(0, length));
        EXPECT_EQ(Handle<InputMapper>(name.c_str()).ObjectPointer(), nullptr) << "cut at " << length;
    }
    // Seed 24 makes the flips repeatable. Each of the 1000 copies gets one to three single-bit
    // flips at random bytes.
    std::mt19937 random(24);
    for (int i = 0; i < 1000; ++i) {
        std::string bytes = good;
        for (int f = 1 + int(random() % 3); f > 0; --f)
            bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
        const std::string name = "flip" + std::to_string(i) + ".imap";
        AddFile(name.c_str(), bytes);
        // A copy that still loads may hold no more than the five mappings of keys.imap.
        if (InputMapper* map = Handle<InputMapper>(name.c_str()).ObjectPointer()) {
            EXPECT_LE(map->mMappedEvents.mSize, 5);
        }
    }
}

// Window messages while there is no game window (before the engine made it, or after it went)
// and mouse motion queue nothing but the motion itself; unknown messages are not handled.
TEST_F(InputMaps, WindowMessagesWithoutAWindowQueueNothing)
{
    // mpSaved is initialised before the constructor body clears the global, so the old window is
    // captured first and restored on scope exit, even when an ASSERT leaves early.
    struct NoWindow {
        GameWindow* mpSaved = GameWindow::smpGameWin;
        NoWindow() { GameWindow::smpGameWin = nullptr; }
        ~NoWindow() { GameWindow::smpGameWin = mpSaved; }
    } noWindow;
    GameWindow_PlayMode play;
    // Types 1 to 7 and 9 are handled but queue nothing without a window; 0 and 99 are not handled.
    const struct {
        unsigned long mType;
        long mA;
        bool mHandled;
    } messages[] = {{1, 'a', true}, {2, 'a', true}, {3, 0, true}, {4, 1, true},  {5, 0, true},
                    {6, 1, true},   {7, 0, true},   {9, 0, true}, {0, 0, false}, {99, 0, false}};
    for (const auto& m : messages) {
        SCOPED_TRACE(m.mType);
        EXPECT_EQ(play.ProcessMessage(m.mType, m.mA, 0, 0), m.mHandled);
        EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
    }
    // Cursor motion queues without a window even at coordinates far outside one: one event with
    // key 784.
    MacInput::SetCursorPosition(-20.0f, 5000.0f, false);
    ASSERT_EQ(InputMapper::smPendingEvents.mSize, 1);
    EXPECT_EQ(InputMapper::smPendingEvents[0].mKey, 784);  // "Mouse Move"
    // A map activated afterwards for 65 processes the motion event without logging anything, and
    // the queue ends empty.
    InputMapper* map = NewMap("late.imap");
    map->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    map->SetActive(true);
    InputMapper::ProcessEvents();
    EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
    EXPECT_TRUE(Log().empty());
}

}  // namespace
