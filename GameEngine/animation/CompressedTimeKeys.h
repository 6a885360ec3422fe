#pragma once
// CompressedTimeKeys: the key times of a bit-packed track, read from its time stream as far as the
// asked time needs. Every packed track (the vertex tracks too) holds one.
//
// Time stream: a 13-bit header, then blocks, each a block header and its keys' step fields.
//   header  bits 0-2 width of a block's step-width field, 3-5 width less one of a block's
//           key-count field, 6-9 width of a block's quantised bound, 10-12 bound index into
//           kMaxBounds (7: the bound is a raw float)
//   block   accumulate flag (1 bit), step width s, key count L (0 means 256), then, when s > 0,
//           the bound (a raw float, or quantised; PackedBits::DecompressBounds); with s = 0 the
//           bound stays
//   key     one step field of s bits, q: 0 when s = 0; else q / (2^s - 1) x 2 x bound - bound in
//           an accumulating block, which adds it to the previous step, and q / (2^s - 1) x bound
//           in the others, where it is the step. A key's time is the previous one's plus the step.
// Times start one step of 1/30 s before 0: the first key of an accumulating block whose first
// value is 0 lies at 0.
//
// The stream's bytes belong to the animation that read them (its value memory); a copy looks at
// the same bytes with its own reading state.

#include "core/io/BitBuffer.h"

#include <cstdint>

class AnimationValueSerializeContext;

class CompressedTimeKeys {
public:
    static const float kMaxBounds[7];
    static constexpr int kRawBoundIndex = 7;
    static constexpr unsigned int kHeaderBits = 13;

    CompressedTimeKeys() = default;
    CompressedTimeKeys(const CompressedTimeKeys& other);
    CompressedTimeKeys& operator=(const CompressedTimeKeys& other);

    // Reads the stream (its length and bytes, ReadPackedStream) and resets; false (with a line
    // naming `owner`) when it cannot.
    bool SerializeIn(AnimationValueSerializeContext& context, const char* owner);
    // Reads the bytes the caller keeps alive, then resets.
    void SetStream(const void* data, unsigned int bytes);

    // Back to the first key: key 0 read (Advance with numKeys), mPrevTime = mCurTime = its time.
    void Reset(int numKeys = 1);
    // The next key, unless numKeys keys have been passed (the times then stay).
    void Advance(int numKeys);
    // The segment b (key b at prevTime, key b + 1 at curTime) holding `time`, reading forward, or
    // from the first key for an earlier time. Before the first key b is 0 and both times are the
    // first key's; after the last one b is numKeys - 1 and both times are the last key's.
    int SetTime(float time, int numKeys, float& prevTime, float& curTime);

    // The number of keys (at most `limit`) whose fields lie wholly inside the stream; a header
    // that names more keys than this is cut to it. Reads block headers only.
    int CountKeys(int limit) const;

    BitBuffer mTimeBits;
    float mPrevTime = 0.0f;
    float mCurTime = 0.0f;
    float mTimeStep = 0.0f;
    int mKeyIndex = -1;
    float mStepBound = 0.0f;
    uint8_t mStepBits = 0;
    uint8_t mBlockKeysLeft = 0;
    bool mAccumulate = false;

private:
    void ReadBlockHeader();
};

// One stream of a packed track as stored: its length (a byte; 255 means a uint16 length follows),
// then its bytes, which go to the animation's value memory. False, with a line naming the owner
// and the stream, when the length runs past the bytes left or the memory cannot hold it; a stream
// of 0 bytes gives null.
bool ReadPackedStream(AnimationValueSerializeContext& context, const char* owner, const char* what, void*& data,
                      unsigned int& bytes);
