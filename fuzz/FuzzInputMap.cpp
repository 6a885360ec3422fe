// Input maps (".imap"): the input is loaded through the object cache as an input map (its name
// and its mappings: input code, event type, script function, controller) and written back, as a
// tool saving it would. The map is then put to work in the engine's Lua state (confined, on a
// budget: LuaSandbox.h), where each mapping's function exists under the name the file gave and
// every entry of a handler table is a function: active on its own, then through a handler table,
// the map gets one event for each of its mappings, so each mapping's function is called.
#include "FuzzSupport.h"
#include "LuaSandbox.h"

#include "input/InputMapper.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

// The handler table: every entry a function. The globals a map calls are set by name.
const char kFunctions[] =
    "handler = setmetatable({}, { __index = function(_, name) return function() return name end end }) "
    "function any() end";

// Each mapping's function, as a global of the name the file gave.
void DefineFunctions(lua_State* L, InputMapper& map)
{
    for (int i = 0; i < map.mMappedEvents.mSize; ++i) {
        const String& name = map.mMappedEvents[i].mScriptFunction;
        lua_pushlstring(L, name.data(), name.size());
        lua_getglobal(L, "any");
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
}

void SendEveryMapping(InputMapper& map)
{
    for (int i = 0; i < map.mMappedEvents.mSize; ++i) {
        const InputMapper::EventMapping& mapping = map.mMappedEvents[i];
        InputMapper::QueueEvent(mapping.mInputCode, mapping.mEvent, 0.5f, 0.5f, nullptr, 0, nullptr);
    }
    zqfuzz::lua::Refill();
    InputMapper::ProcessEvents();
}

}  // namespace

ZQ_FUZZ_TARGET(InputMap, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.imap", data, size);
    {
        Handle<InputMapper> handle("fuzz.imap");
        InputMapper* map = handle.ObjectPointer();
        if (map)
            zqfuzz::WriteObject("out.imap", map, MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription());
        lua_State* L = map ? zqfuzz::lua::Start() : nullptr;
        if (L && luaL_loadstring(L, kFunctions) == 0 && lua_pcall(L, 0, 0, 0) == 0) {
            InputMapper::EnableInputMapping(true);
            DefineFunctions(L, *map);
            map->SetActive(true);
            SendEveryMapping(*map);
            map->SetActive(false);
            lua_getglobal(L, "handler");
            const int handler = luaL_ref(L, LUA_GLOBALSINDEX);
            map->AddHandlingTableRef(handler);
            SendEveryMapping(*map);
            InputMapper::Shutdown();
            InputMapper::EnableInputMapping(false);
        }
        ScriptManager::Shutdown();
    }
    zqfuzz::End();
    return 0;
}
