// The Subtitle collection of script functions, so far the two a caption needs: the function the
// subtitles call when a line with text comes into view, and the agent whose text object shows a
// subtitle. Ids are numbers truncated to integers; one outside the integers names no subtitle.

#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "speech/Subtitle.h"

#include "lua.h"

#include <cmath>

namespace {

// The live subtitle whose id is the number at `index`, or null.
Subtitle* LuaHelperSubtitleArgument(lua_State* L, int index)
{
    const double number = lua_tonumber(L, index);
    if (!std::isfinite(number) || number < 1.0 || number >= 2147483648.0)
        return nullptr;
    return Subtitle::SubtitleByID(int(number));
}

// Empties the list and adds the named global function (an empty or missing name adds an entry
// that calls nothing).
void LuaHelperSetCallback(lua_State* L, Callbacks<int>& list)
{
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
    const String function(name);
    lua_settop(L, 0);
    list.Clear();
    list.AddCallback(function);
}

int luaSubtitleSetCreateCallback(lua_State* L)
{
    LuaHelperSetCallback(L, Subtitle::GetSubCreateCallback());
    return 0;
}

int luaSubtitleBindDisplayAgent(lua_State* L)
{
    Subtitle* subtitle = LuaHelperSubtitleArgument(L, 1);
    Ptr<Agent> agent = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    if (subtitle && agent)
        subtitle->BindDisplayAgent(agent);
    return 0;
}

LuaFunctionRegObject sSubtitleSetCreateCallback(gLuaCollectionLuaSubtitle, luaSubtitleSetCreateCallback,
                                                "SubtitleSetCreateCallback");
LuaFunctionRegObject sSubtitleBindDisplayAgent(gLuaCollectionLuaSubtitle, luaSubtitleBindDisplayAgent,
                                               "SubtitleBindDisplayAgent");

}  // namespace
