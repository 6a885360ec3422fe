// The engine's scratch buffers as code above the core reaches them: the temporary buffer locked
// whole or used as a bump allocator, the fast buffer, both rewound to saved markers. Blocks of
// the temporary buffer are rounded to pointer size (8 bytes here); fast blocks are not rounded.

#include "core/thread/Thread.h"
#include "engine/GameEngine.h"

#include <gtest/gtest.h>

namespace {

struct EngineScratch : ::testing::Test {
    void SetUp() override
    {
        Thread::InitMainThread();
        GameEngine::ReleaseTempBuffer();
        GameEngine::SetTempBufferMarker(0);
        GameEngine::SetFastBufferMarker(0);
    }
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(EngineScratch, TheTemporaryBufferWholeOrInRoundedBlocks)
{
    // Locked whole: the free part from the marker on, and no blocks while locked.
    ASSERT_NE(GameEngine::AllocTempBuffer(24), nullptr);
    char* locked = GameEngine::LockTempBuffer();
    EXPECT_TRUE(GameEngine::ExistTempBuffer());
    EXPECT_TRUE(GameEngine::IsTempBufferLocked());
    EXPECT_EQ(locked, GameEngine::GetTempBufferPointer());
    EXPECT_EQ(GameEngine::GetTempBufferSize(), 0x180000 - 24);
    EXPECT_EQ(GameEngine::AllocTempBuffer(1), nullptr);
    EXPECT_EQ(GameEngine::GetTempBufferMarker(), 24);
    GameEngine::ReleaseTempBuffer();
    EXPECT_FALSE(GameEngine::IsTempBufferLocked());

    // One byte takes a whole pointer-sized granule; a saved marker rewinds.
    const int saved = GameEngine::GetTempBufferMarker();
    char* block = static_cast<char*>(GameEngine::AllocTempBuffer(1));
    EXPECT_EQ(block, locked);
    EXPECT_EQ(GameEngine::GetTempBufferMarker(), saved + int(sizeof(void*)));
    EXPECT_EQ(GameEngine::AllocTempBuffer(5), block + sizeof(void*));
    GameEngine::SetTempBufferMarker(saved);
    EXPECT_EQ(GameEngine::AllocTempBuffer(1), block);

    GameEngine::SetTempBufferMarker(0x180000);
    EXPECT_EQ(GameEngine::GetTempBufferSize(), 0);
    EXPECT_EQ(GameEngine::AllocTempBuffer(1), nullptr);
}

TEST_F(EngineScratch, TheFastBufferTakesExactSizesUpToItsEnd)
{
    char* first = static_cast<char*>(GameEngine::AllocFastBuffer(3));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameEngine::GetFastBufferMarker(), 3);
    EXPECT_EQ(GameEngine::AllocFastBuffer(1), first + 3);
    GameEngine::SetFastBufferMarker(0);
    EXPECT_EQ(GameEngine::AllocFastBuffer(0x4000), first);
    EXPECT_EQ(GameEngine::AllocFastBuffer(1), nullptr);
    EXPECT_EQ(GameEngine::GetFastBufferMarker(), 0x4000);
}
