// The Input script functions on the input maps of tools/fixtures/make_imap_fixtures.py
// (tests/data/imap/) and the real input step (InputMapper::ProcessEvents): activation and the
// order in which active maps see an event, handler tables (added twice, removed, removing
// themselves mid-event) and their references in the globals table, the mapping edits, queued
// codes, and the key state through the platform's calls.

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform_Linux.h"
#include "input/InputCodes.h"
#include "input/InputMapper.h"
#include "scene/SceneTestHelpers.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

class LuaInputTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InputMapper::EnableInputMapping(true);
        for (const char* name : {"keys.imap", "empty.imap"})
            AddFile(name, ReadSceneFixture(std::string("../imap/") + name));
        // keys.imap maps code 65 (begin) to OnA; empty.imap gets OnB for it.
        Run("log = '' function Note(tag) return function(e) log = log .. tag .. e.code .. ' ' end end "
            "OnA = Note('A') OnB = Note('B') "
            "InputMapperAddEvent('empty', 65, 0, 'OnB')");
        Clear();
    }
    void TearDown() override
    {
        InputMapper::Shutdown();
        InputMapper::EnableInputMapping(false);
        SceneTest::TearDown();
    }
    std::string Run(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    // Queues code 65 from the script, runs an input step, and answers what the handlers logged.
    std::string Event65()
    {
        Run("log = '' InputMapperQueueEvent(65, 0)");
        InputMapper::ProcessEvents();
        return Run("return log");
    }
    // How many values of the globals table are the handler table `name`.
    int GlobalsHolding(const char* name)
    {
        return std::stoi(Run(std::string("local n = 0 for k, v in pairs(_G) do if rawequal(v, ") + name +
                             ") and k ~= '" + name + "' then n = n + 1 end end return n"));
    }
    std::vector<std::string> LinesIn(const std::string& category) const
    {
        std::vector<std::string> lines;
        for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
            if (entry.mCategory == category)
                lines.push_back(entry.mText);
        return lines;
    }
    static InputMapper* Map(const char* name) { return Handle<InputMapper>(name).ObjectPointer(); }
};

