#pragma once
// One-call raw deflate and inflate (no zlib header, no checksum) for the packed
// archives. Lengths: in, the destination's capacity; out, the bytes written.
// Results are zlib statuses: 0 for success. Both keep no state and may run on
// any thread at once, so they write no console lines: callers report failures.

int ZqZlibCompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
                   int level);
// -3 (data error) for corrupt or truncated input, -5 when the output does not fit.
int ZqZlibUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen);
// Inflates raw deflate data that must fill exactly destLen bytes (a whole archive block):
// 0 when it did, -3 for data that is corrupt, truncated or of another length, -4 when the
// inflater got no memory.
int ZqInflateBlock(unsigned char* dest, unsigned long destLen, const unsigned char* source, unsigned long sourceLen);
