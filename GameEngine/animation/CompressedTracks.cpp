/*
 * Decodes bit-packed animation tracks at a requested time: three sample tracks (Vector3,
 * Quaternion, Transform) sharing one template, a phoneme track, and two single-value poses packed
 * in one 32-bit word each. Each keyed track loads a sample stream and a CompressedTimeKeys time
 * stream, trims its key count to what both streams really hold, then decodes keys strictly forward
 * and rewinds to key 0 for earlier times. The sample tracks keep the last four decoded values in a
 * ring, with a 2-bit mode per key in a shifting history, and evaluate the ring's middle segment
 * through EvaluateKeyTrack. The phoneme track instead hands every key it passes to the mixer.
 * RegisterCompressedTrackClasses builds each class's meta description, whose only listed member is
 * the base class.
 */
#include "animation/CompressedTracks.h"

#include "animated_values/KeyTrackEvaluation.h"
#include "animation/AnimationRegistrationSteps.h"
#include "animation/PackedBitFields.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <bit>
#include <cstring>

// Bound limits indexed by a sample header's 4-bit bound index and passed to DecompressBounds by
// ReadBlockHeader; each track type has its own table.
const float CompressedVector3Keys2::kMaxBounds[15] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f,
                                                      2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};
const float CompressedQuaternionKeys2::kMaxBounds[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                                         2.0f,  2.5f,  3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
const float CompressedTransformKeys::kMaxBounds[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                                       2.0f,  3.0f,  4.0f, 5.5f, 7.0f, 8.5f, 10.0f};
// The bound for a packed Vector3 word's selector 0 to 2; selector 3 gives a bound of 0.
const float SingleVector3Value::kMaxBounds[3] = {1.0f, 1.5f, 2.0f};

// Phonemes in the order of a phoneme key's index field; DecodeKey swaps any index at or past
// kNumDefaultPhonemes for the neutral key.
const Symbol CompressedPhonemeKeys::smDefaultPhonemes[kNumDefaultPhonemes] = {
    Symbol("AA"), Symbol("EE"), Symbol("I"),  Symbol("O"),  Symbol("U"),       Symbol("MM"),     Symbol("FV"),
    Symbol("TH"), Symbol("LL"), Symbol("NN"), Symbol("SH"), Symbol("Default"), Symbol("Neutral")};

namespace {

// Keys b - 1, b, b + 1 and b + 2 of a sample track's ring as the key-track evaluation reads a
// track: at times 0 to 3, so that its segment is the one from key b to key b + 1, whose
// parameter is the track's own.
template <class V>
struct PackedRingSegment {
    // Ring slots of keys b - 1 to b + 2, oldest first, as ComputeValue lays them out.
    const V* mpKeys[4];
    // The modes of keys b and b + 1, already raised by 1 from their stored 0 to 3.
    int mModeLo, mModeHi;
    float mParam;

    int Count() const { return 4; }
    float Time(int i) const { return float(i); }
    const V& Value(int i) const { return *mpKeys[i]; }
    // Only the two keys bounding the segment report a mode; the outer two report eTangentUnknown.
    int Mode(int i) const { return i == 1 ? mModeLo : (i == 2 ? mModeHi : eTangentUnknown); }
    // Ignores the time, so the parameter comes from the real key times rather than the ring's unit
    // spacing.
    float Param(int, float) const { return mParam; }
};
// Lies inside the middle segment, from key b at time 1 to key b + 1 at time 2.
constexpr float kPackedRingSegmentTime = 1.5f;

static_assert(std::endian::native == std::endian::little, "packed streams are read as little-endian words");

// A key's N fields of at most 32 bits each from `position` on; returns the position after them.
// Where the stream holds every byte the reads touch (all but a track's last few keys), each field
// is cut from an unaligned 64-bit window of the stream's bytes; else the bit buffer reads them,
// with the bytes past the stream as zeros. The same bits either way.
template <int N>
uint32_t PackedReadKeyFields(const BitBuffer& bits, uint32_t position, uint32_t* q, const uint8_t* widths)
{
    uint32_t total = 0;
    for (int i = 0; i < N; ++i)
        total += widths[i];
    const unsigned char* bytes = bits.GetBuffer();
    // Each load reads 8 bytes from byte position >> 3, and no field ends past position + total, so
    // (position + total) / 8 + 8 bytes keep every load inside the buffer. Example: position 100
    // and total 30 need 16 + 8 = 24 bytes.
    if (!bytes || (uint64_t(position) + total) / 8 + 8 > bits.GetSizeInBits() / 8)
        return bits.ReadBitBlocksOffset(position, q, widths, N);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        uint64_t window;
        std::memcpy(&window, bytes + (position >> 3), sizeof window);
        const uint32_t width = widths[i];
        // A shift of at most 7 plus a width of at most 32 stays inside the 64-bit window. The mask
        // is built in 64 bits, so a width of 32 works.
        q[i] = uint32_t((window >> (position & 7)) & ((uint64_t(1) << width) - 1));
        position += width;
    }
    return position;
}

// A track's class name for its console lines.
template <class C>
const char* PackedTrackName()
{
    return MetaClassDescription_Typed<C>::GetMetaClassDescription()->mTypeName;
}

void PackedCopyBits(BitBuffer& to, const BitBuffer& from)
{
    to.SetBuffer(from.GetBuffer(), from.GetSizeInBits() / 8);
    to.SetPosition(int(from.GetPosition()));
}

// How many keys (at most limit) of blocks the scan describes lie wholly inside `size` bits, from
// `position` on. blockHeader(position) reads a block header at the position and returns false
// when the stream ends inside it, else moves the position past it and gives the block's key count
// (`cover`) and the bits of each key.
template <class ReadHeader>
int PackedCountWholeKeys(uint64_t size, uint32_t position, int limit, ReadHeader blockHeader)
{
    // The same scan as CompressedTimeKeys::CountKeys, with the block layout left to the callback.
    int keys = 0;
    while (keys < limit) {
        uint32_t at = position;
        uint64_t cover = 0, keyBits = 0;
        if (!blockHeader(at, cover, keyBits) || at > size)
            break;
        position = at;
        // With keyBits of 0 the keys cost nothing and the whole block counts; limit still ends the
        // loop.
        const uint64_t fit = keyBits == 0 ? cover : (size - position) / keyBits;
        const uint64_t here = fit < cover ? fit : cover;
        keys += int(here < uint64_t(limit - keys) ? here : uint64_t(limit - keys));
        position += uint32_t(here * keyBits);
        if (here < cover)
            break;
    }
    return keys;
}

}  // namespace

