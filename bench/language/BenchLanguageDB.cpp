// The global line search over 200 databases of 4,000 lines each, against a plain scan that asks
// every database in turn. Three worlds, one per way the search finds a line: databases that carry
// the project and database ids of their lines (found by the ids), databases that declare the
// ranges of their lines instead (found by the first declaring database), and databases with
// neither (every database walked). Lookups come in runs of 20 ids of one database, as a dialog
// reads its lines, over a fixed pseudo-random order of databases; with and without asking for the
// database, which moves the database found to the head of the list.
//
// An object cache stands by without files, so each search also pays for asking after the lookup
// map that is not there, as a game without one does.

#include "language/LanguageDB.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kDatabases = BenchSize(200, 20);
constexpr int kLines = BenchSize(4000, 400);
constexpr int kRun = 20;
constexpr uint32_t kProject = 3;

enum World { eByIds, eByRanges, eEverywhere, eWorldCount };

struct LanguageBenchWorld {
    std::vector<std::unique_ptr<LanguageDB>> mDatabases;
    std::vector<uint32_t> mIds;  // the lookups, in runs
};

uint32_t DatabaseIDOf(int index) { return uint32_t(index + 1); }

// Built on first use and kept to the end of the program: nothing here is torn down after the
// engine's statics are gone.
LanguageBenchWorld& WorldOf(World kind)
{
    static ObjCacheMgr* spCache = nullptr;
    static LanguageBenchWorld* spWorlds[eWorldCount] = {};
    if (!spCache) {
        Meta::Initialize();
        spCache = new ObjCacheMgr();
    }
    if (spWorlds[kind])
        return *spWorlds[kind];
    // One world lives at a time: the databases of the others leave the list.
    for (LanguageBenchWorld*& other : spWorlds) {
        delete other;
        other = nullptr;
    }
    LanguageBenchWorld* world = spWorlds[kind] = new LanguageBenchWorld();
    for (int d = 0; d < kDatabases; ++d) {
        auto db = std::make_unique<LanguageDB>();
        db->mProjectID = kProject;
        if (kind == eByIds)
            db->miUniqueID = int(DatabaseIDOf(d));
        else
            db->mProjectID = 0;
        if (kind == eByRanges)
            db->mExpandedIDRanges.Push_Back(ProjectDatabaseIDPair{ZqULong(kProject), int(DatabaseIDOf(d))});
        for (int e = 1; e <= kLines; ++e) {
            const uint32_t id = LanguageRes::ConstructID(kProject, DatabaseIDOf(d), uint32_t(e));
            LanguageRes& line = db->mLanguageResources[ZqULong(id)];
            line.mID = id;
        }
        world->mDatabases.push_back(std::move(db));
    }
    uint32_t seed = 52u;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int run = 0; run < 512; ++run) {
        const uint32_t database = DatabaseIDOf(int(next(kDatabases)));
        for (int i = 0; i < kRun; ++i)
            world->mIds.push_back(LanguageRes::ConstructID(kProject, database, 1 + next(kLines)));
    }
    return *world;
}

void BM_FindResourceGlobal(benchmark::State& state)
{
    LanguageBenchWorld& world = WorldOf(World(state.range(0)));
    const bool moveToFront = state.range(1) != 0;
    size_t at = 0;
    for (auto _ : state) {
        const uint32_t id = world.mIds[at++ % world.mIds.size()];
        Ptr<LanguageDB> db;
        benchmark::DoNotOptimize(LanguageDB::FindResourceGlobal(id, moveToFront ? &db : nullptr, false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindResourceGlobal)
    ->ArgNames({"world", "front"})
    ->Args({eByIds, 0})
    ->Args({eByIds, 1})
    ->Args({eByRanges, 0})
    ->Args({eByRanges, 1})
    ->Args({eEverywhere, 0})
    ->Args({eEverywhere, 1});

// Every database asked in turn, in the order they were made, without a lookup map.
void BM_PlainScan(benchmark::State& state)
{
    LanguageBenchWorld& world = WorldOf(eEverywhere);
    size_t at = 0;
    for (auto _ : state) {
        const uint32_t id = world.mIds[at++ % world.mIds.size()];
        LanguageRes* found = nullptr;
        for (const std::unique_ptr<LanguageDB>& db : world.mDatabases)
            if ((found = db->FindLine(id)))
                break;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainScan);

}  // namespace
