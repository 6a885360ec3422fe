// The SQL collection: a database connection this platform has not.  Connecting fails; the rest
// does nothing.

#include "script_api/ScriptCall.h"

namespace {

// Keeps its arguments; false after them.
ZQ_SCRIPT_FUNCTION(SQL, SQLConnect) { return call.PushBoolean(false); }

ZQ_SCRIPT_FUNCTION(SQL, SQLDisconnect) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(SQL, SQLSetProjectName)
{
    call.ReadText(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(SQL, SQLSetLanguage)
{
    call.Clear();
    return 0;
}

}  // namespace
