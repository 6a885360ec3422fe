// The Debug collection of script functions: development hooks, which do nothing in this program
// beyond reading their arguments.

#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

namespace {

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Debug, ValidateMemory) { return call.Results(); }

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Debug, BreakIntoDebugger) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(Debug, DisableStats)
{
    call.ReadBoolean(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Debug, TrackZqObject)
{
    call.ReadObject(1);
    call.Clear();
    ScriptObject::Track();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Debug, Trace)
{
    if (call.IsText(1)) {
        const String text = call.ReadText(1);
        ScriptManager::SetTrace(text.c_str(), call.ReadBoolean(2));
    }
    call.Clear();
    return 0;
}

}  // namespace
