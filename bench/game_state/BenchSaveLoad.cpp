// Loading a save of 1,000 runtime sets (four keys each) from a user folder on disk: the engine's
// load, which reads and checks the whole save into temporary sets before it tears the game down
// and refills the runtime sets, against the obvious alternative without the check pass, reading
// each set straight into its runtime set as the stream goes (a damaged save then leaves the game
// half loaded). Both clear the runtime sets first; no Lua state, scene or dialog runs. The save
// names the game's main script, an empty "start.lua" of an in-memory game data folder, without
// which the engine's load refuses it.
//
// Items processed are sets: the per-set cost is the reported time per item.

#include "core/debug/ConsoleBase.h"
#include "core/thread/Thread.h"
#include "game_state/SaveLoadManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"
#include "support/BenchMemoryDirectory.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace bench_save_load {

const int kSets = BenchSize(1000, 50);

struct SaveWorld {
    SaveWorld()
    {
        Thread::InitMainThread();
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        Meta::Initialize();
        mpCache = new ObjCacheMgr();
        char folder[] = "/tmp/zqbenchsaveXXXXXX";
        if (mkdtemp(folder))
            mPath = std::string(folder) + "/";
        mpUser = new DirectoryiPhone();
        mpUser->Init(mPath.c_str(), false, kFileFlash);
        mFileSys.AddDirectory(mpUser, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>(mpUser));
        mpGame = new BenchMemoryDirectory();
        mpGame->mFiles["start.lua"] = std::string();
        mFileSys.AddDirectory(mpGame, false);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, Ptr<FileSys_Directory>(mpGame));
        ScriptManager::sMostRecentFile = "start.lua";
        for (int i = 0; i < kSets; ++i) {
            PropertySet* set =
                SaveLoadManager::GetRuntimeProperties(String(("set " + std::to_string(i) + ".prop").c_str()))
                    .ObjectPointer();
            set->SetKeyValue<int>(Symbol("Count"), i);
            set->SetKeyValue<float>(Symbol("Weight"), float(i) * 0.5f);
            set->SetKeyValue<bool>(Symbol("Seen"), (i & 1) != 0);
            set->SetKeyValue<String>(Symbol("Name"), String("value"));
        }
        mbSaved = SaveLoadManager::Save("bench", false);
    }
    ~SaveWorld()
    {
        SaveLoadManager::ClearRuntimeProperties(true);
        SaveLoadManager::sLoadGame = SaveGame();
        ScriptManager::smLoadFile.clear();
        ScriptManager::sMostRecentFile.clear();
        mFileSys.SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, Ptr<FileSys_Directory>());
        delete mpUser;
        delete mpGame;
        delete mpCache;
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
        FileSysBase::pgFileSys = nullptr;
        ConsoleBase::pgCon = nullptr;
    }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    ObjCacheMgr* mpCache = nullptr;
    DirectoryiPhone* mpUser = nullptr;
    BenchMemoryDirectory* mpGame = nullptr;
    std::string mPath;
    bool mbSaved = false;
};

SaveWorld& World()
{
    static SaveWorld world;
    return world;
}

void BM_LoadWithCheckPass(benchmark::State& state)
{
    SaveWorld& world = World();
    if (!world.mbSaved) {
        state.SkipWithError("the save could not be written");
        return;
    }
    for (auto _ : state) {
        SaveLoadManager::Load("bench");
        if (!SaveLoadManager::Update()) {
            state.SkipWithError("the save did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(BM_LoadWithCheckPass)->Unit(benchmark::kMicrosecond);

// The alternative: each set read straight into its runtime set.
bool LoadStraight()
{
    SaveLoadManager::ClearRuntimeProperties(false);
    MetaStream stream;
    if (!stream.Open("bench.save", eMetaStream_Read, 0))
        return false;
    SaveGame save;
    bool ok = PerformMetaOperation(&save, MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) != eMetaOp_Fail;
    for (const String& name : save.mRuntimePropNames) {
        PropertySet* set = SaveLoadManager::GetRuntimeProperties(name).ObjectPointer();
        if (!ok || !set)
            return false;
        set->ClearKeys(true);
        ok = PerformMetaOperation(set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                  eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) != eMetaOp_Fail;
    }
    stream.Close();
    return ok && !stream.IsBad();
}

void BM_LoadStraightWithoutCheck(benchmark::State& state)
{
    SaveWorld& world = World();
    if (!world.mbSaved) {
        state.SkipWithError("the save could not be written");
        return;
    }
    for (auto _ : state) {
        if (!LoadStraight()) {
            state.SkipWithError("the save did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(BM_LoadStraightWithoutCheck)->Unit(benchmark::kMicrosecond);

}  // namespace bench_save_load
