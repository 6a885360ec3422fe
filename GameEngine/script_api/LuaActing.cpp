// The Acting collection of script functions, so far the style module's two global switches:
// persistent behaviour (the keys watched for each agent's whole life) and manual on/off control.

#include "acting/Style.h"
#include "scripting/LuaFunctionRegistration.h"

#include "lua.h"

namespace {

// StyleIdleUsePersistentBehavior(): persistent behaviour on, for the handlers at once and for agents
// set up from now on.
int luaStyleIdleUsePersistentBehavior(lua_State* L)
{
    lua_settop(L, 0);
    Style::SetUsePersistentBehavior(true);
    return 0;
}

// StyleIdleSetManualControl(manual): the manual switch; on also turns persistent behaviour on.
int luaStyleIdleSetManualControl(lua_State* L)
{
    const bool manual = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    Style::SetUseManualOnOffControl(manual);
    return 0;
}

LuaFunctionRegObject sStyleIdleUsePersistentBehavior(gLuaCollectionLuaActing, luaStyleIdleUsePersistentBehavior,
                                                     "StyleIdleUsePersistentBehavior");
LuaFunctionRegObject sStyleIdleSetManualControl(gLuaCollectionLuaActing, luaStyleIdleSetManualControl,
                                                "StyleIdleSetManualControl");

}  // namespace
