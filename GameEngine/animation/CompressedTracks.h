#pragma once
// The bit-packed tracks that fill most animation files, and the packed poses.
//
//   CompressedVector3Keys2      translations (Vector3)
//   CompressedQuaternionKeys2   rotations (Quaternion)
//   CompressedTransformKeys     rotation and translation together (Transform)
//   CompressedPhonemeKeys       lip-sync events (PhonemeKey), each output once
//   SingleVector3Value          one translation packed into 32 bits
//   SingleQuaternionValue       one rotation packed into 32 bits
//
// Stored form of a track (SerializeIn): the sample stream and the time stream, each a length and
// its bytes (ReadPackedStream, CompressedTimeKeys.h). Both stay packed in the animation's value
// memory; nothing is unpacked at load time.
//
// Sample stream of the three sample tracks (K components: 3, 4 or 7):
//   header  bits 0-13 key count N; then, 3 bits each, the widths of a block's K component width
//           fields (from bit 14); 4 bits the width of a block's quantised bound; 4 bits the bound
//           index into kMaxBounds (15: a raw float); 3 bits the width less one of a block's key
//           count; 2 bits the initial tangent-mode code; 1 bit: every block carries a mode code
//   block   accumulate flag (1 bit), the K widths, key count L, the bound (only when a width is
//           non-zero; else 0), then a 2-bit mode code when the header says so
//   key     K fields; a field of w > 0 bits is q / (2^w - 1) x 2 x bound - bound, of 0 bits 0
// A key's sample is the previous sample (the reset sample before key 0) plus the running delta,
// which an accumulating block adds the key's fields to and a plain block replaces by them; rotations
// are normalised after the delta is added. A block of L keys is read before key 0 and after every
// L keys (L = 0 behaves as 1).
//
// Evaluation decodes forward from the first key as far as the asked time needs and keeps the last
// four samples in a ring with their two-bit modes (mModeHistory, newest lowest); an earlier
// segment restarts decoding from key 0. Agents playing one animation share its tracks at times of
// their own, so each mixer entry decodes through a copy of the track (NewEvaluationCopy) that
// reads the same streams and moves forward with that entry's controller alone. Between keys b and b + 1 the key-track
// rules apply (KeyTrackEvaluation.h) with key b - 1 and key b + 2 from the ring: keys before the first are copies of
// key 0 and keys after the last copies of the last key.
//
// Streams are trusted no further than they reach: lengths are checked against the bytes left,
// reads past a stream's end give zero bits, and a key count beyond what both streams hold whole is
// cut to it, with a line. Evaluation allocates nothing. Main thread only: evaluation moves the
// decoding state.

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animation/CompressedTimeKeys.h"
#include "core/io/BitBuffer.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

// What each sample track's value class makes of its components.
template <class V>
struct PackedTrackValue;

template <>
struct PackedTrackValue<Vector3> {
    static constexpr int kComponents = 3;
    static Vector3 Make(const float* c) { return Vector3(c[0], c[1], c[2]); }
    static Vector3 ResetSample() { return Vector3(0.0f, 0.0f, 0.0f); }
    static Vector3 NoKeys() { return Vector3(0.0f, 0.0f, 0.0f); }
    static void Add(Vector3& a, const Vector3& b)
    {
        a.x = a.x + b.x;
        a.y = a.y + b.y;
        a.z = a.z + b.z;
    }
    static void AfterDelta(Vector3&) {}
};

template <>
struct PackedTrackValue<Quaternion> {
    static constexpr int kComponents = 4;
    static Quaternion Make(const float* c) { return Quaternion(c[0], c[1], c[2], c[3]); }
    static Quaternion ResetSample() { return Quaternion::kIdentity; }
    static Quaternion NoKeys() { return Quaternion::kIdentity; }
    static void Add(Quaternion& a, const Quaternion& b)
    {
        a.x = a.x + b.x;
        a.y = a.y + b.y;
        a.z = a.z + b.z;
        a.w = a.w + b.w;
    }
    static void AfterDelta(Quaternion& q) { q = q.Normalized(); }
};

