// The engine's record and state: making and freeing the record, the names, the reset code, the
// shell's quit request and the calls the platform and the script host are given.

#include "EngineTestHelpers.h"

#include "engine/EngineScriptServices.h"
#include "resources/cache/CacheServices.h"
#include "support/ServiceScope.h"

#include <cstring>

using namespace zqtest;

// Creating the record points the console, object cache and file system globals at its members and
// pins a live preference set in the cache. Destroying the record clears those globals and restores
// the earlier cache services.
TEST_F(EngineTest, TheRecordHoldsTheConsoleCacheAndPinnedLivePreferences)
{
    CacheEngineServices* before = &CacheEngineServices::Get();
    ASSERT_TRUE(GameEngineObjects::Create(""));
    GameEngineObjects* record = spGameEngineObjects;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ConsoleBase::pgCon, &record->mConsole);
    EXPECT_EQ(ObjCacheMgr::spGlobalObjCache, &record->mObjCache);
    EXPECT_EQ(FileSysBase::pgFileSys, record->mpFileSys);
    EXPECT_FALSE(GameEngine::GetRunningFromCommandLine());
    EXPECT_TRUE(GameEngine::GetChoreAgentGroupFilterIncludesNonSkeleton());

    // The live preferences are the cached "prefs.prop" object, flagged so the cache never unloads
    // it and the set is never serialized.
    HandleObjectInfo* live = record->mhPreferences.GetHandleObjectInfo();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live, record->mObjCache.FindCachedObject("prefs.prop").Get());
    EXPECT_TRUE(live->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_TRUE(record->mhPreferences.ObjectPointer()->mPropertyFlags.Test(PropertySet::eCannotSerialize));
    EXPECT_EQ(CacheEngineServices::Get().GetPreferencesRecord(), live);
    // Without a stored set there is nothing to save.
    EXPECT_FALSE(CacheEngineServices::Get().SavePrefs(true));

    // A second start keeps the record.
    ASSERT_TRUE(GameEngineObjects::Create("Run x"));
    // A second Create with a command line returns the same record; the command line only counts
    // when a record is first made, as the last Create below shows.
    EXPECT_EQ(spGameEngineObjects, record);
    GameEngine::SetChoreAgentGroupFilterIncludesNonSkeleton(false);
    EXPECT_FALSE(GameEngine::GetChoreAgentGroupFilterIncludesNonSkeleton());

    GameEngineObjects::Destroy();
    EXPECT_EQ(spGameEngineObjects, nullptr);
    EXPECT_EQ(ConsoleBase::pgCon, nullptr);
    EXPECT_EQ(ObjCacheMgr::spGlobalObjCache, nullptr);
    // The cache services return to the object seen before the first Create.
    EXPECT_EQ(&CacheEngineServices::Get(), before);
    // After Destroy, the text timing reads 0.075 seconds per letter with a one-second minimum.
    EXPECT_EQ(GameEngine::GetTextSecondsPerLetter(), 0.075f);
    EXPECT_EQ(GameEngine::GetTextMinSeconds(), 1.0f);

    ASSERT_TRUE(GameEngineObjects::Create("Run x"));
    EXPECT_TRUE(GameEngine::GetRunningFromCommandLine());
    GameEngineObjects::Destroy();
}

// Each setter copies at most the field's size minus one characters, leaving room for the
// terminator, and a null argument leaves an empty string. For a 64-byte field, the 600-character
// name would keep 63 characters.
TEST(GameEngineStateTest, NamesAreCutToTheirFields)
{
    const std::string longName(600, 'n');
    const struct {
        void (*mpSet)(const char*);
        const char* mpField;
        size_t mSize;
    } fields[] = {
        {&GameEngine::SetGameName, GameEngine::mGameName, sizeof(GameEngine::mGameName)},
        {&GameEngine::SetFriendlyGameName, GameEngine::mFriendlyGameName, sizeof(GameEngine::mFriendlyGameName)},
        {&GameEngine::SetSaveDataGameName, GameEngine::mSaveDataGameName, sizeof(GameEngine::mSaveDataGameName)},
        {&GameEngine::SetSaveDataComment, GameEngine::mSaveDataComment, sizeof(GameEngine::mSaveDataComment)},
    };
    for (const auto& field : fields) {
        field.mpSet(longName.c_str());
        EXPECT_EQ(std::string(field.mpField), longName.substr(0, field.mSize - 1));
        field.mpSet("Lantern");
        EXPECT_STREQ(field.mpField, "Lantern");
        field.mpSet(nullptr);
        EXPECT_STREQ(field.mpField, "");
    }
    // With no friendly name set, the friendly-name getter falls back to the game name.
    GameEngine::SetGameName("Lantern Tales");
    EXPECT_STREQ(GameEngine::GetFriendlyGameName(), "Lantern Tales");
    GameEngine::SetFriendlyGameName("Lantern");
    EXPECT_STREQ(GameEngine::GetFriendlyGameName(), "Lantern");
    // Both names are cleared because they are process-wide and would leak into later tests.
    GameEngine::SetFriendlyGameName("");
    GameEngine::SetGameName("");
}

