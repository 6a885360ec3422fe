// The Input collection: input maps switched on and off, handler tables attached and removed,
// mappings edited, events queued for the next input step, key state and input code names. Every
// function given a map that does not exist (or cannot load) does nothing with it. The controller
// and console features this engine lacks read their arguments and answer fixed values.

#include "Platforms/Linux/Platform.h"
#include "input/Cursor.h"
#include "input/InputCodes.h"
#include "input/InputMapper.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptNumbers.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

InputMapper* ReadMap(ScriptCall& call, int index) { return call.ReadResource<InputMapper>(index).ObjectPointer(); }

ZQ_SCRIPT_FUNCTION(Input, InputMapperActivate)
{
    InputMapper* map = ReadMap(call, 1);
    const bool active = call.Count() >= 2 ? call.ReadBoolean(2) : true;
    call.Clear();
    if (map)
        map->SetActive(active);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperDeactivate)
{
    InputMapper* map = ReadMap(call, 1);
    call.Clear();
    if (map)
        map->SetActive(false);
    return call.Results();
}

// Keeps its arguments. Maps activated since the last input step stay active.
ZQ_SCRIPT_FUNCTION(Input, InputMapperDeactivateAll)
{
    while (InputMapper* map = InputMapper::smActiveInputMapperList.mpHead) {
        map->SetActive(false);
        InputMapper::smActiveInputMapperList.remove(map);  // a map whose state was already off
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperIsActive)
{
    InputMapper* map = ReadMap(call, 1);
    call.Clear();
    return call.PushBoolean(map && map->IsActive());
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperGetActiveMapperNames)
{
    call.Clear();
    lua_newtable(L);
    const int table = lua_gettop(L);
    int key = 1;
    for (InputMapper* map = InputMapper::smActiveInputMapperList.mpHead; map; map = map->mpNext) {
        lua_pushstring(L, map->mName.c_str());
        lua_rawseti(L, table, key++);
    }
    return call.Results();
}

// Any value but nil is stored under a new reference in the globals table; the first handler of a
// map activates it.
ZQ_SCRIPT_FUNCTION(Input, InputMapperAddHandler)
{
    InputMapper* map = ReadMap(call, 1);
    int reference = -1;
    if (!call.IsAbsent(2)) {
        lua_pushvalue(L, 2);
        reference = luaL_ref(L, LUA_GLOBALSINDEX);
    }
    call.Clear();
    if (reference != -1 && map) {
        map->AddHandlingTableRef(reference);
    } else {
        if (reference != -1)
            luaL_unref(L, LUA_GLOBALSINDEX, reference);
        ScriptErrorConsole(0) << "Invalid table or input mapper\n";
    }
    return call.Results();
}

// The first of the map's references holding that very value (raw equality) goes; the last one
// gone deactivates the map.
ZQ_SCRIPT_FUNCTION(Input, InputMapperRemoveHandler)
{
    InputMapper* map = ReadMap(call, 1);
    if (map) {
        for (int reference : map->mHandlerTables) {
            lua_rawgeti(L, LUA_GLOBALSINDEX, reference);
            const bool same = lua_rawequal(L, -1, 2) != 0;
            lua_pop(L, 1);
            if (same) {
                map->RemoveHandlingTableRef(reference);
                break;
            }
        }
    }
    call.Clear();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperAddEvent)
{
    InputMapper* map = ReadMap(call, 1);
    const int count = call.Count();
    int code = 0;
    int type = 0;
    String function;
    int controller = -1;
    if (count >= 2 && count <= 5) {
        code = call.ReadInteger(2);
        if (count >= 3)
            type = call.ReadInteger(3);
        if (count >= 4)
            function = call.ReadText(4);
        if (count >= 5)
            controller = call.ReadInteger(5);
    }
    call.Clear();
    if (map)
        map->AddEvent(code, InputMapper::EventType(type), function, controller);
    return call.Results();
}

// An index at or past the end removes the last mapping; a negative one changes nothing.
ZQ_SCRIPT_FUNCTION(Input, InputMapperDeleteEvent)
{
    InputMapper* map = ReadMap(call, 1);
    const int index = call.ReadInteger(2);
    call.Clear();
    if (map && index >= 0 && map->mMappedEvents.mSize > 0)
        map->DeleteEvent(index < map->mMappedEvents.mSize ? index : map->mMappedEvents.mSize - 1);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperClear)
{
    InputMapper* map = ReadMap(call, 1);
    call.Clear();
    if (map)
        map->mMappedEvents.Clear();
    return call.Results();
}

// The edits of one mapping: the map, the index and the value; an index outside the mappings is
// refused by the map with its line.
struct MappingEdit {
    InputMapper* mpMap;
    int mIndex;
};

MappingEdit ReadMappingEdit(ScriptCall& call)
{
    MappingEdit edit;
    edit.mpMap = ReadMap(call, 1);
    edit.mIndex = call.ReadInteger(2);
    return edit;
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperSetInput)
{
    const MappingEdit edit = ReadMappingEdit(call);
    const int code = call.ReadInteger(3);
    call.Clear();
    if (edit.mpMap)
        edit.mpMap->SetInputCode(edit.mIndex, code);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperSetEvent)
{
    const MappingEdit edit = ReadMappingEdit(call);
    const int type = call.ReadInteger(3);
    call.Clear();
    if (edit.mpMap)
        edit.mpMap->SetEvent(edit.mIndex, InputMapper::EventType(type));
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperSetCallback)
{
    const MappingEdit edit = ReadMappingEdit(call);
    const String function = call.ReadText(3);
    call.Clear();
    if (edit.mpMap)
        edit.mpMap->SetCallback(edit.mIndex, function);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputMapperSetControllerOverride)
{
    const MappingEdit edit = ReadMappingEdit(call);
    const int controller = call.ReadInteger(3);
    call.Clear();
    if (edit.mpMap)
        edit.mpMap->SetControllerOverride(edit.mIndex, controller < 0 ? -1 : controller);
    return call.Results();
}

// Codes 1 to 1026 join the queue with cursor 0's position, the agent and controller 4.
ZQ_SCRIPT_FUNCTION(Input, InputMapperQueueEvent)
{
    // A code outside the integers is outside 1 to 1026 too: dropped without a line.
    const int code = TruncateToInt(call.ReadNumber(1));
    const int type = call.ReadInteger(2);
    Ptr<Agent> agent = call.Count() > 2 ? call.ReadAgent(3) : Ptr<Agent>();
    if (call.Count() > 3)
        call.ReadNumber(4);
    call.Clear();
    if (code >= 1 && code <= 1026) {
        const Vector2 at = Cursor::GetCursorPositionRelative(0);
        InputMapper::QueueEvent(code, InputMapper::EventType(type), at.x, at.y, agent.Get(), 4, nullptr);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputGetInputCodeName)
{
    const int code = call.ReadInteger(1);
    call.Clear();
    return call.PushText(GetInputCodeName(code));
}

ZQ_SCRIPT_FUNCTION(Input, InputPCIsVKeyPressed)
{
    const int key = call.ReadInteger(1);
    call.Clear();
    Platform* platform = Platform::smInstance;
    return call.PushBoolean(platform && platform->IsKeyPressed(WinVKeyToInputCode(key)));
}

ZQ_SCRIPT_FUNCTION(Input, InputPCMouseButtonsAreSwapped)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_SCRIPT_FUNCTION(Input, IsJoystickXbox)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_SCRIPT_FUNCTION(Input, InputSetVibration)
{
    call.ReadNumber(1);
    if (call.Count() >= 2)
        call.ReadBoolean(2);
    if (call.Count() >= 3)
        call.ReadNumber(3);
    call.Clear();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Input, InputEnableNunchuk)
{
    call.ReadBoolean(1);
    call.Clear();
    return call.Results();
}

}  // namespace
