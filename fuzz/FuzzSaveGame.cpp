// Saved games (".save"): the input is loaded as a save, as the next frame does after LoadGame: read
// and checked whole, then, when sound and its main script is one this game has ("start.lua", the
// seeds' own), the runtime sets refilled and the agent records applied; then its image is read
// from the trailer, uploaded into OpenGL without a driver (NullGL.h). Each input starts with no
// runtime sets and ends with none.
#include "FuzzSupport.h"
#include "NullGL.h"

#include "game_state/SaveLoadManager.h"
#include "scripting/ScriptManager.h"

ZQ_FUZZ_TARGET(SaveGame, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    static const bool installed = (zqfuzz::nullgl::Install(), true);
    (void)installed;
    zqfuzz::Put("fuzz.save", data, size);
    static const uint8_t kEmptyScript[1] = {0};
    zqfuzz::Put("start.lua", kEmptyScript, 0);
    SaveLoadManager::Load("fuzz.save");
    if (SaveLoadManager::Update())
        SaveLoadManager::RestoreAgents();
    SaveLoadManager::GetSaveGameImage("fuzz");
    SaveLoadManager::ClearRuntimeProperties(true);
    SaveLoadManager::sLoadGame = SaveGame();
    ScriptManager::smLoadFile.clear();
    zqfuzz::nullgl::Reset();
    zqfuzz::End();
    return 0;
}