// SetResetCode with clear false ORs the code in. With clear true, the 0x70 bits are dropped but
// the low four bits are kept: 0x7F cleared with 0 gives 0x0F. Script bit n lives at 0x100 shifted
// left by n, for n from 0 to 7.
TEST(GameEngineStateTest, TheResetCodeOnlyGainsBitsAndKeepsEightForScripts)
{
    const int saved = GameEngine::smResetCode;
    EXPECT_EQ(saved & 0x70, 0x10);  // the mark every process starts with

    const struct {
        int mStart;
        int mCode;
        bool mbClear;
        int mExpected;
    } codes[] = {
        {0x10, 0x20, true, 0x20},
        {0x10, 0x20, false, 0x30},
        {0x7F, 0x0, true, 0x0F},
        {0x105, 0x40, false, 0x145},
    };
    for (const auto& row : codes) {
        GameEngine::smResetCode = row.mStart;
        GameEngine::SetResetCode(row.mCode, row.mbClear);
        EXPECT_EQ(GameEngine::GetResetCode(), row.mExpected) << std::hex << row.mStart << " " << row.mCode;
    }

    GameEngine::smResetCode = 0x10;
    GameEngine::SetResetUserBit(0, true);
    GameEngine::SetResetUserBit(7, true);
    // Bit 0 gives 0x100 and bit 7 gives 0x8000, on top of the starting 0x10: 0x8110.
    EXPECT_EQ(GameEngine::GetResetCode(), 0x8110);
    EXPECT_TRUE(GameEngine::GetResetUserBit(7));
    GameEngine::SetResetUserBit(0, false);
    // Bits 8 and -1 are outside the eight script bits and change nothing, so only clearing bit 0
    // shows: 0x8010.
    GameEngine::SetResetUserBit(8, true);
    GameEngine::SetResetUserBit(-1, true);
    EXPECT_EQ(GameEngine::GetResetCode(), 0x8010);
    EXPECT_FALSE(GameEngine::GetResetUserBit(0));
    EXPECT_FALSE(GameEngine::GetResetUserBit(-1));
    EXPECT_FALSE(GameEngine::GetResetUserBit(8));
    GameEngine::smResetCode = saved;
}

TEST(GameEngineStateTest, TheShellAndThePlatformReachTheEngine)
{
    // The engine gives the platform its calls as soon as it is linked.
    EXPECT_EQ(Platform::smEngineCalls.mpSetExeFile, &GameEngine_SetExeFile);
    EXPECT_EQ(Platform::smEngineCalls.mpRequestQuit, &GameEngine_RequestQuit);

    GameEngine_SetExeFile("/opt/lantern/");
    EXPECT_STREQ(GameEngine::GetExecutable(), "/opt/lantern/");
    GameEngine_SetExeFile(nullptr);
    EXPECT_STREQ(GameEngine::GetExecutable(), "");

    // The quit flag is process-wide, so it is saved, forced false for the check, and restored
    // afterwards.
    const bool saved = GameEngine::mbRequestedQuit;
    GameEngine::mbRequestedQuit = false;
    EXPECT_FALSE(GameEngine_RequestedQuit());
    GameEngine_RequestQuit();
    EXPECT_TRUE(GameEngine_RequestedQuit());
    GameEngine::mbRequestedQuit = saved;

    GameEngine::msLastNetworkErrorCode = 5;
    GameEngine::msLastNetworkErrorText = "down";
    // Clearing resets both the code and the text.
    GameEngine::ClearLastNetworkError();
    EXPECT_EQ(GameEngine::msLastNetworkErrorCode, 0);
    EXPECT_TRUE(GameEngine::msLastNetworkErrorText.empty());
}

namespace {

// Shared by both fakes below and cleared at the start of the test, so the order of entries shows
// the order of calls.
std::vector<std::string> sScriptCalls;

// The script function the fake host hands out: calling it records its name, noting whether an
// argument was passed.
class NamedCall : public FunctionBase {
public:
    explicit NamedCall(const String& name) : mName(S(name)) {}
    void Call(void* argument, const MetaClassDescription*) const override
    {
        sScriptCalls.push_back(mName + (argument ? " with an argument" : ""));
    }
    using FunctionBase::Call;
    std::string mName;
};

class ScriptCalls : public EngineScriptServices {
public:
    // The returned object is allocated on the heap and handed to the engine.
    FunctionBase* MakeLuaFunction(const String& name) override { return new NamedCall(name); }
    void ClearLuaFunctions() override { sScriptCalls.push_back("cleared"); }
};

}  // namespace

// Setting the shutdown function keeps only the last name. Calling it makes the function through
// the script host, calls it with no argument, then has the host clear its script functions.
TEST(GameEngineStateTest, TheShutdownScriptFunctionGoesThroughTheScriptHost)
{
    sScriptCalls.clear();
    // Without a script host nothing is called.
    GameEngine::SetShutdownLuaCallback("OnQuit");
    GameEngine::CallShutdownLuaCallback();
    EXPECT_TRUE(sScriptCalls.empty());

    ScriptCalls calls;
    // ServiceScope installs the fake host for this block only.
    zqtest::ServiceScope<EngineScriptServices> scope(&calls);
    GameEngine::SetShutdownLuaCallback("OnQuit");
    GameEngine::SetShutdownLuaCallback("OnLeave");
    GameEngine::CallShutdownLuaCallback();
    EXPECT_EQ(sScriptCalls, (std::vector<std::string>{"OnLeave", "cleared"}));

    // The name is cleared because the engine keeps it across tests.
    GameEngine::SetShutdownLuaCallback("");
}
