#include "core/memory/TLSF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAlignLog2 = 3;
constexpr size_t kAlign = size_t(1) << kAlignLog2;
constexpr int kSlLog2 = 5;
constexpr int kSlCount = 1 << kSlLog2;
constexpr int kFlShift = kSlLog2 + kAlignLog2;
constexpr int kFlMax = 30;
constexpr int kFlCount = kFlMax - kFlShift + 1;
constexpr size_t kSmallBlock = size_t(1) << kFlShift;

// The previous-block pointer is valid only while the previous block is free; it
// lies in the last word of that block's data. Free-list links exist only in free blocks,
// and the backward link only below a list's head: the head's is never read, so taking
// the head off a list writes nothing in the block that follows it.
struct BlockHeader {
    BlockHeader* mpPrevPhys;
    size_t mSize;  // bit 0: this block is free; bit 1: the previous block is free
    BlockHeader* mpNextFree;
    BlockHeader* mpPrevFree;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kFlagBits = kFreeBit | kPrevFreeBit;
constexpr size_t kHeaderOverhead = sizeof(size_t);
constexpr size_t kDataOffset = offsetof(BlockHeader, mSize) + sizeof(size_t);
constexpr size_t kBlockMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
// The top class holds sizes below 2^30; a block of 2^30 would map past it.
constexpr size_t kBlockMax = (size_t(1) << kFlMax) - kAlign;
constexpr size_t kRequestMax = size_t(1) << kFlMax;

struct Control {
    uint32_t mFlBitmap;
    uint32_t mSlBitmap[kFlCount];
    BlockHeader* mpBlocks[kFlCount][kSlCount];
};

constexpr size_t kControlSize = (sizeof(Control) + kAlign - 1) & ~(kAlign - 1);
constexpr size_t kOverhead = kControlSize + 2 * kHeaderOverhead;
constexpr size_t kRegionMin = kOverhead + kBlockMin;
constexpr size_t kRegionMax = kOverhead + kBlockMax + kAlign - 1;

static_assert(offsetof(BlockHeader, mSize) == kHeaderOverhead, "size word follows the previous-block word");
static_assert(kBlockMin % kAlign == 0 && kDataOffset % kAlign == 0, "blocks keep the alignment");
static_assert(kSmallBlock / kSlCount == kAlign, "first class lists step by the alignment");
static_assert(kRegionMax <= 0xFFFFFFFFu, "region sizes are 32-bit");

inline int Fls(size_t x) { return x ? 63 - __builtin_clzll(x) : -1; }
inline int Ffs(uint32_t x) { return x ? __builtin_ctz(x) : -1; }

inline size_t SizeOf(const BlockHeader* b) { return b->mSize & ~kFlagBits; }
inline bool IsFree(const BlockHeader* b) { return b->mSize & kFreeBit; }
inline bool IsPrevFree(const BlockHeader* b) { return b->mSize & kPrevFreeBit; }
inline void SetSize(BlockHeader* b, size_t size) { b->mSize = size | (b->mSize & kFlagBits); }

inline void* ToPtr(BlockHeader* b) { return reinterpret_cast<char*>(b) + kDataOffset; }
inline BlockHeader* FromPtr(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kDataOffset); }
inline BlockHeader* Offset(void* p, ptrdiff_t bytes)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) + bytes);
}

inline BlockHeader* Next(BlockHeader* b) { return Offset(ToPtr(b), ptrdiff_t(SizeOf(b) - kHeaderOverhead)); }

inline BlockHeader* LinkNext(BlockHeader* b)
{
    BlockHeader* next = Next(b);
    next->mpPrevPhys = b;
    return next;
}

inline void MarkAsFree(BlockHeader* b)
{
    BlockHeader* next = LinkNext(b);
    next->mSize |= kPrevFreeBit;
    b->mSize |= kFreeBit;
}

inline void MarkAsUsed(BlockHeader* b)
{
    Next(b)->mSize &= ~kPrevFreeBit;
    b->mSize &= ~kFreeBit;
}

