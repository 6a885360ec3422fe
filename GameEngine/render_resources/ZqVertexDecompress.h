#pragma once
// Decoders of packed vertex keys: the keys of vertex tracks and the packed position blocks of
// meshes. Each reads one key from the reader's position, writes every vertex (the first three
// floats of records `stride` bytes apart) and leaves the reader after the key.
//
// A key is a header, then runs of vertices until every vertex is written. Fields are read least
// significant bit first; a field of w bits q gives the delta q / (2^w - 1) x 2b - b for the run's
// bound b, and a field of width 0 gives 0.
//   header     bound width wB (4 bits), component width fields (3 bits each: X, Y, Z; azimuth and
//              polar angle for absolute normals), run length width wR (4), min, max (floats)
//   run        a flag; 1: a bound field of wB bits v (max when v is all ones or wB is 0, min when
//              v is 0, else min + (max - min) v / (2^wB - 1), clamped), 0: the bound as a float;
//              then the component widths and the run length r (wR bits)
//   position   per vertex a repeat bit; 0: the X, Y, Z deltas added to the running position
//   relative   per vertex: when its base vertex lies within 1e-4 of the last base vertex that was
//   position   coded, nothing is read and the last output repeats; else base + the X, Y, Z deltas
//   normal     per vertex the azimuth and polar deltas added to the running angles, the normal
//              of those angles written
//   relative   per vertex base + the X, Y, Z deltas, scaled to length 1
//   normal
//
// Damaged keys: a field that would run past the end of the stream, a component width above 32
// or a run longer than the vertices left (cut at the vertex count) never read or write outside
// the stream or the vertices; the first two make the decoder answer false. Pure functions of the
// reader; allocate nothing.

class BitBuffer;

bool VertexDecompressPosition(BitBuffer& bits, void* vertices, int numVerts, int stride);
// base: numVerts positions, 3 floats each, packed.
bool VertexDecompressPositionRelative(BitBuffer& bits, const float* base, void* vertices, int numVerts, int stride);
bool VertexDecompressNormal(BitBuffer& bits, void* vertices, int numVerts, int stride);
bool VertexDecompressNormalRelative(BitBuffer& bits, const float* base, void* vertices, int numVerts, int stride);
