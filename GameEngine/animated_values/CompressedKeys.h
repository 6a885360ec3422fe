#pragma once
// CompressedKeys<T>: a packed key track as animation files hold it: key values, key times and
// 2-bit key modes in three flat arrays, read by its own reader straight into the animation's
// value memory.
//
// Stored form: key count N (uint16); per key its value (T's Serialize operation) then its time
// (float32); then (N + 3) / 4 bytes of modes, four 2-bit codes a byte, least significant first.
//
// Where the arrays live: times and modes always in the animation's value memory (the context's
// Allocate); values there too for the plain value classes, but on the engine heap for classes
// that own storage (strings, script enumerations, handles), where the track owns them (bit 0x1
// of mKeyOwnership) and destroys and frees them with itself, so nothing they hold is lost. A copy
// shares what the source does not own and gets its own copy of what it does.
//
// The reader checks the count against the bytes left and refuses what the value memory cannot
// hold, with a console line and a failed result. The description lists only the base: the
// generic member walk would stream nothing but the name and flags.
//
// Evaluation is the keyframe tracks' (KeyTrackEvaluation.h) with the modes from their two-bit
// codes (code + 1: stepped, knot, smooth, flat) and each segment's parameter from its two times:
// (t - t_lo) / (t_hi - t_lo), or 0 for spans of 0.0001 s or less.

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "animated_values/KeyTrackEvaluation.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class CompressedKeys : public AnimationValueInterfaceBase {
public:
    enum : uint16_t { eOwnValues = 0x1, eOwnTimes = 0x2, eOwnModes = 0x4 };
    // Classes whose values own storage, or need more than 4-byte alignment (the key buffer gives
    // no more), live on the engine heap.
    static constexpr bool kHeapValues = !std::is_trivially_destructible_v<T> || alignof(T) > 4;

    CompressedKeys() = default;
    CompressedKeys(const CompressedKeys& other) : AnimationValueInterfaceBase(other) { CopyFrom(other); }
    CompressedKeys& operator=(const CompressedKeys& other)
    {
        if (this != &other) {
            Release();
            AnimationValueInterfaceBase::operator=(other);
            CopyFrom(other);
        }
        return *this;
    }
    ~CompressedKeys() override { Release(); }

    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    int SerializeIn(AnimationValueSerializeContext& context, int) override;
    void ComputeValue(void* pComputedValue, float time, float) override
    {
        T result = KeyTrackFamily<T>::Empty();
        const float contribution = EvaluateKeyTrack<T>(Keys{this}, time, result);
        AnimMixerOutputValue<T>(static_cast<ComputedValue<T>*>(pComputedValue), TestFlag(kAnimValue_Additive), result,
                                contribution);
    }
    const MetaClassDescription* GetMetaClassDescription() const override
    {
        return MetaClassDescription_Typed<CompressedKeys>::GetMetaClassDescription();
    }
    void* GetMetaClassObjPointer() const override { return const_cast<CompressedKeys*>(this); }

    // The tangent mode of key i (eTangentStepped .. eTangentFlat).
    int GetKeyMode(int i) const { return ((mKeyModes[i / 4] >> (2 * (i % 4))) & 3) + 1; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase;
        MetaAddBaseClass<CompressedKeys, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                      "Baseclass_AnimationValueInterfaceBase");
    }

    T* mKeyValues = nullptr;
    float* mKeyTimes = nullptr;
    uint8_t* mKeyModes = nullptr;
    uint16_t mKeyCount = 0;
    uint16_t mKeyOwnership = 0;