inline void MappingInsert(size_t size, int& fl, int& sl)
{
    // Sizes below 2 * kSmallBlock share the step of the first class, so one formula serves all:
    // the shift is that of the second class for small sizes, and the class is 0 below kSmallBlock.
    const int f = 63 - __builtin_clzll(size | kSmallBlock);
    sl = int(size >> (f - kSlLog2)) & (kSlCount - 1);
    fl = f - (kFlShift - 1) - int(size < kSmallBlock);
}

// Rounds up to the next list boundary so that any block of the found list fits.
inline void MappingSearch(size_t size, int& fl, int& sl)
{
    // Sizes are multiples of the alignment, so rounding a small size up by the step less one
    // changes nothing.
    const int f = 63 - __builtin_clzll(size | kSmallBlock);
    MappingInsert(size + (size_t(1) << (f - kSlLog2)) - 1, fl, sl);
}

BlockHeader* SearchSuitable(Control* control, int& fl, int& sl)
{
    if (fl >= kFlCount)
        return nullptr;
    uint32_t slMap = control->mSlBitmap[fl] & (~0u << sl);
    if (!slMap) {
        if (fl + 1 >= kFlCount)
            return nullptr;
        const uint32_t flMap = control->mFlBitmap & (~0u << (fl + 1));
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        slMap = control->mSlBitmap[fl];
    }
    sl = Ffs(slMap);
    return control->mpBlocks[fl][sl];
}

// Whether a list empties, or a block is last in its list, is as good as random: those cases are
// written without branches, a wrong guess costing more than the extra store. A store that has no
// block to go to goes to b itself, whose link is not read again.
void RemoveFree(Control* control, BlockHeader* b, int fl, int sl)
{
    BlockHeader* next = b->mpNextFree;
    if (control->mpBlocks[fl][sl] == b) {
        control->mpBlocks[fl][sl] = next;
        const uint32_t slMap = control->mSlBitmap[fl] & ~(uint32_t(!next) << sl);
        control->mSlBitmap[fl] = slMap;
        control->mFlBitmap &= ~(uint32_t(!slMap) << fl);
        return;
    }
    BlockHeader* prev = b->mpPrevFree;
    prev->mpNextFree = next;
    (next ? next : b)->mpPrevFree = prev;
}

void InsertFree(Control* control, BlockHeader* b, int fl, int sl)
{
    BlockHeader* head = control->mpBlocks[fl][sl];
    b->mpNextFree = head;
    (head ? head : b)->mpPrevFree = b;
    control->mpBlocks[fl][sl] = b;
    control->mFlBitmap |= 1u << fl;
    control->mSlBitmap[fl] |= 1u << sl;
}

void BlockRemove(Control* control, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    RemoveFree(control, b, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    InsertFree(control, b, fl, sl);
}

inline bool CanSplit(const BlockHeader* b, size_t size) { return SizeOf(b) >= sizeof(BlockHeader) + size; }

// Cuts b down to size; the rest becomes a free block (not yet in a list).
BlockHeader* Split(BlockHeader* b, size_t size)
{
    BlockHeader* rest = Offset(ToPtr(b), ptrdiff_t(size - kHeaderOverhead));
    rest->mSize = SizeOf(b) - (size + kHeaderOverhead);
    SetSize(b, size);
    MarkAsFree(rest);
    return rest;
}

BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
{
    prev->mSize += SizeOf(b) + kHeaderOverhead;
    LinkNext(prev);
    return prev;
}

BlockHeader* MergePrev(Control* control, BlockHeader* b)
{
    if (IsPrevFree(b)) {
        BlockHeader* prev = b->mpPrevPhys;
        BlockRemove(control, prev);
        b = Absorb(prev, b);
    }
    return b;
}

BlockHeader* MergeNext(Control* control, BlockHeader* b)
{
    BlockHeader* next = Next(b);
    if (IsFree(next)) {
        BlockRemove(control, next);
        b = Absorb(b, next);
    }
    return b;
}

void TrimFree(Control* control, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size)) {
        BlockHeader* rest = Split(b, size);
        LinkNext(b);
        rest->mSize |= kPrevFreeBit;
        BlockInsert(control, rest);
    }
}

