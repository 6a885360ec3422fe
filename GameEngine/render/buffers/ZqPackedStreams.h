#pragma once
// Decoders of the packed vertex and index streams of mesh files, apart from the buffers they
// fill so they can be measured and checked on plain memory.
//
// A packed block is a bit stream read from the least significant bit of each byte in file order
// (the same as of little-endian 32-bit words); a field of n bits takes the next n bits, its
// first bit the least significant, and a field of 0 bits reads as 0. Vertex blocks come in runs:
//
//   range       1 flag bit; 1: R bits g, the range DecompressBounds(g); 0: a 32-bit float
//   widths      Bu bits ku, Bv bits kv, Bn bits n (the header's R, Bu, Bv, Bn)
//   n entries   normals: 1 mode bit, ku bits du, kv bits dv
//               weights: 1 repeat bit; 0: ka bits da, kb bits db
//               UVs:     ku bits du, kv bits dv
//
// each delta d of k bits standing for d / (2^k - 1) x 2r - r with the run's range r (0 when k is
// 0). Index blocks are runs of a 4-bit width B and a 7-bit length n, then n pairs of a sign bit
// and B bits of magnitude, each added to or taken from the previous index (16-bit arithmetic).
//
// The decoders trust nothing: a field wider than 32 bits, a run past the last vertex or index,
// or bits that run out before it fail with the reason, never reading outside the block.

#include <cstdint>

class Vector2;

struct ZqPackedHeader {
    uint8_t mRangeBits = 0;  // R
    uint8_t mBitsU = 0;      // Bu (Ba for weights)
    uint8_t mBitsV = 0;      // Bv (Bb)
    uint8_t mBitsRun = 0;    // Bn
    float mMin = 0.0f;
    float mMax = 0.0f;
    float mStartU = 0.0f;  // the first vertex (aStart for weights)
    float mStartV = 0.0f;
};

namespace ZqPacked {

enum Kind {
    eNormals = 0,  // three floats per vertex: SphericalToNormal of the running angles
    eWeights = 1,  // three floats per vertex: a, b and 1 - a - b
    eUVs = 2,      // two floats per vertex
};

// g of `bits` bits as a value between the two bounds: all ones the maximum, 0 the minimum,
// anything else (maximum - minimum) x g / (2^bits - 1) + minimum, kept between the two.
float DecompressBounds(uint32_t g, uint32_t bits, float minimum, float maximum);
// A delta of k bits with the run's range r.
float Delta(uint32_t d, uint32_t k, float range);

// Bytes of the values one vertex of a kind needs at the start of its record.
int ValueBytes(Kind kind);

// Whether the block can describe `count` vertices at all, checked before storage is made for
// them: normals and weights take at least one bit per vertex after the first, and the runs of a
// UV block are walked (without decoding) to their end.
bool Plausible(Kind kind, const ZqPackedHeader& header, const uint8_t* block, uint32_t bytes, int count,
               const char** error);

// Decodes `count` vertices into dest, one record every `stride` bytes (at least ValueBytes).
// predictions (may be null: zeros) are the mesh's spherical angles of each vertex, the base of
// normal runs in mode 0. False with the reason in *error when the block is damaged; the records
// decoded until then are written.
bool DecodeVertices(Kind kind, const ZqPackedHeader& header, const uint8_t* block, uint32_t bytes, int count,
                    uint8_t* dest, int stride, const Vector2* predictions, const char** error);

// Decodes `count` indices, the first given, into dest as 16-bit (indexSize 2) or 32-bit values.
bool DecodeIndices(uint16_t first, const uint8_t* block, uint32_t bytes, int count, uint8_t* dest, int indexSize,
                   const char** error);

}  // namespace ZqPacked
