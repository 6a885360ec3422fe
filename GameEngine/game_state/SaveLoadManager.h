#pragma once
// The save and load manager: what it keeps between scene activations so far, the runtime
// property sets of agents. An agent's runtime set holds what the game changed about it; the
// manager keeps it in the object cache under its name ("<agent>:<scene>" Runtime Properties),
// pinned so memory management never drops it, until the scene hands it back because it holds
// nothing of its own. An agent made again later, in the same session or after a saved game
// restored the set, finds its values there.
//
// Main thread only.

#include "resources/cache/Handle.h"

class PropertySet;
class String;

class SaveLoadManager {
public:
    // The cached set of that name when it is loaded, else a new runtime set (flag 0x10) registered
    // under the name, or given to a record of that name that has no object. The record is pinned
    // (not unloadable). Empty without an object cache.
    static Handle<PropertySet> GetRuntimeProperties(const String& name);
    // Unpins the record and marks it least recently used, so the cache may let it go.
    static void ReleaseRuntimeProperties(Handle<PropertySet>& handle);
};