void TrimUsed(Control* control, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size)) {
        BlockHeader* rest = Split(b, size);
        rest->mSize &= ~kPrevFreeBit;
        rest = MergeNext(control, rest);
        BlockInsert(control, rest);
    }
}

// How many blocks of the request's own list are tried before a larger list is taken.
constexpr int kExactTries = 4;

// A free block for the request, still in its list (fl, sl).
BlockHeader* FindFree(Control* control, size_t size, int& fl, int& sl)
{
    // First fit among the first few blocks of the request's own list: a block that fits there is
    // cut little or not at all, and was freed lately; a block of a larger list is always cut.
    MappingInsert(size, fl, sl);
    if (fl < kFlCount) {
        BlockHeader* b = control->mpBlocks[fl][sl];
        for (int n = 0; b && n < kExactTries; ++n, b = b->mpNextFree)
            if (SizeOf(b) >= size)
                return b;
    }
    MappingSearch(size, fl, sl);
    return SearchSuitable(control, fl, sl);
}

// Takes size bytes of the free block b of list (fl, sl) as a used block.
void* TakeFree(Control* control, BlockHeader* b, int fl, int sl, size_t size)
{
    BlockHeader* next = Next(b);
    if (CanSplit(b, size) && SizeOf(next) != 0) {
        // A block inside the region gives its end: the rest keeps its header where it is, and its
        // place in the free lists while its class stays, so nothing is written at the rest's
        // far end or in a neighbour in the lists. (The region's last block gives its front, so
        // the top of the region stays one free block that blocks before it can grow into.)
        const size_t rest = SizeOf(b) - size - kHeaderOverhead;
        int restFl, restSl;
        MappingInsert(rest, restFl, restSl);
        if (restFl != fl || restSl != sl) {
            RemoveFree(control, b, fl, sl);
            SetSize(b, rest);
            InsertFree(control, b, restFl, restSl);
        } else {
            SetSize(b, rest);
        }
        BlockHeader* used = LinkNext(b);
        used->mSize = size | kPrevFreeBit;
        next->mSize &= ~kPrevFreeBit;
        return ToPtr(used);
    }
    RemoveFree(control, b, fl, sl);
    TrimFree(control, b, size);
    MarkAsUsed(b);
    return ToPtr(b);
}

// 0 when the request cannot be served (0 bytes, or 2^30 and above).
inline size_t AdjustRequest(size_t size)
{
    if (size == 0 || size >= kRequestMax)
        return 0;
    const size_t aligned = (size + kAlign - 1) & ~(kAlign - 1);
    return aligned < kBlockMin ? kBlockMin : aligned;
}

inline BlockHeader* FirstBlock(tlsf_t tlsf) { return Offset(tlsf, ptrdiff_t(kControlSize - kHeaderOverhead)); }

}  // namespace

size_t tlsf_overhead() { return kOverhead; }
size_t tlsf_block_header_size() { return sizeof(BlockHeader); }
size_t tlsf_align_size() { return kAlign; }
size_t tlsf_block_size_min() { return kBlockMin; }
size_t tlsf_block_size_max() { return kBlockMax; }
unsigned tlsf_region_min() { return unsigned(kRegionMin); }
unsigned tlsf_region_max() { return unsigned(kRegionMax); }

tlsf_t tlsf_create(void* region, unsigned bytes)
{
    if (!region || reinterpret_cast<uintptr_t>(region) % kAlign) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", unsigned(kAlign));
        return nullptr;
    }
    if (bytes < kRegionMin || bytes > kRegionMax) {
        std::printf("tlsf_create: Pool size must be between %d and %d bytes.\n", int(kRegionMin), int(kRegionMax));
        return nullptr;
    }
    Control* control = static_cast<Control*>(region);
    std::memset(control, 0, sizeof(Control));

    // The first block's previous-block word overlaps the end of the control
    // structure; it is never read, since nothing precedes the first block.
    BlockHeader* b = FirstBlock(region);
    b->mSize = ((bytes - kOverhead) & ~(kAlign - 1)) | kFreeBit;
    BlockInsert(control, b);
    BlockHeader* sentinel = LinkNext(b);
    sentinel->mSize = kPrevFreeBit;
    return region;
}

