#pragma once
// The cipher's rounds over many blocks at once on the processor's vector units. With 16 or 8
// lanes each lane runs one block's rounds, its four S-box lookups a gather each; with 64, each
// block's halves are spread over byte lanes and the S-boxes are looked up by byte permutes.
// Only whole groups of blocks are done here; the caller finishes the rest with narrower lanes
// and the scalar rounds. The bytes are the scalar rounds'.
//
// `p` holds the 18 P-array entries in the order the rounds take them (the last two whiten the
// right and left halves), `s` the four S-boxes; blocks are two little-endian words, left first.

#include <cstdint>

namespace BlowfishLanes {

// What the processor (and the system, which must save the wide registers) allows: 64 (byte
// permutes), 16, 8 or 1.
int WidestLanes();

// The bytes done from the start of `buffer`: a multiple of the group (64, 4 x 16 or 4 x 8
// blocks), 0 for lanes the build or processor lacks.
unsigned Crypt64(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer, unsigned length);
unsigned Crypt16(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer, unsigned length);
unsigned Crypt8(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer, unsigned length);

}  // namespace BlowfishLanes