// --- the sample tracks ------------------------------------------------------------------------

template <class Derived, class V>
CompressedSampleKeys<Derived, V>::CompressedSampleKeys()
{
    // The running delta starts at zero, so an accumulating first block adds to nothing.
    for (V& v : mRing)
        v = Value::ResetSample();
    const float zeros[kComponents] = {};
    mRunningDelta = Value::Make(zeros);
}

template <class Derived, class V>
CompressedSampleKeys<Derived, V>::CompressedSampleKeys(const CompressedSampleKeys& other)
    : AnimationValueInterfaceBase(other)
{
    *this = other;
}

template <class Derived, class V>
CompressedSampleKeys<Derived, V>& CompressedSampleKeys<Derived, V>::operator=(const CompressedSampleKeys& other)
{
    if (this == &other)
        return *this;
    AnimationValueInterfaceBase::operator=(other);
    // The parsed header and the decoding state are copied with the streams' positions, so the copy
    // resumes at the same key without re-reading the header.
    mTimeKeys = other.mTimeKeys;
    PackedCopyBits(mSampleBits, other.mSampleBits);
    mNumKeys = other.mNumKeys;
    for (int i = 0; i < 4; ++i)
        mRing[i] = other.mRing[i];
    mRunningDelta = other.mRunningDelta;
    mModeHistory = other.mModeHistory;
    mSampleBound = other.mSampleBound;
    mLastDecoded = other.mLastDecoded;
    mAccumulate = other.mAccumulate;
    for (int i = 0; i < kComponents; ++i)
        mComponentBits[i] = other.mComponentBits[i];
    mBlockLength = other.mBlockLength;
    mBlockMode = other.mBlockMode;
    mKeysInBlock = other.mKeysInBlock;
    mRingPos = other.mRingPos;
    mKeysDecodedTotal = other.mKeysDecodedTotal;
    mHeader = other.mHeader;
    return *this;
}

template <class Derived, class V>
const MetaClassDescription* CompressedSampleKeys<Derived, V>::GetValueClassDescription()
{
    return MetaClassDescription_Typed<V>::GetMetaClassDescription();
}

