#pragma once
// The Lua host fixture with the engine's class registrations, a running state and a fresh object
// cache, for tests of values, resources and property sets.  The state shuts down before the
// cache goes (script objects hold counts on cache records).

#include "scripting/ScriptHostTestHelpers.h"

#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"

#include "lauxlib.h"

namespace zqtest {

class ScriptCacheTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        Meta::Initialize();
        mpCache = new ObjCacheMgr();
        ScriptManager::Initialize();
        ASSERT_NE(nullptr, State());
    }
    void TearDown() override
    {
        ScriptManager::smbPushValuesAsText = false;
        ScriptManager::Shutdown();
        delete mpCache;
        ScriptHostTest::TearDown();
    }

    // A loaded property set registered in the cache under `name`.
    HandleObjectInfo* AddSet(const char* name, PropertySet** set = nullptr)
    {
        PropertySet* made = new PropertySet();
        if (set)
            *set = made;
        return mpCache->AddCachedObject<PropertySet>(name, made).Get();
    }
    // Runs `code` (which leaves one value) and keeps that value on the stack; its index.
    int Push(const char* code)
    {
        lua_State* L = State();
        const std::string chunk = std::string("return ") + code;
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
        return lua_gettop(L);
    }
    // The texts of the console lines since the last Clear, in order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const ConsoleEntry& entry : mEntries.mEntries)
            lines.push_back(entry.mText);
        return lines;
    }
    void Clear() { mEntries.mEntries.clear(); }

    ObjCacheMgr* mpCache = nullptr;
};

}  // namespace zqtest
