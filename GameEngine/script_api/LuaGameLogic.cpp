// The GameLogic collection: the game-logic property set that rules test and change, read,
// given another parent, replaced by an agent's properties and cleared.

#include "game_state/GameLogic.h"
#include "meta/props/PropertySet.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

namespace {

ZQ_QUIET_SCRIPT_FUNCTION(GameLogic, GameLogicSet)
{
    Handle<PropertySet> set = call.ReadResource<PropertySet>(1, "prop");
    call.Clear();
    GameLogic::SetProperties(set);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(GameLogic, GameLogicSetAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (agent)
        GameLogic::SetProperties(agent.Get());
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(GameLogic, GameLogicGet)
{
    call.Clear();
    const Handle<PropertySet>& logic = GameLogic::GetProperties();
    if (logic.IsEmpty())
        return call.PushNil();
    return ScriptManager::PushHandle(L, logic, ScriptObject::ePropertySet);
}

ZQ_QUIET_SCRIPT_FUNCTION(GameLogic, GameLogicClear)
{
    call.Clear();
    GameLogic::ClearProperties();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(GameLogic, GameLogicSetChangedCallback)
{
    const String function = call.ReadText(1);
    call.Clear();
    GameLogic::SetPropertyChangedCallback(function);
    return 0;
}

}  // namespace