template <class Derived, class V>
const MetaClassDescription* CompressedSampleKeys<Derived, V>::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Derived>::GetMetaClassDescription();
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::ReadHeader()
{
    // The first 14 bits hold the key count FinishReading reads. The header then starts at bit 14
    // in this order: a 3-bit width field per component, a 4-bit bound width, a 4-bit bound index,
    // a 3-bit count width stored less one, a 2-bit initial mode, and a 1-bit per-block-mode flag.
    uint32_t position = 14;
    for (int i = 0; i < kComponents; ++i)
        mHeader.mWidthBits[i] = uint8_t(PackedBits::Read(mSampleBits, position, 3));
    mHeader.mBoundBits = uint8_t(PackedBits::Read(mSampleBits, position, 4));
    mHeader.mBoundIndex = uint8_t(PackedBits::Read(mSampleBits, position, 4));
    // The +1 keeps the count width 1 to 8, which fits the uint8_t mBlockLength.
    mHeader.mCountBits = uint8_t(PackedBits::Read(mSampleBits, position, 3) + 1);
    mHeader.mInitialMode = uint8_t(PackedBits::Read(mSampleBits, position, 2));
    mHeader.mBlockModes = PackedBits::Read(mSampleBits, position, 1) != 0;
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::ReadBlockHeader()
{
    uint32_t position = mSampleBits.GetPosition();
    // Block fields in stream order: the accumulate flag, one width per component, the key count, a
    // bound only if some width is non-zero, and a 2-bit mode only if the header allows per-block
    // modes; otherwise mBlockMode keeps its value.
    mAccumulate = PackedBits::Read(mSampleBits, position, 1) != 0;
    bool any = false;
    for (int i = 0; i < kComponents; ++i) {
        mComponentBits[i] = uint8_t(PackedBits::Read(mSampleBits, position, mHeader.mWidthBits[i]));
        any = any || mComponentBits[i] != 0;
    }
    mBlockLength = uint8_t(PackedBits::Read(mSampleBits, position, mHeader.mCountBits));
    // With every width 0 each component decodes to 0, so no bound is stored.
    if (!any)
        mSampleBound = 0.0f;
    else if (mHeader.mBoundIndex == kRawBoundIndex)
        mSampleBound = PackedBits::ReadFloat(mSampleBits, position);
    else
        mSampleBound = PackedBits::DecompressBounds(PackedBits::Read(mSampleBits, position, mHeader.mBoundBits),
                                                    mHeader.mBoundBits, Derived::kMaxBounds[mHeader.mBoundIndex]);
    if (mHeader.mBlockModes)
        mBlockMode = uint8_t(PackedBits::Read(mSampleBits, position, 2));
    mSampleBits.SetPosition(int(position));
}

template <class Derived, class V>
int CompressedSampleKeys<Derived, V>::CountSampleKeys(int limit) const
{
    const uint64_t size = mSampleBits.GetSizeInBits();
    if (size < kHeaderBits)
        return 0;
    const Header& header = mHeader;
    const BitBuffer& bits = mSampleBits;
    // Must match ReadBlockHeader bit for bit, or the count drifts from where decoding really
    // reads.
    return PackedCountWholeKeys(size, kHeaderBits, limit, [&](uint32_t& at, uint64_t& cover, uint64_t& keyBits) {
        PackedBits::Read(bits, at, 1);
        bool any = false;
        keyBits = 0;
        for (int i = 0; i < kComponents; ++i) {
            const uint32_t width = PackedBits::Read(bits, at, header.mWidthBits[i]);
            keyBits += width;
            any = any || width != 0;
        }
        const uint32_t count = PackedBits::Read(bits, at, header.mCountBits);
        if (any)
            at += header.mBoundIndex == kRawBoundIndex ? 32u : header.mBoundBits;
        if (header.mBlockModes)
            at += 2;
        // A stored 0 covers one key, as in DecodeNextKey: with mBlockLength 0, the next key's
        // mKeysInBlock of 1 already reaches it and reads a new header.
        cover = count == 0 ? 1 : count;
        return true;
    });
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::Initialize()
{
    // Back to key -1: the first DecodeNextKey raises mKeysInBlock to 1, reaching mBlockLength 1,
    // and so reads the first block header at kHeaderBits.
    mBlockMode = mHeader.mInitialMode;
    mLastDecoded = -1;
    mSampleBits.SetPosition(int(kHeaderBits));
    for (V& v : mRing)
        v = Value::ResetSample();
    const float zeros[kComponents] = {};
    mRunningDelta = Value::Make(zeros);
    // Multiplying a 2-bit mode by 0x55 repeats it in all four 2-bit slots of the low byte, so the
    // ring's older keys read as the initial mode; ComputeValue reads only bits 0 to 5.
    mModeHistory = (mModeHistory << 8) | (uint32_t(mBlockMode) * 0x55u);
    mBlockLength = 1;
    mKeysInBlock = 0;
    mRingPos = 0;
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::DecodeNextKey()
{
    // The new slot starts as a copy of the previous key's value, so a key past the end repeats the
    // last value.
    const int k = mLastDecoded + 1;
    const uint8_t previous = mRingPos;
    mRingPos = uint8_t((mRingPos + 1) & 3);
    V& slot = mRing[mRingPos];
    slot = mRing[previous];
    // Two bits per key: bits 0-1 hold the newest key's mode, 2-3 the one before, and 4-5 the one
    // before that.
    mModeHistory <<= 2;
    mLastDecoded = int16_t(k);
    mKeysInBlock = uint8_t(mKeysInBlock + 1);
    // Keys past the end still take a ring slot and a mode, since ComputeValue asks for b + 2,
    // which can lie past the final key.
    if (k >= mNumKeys) {
        mModeHistory |= mBlockMode;
        return;
    }
    // The block ends once mKeysInBlock reaches mBlockLength; the next header then comes before
    // this key's fields.
    if (mKeysInBlock >= mBlockLength) {
        ReadBlockHeader();
        mKeysInBlock = 0;
    }
    uint32_t position = mSampleBits.GetPosition();
    uint32_t q[kComponents];
    bool narrow = true;
    // The fast reader handles fields of at most 32 bits; wider ones go field by field through
    // PackedBits::Read.
    for (int i = 0; i < kComponents; ++i)
        narrow = narrow && mComponentBits[i] <= 32;
    if (narrow) {
        position = PackedReadKeyFields<kComponents>(mSampleBits, position, q, mComponentBits);
    } else {
        for (int i = 0; i < kComponents; ++i)
            q[i] = PackedBits::Read(mSampleBits, position, mComponentBits[i]);
    }
    mSampleBits.SetPosition(int(position));
    float c[kComponents];
    // Unrolled, so the components stay in registers on their way into the value.
#pragma GCC unroll 8
    for (int i = 0; i < kComponents; ++i) {
        const unsigned int width = mComponentBits[i];
        // Maps q onto -bound..bound, with a width of 0 giving 0. Example: w = 3, q = 5, bound 2
        // gives 5/7 x 4 - 2 ≈ 0.857.
        c[i] = width == 0 ? 0.0f : PackedBits::Fraction(q[i], width) * 2.0f * mSampleBound - mSampleBound;
    }
    // Worked on locals and stored once: the members written and read back at once would wait on
    // their own stores.
    const V v = Value::Make(c);
    V delta = v;
    // In an accumulating block v adds to the previous key's delta; otherwise v is the delta.
    // Either way the sample is the previous sample plus the delta.
    if (mAccumulate) {
        delta = mRunningDelta;
        Value::Add(delta, v);
    }
    mRunningDelta = delta;
    V sample = slot;
    Value::Add(sample, delta);
    Value::AfterDelta(sample);
    slot = sample;
    mModeHistory |= mBlockMode;
    // Key 0 fills every ring slot with itself, and 0x155 repeats its mode in five 2-bit slots (the
    // low 10 bits), so segments before key 1 see key 0 on both sides.
    if (k == 0) {
        for (V& other : mRing)
            other = slot;
        mModeHistory = (mModeHistory & ~0x3FFu) | (uint32_t(mBlockMode) * 0x155u);
    }
    ++mKeysDecodedTotal;
}

template <class Derived, class V>
bool CompressedSampleKeys<Derived, V>::FinishReading(const char* context)
{
    uint32_t position = 0;
    // A buffer shorter than the header names no keys.
    const int named = mSampleBits.GetSizeInBits() >= kHeaderBits ? int(PackedBits::Read(mSampleBits, position, 14)) : 0;
    ReadHeader();
    // The track keeps the smaller of the named count and the keys whose fields both streams hold,
    // so decoding never reads past either stream.
    int held = CountSampleKeys(named);
    const int timed = mTimeKeys.CountKeys(named);
    if (timed < held)
        held = timed;
    if (held < named)
        ConsoleBase::Log(0) << context << ": the streams hold " << held << " of the " << named
                            << " keys the header names; the track has " << held << ".\n";
    mNumKeys = uint16_t(held);
    mKeysDecodedTotal = 0;
    // Both readers rewind together, so the times and samples start in step.
    mTimeKeys.Reset();
    Initialize();
    return held == named;
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::SetStreams(const void* samples, unsigned int sampleBytes, const void* times,
                                                  unsigned int timeBytes)
{
    // A null pointer gives a size of 0, so FinishReading finds no keys.
    mSampleBits.SetBuffer(const_cast<void*>(samples), samples ? sampleBytes : 0);
    mTimeKeys.SetStream(times, timeBytes);
    FinishReading(PackedTrackName<Derived>());
}

template <class Derived, class V>
int CompressedSampleKeys<Derived, V>::SerializeIn(AnimationValueSerializeContext& context, int)
{
    const char* name = PackedTrackName<Derived>();
    void* samples = nullptr;
    unsigned int sampleBytes = 0;
    // The sample stream comes before the time stream; if either fails, both are cleared and the
    // track has no keys.
    const bool read =
        ReadPackedStream(context, name, "sample stream", samples, sampleBytes) && mTimeKeys.SerializeIn(context, name);
    if (!read) {
        SetStreams(nullptr, 0, nullptr, 0);
        return 0;
    }
    // mTimeKeys.SerializeIn has already set the time stream; only the samples are left.
    mSampleBits.SetBuffer(samples, sampleBytes);
    FinishReading(name);
    return 1;
}

template <class Derived, class V>
AnimationValueInterfaceBase* CompressedSampleKeys<Derived, V>::NewEvaluationCopy() const
{
    return new Derived(static_cast<const Derived&>(*this));
}

template <class Derived, class V>
void CompressedSampleKeys<Derived, V>::ComputeValue(void* pComputedValue, float time, float)
{
    ComputedValue<V>* out = static_cast<ComputedValue<V>*>(pComputedValue);
    const bool additive = TestFlag(kAnimValue_Additive);
    // A track with no keys sends NoKeys with weight 0.
    if (mNumKeys == 0) {
        AnimMixerOutputValue<V>(out, additive, Value::NoKeys(), 0.0f);
        return;
    }
    float prevTime = 0.0f, curTime = 0.0f;
    const int b = mTimeKeys.SetTime(time, mNumKeys, prevTime, curTime);
    // The ring must end at key b + 2; if it already holds later keys, decoding restarts at key 0.
    // Example: mLastDecoded 7 and b = 3 rewinds; b = 5 decodes nothing; b = 6 decodes one key.
    if (b + 2 < mLastDecoded)
        Initialize();
    while (mLastDecoded < b + 2)
        DecodeNextKey();

    float x = time - prevTime;
    // Catches both a negative x and NaN.
    if (!(x >= 0.0f))
        x = 0.0f;
    // The fraction of the segment passed. When both times are equal (before the first or after the
    // last key), x is used directly, capped at 1: 0.4 s past the last key gives u = 0.4.
    const float u = prevTime != curTime ? x / (curTime - prevTime) : (x < 1.0f ? x : 1.0f);
    // mRingPos holds key b + 2, the newest, so slots +1, +2 and +3 hold keys b - 1, b and b + 1;
    // history bits 4-5 give key b's mode and bits 2-3 key b + 1's.
    const PackedRingSegment<V> segment{
        {&mRing[(mRingPos + 1) & 3], &mRing[(mRingPos + 2) & 3], &mRing[(mRingPos + 3) & 3], &mRing[mRingPos]},
        int(1 + ((mModeHistory >> 4) & 3)),
        int(1 + ((mModeHistory >> 2) & 3)),
        u};
    V result = Value::NoKeys();
    int ringSegment = 1;  // the ring's times ascend: no search
    EvaluateKeyTrack<V>(segment, kPackedRingSegmentTime, result, &ringSegment);
    AnimMixerOutputValue<V>(out, additive, result, 1.0f);
}

// The template's members are defined only in this file, so other files can link against just these
// three instantiations.
template class CompressedSampleKeys<CompressedVector3Keys2, Vector3>;
template class CompressedSampleKeys<CompressedQuaternionKeys2, Quaternion>;
template class CompressedSampleKeys<CompressedTransformKeys, Transform>;

// Each track's description lists only its base: the streams are no members.
template <class C>
void DescribePackedTrack(MetaClassDescription* pDesc)
{
    // Each C gets its own static, one per instantiation.
    static MetaMemberDescription sBase;
    MetaAddBaseClass<C, AnimationValueInterfaceBase>(pDesc, &sBase, "Baseclass_AnimationValueInterfaceBase");
}

void CompressedVector3Keys2::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    DescribePackedTrack<CompressedVector3Keys2>(pDesc);
}
void CompressedQuaternionKeys2::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    DescribePackedTrack<CompressedQuaternionKeys2>(pDesc);
}
void CompressedTransformKeys::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    DescribePackedTrack<CompressedTransformKeys>(pDesc);
}

// --- the phoneme track ------------------------------------------------------------------------

CompressedPhonemeKeys::CompressedPhonemeKeys(const CompressedPhonemeKeys& other) : AnimationValueInterfaceBase(other)
{
    *this = other;
}

CompressedPhonemeKeys& CompressedPhonemeKeys::operator=(const CompressedPhonemeKeys& other)
{
    if (this == &other)
        return *this;
    AnimationValueInterfaceBase::operator=(other);
    mTimeKeys = other.mTimeKeys;
    PackedCopyBits(mSampleBits, other.mSampleBits);
    mLastDecoded = other.mLastDecoded;
    mKeysInBlock = other.mKeysInBlock;
    mSampleBound = other.mSampleBound;
    for (int i = 0; i < 4; ++i)
        mComponentBits[i] = other.mComponentBits[i];
    mBlockLength = other.mBlockLength;
    mNumKeys = other.mNumKeys;
    mReportedBadIndex = other.mReportedBadIndex;
    return *this;
}

const MetaClassDescription* CompressedPhonemeKeys::GetValueClassDescription()
{
    return MetaClassDescription_Typed<PhonemeKey>::GetMetaClassDescription();
}

const MetaClassDescription* CompressedPhonemeKeys::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<CompressedPhonemeKeys>::GetMetaClassDescription();
}