private:
    // The keys as the evaluation reads them; no values means no keys.
    struct Keys {
        const CompressedKeys* mpTrack;
        int Count() const
        {
            return mpTrack->mKeyValues && mpTrack->mKeyTimes && mpTrack->mKeyModes ? mpTrack->mKeyCount : 0;
        }
        float Time(int i) const { return mpTrack->mKeyTimes[i]; }
        const T& Value(int i) const { return mpTrack->mKeyValues[i]; }
        int Mode(int i) const { return mpTrack->GetKeyMode(i); }
        float Param(int lo, float time) const
        {
            const float span = mpTrack->mKeyTimes[lo + 1] - mpTrack->mKeyTimes[lo];
            const float recip = span > 0.0001f ? 1.0f / span : 0.0f;
            return (time - mpTrack->mKeyTimes[lo]) * recip;
        }
    };

    static int ModeBytes(int count) { return (count + 3) / 4; }

    void Release()
    {
        if (mKeyValues && (mKeyOwnership & eOwnValues)) {
            for (int i = 0; i < mKeyCount; ++i)
                mKeyValues[i].~T();
            MacHeap::Free(mKeyValues);
        }
        if (mKeyTimes && (mKeyOwnership & eOwnTimes))
            MacHeap::Free(mKeyTimes);
        if (mKeyModes && (mKeyOwnership & eOwnModes))
            MacHeap::Free(mKeyModes);
        mKeyValues = nullptr;
        mKeyTimes = nullptr;
        mKeyModes = nullptr;
        mKeyCount = 0;
        mKeyOwnership = 0;
    }

    // Values on the engine heap, default-built; null when there is no memory.
    static T* NewHeapValues(int count)
    {
        T* values = static_cast<T*>(MacHeap::Alloc(count > 0 ? count * int(sizeof(T)) : 1));
        if (values)
            for (int i = 0; i < count; ++i)
                ::new (values + i) T(AnimValueDefault<T>());
        return values;
    }

    void CopyFrom(const CompressedKeys& other)
    {
        mKeyValues = other.mKeyValues;
        mKeyTimes = other.mKeyTimes;
        mKeyModes = other.mKeyModes;
        mKeyCount = other.mKeyCount;
        mKeyOwnership = 0;
        const int n = other.mKeyCount;
        if (other.mKeyValues && (other.mKeyOwnership & eOwnValues)) {
            mKeyValues = NewHeapValues(n);
            if (mKeyValues) {
                for (int i = 0; i < n; ++i)
                    mKeyValues[i] = other.mKeyValues[i];
                mKeyOwnership |= eOwnValues;
            }
        }
        if (other.mKeyTimes && (other.mKeyOwnership & eOwnTimes)) {
            mKeyTimes = static_cast<float*>(MacHeap::Alloc(n > 0 ? n * 4 : 1));
            if (mKeyTimes) {
                memcpy(mKeyTimes, other.mKeyTimes, size_t(n) * 4);
                mKeyOwnership |= eOwnTimes;
            }
        }
        if (other.mKeyModes && (other.mKeyOwnership & eOwnModes)) {
            mKeyModes = static_cast<uint8_t*>(MacHeap::Alloc(ModeBytes(n) > 0 ? ModeBytes(n) : 1));
            if (mKeyModes) {
                memcpy(mKeyModes, other.mKeyModes, size_t(ModeBytes(n)));
                mKeyOwnership |= eOwnModes;
            }
        }
        if ((mKeyValues == nullptr) != (other.mKeyValues == nullptr) ||
            (mKeyTimes == nullptr) != (other.mKeyTimes == nullptr) ||
            (mKeyModes == nullptr) != (other.mKeyModes == nullptr)) {
            ConsoleBase::Log(0) << "CompressedKeys: no memory to copy " << n << " keys; the copy is empty.\n";
            Release();
        }
    }
};

template <class T>
int CompressedKeys<T>::SerializeIn(AnimationValueSerializeContext& context, int)
{
    MetaStream* stream = context.mpStream;
    Release();
    if (!stream)
        return 0;
    uint16_t count = 0;
    stream->serialize_uint16(count);
    if (stream->IsBad())
        return 0;
    const MetaClassDescription* valueClass = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    const int keyBytes = 4 + ContainerMeta::MinimumStreamedBytes(valueClass, stream);
    // keys, then their modes
    if (!stream->CheckElementCount(count, keyBytes) || !stream->CheckElementCount(ModeBytes(count), 1))
        return 0;

    T* values = nullptr;
    if (count > 0) {
        if constexpr (kHeapValues) {
            values = NewHeapValues(count);
            if (values) {
                mKeyValues = values;
                mKeyOwnership |= eOwnValues;
            }
        } else {
            values = context.AllocateArray<T>(count);
            if (values)
                for (int i = 0; i < count; ++i)
                    ::new (values + i) T(AnimValueDefault<T>());
            mKeyValues = values;
        }
        // Owned values are destroyed by their count, so it is set once they exist.
        if (values)
            mKeyCount = count;
    }
    float* times = count > 0 ? context.AllocateArray<float>(count) : nullptr;
    uint8_t* modes = count > 0 ? context.AllocateArray<uint8_t>(ModeBytes(count)) : nullptr;
    if (count > 0 && (!values || !times || !modes)) {
        ConsoleBase::Log(0) << "CompressedKeys: no room for " << count << " keys of "
                            << valueClass->GetToolDescriptionName() << ".\n";
        stream->mErrorFlags |= MetaStream::kErrorBad;
        Release();
        return 0;
    }
    mKeyTimes = times;
    mKeyModes = modes;
    mKeyCount = count;
    for (int i = 0; i < count && !stream->IsBad(); ++i) {
        PerformMetaOperation(values + i, valueClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream);
        stream->serialize_float(times[i]);
    }
    if (!stream->IsBad() && ModeBytes(count) > 0)
        stream->serialize_bytes(reinterpret_cast<char*>(modes), ModeBytes(count));
    return stream->IsBad() ? 0 : 1;
}

template <class T>
struct MetaClassName<CompressedKeys<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("CompressedKeys");
        builder.template Arg<T>();
        builder.End();
    }
};
