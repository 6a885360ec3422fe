/*
 * Decodes a packed track's key times from a bit stream one key at a time, so a caller can find the
 * keys around a given time without unpacking the whole stream. A 13-bit stream header gives the
 * field widths, and each block header sets the step width, bound and accumulate mode for a run of
 * keys. Reset rewinds to key 0, Advance reads one more key, and SetTime walks forward or rewinds
 * as the asked time needs. CountKeys scans only the block headers to learn how many keys the bits
 * really hold, and ReadPackedStream loads a stream's length-prefixed bytes into the context's
 * memory.
 */
#include "animation/CompressedTimeKeys.h"

#include "animated_values/AnimationValueInterface.h"
#include "animation/PackedBitFields.h"
#include "core/debug/ConsoleBase.h"
#include "meta/stream/MetaStream.h"

// The largest step bound for header bound indices 0 to 6, handed to DecompressBounds with the
// quantised field; index 7 selects a raw float and never looks here.
const float CompressedTimeKeys::kMaxBounds[7] = {0.1f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f, 2.0f};

namespace {

// The header's fields.
struct TimeStreamHeader {
    unsigned int mStepWidthBits;  // width of a block's step-width field
    unsigned int mCountBits;      // width of a block's key-count field (1 to 8)
    unsigned int mBoundBits;      // width of a block's quantised bound
    unsigned int mBoundIndex;     // 7: raw float

    explicit TimeStreamHeader(const BitBuffer& bits)
    {
        // Reads through a local cursor from bit 0, so the buffer's own position is left alone; the
        // four fields take 3 + 3 + 4 + 3 = 13 bits, which is kHeaderBits.
        uint32_t position = 0;
        mStepWidthBits = PackedBits::Read(bits, position, 3);
        // The +1 keeps the count width 1 to 8, so a block's key count always fits the uint8_t
        // mBlockKeysLeft.
        mCountBits = PackedBits::Read(bits, position, 3) + 1;
        mBoundBits = PackedBits::Read(bits, position, 4);
        mBoundIndex = PackedBits::Read(bits, position, 3);
    }
    // The bits a block spends on its bound when its step width is non-zero: a full float for the
    // raw index, else the quantised width.
    unsigned int BoundFieldBits() const
    {
        return mBoundIndex == unsigned(CompressedTimeKeys::kRawBoundIndex) ? 32u : mBoundBits;
    }
};

}  // namespace

CompressedTimeKeys::CompressedTimeKeys(const CompressedTimeKeys& other) { *this = other; }

CompressedTimeKeys& CompressedTimeKeys::operator=(const CompressedTimeKeys& other)
{
    if (this == &other)
        return *this;
    // Takes the other's buffer, byte size and bit position, so the copy resumes at the same key;
    // the fields below must match that position for Advance to stay in step.
    mTimeBits.SetBuffer(other.mTimeBits.GetBuffer(), other.mTimeBits.GetSizeInBits() / 8);
    mTimeBits.SetPosition(int(other.mTimeBits.GetPosition()));
    mPrevTime = other.mPrevTime;
    mCurTime = other.mCurTime;
    mTimeStep = other.mTimeStep;
    mKeyIndex = other.mKeyIndex;
    mStepBound = other.mStepBound;
    mStepBits = other.mStepBits;
    mBlockKeysLeft = other.mBlockKeysLeft;
    mAccumulate = other.mAccumulate;
    return *this;
}

bool CompressedTimeKeys::SerializeIn(AnimationValueSerializeContext& context, const char* owner)
{
    void* data = nullptr;
    unsigned int bytes = 0;
    if (!ReadPackedStream(context, owner, "time stream", data, bytes)) {
        SetStream(nullptr, 0);
        return false;
    }
    SetStream(data, bytes);
    return true;
}

void CompressedTimeKeys::SetStream(const void* data, unsigned int bytes)
{
    mTimeBits.SetBuffer(const_cast<void*>(data), data ? bytes : 0);
    Reset();
}

void CompressedTimeKeys::Reset(int numKeys)
{
    // Starts one key before key 0, at -1/30 s with a 1/30 s step. mBlockKeysLeft = 1 makes the
    // first Advance read the first block header at kHeaderBits. For an accumulating first block
    // whose first value is 0, the step is 1/30 + 0 and mCurTime is -1/30 + 1/30 = 0.
    mKeyIndex = -1;
    mTimeStep = 1.0f / 30.0f;
    mTimeBits.SetPosition(int(kHeaderBits));
    mBlockKeysLeft = 1;
    mPrevTime = mCurTime = -(1.0f / 30.0f);
    mStepBound = 0.0f;
    mStepBits = 0;
    mAccumulate = false;
    // With numKeys of 0 or less nothing is read and both times stay at -1/30 s; otherwise both end
    // at key 0's time, an empty first segment.
    Advance(numKeys);
    mPrevTime = mCurTime;
}

void CompressedTimeKeys::ReadBlockHeader()
{
    const TimeStreamHeader header(mTimeBits);
    uint32_t position = mTimeBits.GetPosition();
    // A step width of 0 reads no bound, so mStepBound keeps the previous block's value.
    mAccumulate = PackedBits::Read(mTimeBits, position, 1) != 0;
    mStepBits = uint8_t(PackedBits::Read(mTimeBits, position, header.mStepWidthBits));
    // A stored 0 means 256: on the next key Advance's decrement wraps the uint8_t to 255, so 255
    // more keys follow before the next header.
    mBlockKeysLeft = uint8_t(PackedBits::Read(mTimeBits, position, header.mCountBits));
    if (mStepBits > 0) {
        if (header.mBoundIndex == unsigned(kRawBoundIndex))
            mStepBound = PackedBits::ReadFloat(mTimeBits, position);
        else
            mStepBound = PackedBits::DecompressBounds(PackedBits::Read(mTimeBits, position, header.mBoundBits),
                                                      header.mBoundBits, kMaxBounds[header.mBoundIndex]);
    }
    mTimeBits.SetPosition(int(position));
}

