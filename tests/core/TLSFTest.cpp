/*
 * Exercises the tlsf allocator on a caller-supplied region: its fixed 64-bit layout, the size
 * checks in tlsf_create, the rounding of requests, the realloc paths, and a long random run
 * against a shadow model. Each test builds its own Region, so no allocator state crosses tests.
 * Walk and tlsf_check are the consistency probes after each change. FreshBlockSize predicts the
 * one free block a new region starts with, and the tests expect to see that block again once
 * everything is freed.
 */
#include "core/memory/TLSF.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Layout worked by hand for 64-bit: 8-byte alignment, 32 second-level lists,
// first classes 2^8 .. 2^29 plus the small class: 30 - 8 + 1 = 23 classes.
// Control: 4 (first bitmap) + 23 * 4 (second bitmaps) + 23 * 32 * 8 (list heads)
// = 5984 bytes; plus the first block's and the sentinel's size words (2 * 8).
constexpr size_t kExpectedOverhead = 5984 + 16;
constexpr size_t kExpectedMinBlock = 24;  // size word + two list links, less the overlapping word

// Built from 64-bit words so the start is 8-byte aligned, as tlsf_create requires; End still lies
// exactly mBytes past the start.
struct Region {
    explicit Region(size_t bytes) : mBytes(bytes), mpMemory(new uint64_t[(bytes + 7) / 8]) {}
    void* Start() { return mpMemory.get(); }
    char* End() { return reinterpret_cast<char*>(mpMemory.get()) + mBytes; }
    size_t mBytes;
    std::unique_ptr<uint64_t[]> mpMemory;
};

struct WalkedBlock {
    void* mpBlock;
    size_t mSize;
    bool mbUsed;
};

// The capture-free lambda converts to the plain callback type, and the vector reaches it through
// the user pointer.
std::vector<WalkedBlock> Walk(tlsf_t tlsf)
{
    std::vector<WalkedBlock> blocks;
    tlsf_walk_region(
        tlsf,
        [](void* block, size_t size, bool used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({block, size, used});
        },
        &blocks);
    return blocks;
}

// This is the bytes left after the overhead, rounded down to 8. For 64 KiB, 65536 - 6000 = 59536;
// for tlsf_region_min(), 6024 - 6000 = 24, which is one smallest block.
size_t FreshBlockSize(size_t bytes) { return (bytes - tlsf_overhead()) & ~size_t(7); }

}  // namespace

TEST(TLSF, ConfigurationFor64BitPointers)
{
    EXPECT_EQ(tlsf_overhead(), kExpectedOverhead);
    EXPECT_EQ(tlsf_align_size(), 8u);
    EXPECT_EQ(tlsf_block_size_min(), kExpectedMinBlock);
    EXPECT_EQ(tlsf_block_header_size(), 32u);
    // The smallest region is the overhead plus one smallest block: 6000 + 24 = 6024.
    EXPECT_EQ(tlsf_region_min(), kExpectedOverhead + kExpectedMinBlock);
    EXPECT_EQ(tlsf_block_size_max(), (size_t(1) << 30) - 8);
}

TEST(TLSF, CreateRefusesRegionsOutOfRange)
{
    Region region(64 * 1024);
    struct Case {
        size_t offset;
        unsigned bytes;
        bool ok;
        const char* message;
    } const cases[] = {
        {0, tlsf_region_min() - 1, false, "Pool size must be between"},
        {0, tlsf_region_min(), true, ""},
        {0, tlsf_region_max() + 1, false, "Pool size must be between"},
        {0, 0, false, "Pool size must be between"},
        {4, tlsf_region_min() + 64, false, "Memory must be aligned to 8 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // tlsf_create reports a refusal on stdout, so output is captured around each call; an
        // accepted region must print nothing.
        testing::internal::CaptureStdout();
        tlsf_t tlsf = tlsf_create(static_cast<char*>(region.Start()) + c.offset, c.bytes);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tlsf != nullptr, c.ok);
        if (!c.ok) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
            EXPECT_EQ(tlsf_check(tlsf), 0);
        }
    }
    testing::internal::CaptureStdout();
    tlsf_create(region.Start(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be between " +
                                                          std::to_string(tlsf_region_min()) + " and " +
                                                          std::to_string(tlsf_region_max()) + " bytes.\n");

    // The smallest region holds exactly one smallest block.
    tlsf_t tiny = tlsf_create(region.Start(), tlsf_region_min());
    // 6024 bytes leave 24 for blocks, and a 1-byte request rounds up to 24, so the first call
    // takes everything and the second gets null.
    void* only = tlsf_malloc(tiny, 1);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(tlsf_malloc(tiny, 1), nullptr);
    tlsf_free(tiny, only);
    EXPECT_NE(tlsf_malloc(tiny, tlsf_block_size_min()), nullptr);
}