void CompressedPhonemeKeys::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    DescribePackedTrack<CompressedPhonemeKeys>(pDesc);
}

namespace {

// The phoneme header's widths: the four component width fields, the key count, the index.
struct PackedPhonemeHeader {
    unsigned int mWidthBits[4];
    unsigned int mCountBits;
    unsigned int mIndexBits;

    explicit PackedPhonemeHeader(const BitBuffer& bits)
    {
        // The phoneme header starts at bit 14, after the key count: four 3-bit component widths, a
        // 3-bit count width stored less one, and a 3-bit index width, read through a local cursor.
        uint32_t position = 14;
        for (unsigned int& w : mWidthBits)
            w = PackedBits::Read(bits, position, 3);
        mCountBits = PackedBits::Read(bits, position, 3) + 1;
        mIndexBits = PackedBits::Read(bits, position, 3);
    }
};

}  // namespace

int CompressedPhonemeKeys::CountSampleKeys(int limit) const
{
    const uint64_t size = mSampleBits.GetSizeInBits();
    if (size < kHeaderBits)
        return 0;
    const PackedPhonemeHeader header(mSampleBits);
    const BitBuffer& bits = mSampleBits;
    return PackedCountWholeKeys(size, kHeaderBits, limit, [&](uint32_t& at, uint64_t& cover, uint64_t& keyBits) {
        // A key is its index field followed by four component fields; a block header is four
        // widths, a count and a 32-bit float bound, always present.
        keyBits = header.mIndexBits;
        for (unsigned int w : header.mWidthBits)
            keyBits += PackedBits::Read(bits, at, w);
        const uint32_t count = PackedBits::Read(bits, at, header.mCountBits);
        at += 32;
        // A stored 0 covers one key, matching the block test in ComputeValue.
        cover = count == 0 ? 1 : count;
        return true;
    });
}