void tlsf_destroy(tlsf_t) {}

void* tlsf_malloc(tlsf_t tlsf, size_t bytes)
{
    const size_t adjust = AdjustRequest(bytes);
    if (!tlsf || !adjust)
        return nullptr;
    Control* control = static_cast<Control*>(tlsf);
    int fl, sl;
    BlockHeader* b = FindFree(control, adjust, fl, sl);
    return b ? TakeFree(control, b, fl, sl, adjust) : nullptr;
}

void tlsf_free(tlsf_t tlsf, void* block)
{
    if (!tlsf || !block)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* b = FromPtr(block);
    MarkAsFree(b);
    b = MergePrev(control, b);
    b = MergeNext(control, b);
    BlockInsert(control, b);
}

void* tlsf_realloc(tlsf_t tlsf, void* block, size_t bytes)
{
    if (block && bytes == 0) {
        tlsf_free(tlsf, block);
        return nullptr;
    }
    if (!block)
        return tlsf_malloc(tlsf, bytes);
    if (!tlsf)
        return nullptr;

    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* b = FromPtr(block);
    BlockHeader* next = Next(b);
    const size_t current = SizeOf(b);
    const size_t combined = current + SizeOf(next) + kHeaderOverhead;
    const size_t adjust = AdjustRequest(bytes);
    if (!adjust)
        return nullptr;  // too large: the old block stays as it is

    if (adjust > current && (!IsFree(next) || adjust > combined)) {
        void* moved = tlsf_malloc(tlsf, bytes);
        if (moved) {
            std::memcpy(moved, block, current < bytes ? current : bytes);
            tlsf_free(tlsf, block);
        }
        return moved;
    }
    if (adjust > current) {
        MergeNext(control, b);
        MarkAsUsed(b);
    }
    TrimUsed(control, b, adjust);
    return block;
}

size_t tlsf_block_size(void* block) { return block ? SizeOf(FromPtr(block)) : 0; }

void tlsf_walk_region(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (!tlsf || !walker)
        return;
    for (BlockHeader* b = FirstBlock(tlsf); SizeOf(b) != 0; b = Next(b))
        walker(ToPtr(b), SizeOf(b), !IsFree(b), user);
}

int tlsf_check(tlsf_t tlsf)
{
    if (!tlsf)
        return 1;
    Control* control = static_cast<Control*>(tlsf);
    int faults = 0;
    int listed = 0;
    for (int fl = 0; fl < kFlCount; ++fl) {
        const bool flBit = control->mFlBitmap & (1u << fl);
        faults += flBit != (control->mSlBitmap[fl] != 0);
        for (int sl = 0; sl < kSlCount; ++sl) {
            BlockHeader* head = control->mpBlocks[fl][sl];
            const bool slBit = control->mSlBitmap[fl] & (1u << sl);
            faults += slBit != (head != nullptr);
            for (BlockHeader* b = head; b; b = b->mpNextFree) {
                int bfl, bsl;
                MappingInsert(SizeOf(b), bfl, bsl);
                faults += !IsFree(b) || IsPrevFree(b) || IsFree(Next(b)) || !IsPrevFree(Next(b));
                faults += bfl != fl || bsl != sl || SizeOf(b) < kBlockMin;
                faults += b->mpNextFree && b->mpNextFree->mpPrevFree != b;
                ++listed;
            }
        }
    }
    if (control->mFlBitmap >> kFlCount)
        ++faults;

    int freeBlocks = 0;
    bool prevFree = false;
    BlockHeader* prev = nullptr;
    BlockHeader* b = FirstBlock(tlsf);
    for (; SizeOf(b) != 0; b = Next(b)) {
        faults += IsPrevFree(b) != prevFree;
        faults += prevFree && b->mpPrevPhys != prev;
        faults += prevFree && IsFree(b);  // free neighbours are always merged
        faults += SizeOf(b) % kAlign != 0;
        freeBlocks += IsFree(b);
        prevFree = IsFree(b);
        prev = b;
    }
    faults += IsPrevFree(b) != prevFree || IsFree(b);
    faults += freeBlocks != listed;
    return faults;
}