TEST(TLSF, RequestSizesAndLimits)
{
    Region region(256 * 1024);
    tlsf_t tlsf = tlsf_create(region.Start(), unsigned(region.mBytes));
    ASSERT_NE(tlsf, nullptr);
    const std::vector<WalkedBlock> fresh = Walk(tlsf);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].mSize, FreshBlockSize(region.mBytes));
    EXPECT_FALSE(fresh[0].mbUsed);

    EXPECT_EQ(tlsf_malloc(tlsf, 0), nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, size_t(1) << 30), nullptr);
    // 2^30 - 1 rounds up to 2^30, past the 2^30 - 8 maximum. A request of the whole region fails
    // because the overhead is already taken from it.
    EXPECT_EQ(tlsf_malloc(tlsf, (size_t(1) << 30) - 1), nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, region.mBytes), nullptr);
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
    tlsf_free(tlsf, nullptr);

    struct Case {
        size_t request;
        size_t blockSize;
    } const cases[] = {{1, 24}, {24, 24}, {25, 32}, {255, 256}, {256, 256}, {1000, 1000}, {4097, 4104}};
    for (const Case& c : cases) {
        void* p = tlsf_malloc(tlsf, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(tlsf_block_size(p), c.blockSize) << c.request;
        // Each block is freed before the next request, so the region must coalesce back to one
        // block.
        tlsf_free(tlsf, p);
    }
    EXPECT_EQ(Walk(tlsf).size(), 1u);
    EXPECT_EQ(tlsf_check(tlsf), 0);
}

TEST(TLSF, ReallocGrowsInPlaceMovesAndFailsSafely)
{
    Region region(64 * 1024);
    tlsf_t tlsf = tlsf_create(region.Start(), unsigned(region.mBytes));
    ASSERT_NE(tlsf, nullptr);

    void* a = tlsf_realloc(tlsf, nullptr, 100);  // null block allocates
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xA5, 100);
    void* grown = tlsf_realloc(tlsf, a, 2000);  // successor is free: grows in place
    EXPECT_EQ(grown, a);
    EXPECT_EQ(tlsf_block_size(grown), 2000u);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0xA5);

    void* fence = tlsf_malloc(tlsf, 64);  // blocks growth in place
    // Shrinking keeps the address; 500 rounds up to 504.
    void* shrunk = tlsf_realloc(tlsf, grown, 500);
    EXPECT_EQ(shrunk, grown);
    EXPECT_EQ(tlsf_block_size(shrunk), 504u);
    // The test expects the fence to lie past the block, so 3000 bytes cannot be had in place and
    // the data is copied.
    void* moved = tlsf_realloc(tlsf, shrunk, 3000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, shrunk);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[0], 0xA5);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[99], 0xA5);

    // Too large, or no room: null, and the old block stays intact.
    EXPECT_EQ(tlsf_realloc(tlsf, moved, size_t(1) << 30), nullptr);
    EXPECT_EQ(tlsf_realloc(tlsf, moved, region.mBytes), nullptr);
    EXPECT_EQ(tlsf_block_size(moved), 3000u);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[50], 0xA5);
    EXPECT_EQ(tlsf_check(tlsf), 0);

    EXPECT_EQ(tlsf_realloc(tlsf, moved, 0), nullptr);  // 0 bytes frees
    tlsf_free(tlsf, fence);
    const std::vector<WalkedBlock> blocks = Walk(tlsf);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mSize, FreshBlockSize(region.mBytes));
}

