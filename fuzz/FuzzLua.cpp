// Lua chunks: the input is a script file run by the engine's Lua state as the game runs its
// scripts (read through the engine's file system and loaded as "fuzz.lua", then called), followed
// by what a frame does to the state: one walk over the script threads the chunk started, their
// clean-up and a full collection. The state is confined and the chunk runs on a budget
// (LuaSandbox.h). A precompiled chunk is refused: Lua does not check the instructions of one, and
// the engine takes them only from its own packs.
#include "FuzzSupport.h"
#include "LuaSandbox.h"

ZQ_FUZZ_TARGET(Lua, const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == '\033')
        return -1;  // not kept in the corpus
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.lua", data, size);
    if (zqfuzz::lua::Start()) {
        ScriptManager::DoLoad("fuzz.lua");
        zqfuzz::lua::Refill();
        ScriptManager::UpdateThreads();
        ScriptManager::CleanUpThreads();
        zqfuzz::lua::Refill();
        ScriptManager::GarbageCollect(1);
    }
    ScriptManager::Shutdown();
    zqfuzz::End();
    return 0;
}
