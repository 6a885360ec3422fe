// Lua's memory: small blocks in the Lua region, large ones (and overflow) in the engine heap,
// counted; moves between the two; exhaustion; and the collection policy on a fake clock.
#include "scripting/ScriptHostTestHelpers.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/debug/TimeStamp.h"
#include "core/memory/MacHeap.h"
#include "scripting/LuaHeap.h"
#include "scripting/LuaTestHelpers.h"

using zqtest::ScriptHostTest;

namespace {

void* Alloc(size_t bytes) { return LuaReallocFunc(nullptr, nullptr, 0, bytes); }
void* Resize(void* block, size_t from, size_t to) { return LuaReallocFunc(nullptr, block, from, to); }
void Release(void* block, size_t bytes) { LuaReallocFunc(nullptr, block, bytes, 0); }

void* RefuseEverything(long) { return nullptr; }

// Takes region blocks until the region cannot give even small ones.
class RegionFiller {
public:
    // Up to a fraction used; past 1, until the region gives nothing.
    explicit RegionFiller(float upTo = 2.0f)
    {
        LuaHeap& heap = LuaHeap::Get();
        for (int size : {4000, 1024, 256, 64, 16}) {
            while (upTo > 1.0f || heap.GetPercentUsed() < upTo) {
                void* block = heap.Realloc(nullptr, size);
                if (!block)
                    break;
                mBlocks.push_back(block);
            }
        }
    }
    ~RegionFiller()
    {
        for (void* block : mBlocks)
            LuaHeap::Get().Free(block);
    }

private:
    std::vector<void*> mBlocks;
};

class LuaHeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LuaHeap::Get().Initialize();
        mCount = ScriptManager::sLuaInMainHeap;
    }
    void TearDown() override { EXPECT_EQ(mCount, ScriptManager::sLuaInMainHeap); }

    LuaHeap& mHeap = LuaHeap::Get();
    int mCount = 0;
};

TEST_F(LuaHeapTest, SmallBlocksInTheRegionLargeOnesCounted)
{
    void* small = Alloc(4095);
    void* large = Alloc(4096);
    EXPECT_TRUE(mHeap.InHeap(small));
    EXPECT_FALSE(mHeap.InHeap(large));
    EXPECT_EQ(mCount, ScriptManager::sLuaInMainHeap - int(MacHeap::DataSize(large)));
    EXPECT_EQ(small, Resize(small, 4095, 4095));  // same size: the same block
    Release(small, 4095);
    Release(large, 4096);
}

TEST_F(LuaHeapTest, BlocksMoveAsTheyGrowAndShrink)
{
    char* block = static_cast<char*>(Alloc(100));
    ASSERT_TRUE(mHeap.InHeap(block));
    for (int i = 0; i < 100; ++i)
        block[i] = char(i * 7);
    char* grown = static_cast<char*>(Resize(block, 100, 5000));
    ASSERT_NE(nullptr, grown);
    EXPECT_FALSE(mHeap.InHeap(grown));
    EXPECT_EQ(mCount + int(MacHeap::DataSize(grown)), ScriptManager::sLuaInMainHeap);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(char(i * 7), grown[i]);
    char* back = static_cast<char*>(Resize(grown, 5000, 100));
    EXPECT_TRUE(mHeap.InHeap(back));
    EXPECT_EQ(mCount, ScriptManager::sLuaInMainHeap);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(char(i * 7), back[i]);
    Release(back, 100);
}

TEST_F(LuaHeapTest, AFullRegionSendsSmallBlocksToTheEngineHeap)
{
    void* kept = Alloc(100);
    std::memset(kept, 0x5A, 100);
    void* large = Alloc(5000);
    {
        RegionFiller full;
        void* small = Alloc(100);
        ASSERT_NE(nullptr, small);
        EXPECT_FALSE(mHeap.InHeap(small));
        EXPECT_GT(ScriptManager::sLuaInMainHeap, mCount);
        Release(small, 100);

        // With the engine heap refusing too, growth fails and the old block stays as it was...
        LuaHeap::MainAllocFn saved = LuaHeap::SetMainAlloc(RefuseEverything);
        EXPECT_EQ(nullptr, Alloc(100));
        EXPECT_EQ(nullptr, Resize(kept, 100, 5000));
        EXPECT_EQ(0x5A, static_cast<unsigned char*>(kept)[99]);
        EXPECT_EQ(nullptr, Resize(large, 5000, 6000));
        // ...and a shrink, which Lua assumes cannot fail, keeps its block.
        EXPECT_EQ(large, Resize(large, 5000, 100));
        LuaHeap::SetMainAlloc(saved);
    }
    Release(large, 100);
    Release(kept, 100);
}

// Freed small blocks are kept for the next request of their size, count as free, and go back to
// the region when it has no room left for a request of another size.
TEST_F(LuaHeapTest, FreedSmallBlocksAreReusedAndGiveWayWhenTheRegionIsFull)
{
    const float empty = mHeap.GetPercentUsed();
    void* block = Alloc(100);
    EXPECT_GT(mHeap.GetPercentUsed(), empty);
    Release(block, 100);
    EXPECT_EQ(mHeap.GetPercentUsed(), empty);
    EXPECT_EQ(block, Alloc(100));
    char* grown = static_cast<char*>(Resize(block, 100, 104));  // fits where it is
    EXPECT_EQ(block, grown);
    std::memset(grown, 0x3C, 104);
    char* moved = static_cast<char*>(Resize(grown, 104, 300));
    ASSERT_TRUE(mHeap.InHeap(moved));
    EXPECT_EQ(0x3C, moved[103]);
    Release(moved, 300);

    std::vector<void*> small;
    while (void* b = mHeap.Realloc(nullptr, 40))
        small.push_back(b);
    for (void* b : small)
        Release(b, 40);
    EXPECT_EQ(mHeap.GetPercentUsed(), empty);
    void* large = Alloc(4000);  // the kept 40-byte blocks are given back to make room
    EXPECT_TRUE(mHeap.InHeap(large));
    Release(large, 4000);
}

