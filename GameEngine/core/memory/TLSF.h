#pragma once
// Two-level segregated fit allocator over a caller's region: constant-time
// allocation and freeing, low fragmentation. Not locked: a region used from
// several threads needs a lock around every call.
//
// Layout for 64-bit pointers: the control structure lies at the start of the
// region, a size-0 sentinel block ends it. Sizes are multiples of 8 bytes;
// a used block spends one size word in front of its data; a free block must
// hold its list links, so the smallest block is 24 bytes. Requests below
// 256 bytes fall in the first class (32 lists, 8-byte steps); above that
// each power of two up to 2^30 is one class of 32 lists.

#include <cstddef>

typedef void* tlsf_t;

// Null (with a line on standard output) when the region is misaligned or its
// size is outside tlsf_region_min() .. tlsf_region_max().
tlsf_t tlsf_create(void* region, unsigned bytes);
void tlsf_destroy(tlsf_t tlsf);

void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* block);
// Null block: allocates. 0 bytes: frees, returns null. Failure: null, the old block stays valid.
void* tlsf_realloc(tlsf_t tlsf, void* block, size_t bytes);
size_t tlsf_block_size(void* block);

// Bytes every region spends: the control structure and the two block words.
size_t tlsf_overhead();
// Bytes of a block's header record; region heaps count it per live block.
size_t tlsf_block_header_size();
size_t tlsf_align_size();
size_t tlsf_block_size_min();
size_t tlsf_block_size_max();
unsigned tlsf_region_min();
unsigned tlsf_region_max();

// Walks the region's blocks in address order (the sentinel excluded).
typedef void (*tlsf_walker)(void* block, size_t size, bool used, void* user);
void tlsf_walk_region(tlsf_t tlsf, tlsf_walker walker, void* user);
// Cross-checks bitmaps, free lists and block chain; returns the number of faults found.
int tlsf_check(tlsf_t tlsf);