void CompressedPhonemeKeys::Initialize()
{
    // As in the sample tracks, key -1 with a one-key block makes the first key read the first
    // block header.
    mLastDecoded = -1;
    mSampleBits.SetPosition(int(kHeaderBits));
    mKeysInBlock = 0;
    mBlockLength = 1;
}

bool CompressedPhonemeKeys::FinishReading()
{
    uint32_t position = 0;
    const int named = mSampleBits.GetSizeInBits() >= kHeaderBits ? int(PackedBits::Read(mSampleBits, position, 14)) : 0;
    int held = CountSampleKeys(named);
    const int timed = mTimeKeys.CountKeys(named);
    if (timed < held)
        held = timed;
    if (held < named)
        ConsoleBase::Log(0) << "CompressedPhonemeKeys: the streams hold " << held << " of the " << named
                            << " keys the header names; the track has " << held << ".\n";
    mNumKeys = uint16_t(held);
    // Lets the bad-index line appear once for each loaded stream.
    mReportedBadIndex = false;
    mTimeKeys.Reset();
    Initialize();
    return held == named;
}

void CompressedPhonemeKeys::SetStreams(const void* samples, unsigned int sampleBytes, const void* times,
                                       unsigned int timeBytes)
{
    mSampleBits.SetBuffer(const_cast<void*>(samples), samples ? sampleBytes : 0);
    mTimeKeys.SetStream(times, timeBytes);
    FinishReading();
}

