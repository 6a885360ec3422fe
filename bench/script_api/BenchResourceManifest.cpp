// ResourceSaveManifest with 20,000 records in the object cache (every name once, in byte order,
// written as a scrambled object stream into the game home folder) against the plain form of the
// same work: the names put into a std::set of std::string and written with fwrite (a count, then a
// length and the bytes per name).  Figures are per manifest written.
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bench_resource_manifest {

const int kRecords = BenchSize(20000, 200);

// A game home folder in a temporary native folder, kRecords pending records "manifest_res_NNNNN.prop"
// in the cache, and the engine's Lua state; the folder and the file system go afterwards.
class Stage {
public:
    Stage()
    {
        static bool sbCache = false;
        if (!ObjCacheMgr::spGlobalObjCache && !sbCache) {
            Meta::Initialize();
            new ObjCacheMgr();  // kept to the end of the program
        }
        sbCache = true;
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        char made[] = "/tmp/zqmanifestXXXXXX";
        mRoot = mkdtemp(made) ? std::string(made) + "/" : std::string();
        mpSavedFileSys = FileSysBase::pgFileSys;
        mpFileSys = new FileSysBase();
        FileSysBase::pgFileSys = mpFileSys;
        mpHome = new DirectoryiPhone();
        mpHome->Init(mRoot.c_str(), false, 0);
        mpFileSys->AddDirectory(mpHome, true);
        mpFileSys->SetHomeDirectory(FileSysBase::kHomeGameData, mpHome);
        const MetaClassDescription* cls = MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
        char name[64];
        for (int i = 0; i < kRecords; ++i) {
            std::snprintf(name, sizeof(name), "manifest_res_%05d.prop", (i * 7919) % kRecords);
            if (!ObjCacheMgr::spGlobalObjCache->ExistObject(name))
                ObjCacheMgr::spGlobalObjCache->AddCachedObject(name, nullptr, cls);
            mNames.push_back(name);
        }
        ScriptManager::Initialize();
    }
    ~Stage()
    {
        ScriptManager::Shutdown();
        mpFileSys->Shutdown();
        mpFileSys->RemoveDirectory(mpHome);
        delete mpHome;
        delete mpFileSys;
        FileSysBase::pgFileSys = mpSavedFileSys;
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    std::string mRoot;
    std::vector<std::string> mNames;
    FileSysBase* mpSavedFileSys = nullptr;
    FileSysBase* mpFileSys = nullptr;
    DirectoryiPhone* mpHome = nullptr;
};

void BM_ResourceSaveManifest(benchmark::State& state)
{
    Stage stage;
    lua_State* L = ScriptManager::GetState();
    if (luaL_loadstring(L, "return function() ResourceSaveManifest('bench.manifest') end") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        state.SkipWithError("the call does not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 0);
    }
    if (!std::filesystem::exists(stage.mRoot + "bench.manifest"))
        state.SkipWithError("no manifest written");
    state.counters["records"] = double(ObjCacheMgr::spGlobalObjCache->GetNumCachedObjects());
}
BENCHMARK(BM_ResourceSaveManifest)->Unit(benchmark::kMillisecond);

void BM_ManifestSetAndFwrite(benchmark::State& state)
{
    Stage stage;
    const std::string path = stage.mRoot + "plain.manifest";
    for (auto _ : state) {
        std::set<std::string> names(stage.mNames.begin(), stage.mNames.end());
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot write");
            return;
        }
        const int32_t count = int32_t(names.size());
        std::fwrite(&count, 4, 1, file);
        for (const std::string& name : names) {
            const int32_t length = int32_t(name.size());
            std::fwrite(&length, 4, 1, file);
            std::fwrite(name.data(), 1, name.size(), file);
        }
        std::fclose(file);
    }
}
BENCHMARK(BM_ManifestSetAndFwrite)->Unit(benchmark::kMillisecond);

}  // namespace bench_resource_manifest