// A long random run of malloc, realloc and free against a shadow model of the
// live blocks: blocks never overlap, stay aligned and inside the region, keep
// their contents, and all coalesce back into one free block at the end.
TEST(TLSF, RandomRunAgainstShadowModel)
{
    // The region is 8 MiB against requests of up to 128 KiB, so it fills at times and some
    // requests fail.
    Region region(8 * 1024 * 1024);
    tlsf_t tlsf = tlsf_create(region.Start(), unsigned(region.mBytes));
    ASSERT_NE(tlsf, nullptr);
    char* const regionStart = static_cast<char*>(region.Start());

    struct Live {
        size_t mSize;
        unsigned char mFill;
    };
    // live is ordered by address so insert can find neighbours with lower_bound; order holds the
    // same pointers so one can be picked at random by index.
    std::map<char*, Live> live;
    std::vector<char*> order;
    std::mt19937 rng(20240611u);
    auto randomSize = [&rng]() -> size_t {
        switch (rng() % 4) {
        case 0:
            return 1 + rng() % 64;
        case 1:
            return 1 + rng() % 1024;
        case 2:
            return 1 + rng() % 16384;
        default:
            return 1 + rng() % 131072;
        }
    };
    auto checkFill = [](char* p, const Live& l) {
        const unsigned char* u = reinterpret_cast<unsigned char*>(p);
        return u[0] == l.mFill && u[l.mSize - 1] == l.mFill && u[l.mSize / 2] == l.mFill;
    };
    auto insert = [&](char* p, size_t size) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        // The lowest user pointer sits past 5984 control bytes plus the first block's 8-byte size
        // word: 5992 = 6000 - 8.
        ASSERT_GE(p, regionStart + tlsf_overhead() - 8);
        ASSERT_LE(p + tlsf_block_size(p), region.End());
        ASSERT_GE(tlsf_block_size(p), size);
        // p is not in the map yet, so lower_bound gives the next live block above it; neither
        // neighbour may overlap p's whole block.
        auto next = live.lower_bound(p);
        if (next != live.end()) {
            ASSERT_LE(p + tlsf_block_size(p), next->first) << "overlaps the next block";
        }
        if (next != live.begin()) {
            auto prev = std::prev(next);
            ASSERT_LE(prev->first + tlsf_block_size(prev->first), p) << "overlaps the previous block";
        }
        // A random fill per block exposes any byte shared with, or copied from, another block.
        const unsigned char fill = static_cast<unsigned char>(rng());
        std::memset(p, fill, size);
        live[p] = {size, fill};
        order.push_back(p);
    };
    auto erase = [&](size_t index) {
        char* p = order[index];
        order[index] = order.back();
        order.pop_back();
        live.erase(p);
    };

    int failures = 0;
    for (int step = 0; step < 60000; ++step) {
        // Ops 0-3 allocate, 4-6 reallocate and 7-9 free; with nothing live the step always
        // allocates.
        const unsigned op = rng() % 10;
        if (order.empty() || op < 4) {
            const size_t size = randomSize();
            char* p = static_cast<char*>(tlsf_malloc(tlsf, size));
            if (!p) {
                ++failures;
                continue;
            }
            insert(p, size);
        } else if (op < 7) {
            const size_t index = rng() % order.size();
            char* p = order[index];
            const Live before = live[p];
            ASSERT_TRUE(checkFill(p, before));
            const size_t size = randomSize();
            char* q = static_cast<char*>(tlsf_realloc(tlsf, p, size));
            if (!q) {
                ASSERT_TRUE(checkFill(p, before));  // the old block is kept on failure
                ++failures;
                continue;
            }
            // Only the smaller size survives: 100 bytes shrunk to 40 checks bytes 0, 20 and 39.
            const size_t kept = before.mSize < size ? before.mSize : size;
            for (size_t i : {size_t(0), kept / 2, kept - 1})
                ASSERT_EQ(static_cast<unsigned char>(q[i]), before.mFill);
            // The old entry goes first because q may equal p; left in the map, it would trip the
            // overlap check against itself.
            erase(index);
            insert(q, size);
        } else {
            const size_t index = rng() % order.size();
            ASSERT_TRUE(checkFill(order[index], live[order[index]]));
            tlsf_free(tlsf, order[index]);
            erase(index);
        }
        if (step % 997 == 0) {
            ASSERT_EQ(tlsf_check(tlsf), 0) << "step " << step;
        }
    }
    EXPECT_GT(failures, 0);  // the run did fill the region at times
    std::printf("random run: %d failed requests, %zu live blocks\n", failures, live.size());
    EXPECT_GT(live.size(), 50u);

    // The walk sees every live block as used and nothing else.
    size_t usedSeen = 0;
    // Every used block must be live, and the count must match live's size, so no live block is
    // missing.
    for (const WalkedBlock& b : Walk(tlsf)) {
        if (b.mbUsed) {
            EXPECT_TRUE(live.count(static_cast<char*>(b.mpBlock)));
            ++usedSeen;
        }
    }
    EXPECT_EQ(usedSeen, live.size());

    // Freeing the rest in any order must merge everything back into the fresh block.
    for (char* p : order)
        tlsf_free(tlsf, p);
    EXPECT_EQ(tlsf_check(tlsf), 0);
    const std::vector<WalkedBlock> blocks = Walk(tlsf);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0].mbUsed);
    EXPECT_EQ(blocks[0].mSize, FreshBlockSize(region.mBytes));
}