int CompressedPhonemeKeys::SerializeIn(AnimationValueSerializeContext& context, int)
{
    void* samples = nullptr;
    unsigned int sampleBytes = 0;
    const bool read = ReadPackedStream(context, "CompressedPhonemeKeys", "sample stream", samples, sampleBytes) &&
                      mTimeKeys.SerializeIn(context, "CompressedPhonemeKeys");
    if (!read) {
        SetStreams(nullptr, 0, nullptr, 0);
        return 0;
    }
    mSampleBits.SetBuffer(samples, sampleBytes);
    FinishReading();
    return 1;
}

void CompressedPhonemeKeys::ReadBlockHeader()
{
    const PackedPhonemeHeader header(mSampleBits);
    uint32_t position = mSampleBits.GetPosition();
    for (int i = 0; i < 4; ++i)
        mComponentBits[i] = uint8_t(PackedBits::Read(mSampleBits, position, header.mWidthBits[i]));
    mBlockLength = int(PackedBits::Read(mSampleBits, position, header.mCountBits));
    // The phoneme bound is always a raw float.
    mSampleBound = PackedBits::ReadFloat(mSampleBits, position);
    mSampleBits.SetPosition(int(position));
}

PhonemeKey CompressedPhonemeKeys::DecodeKey()
{
    const PackedPhonemeHeader header(mSampleBits);
    uint32_t position = mSampleBits.GetPosition();
    const uint32_t index = PackedBits::Read(mSampleBits, position, header.mIndexBits);
    uint32_t q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = PackedBits::Read(mSampleBits, position, mComponentBits[i]);
    mSampleBits.SetPosition(int(position));
    // A bad index has already consumed its fields, so the next key's read stays aligned.
    if (index >= uint32_t(kNumDefaultPhonemes)) {
        if (!mReportedBadIndex)
            ConsoleBase::Log(0) << "CompressedPhonemeKeys: phoneme index " << int(index)
                                << " names no phoneme; the neutral key takes its place.\n";
        mReportedBadIndex = true;
        return PhonemeKey::kNeutralPhoneme;
    }
    PhonemeKey key;
    key.mPhoneme = smDefaultPhonemes[index];
    const float bound = mSampleBound;
    // Zero-width components take defaults: full bound for fade in and out, 0 hold, contribution 1.
    // Otherwise the times scale over 0..bound and the contribution over 0..1.
    key.mFadeInTime = mComponentBits[0] == 0 ? bound : PackedBits::Fraction(q[0], mComponentBits[0]) * bound;
    key.mHoldTime = mComponentBits[1] == 0 ? 0.0f : PackedBits::Fraction(q[1], mComponentBits[1]) * bound;
    key.mFadeOutTime = mComponentBits[2] == 0 ? bound : PackedBits::Fraction(q[2], mComponentBits[2]) * bound;
    key.mTargetContribution = mComponentBits[3] == 0 ? 1.0f : PackedBits::Fraction(q[3], mComponentBits[3]);
    return key;
}