template <>
struct PackedTrackValue<Transform> {
    static constexpr int kComponents = 7;
    static Transform Make(const float* c)
    {
        return Transform(Quaternion(c[0], c[1], c[2], c[3]), Vector3(c[4], c[5], c[6]));
    }
    static Transform ResetSample() { return Transform::kIdentity; }
    static Transform NoKeys() { return Transform::kZero; }
    static void Add(Transform& a, const Transform& b)
    {
        PackedTrackValue<Quaternion>::Add(a.mRot, b.mRot);
        PackedTrackValue<Vector3>::Add(a.mTrans, b.mTrans);
    }
    static void AfterDelta(Transform& t) { t.mRot = t.mRot.Normalized(); }
};

// The shared body of the three sample tracks; Derived names the class (its description and its
// bound table, Derived::kMaxBounds).
template <class Derived, class V>
class CompressedSampleKeys : public AnimationValueInterfaceBase {
public:
    using Value = PackedTrackValue<V>;
    static constexpr int kComponents = Value::kComponents;
    static constexpr unsigned int kHeaderBits = 28 + 3 * kComponents;
    static constexpr int kRawBoundIndex = 15;
    static constexpr int kMaxKeys = 16383;

    CompressedSampleKeys();
    CompressedSampleKeys(const CompressedSampleKeys& other);
    CompressedSampleKeys& operator=(const CompressedSampleKeys& other);
    // The streams belong to the animation: nothing to release.
    ~CompressedSampleKeys() override = default;

    const MetaClassDescription* GetValueClassDescription() override;
    int SerializeIn(AnimationValueSerializeContext& context, int) override;
    void ComputeValue(void* pComputedValue, float time, float) override;
    AnimationValueInterfaceBase* NewEvaluationCopy() const override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<CompressedSampleKeys*>(this); }

    // Points the track at streams the caller keeps alive (no length prefixes) and restarts; the
    // key count is cut as SerializeIn cuts it.
    void SetStreams(const void* samples, unsigned int sampleBytes, const void* times, unsigned int timeBytes);
    // Back to before key 0.
    void Initialize();
    // Decodes key mLastDecoded + 1 into the ring (a copy of the last key past the end).
    void DecodeNextKey();
    // The number of keys (at most `limit`) whose fields the sample stream holds whole.
    int CountSampleKeys(int limit) const;

    CompressedTimeKeys mTimeKeys;
    BitBuffer mSampleBits;
    uint16_t mNumKeys = 0;
    V mRing[4];
    V mRunningDelta;
    uint32_t mModeHistory = 0;
    float mSampleBound = 0.0f;
    int16_t mLastDecoded = -1;
    bool mAccumulate = false;
    uint8_t mComponentBits[kComponents] = {};
    uint8_t mBlockLength = 1;
    uint8_t mBlockMode = 0;
    uint8_t mKeysInBlock = 0;
    uint8_t mRingPos = 0;
    // Keys decoded from the stream since the track was read (restarts decode again).
    uint32_t mKeysDecodedTotal = 0;

private:
    // The sample header's fields other than the key count.
    struct Header {
        uint8_t mWidthBits[kComponents];  // widths of the component width fields
        uint8_t mBoundBits;
        uint8_t mBoundIndex;
        uint8_t mCountBits;  // 1 to 8
        uint8_t mInitialMode;
        bool mBlockModes;
    };
    void ReadHeader();
    void ReadBlockHeader();
    bool FinishReading(const char* context);

    Header mHeader = {};
};