// Each row: script code, then an input step, the active names and what an event of code 65 reaches.
TEST_F(LuaInputTest, ActivationAndTheOrderMapsSeeEvents)
{
    const struct {
        const char* mCode;
        const char* mNamesBefore;  // before the step that follows the code
        const char* mNames;
        const char* mLog;
    } rows[] = {
        {"InputMapperActivate('keys') InputMapperActivate('empty')", "", "keys.imap,empty.imap", "A65 B65 "},
        // Activated again, the first map moves behind the second.
        {"InputMapperActivate('keys', false) InputMapperActivate('keys')", "empty.imap", "empty.imap,keys.imap",
         "B65 A65 "},
        // Activating an active map changes nothing.
        {"InputMapperActivate('empty', true)", "empty.imap,keys.imap", "empty.imap,keys.imap", "B65 A65 "},
        {"InputMapperDeactivate('empty')", "keys.imap", "keys.imap", "A65 "},
        // A map activated in this frame stays active through DeactivateAll.
        {"InputMapperActivate('empty') InputMapperDeactivateAll()", "", "empty.imap", "B65 "},
        {"InputMapperDeactivateAll() InputMapperActivate('nothing')", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mCode);
        Run(row.mCode);
        EXPECT_EQ(Run("return table.concat(InputMapperGetActiveMapperNames(), ',')"), row.mNamesBefore);
        InputMapper::ProcessEvents();
        EXPECT_EQ(Run("return table.concat(InputMapperGetActiveMapperNames(), ',')"), row.mNames);
        EXPECT_EQ(Event65(), row.mLog);
    }
    EXPECT_EQ(Run("InputMapperActivate('keys') return InputMapperIsActive('keys'), InputMapperIsActive('nothing')"),
              "true,false")
        << "active at once";
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

TEST_F(LuaInputTest, HandlerTables)
{
    Run("handler = {count = 0} function handler:OnA(e) self.count = self.count + 1 end");
    EXPECT_EQ(GlobalsHolding("handler"), 0);
    Run("InputMapperAddHandler('keys', handler) InputMapperAddHandler('keys', handler)");
    EXPECT_EQ(GlobalsHolding("handler"), 2);
    EXPECT_EQ(Map("keys.imap")->mHandlerTables.size(), 2u);
    EXPECT_EQ(Run("return InputMapperIsActive('keys')"), "true") << "the first handler activates";
    InputMapper::ProcessEvents();
    Event65();
    EXPECT_EQ(Run("return handler.count"), "2") << "a table added twice is called twice";
    EXPECT_EQ(Run("return log"), "") << "handlers take the place of the global functions";

    Run("InputMapperRemoveHandler('keys', handler)");
    EXPECT_EQ(GlobalsHolding("handler"), 1);
    Event65();
    EXPECT_EQ(Run("return handler.count"), "3");
    Run("InputMapperRemoveHandler('keys', {}) InputMapperRemoveHandler('nothing', handler)");
    EXPECT_EQ(GlobalsHolding("handler"), 1) << "a table that is no handler changes nothing";
    // The last handler gone, the map is off, also when a script had activated it.
    Run("InputMapperActivate('keys') InputMapperRemoveHandler('keys', handler)");
    EXPECT_EQ(GlobalsHolding("handler"), 0);
    EXPECT_EQ(Run("return InputMapperIsActive('keys')"), "false");

    // Deactivation and shutdown release every reference the map held.
    Run("InputMapperAddHandler('keys', handler) InputMapperAddHandler('empty', handler) "
        "InputMapperDeactivate('keys')");
    EXPECT_EQ(GlobalsHolding("handler"), 1);
    InputMapper::Shutdown();
    EXPECT_EQ(GlobalsHolding("handler"), 0);

    // Nil, or a map that does not exist: a line, no reference.
    Clear();
    Run("InputMapperAddHandler('keys', nil) InputMapperAddHandler('nothing', handler)");
    EXPECT_EQ(LinesIn("ScriptError"),
              (std::vector<std::string>{"Invalid table or input mapper", "Invalid table or input mapper"}));
    EXPECT_EQ(GlobalsHolding("handler"), 0);
}

// A handler that removes itself and the next one, and destroys the event's agent, mid-event: the
// removed handler is not called, the map is off, nothing is left in the globals table.
TEST_F(LuaInputTest, HandlersChangingTheMapMidEvent)
{
    Scene* scene = NewScene("room.scene");
    NewAgent("Door", scene);
    Run("first = {} second = {calls = 0} "
        "function first:OnA(e) InputMapperRemoveHandler('keys', first) InputMapperRemoveHandler('keys', second) "
        "  AgentDestroy(e.agent) end "
        "function second:OnA(e) self.calls = self.calls + 1 end "
        "InputMapperAddHandler('keys', first) InputMapperAddHandler('keys', second)");
    InputMapper::ProcessEvents();
    Run("InputMapperQueueEvent(65, 0, 'Door')");
    InputMapper::ProcessEvents();
    EXPECT_EQ(Run("return second.calls, InputMapperIsActive('keys')"), "0,false");
    EXPECT_EQ(GlobalsHolding("first") + GlobalsHolding("second"), 0);
}

TEST_F(LuaInputTest, MappingEdits)
{
    InputMapper* map = Map("empty.imap");
    ASSERT_NE(map, nullptr);
    Run("InputMapperClear('empty')");
    EXPECT_EQ(map->mMappedEvents.mSize, 0);
    // By argument count.
    const struct {
        const char* mArguments;
        int mCode, mType;
        const char* mFunction;
        int mOverride;
    } adds[] = {
        {"'empty', 12", 12, 0, "", -1},
        {"'empty', 13, 1", 13, 1, "", -1},
        {"'empty', 14, 1, 'OnX'", 14, 1, "OnX", -1},
        {"'empty', 15, 0, 'OnY', -3", 15, 0, "OnY", -3},
        {"'empty', 16, 1, 'OnZ', 2, 'extra'", 0, 0, "", -1},
        {"'empty'", 0, 0, "", -1},
    };
    for (const auto& add : adds) {
        SCOPED_TRACE(add.mArguments);
        Run(std::string("InputMapperAddEvent(") + add.mArguments + ")");
        const InputMapper::EventMapping& m = map->mMappedEvents[map->mMappedEvents.mSize - 1];
        EXPECT_EQ(m.mInputCode, add.mCode);
        EXPECT_EQ(int(m.mEvent), add.mType);
        EXPECT_EQ(std::string(m.mScriptFunction.c_str()), add.mFunction);
        EXPECT_EQ(m.mControllerIndexOverride, add.mOverride);
    }
    ASSERT_EQ(map->mMappedEvents.mSize, 6);
    Run("InputMapperSetInput('empty', 0, 40) InputMapperSetEvent('empty', 0, 1) "
        "InputMapperSetCallback('empty', 0, 'Handlers.OnKey(self, e(1))') InputMapperSetControllerOverride('empty', 0, "
        "-7) "
        "InputMapperSetControllerOverride('empty', 1, 3)");
    EXPECT_EQ(map->mMappedEvents[0].mInputCode, 40);
    EXPECT_EQ(int(map->mMappedEvents[0].mEvent), 1);
    EXPECT_EQ(std::string(map->mMappedEvents[0].mScriptFunction.c_str()), "Handlers.OnKey(self, e");
    EXPECT_EQ(map->mMappedEvents[0].mControllerIndexOverride, -1);
    EXPECT_EQ(map->mMappedEvents[1].mControllerIndexOverride, 3);
    // Indexes outside the list: the edits change nothing; a delete past the end takes the last,
    // a negative one nothing.
    Run("InputMapperSetInput('empty', 6, 1) InputMapperSetEvent('empty', -1, 1) InputMapperSetCallback('empty', 99, "
        "'x') "
        "InputMapperDeleteEvent('empty', -1)");
    EXPECT_EQ(map->mMappedEvents.mSize, 6);
    Run("InputMapperDeleteEvent('empty', 1)");
    EXPECT_EQ(map->mMappedEvents[1].mInputCode, 14) << "later mappings move down";
    Run("InputMapperDeleteEvent('empty', 40)");
    ASSERT_EQ(map->mMappedEvents.mSize, 4);
    EXPECT_EQ(map->mMappedEvents[2].mInputCode, 15);
    Run("InputMapperClear('empty') InputMapperDeleteEvent('empty', 3)");
    EXPECT_EQ(map->mMappedEvents.mSize, 0);
}

TEST_F(LuaInputTest, QueuedCodesAndTheirEvents)
{
    Run("function Seen(e) log = log .. e.code .. ':' .. e.type .. ':' .. e.controller .. ':' .. e.agentName .. ' ' "
        "end");
    for (const char* code : {"0", "1", "1026", "1027", "-5"})
        Run(std::string("InputMapperAddEvent('empty', ") + code + ", 1, 'Seen')");
    Run("InputMapperActivate('empty')");
    InputMapper::ProcessEvents();
    Scene* scene = NewScene("room.scene");
    NewAgent("Door", scene);
    Run("log = '' for _, c in ipairs({0, 1, 1026, 1027, -5}) do InputMapperQueueEvent(c, 1, 'Door', 9) end "
        "InputMapperQueueEvent(1, 1, 'Nobody')");
    InputMapper::ProcessEvents();
    EXPECT_EQ(Run("return log"), "1:1:4:Door 1026:1:4:Door 1:1:4: ");
    // Switched off, input mapping takes nothing.
    InputMapper::EnableInputMapping(false);
    Run("log = '' InputMapperQueueEvent(1, 1)");
    InputMapper::EnableInputMapping(true);
    InputMapper::ProcessEvents();
    EXPECT_EQ(Run("return log"), "");

    EXPECT_EQ(Run("return InputGetInputCodeName(32), InputGetInputCodeName(8), InputGetInputCodeName(99999)"),
              "Space Bar,Backspace, - UNKNOWN - ");
    EXPECT_EQ(
        Run("return InputPCMouseButtonsAreSwapped(), IsJoystickXbox(), select('#', InputSetVibration(1, true, 2)), "
            "select('#', InputEnableNunchuk(true))"),
        "false,false,0,0");
}

int sHeldKey = 0;
bool HeldKey(int code) { return code == sHeldKey; }

TEST_F(LuaInputTest, KeyStateThroughThePlatform)
{
    Platform* before = Platform::smInstance;
    Platform_Linux platform;
    Platform::smInstance = &platform;
    LinuxPlatformCalls calls = Linux_GetPlatformCalls();
    const LinuxPlatformCalls saved = calls;
    calls.mpIsKeyDown = &HeldKey;
    Linux_SetPlatformCalls(calls);
    // Windows virtual keys: 65 "A", 32 the space bar, 1 the left mouse button.
    const struct {
        int mHeld;
        const char* mAnswers;
    } rows[] = {
        {65, "true,false,false"},
        {32, "false,true,false"},
        {WinVKeyToInputCode(1), "false,false,true"},
        {0, "false,false,false"},
    };
    for (const auto& row : rows) {
        sHeldKey = row.mHeld;
        EXPECT_EQ(Run("return InputPCIsVKeyPressed(65), InputPCIsVKeyPressed(32), InputPCIsVKeyPressed(1)"),
                  row.mAnswers)
            << row.mHeld;
    }
    Linux_SetPlatformCalls(saved);
    Platform::smInstance = before;
}

}  // namespace