void CompressedPhonemeKeys::ComputeValue(void* pComputedValue, float time, float)
{
    ComputedValue<PhonemeKey>* out = static_cast<ComputedValue<PhonemeKey>*>(pComputedValue);
    const bool additive = TestFlag(kAnimValue_Additive);
    if (mNumKeys == 0) {
        AnimMixerOutputValue<PhonemeKey>(out, additive, PhonemeKey::kNeutralPhoneme, 0.0f);
        return;
    }
    float prevTime = 0.0f, curTime = 0.0f;
    const int d = mTimeKeys.SetTime(time, mNumKeys, prevTime, curTime);
    // A key behind what was decoded means rewinding to key 0 and stepping forward again.
    if (d < mLastDecoded)
        Initialize();
    // Every key from mLastDecoded + 1 up to d goes to the mixer in order with weight 1; a call
    // that passes no new key outputs nothing.
    while (mLastDecoded < d) {
        ++mLastDecoded;
        ++mKeysInBlock;
        if (mLastDecoded >= mNumKeys)
            continue;
        if (mKeysInBlock >= mBlockLength) {
            ReadBlockHeader();
            mKeysInBlock = 0;
        }
        AnimMixerOutputValue<PhonemeKey>(out, additive, DecodeKey(), 1.0f);
    }
}

