// The PropertySet collection of script functions, so far the write of a key: PropertySet(set, key,
// value) writes an existing key of the set (or of an ancestor, into the set), converting the value
// to the key's class; a key found nowhere is not made, and the host reports it.

#include "meta/props/PropertySet.h"
#include "script_api/ScriptCall.h"

namespace {

ZQ_SCRIPT_FUNCTION(PropertySet, PropertySet)
{
    Handle<PropertySet> set = call.ReadResource<PropertySet>(1);
    const Symbol key = call.ReadSymbol(2);
    if (set.ObjectPointer())
        ScriptManager::SetPropertyValue(L, set, key, 3);
    call.Clear();
    return 0;
}

}  // namespace
