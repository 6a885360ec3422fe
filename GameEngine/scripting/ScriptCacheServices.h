#pragma once
// The object cache's script services answered by the Lua host, over whatever services class
// answers the rest (the engine's, by default the cache's own): the loading screen's callback text
// runs with waiting barred, and a full collection of the Lua state.  The engine's start-up
// installs one of these (ObjCacheMgr::SetServices).

#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"

template <class Base = ObjCacheServices>
class ScriptCacheServices : public Base {
public:
    void RunLoadingCallback(const String& text) override { ScriptManager::RunLoadingCallback(text); }
    void ScriptGarbageCollect() override { ScriptManager::GarbageCollect(1); }
};