namespace {

// The host's shutdown deactivates every active map through the script function: no error line,
// and the handler table's reference goes with the map's state.
TEST_F(LuaInputTest, ShutdownDeactivatesEveryMap)
{
    Run("handler = {} InputMapperAddHandler('keys', handler) InputMapperActivate('empty')");
    InputMapper::ProcessEvents();
    InputMapper* keys = Map("keys.imap");
    ASSERT_TRUE(keys->IsActive());
    Clear();
    ScriptManager::Shutdown();
    EXPECT_FALSE(keys->IsActive());
    EXPECT_FALSE(Map("empty.imap")->IsActive());
    EXPECT_TRUE(keys->mHandlerTables.empty());
    for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
        EXPECT_EQ(entry.mText.find("InputMapperDeactivateAll"), std::string::npos) << entry.mText;
    EXPECT_TRUE(LinesIn("ScriptError").empty());
    ScriptManager::Initialize();
}

}  // namespace

namespace {

// A map freed while active (as an unload does) leaves the lists and releases its handler tables.
TEST_F(LuaInputTest, AMapFreedWhileActive)
{
    auto* map = new InputMapper();
    map->mName = "loose.imap";
    map->AddEvent(65, InputMapper::eEventBegin, "OnA", -1);
    Run("handler = {OnA = function(self, e) log = log .. 'H' end}");
    lua_getglobal(State(), "handler");
    map->AddHandlingTableRef(luaL_ref(State(), LUA_GLOBALSINDEX));
    InputMapper::ProcessEvents();
    EXPECT_EQ(Event65(), "H");
    EXPECT_EQ(GlobalsHolding("handler"), 1);
    delete map;
    EXPECT_EQ(GlobalsHolding("handler"), 0);
    EXPECT_EQ(Event65(), "");
    EXPECT_EQ(Run("return #InputMapperGetActiveMapperNames()"), "0");
}

}  // namespace