class CompressedVector3Keys2 : public CompressedSampleKeys<CompressedVector3Keys2, Vector3> {
public:
    static const float kMaxBounds[15];
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class CompressedQuaternionKeys2 : public CompressedSampleKeys<CompressedQuaternionKeys2, Quaternion> {
public:
    static const float kMaxBounds[15];
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class CompressedTransformKeys : public CompressedSampleKeys<CompressedTransformKeys, Transform> {
public:
    static const float kMaxBounds[15];
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

// Lip-sync events. Sample header, 32 bits: key count N (14 bits); 3 bits each the widths of a
// block's fade-in, hold, fade-out and contribution width fields; 3 bits the width less one of a
// block's key count; 3 bits the width of every key's phoneme index. Block: the four widths b1 to
// b4, the key count L, the bound (a raw float, always). Key: the phoneme index into
// smDefaultPhonemes, then fade-in (b1 bits; the bound when 0), hold (b2; 0 when 0), fade-out (b3;
// the bound when 0), each q / (2^b - 1) x bound, and the contribution (b4; q / (2^b4 - 1), 1 when
// 0). An index past the table gives the neutral key (a line, once per track).
//
// Each key is output once, at the first evaluation that reaches its segment (key 0 at the first
// evaluation, even before its time); an evaluation that decodes no new key leaves the output
// alone. An earlier segment replays the keys from the first one.
class CompressedPhonemeKeys : public AnimationValueInterfaceBase {
public:
    static constexpr unsigned int kHeaderBits = 32;
    static constexpr int kNumDefaultPhonemes = 13;
    static const Symbol smDefaultPhonemes[kNumDefaultPhonemes];

    CompressedPhonemeKeys() = default;
    CompressedPhonemeKeys(const CompressedPhonemeKeys& other);
    CompressedPhonemeKeys& operator=(const CompressedPhonemeKeys& other);
    ~CompressedPhonemeKeys() override = default;

    const MetaClassDescription* GetValueClassDescription() override;
    int SerializeIn(AnimationValueSerializeContext& context, int) override;
    void ComputeValue(void* pComputedValue, float time, float) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<CompressedPhonemeKeys*>(this); }

    void SetStreams(const void* samples, unsigned int sampleBytes, const void* times, unsigned int timeBytes);
    void Initialize();
    int CountSampleKeys(int limit) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    CompressedTimeKeys mTimeKeys;
    BitBuffer mSampleBits;
    int mLastDecoded = -1;
    int mKeysInBlock = 0;
    float mSampleBound = 0.0f;
    uint8_t mComponentBits[4] = {};
    int mBlockLength = 1;
    uint16_t mNumKeys = 0;
    bool mReportedBadIndex = false;

private:
    void ReadBlockHeader();
    PhonemeKey DecodeKey();
    bool FinishReading();
};

// A translation that holds for the whole animation, packed into one 32-bit word: X, Y and Z in 10
// bits each (bits 0-9, 10-19, 20-29), each -b + c x 2b / 1023 for the bound b that bits 30-31
// select from kMaxBounds (selector 3 has no bound: 0, the zero vector). The word 0xFFFFFFFF is
// followed by the full Vector3. Only read: writing streams nothing and succeeds.
class SingleVector3Value : public AnimationValueInterfaceBase {
public:
    static const float kMaxBounds[3];
    static constexpr uint32_t kEscape = 0xFFFFFFFFu;

    SingleVector3Value() = default;
    explicit SingleVector3Value(const Vector3& value) : mValue(value) {}

    const MetaClassDescription* GetValueClassDescription() override;
    void ComputeValue(void* pComputedValue, float, float) override;
    bool IsPoseValue() const override { return true; }
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<SingleVector3Value*>(this); }

    // The vector of a packed word that is not the escape.
    static Vector3 DecompressValue(uint32_t word);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData);

    Vector3 mValue = Vector3(0.0f, 0.0f, 0.0f);
};

// A rotation that holds for the whole animation, one 32-bit word in the form of
// Quaternion::Compress and Quaternion::Decompress.
class SingleQuaternionValue : public AnimationValueInterfaceBase {
public:
    SingleQuaternionValue() = default;
    explicit SingleQuaternionValue(const Quaternion& value) : mValue(value) {}

    const MetaClassDescription* GetValueClassDescription() override;
    void ComputeValue(void* pComputedValue, float, float) override;
    bool IsPoseValue() const override { return true; }
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<SingleQuaternionValue*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData);

    Quaternion mValue = Quaternion::kIdentity;
};

ZQ_META_CLASS_NAME(CompressedVector3Keys2);
ZQ_META_CLASS_NAME(CompressedQuaternionKeys2);
ZQ_META_CLASS_NAME(CompressedTransformKeys);
ZQ_META_CLASS_NAME(CompressedPhonemeKeys);
ZQ_META_CLASS_NAME(SingleVector3Value);
ZQ_META_CLASS_NAME(SingleQuaternionValue);
