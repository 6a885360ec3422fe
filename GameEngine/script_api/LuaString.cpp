// The String collection: paths split at their last separator and symbols compared.

#include "script_api/ScriptCall.h"

namespace {

ZQ_SCRIPT_FUNCTION(String, StringPath)
{
    const String path = call.ReadText(1);
    call.Clear();
    return call.PushText(path.PathName());
}

ZQ_SCRIPT_FUNCTION(String, StringFilename)
{
    const String path = call.ReadText(1);
    call.Clear();
    return call.PushText(path.FileName());
}

// SymbolStringCompare(symbol, text): equal to the text's symbol, so letter case does not count.
ZQ_SCRIPT_FUNCTION(String, SymbolStringCompare)
{
    const Symbol symbol = call.ReadSymbol(1);
    const String text = call.ReadText(2);
    call.Clear();
    return call.PushBoolean(symbol == Symbol(text));
}

ZQ_SCRIPT_FUNCTION(String, SymbolCompare)
{
    const Symbol first = call.ReadSymbol(1);
    const Symbol second = call.ReadSymbol(2);
    call.Clear();
    return call.PushBoolean(first == second);
}

}  // namespace
