#pragma once
// The fixture of the Lua host tests: a recorded console (with each line's level and category),
// a file system whose one directory lives in memory and the main thread's scratch buffers; an
// engine record (EngineRecord) gives the host preferences the test chooses.  Script functions of tests join the host's
// collections (LuaFunctionRegistration.h) in their own units.  The host is shut down after
// every test.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/containers/DCArray.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/Thread.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "support/MemoryFileSysTest.h"

#include "lua.h"

namespace zqtest {

struct ConsoleEntry {
    std::string mCategory;
    int mLevel;
    std::string mText;
};

class EntryRecorder : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        const TextBuffer::Line* line = static_cast<const TextBuffer::Line*>(pArg);
        mEntries.push_back({line->mpCategory ? line->mpCategory : "", line->mLevel, line->Text()});
    }
    // Lines holding `text`.
    std::vector<ConsoleEntry> With(const std::string& text) const
    {
        std::vector<ConsoleEntry> found;
        for (const ConsoleEntry& entry : mEntries)
            if (entry.mText.find(text) != std::string::npos)
                found.push_back(entry);
        return found;
    }
    mutable std::vector<ConsoleEntry> mEntries;
};

// An engine record made before the fixture's own console, file system and cache, which take over
// from the record's (its cache is never the global one): the host reads the record's live
// preferences and command line. A fixture member, so that it is made before SetUp.
class EngineRecord {
public:
    EngineRecord()
    {
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        GameEngineObjects::Create("");
        ObjCacheMgr::spGlobalObjCache = cache;
    }
    ~EngineRecord() { GameEngineObjects::Destroy(); }
    EngineRecord(const EngineRecord&) = delete;
    EngineRecord& operator=(const EngineRecord&) = delete;

    static PropertySet& LivePreferences() { return *GameEngine::GetPreferencesSet(); }
    static void SetRunningFromCommandLine(bool fromCommandLine)
    {
        spGameEngineObjects->mpCommandLine = fromCommandLine ? "Run" : "";
    }
};

class ScriptHostTest : public MemoryFileSysTest {
protected:
    void SetUp() override
    {
        MemoryFileSysTest::SetUp();
        mpConsole->AddCallback(&mEntries);
        Thread::InitMainThread();
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        mpConsole->RemoveCallback(&mEntries);
        MemoryFileSysTest::TearDown();
    }

    void AddFile(const char* name, const std::string& bytes) { mpData->mFiles[name] = bytes; }
    // A fixture of tests/data/lenc/ under its own name.
    void AddFixture(const char* name)
    {
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/lenc/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile(name, bytes.str());
    }
    lua_State* State() const { return ScriptManager::GetState(); }

    EntryRecorder mEntries;
};

}  // namespace zqtest