void CompressedTimeKeys::Advance(int numKeys)
{
    // mKeyIndex still rises past the last key so SetTime's loop ends, but the times stay as they
    // are.
    ++mKeyIndex;
    if (mKeyIndex >= numKeys)
        return;
    if (--mBlockKeysLeft == 0)
        ReadBlockHeader();
    uint32_t position = mTimeBits.GetPosition();
    // A width of 0 reads no bits. The value is then 0, which keeps the step in an accumulating
    // block and gives a step of 0 otherwise.
    const uint32_t q = PackedBits::Read(mTimeBits, position, mStepBits);
    mTimeBits.SetPosition(int(position));
    float value = 0.0f;
    if (mStepBits > 0)
        value = mAccumulate ? PackedBits::Fraction(q, mStepBits) * 2.0f * mStepBound - mStepBound
                            : PackedBits::Fraction(q, mStepBits) * mStepBound;
    mTimeStep = mAccumulate ? mTimeStep + value : value;
    mCurTime += mTimeStep;
}

int CompressedTimeKeys::SetTime(float time, int numKeys, float& prevTime, float& curTime)
{
    // The stream only reads forward, so an earlier time rewinds to key 0; mKeyIndex 0 already sits
    // there, so it needs no reset.
    if (time < mPrevTime) {
        const bool reset = mKeyIndex > 0;
        if (reset)
            Reset(numKeys);
        // A time still at or before key 0 gives segment 0, with both times set to the first key's.
        if (!reset || time <= mPrevTime) {
            prevTime = mPrevTime;
            curTime = mCurTime;
            return 0;
        }
    }
    // Each pass turns the old end into the new start and reads one key, stopping on the closed
    // range that holds time or once every key is passed.
    while (mKeyIndex < numKeys && !(time >= mPrevTime && time <= mCurTime)) {
        mPrevTime = mCurTime;
        Advance(numKeys);
    }
    prevTime = mPrevTime;
    curTime = mCurTime;
    // mKeyIndex is the key at curTime, so the segment starts one earlier; this gives numKeys - 1
    // once Advance has pushed mKeyIndex to numKeys.
    return mKeyIndex - 1 > 0 ? mKeyIndex - 1 : 0;
}

int CompressedTimeKeys::CountKeys(int limit) const
{
    const uint64_t size = mTimeBits.GetSizeInBits();
    if (size < kHeaderBits)
        return 0;
    const TimeStreamHeader header(mTimeBits);
    uint32_t position = kHeaderBits;
    int keys = 0;
    unsigned int stepBits = 0;
    while (keys < limit) {
        // A block header, unless the stream ends inside it.
        uint32_t at = position;
        PackedBits::Read(mTimeBits, at, 1);
        stepBits = PackedBits::Read(mTimeBits, at, header.mStepWidthBits);
        const uint32_t count = PackedBits::Read(mTimeBits, at, header.mCountBits);
        if (stepBits > 0)
            at += header.BoundFieldBits();
        if (at > size)
            break;
        position = at;
        // Example: 60 bits left, step width 6, count 10 gives fit = 10, so all 10 keys count and
        // the scan goes on; with a count of 0 (256), only 10 keys count and the scan stops.
        const uint64_t cover = count == 0 ? 256 : count;
        const uint64_t fit = stepBits == 0 ? cover : (size - position) / stepBits;
        const uint64_t here = fit < cover ? fit : cover;
        // Never adds past limit, which also ends the loop for zero-width blocks that cost no bits.
        keys += int(here < uint64_t(limit - keys) ? here : uint64_t(limit - keys));
        position += uint32_t(here * stepBits);
        if (here < cover)
            break;
    }
    return keys < limit ? keys : limit;
}

bool ReadPackedStream(AnimationValueSerializeContext& context, const char* owner, const char* what, void*& data,
                      unsigned int& bytes)
{
    // Cleared first, so every failure leaves null data and 0 bytes.
    data = nullptr;
    bytes = 0;
    MetaStream* stream = context.mpStream;
    if (!stream || stream->IsBad())
        return false;
    uint8_t shortLength = 0;
    stream->serialize_uint8(shortLength);
    unsigned int length = shortLength;
    // Lengths up to 254 fit the byte; 255 escapes to a 16-bit length that replaces it.
    if (shortLength == 255) {
        uint16_t longLength = 0;
        stream->serialize_uint16(longLength);
        length = longLength;
    }
    if (stream->IsBad())
        return false;
    const int left = stream->GetBytesLeft();
    // The stream is marked bad, so the reads that follow fail as well.
    if (left < 0 || length > unsigned(left)) {
        ConsoleBase::Log(0) << owner << ": a " << what << " of " << int(length) << " bytes runs past the " << left
                            << " bytes left.\n";
        stream->mErrorFlags |= MetaStream::kErrorBad;
        return false;
    }
    // An empty stream succeeds with null data and allocates nothing.
    if (length == 0)
        return true;
    void* block = context.Allocate(int(length));
    if (!block) {
        ConsoleBase::Log(0) << owner << ": no room for a " << what << " of " << int(length) << " bytes.\n";
        stream->mErrorFlags |= MetaStream::kErrorBad;
        return false;
    }
    stream->serialize_bytes(static_cast<char*>(block), int(length));
    if (stream->IsBad())
        return false;
    data = block;
    bytes = length;
    return true;
}