// --- the packed poses -------------------------------------------------------------------------

const MetaClassDescription* SingleVector3Value::GetValueClassDescription()
{
    return MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
}

const MetaClassDescription* SingleVector3Value::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<SingleVector3Value>::GetMetaClassDescription();
}

void SingleVector3Value::ComputeValue(void* pComputedValue, float, float)
{
    AnimMixerOutputValue<Vector3>(static_cast<ComputedValue<Vector3>*>(pComputedValue), TestFlag(kAnimValue_Additive),
                                  mValue, 1.0f);
}

Vector3 SingleVector3Value::DecompressValue(uint32_t word)
{
    // Bits 30-31 select the bound; bits 0-9, 10-19 and 20-29 hold x, y and z as 10-bit fields that
    // Decompress spreads over -b..b.
    const uint32_t selector = word >> 30;
    const float b = selector < 3 ? kMaxBounds[selector] : 0.0f;
    return Vector3(Decompress(word & 1023u, 10, -b, b), Decompress((word >> 10) & 1023u, 10, -b, b),
                   Decompress((word >> 20) & 1023u, 10, -b, b));
}

MetaOpResult SingleVector3Value::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    SingleVector3Value* value = static_cast<SingleVector3Value*>(pObj);
    if (!stream || !value)
        return eMetaOp_Fail;
    // Only a reading stream decodes; any other stream returns success at once.
    if (!stream->IsRead())
        return eMetaOp_Succeed;
    uint32_t word = 0;
    stream->serialize_uint32(word);
    if (stream->IsBad())
        return eMetaOp_Fail;
    // The escape word stands for no packed value, and a full Vector3 follows in the stream.
    if (word == kEscape) {
        Vector3 full(0.0f, 0.0f, 0.0f);
        if (!PerformMetaSerialize<Vector3>(stream, &full) || stream->IsBad())
            return eMetaOp_Fail;
        value->mValue = full;
    } else {
        value->mValue = DecompressValue(word);
    }
    return eMetaOp_Succeed;
}

void SingleVector3Value::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize;
    MetaAddBaseClass<SingleVector3Value, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                      "Baseclass_AnimationValueInterfaceBase");
    // Replaces the default serialize operation with the packed-word reader above.
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &SingleVector3Value::MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

const MetaClassDescription* SingleQuaternionValue::GetValueClassDescription()
{
    return MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription();
}

const MetaClassDescription* SingleQuaternionValue::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<SingleQuaternionValue>::GetMetaClassDescription();
}

void SingleQuaternionValue::ComputeValue(void* pComputedValue, float, float)
{
    AnimMixerOutputValue<Quaternion>(static_cast<ComputedValue<Quaternion>*>(pComputedValue),
                                     TestFlag(kAnimValue_Additive), mValue, 1.0f);
}

MetaOpResult SingleQuaternionValue::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    SingleQuaternionValue* value = static_cast<SingleQuaternionValue*>(pObj);
    if (!stream || !value)
        return eMetaOp_Fail;
    uint32_t word = 0;
    if (stream->IsRead()) {
        stream->serialize_uint32(word);
        if (stream->IsBad())
            return eMetaOp_Fail;
        // Read and written as a single packed 32-bit word.
        value->mValue.Decompress(word);
        return eMetaOp_Succeed;
    }
    // Compress runs on a local copy, so mValue is left as it was.
    Quaternion packed = value->mValue;
    word = packed.Compress();
    stream->serialize_uint32(word);
    return stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

void SingleQuaternionValue::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize;
    MetaAddBaseClass<SingleQuaternionValue, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                         "Baseclass_AnimationValueInterfaceBase");
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &SingleQuaternionValue::MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

// --- start-up ---------------------------------------------------------------------------------

void AnimationRegistrationSteps::RegisterCompressedTrackClasses()
{
    // Each call builds its class's description; the returned pointers are not needed.
    MetaClassDescription_Typed<CompressedVector3Keys2>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedQuaternionKeys2>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedTransformKeys>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedPhonemeKeys>::GetMetaClassDescription();
    MetaClassDescription_Typed<SingleVector3Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<SingleQuaternionValue>::GetMetaClassDescription();
}
