// The Acting collection of script functions, so far the style module's two global switches:
// persistent behaviour (the keys watched for each agent's whole life) and manual on/off control.

#include "acting/Style.h"
#include "script_api/ScriptCall.h"

namespace {

// StyleIdleUsePersistentBehavior(): persistent behaviour on, for the handlers at once and for agents
// set up from now on.
ZQ_SCRIPT_FUNCTION(Acting, StyleIdleUsePersistentBehavior)
{
    call.Clear();
    Style::SetUsePersistentBehavior(true);
    return 0;
}

// StyleIdleSetManualControl(manual): the manual switch; on also turns persistent behaviour on.
ZQ_SCRIPT_FUNCTION(Acting, StyleIdleSetManualControl)
{
    const bool manual = call.ReadBoolean(1);
    call.Clear();
    Style::SetUseManualOnOffControl(manual);
    return 0;
}

}  // namespace
