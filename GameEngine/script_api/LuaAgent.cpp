// The Agent collection of script functions, so far the agent's own property set.

#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

namespace {

// AgentGetProperties(agent): the agent's runtime property set, or nil.
ZQ_SCRIPT_FUNCTION(Agent, AgentGetProperties)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (agent && !agent->mhProps.IsEmpty())
        ScriptManager::PushHandle(L, agent->mhProps, ScriptObject::ePropertySet);
    return call.Results() == 0 ? call.PushNil() : call.Results();
}

}  // namespace