TEST_F(LuaHeapTest, SizesBeyondTheHeapsIntsAreRefused) { EXPECT_EQ(nullptr, Alloc(size_t(1) << 40)); }

// Nanosecond clock that moves only when told to, never behind a time already handed out.
class FakeClock {
public:
    FakeClock()
    {
        sNow = std::max(sNow, ZqAbsoluteTime()) + 1000000000ull;
        mSaved = ZqSetClockSources({&Now, nullptr});
    }
    ~FakeClock() { ZqSetClockSources(mSaved); }
    static void Advance(double seconds) { sNow += uint64_t(seconds * 1e9); }

private:
    static uint64_t Now() { return sNow; }
    static inline uint64_t sNow = 0;
    ZqClockSources mSaved;
};

class GarbageCollectTest : public ScriptHostTest {
protected:
    int Passes() { return int(mEntries.With("Lua memory is low, running partial collection...").size()); }
};

TEST_F(GarbageCollectTest, ThePolicyRunsAtMostEveryThirdOfASecond)
{
    FakeClock clock;
    ScriptManager::GarbageCollect(0);  // no state: nothing
    ScriptManager::Initialize();
    ScriptManager::GarbageCollect(1);  // restarts the interval
    auto forced = mEntries.With("Forcing full Lua garbage collection...");
    ASSERT_EQ(1u, forced.size());
    EXPECT_EQ(2, forced[0].mLevel);

    RegionFiller high(0.85f);
    ScriptManager::GarbageCollect(0);
    EXPECT_EQ(0, Passes());  // within 1/3 s of the full collection
    FakeClock::Advance(0.34);
    ScriptManager::GarbageCollect(0);
    ASSERT_EQ(1, Passes());
    const char* lines[] = {"Lua memory is low, running partial collection...", "  sLuaInMainHeap() ",
                           "  sLuaHeap.GetPercentUsed()    0.8", "  LuaGetRemainingPoolObjects() "};
    for (const char* line : lines) {
        auto found = mEntries.With(line);
        ASSERT_EQ(1u, found.size()) << line;
        EXPECT_EQ(0u, found[0].mText.find(line));
        EXPECT_EQ(1, found[0].mLevel);
        EXPECT_EQ("", found[0].mCategory);
    }
    FakeClock::Advance(0.2);
    ScriptManager::GarbageCollect(0);
    EXPECT_EQ(1, Passes());
    FakeClock::Advance(0.2);
    ScriptManager::GarbageCollect(0);
    EXPECT_EQ(2, Passes());
}

TEST_F(GarbageCollectTest, EngineHeapBytesTriggerItToo)
{
    FakeClock clock;
    ScriptManager::Initialize();
    FakeClock::Advance(1.0);
    ScriptManager::GarbageCollect(0);
    EXPECT_EQ(0, Passes());  // memory is fine
    void* big = Alloc(LuaHeap::kRegionSize);
    ScriptManager::GarbageCollect(0);
    EXPECT_EQ(1, Passes());
    Release(big, LuaHeap::kRegionSize);
}

TEST_F(GarbageCollectTest, AFinaliserThatFailsIsReportedAndTheGameGoesOn)
{
    // A "__gc" that raises an error, made unreachable by its own chunk; then each way a
    // collection comes: a full one, the policy's steps under memory pressure, and one that engine
    // code starts outside any protected call (as an allocation's step can).
    std::ifstream file(std::string(ZQ_TEST_DATA_DIR) + "/lua/gc_error.lua", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string chunk((std::istreambuf_iterator<char>(file)), {});
    FakeClock clock;
    ScriptManager::Initialize();
    void* pressure = nullptr;
    const struct Case {
        const char* mName;
        std::function<void()> mCollect;
    } cases[] = {
        {"full", [] { ScriptManager::GarbageCollect(1); }},
        {"policy",
         [&] {
             pressure = Alloc(LuaHeap::kRegionSize);
             FakeClock::Advance(1.0);
             ScriptManager::GarbageCollect(0);
             Release(pressure, LuaHeap::kRegionSize);
         }},
        {"engine code", [this] { lua_gc(State(), LUA_GCCOLLECT, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        mEntries.mEntries.clear();
        ASSERT_EQ("", zqtest::RunLua(State(), chunk.c_str()));
        c.mCollect();
        const auto lines = mEntries.With("attempt to call local 'x' (a nil value)");
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0u, lines[0].mText.find("Lua: error in a __gc function: [string "));
        EXPECT_EQ("ScriptError", lines[0].mCategory);
        EXPECT_EQ(0, lines[0].mLevel);
        EXPECT_EQ(0, lua_gettop(State()));
        EXPECT_EQ("2", zqtest::RunLua(State(), "return 1 + 1"));
    }
}

}  // namespace
