#pragma once
// KeyframedValue<T>: a keyframe track of one value type, keys in ascending time order, each with
// a time, a value, a tangent mode and an interpolation flag.
//
// Two faces reach one object: KeyframedValueInterface (the keys, untyped) and
// AnimatedValueInterface<T> (the value). The description is the track's file schema:
//
//   "Baseclass_AnimatedValueInterface<T>"  (that literal text in every instance)
//   "Baseclass_KeyframedValueInterface"    (class flag 0x1: no data, no checksum)
//   "mMinVal", "mMaxVal"                   T; stored, never read by evaluation
//   "mSamples"                             DCArray<KeyframedValue<T>::Sample>
//
// Stored form (the generic writer's): [block [block mName mFlags]] [block] mMinVal [block] mMaxVal
// [block] count, then per key: time (float32), interpolation ('1' true, anything else false),
// tangent mode (int32), [block] value. Blocks appear when the file has them; around a value only
// when T's class lacks flag 0x2 (String, ScriptEnum, Transform and handles have them).
//
// Reading takes a compact path when the stream's version entry of the class matches the class's
// own checksum; otherwise (writing, no entry, another checksum) the generic member walk runs. The
// compact reader reads the fixed layout above, the length words of its blocks read and not used;
// it checks the key count and every length against the bytes left and fails with a console line;
// a count of 0 or less leaves the keys as they were. After reading, each key's
// mRecipTimeToNextSample is 1 / (next time - time), 0 for spans of 0.0001 s or less, and 1 for
// the last key.
//
// Evaluation (KeyTrackEvaluation.h) finds the segment by bisection and takes its parameter from
// the opening key's stored reciprocal, never dividing; the result goes to the value part with
// contribution 1 (0 for an empty track), or to the additive part with contribution 0 for an
// additive track. The contribution argument is not used: the caller weighs the result. Through
// ComputeValueNear (a mixer entry's evaluation) the segment the caller's last evaluation found
// and the one after it are tried first, when SetRecipTimes found the times ascending: a playing
// animation mostly stays in its segment or moves to the next, and the result is the same.

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "animated_values/KeyTrackEvaluation.h"
#include "core/CoreValueTypesMeta.h"
#include "core/containers/DCArray.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "meta/stream/SerializedVersionInfo.h"
#include "resources/files/FileInterface.h"

template <class T>
class KeyframedValueSample {
public:
    float mTime = 0.0f;
    float mRecipTimeToNextSample = 1.0f;
    bool mbInterpolateToNextKey = true;
    int mTangentMode = eTangentUnknown;
    T mValue = AnimValueDefault<T>();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sTime, sInterpolate, sTangentMode, sValue, sRecip;
        static MetaEnumValue sModes[5];
        ZQ_META_MEMBER(pDesc, sTime, KeyframedValueSample, mTime, 0);
        ZQ_META_MEMBER(pDesc, sInterpolate, KeyframedValueSample, mbInterpolateToNextKey, 0);
        ZQ_META_MEMBER(pDesc, sTangentMode, KeyframedValueSample, mTangentMode, kMetaMember_EnumInt);
        static const char* const kNames[5] = {"eTangentUnknown", "eTangentStepped", "eTangentKnot", "eTangentSmooth",
                                              "eTangentFlat"};
        for (int i = 0; i < 5; ++i)
            sTangentMode.AddEnumValue(&sModes[i], kNames[i], i);
        ZQ_META_MEMBER(pDesc, sValue, KeyframedValueSample, mValue, 0);
        ZQ_META_MEMBER(pDesc, sRecip, KeyframedValueSample, mRecipTimeToNextSample,
                       kMetaMember_NotSerialized | kMetaMember_EditorHide);
    }
};

template <class T>
class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    typedef KeyframedValueSample<T> Sample;

    KeyframedValue() = default;
    KeyframedValue(const KeyframedValue&) = default;
    KeyframedValue& operator=(const KeyframedValue&) = default;
    ~KeyframedValue() override = default;

    // KeyframedValueInterface
    Symbol GetKeysName() const override { return this->mName; }
    int GetNumSamples() override { return mSamples.mSize; }
    void* GetSampleData(int index) override { return mSamples.mpStorage + index; }
    const MetaClassDescription* GetSampleDataMetaClassDescription() override
    {
        return MetaClassDescription_Typed<Sample>::GetMetaClassDescription();
    }
    void* GetSampleValue(int index) override { return &mSamples.mpStorage[index].mValue; }
    const MetaClassDescription* GetSampleValueMetaClassDescription() override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    bool GetKeysFlag(int mask) override { return (this->mFlags & mask) != 0; }
    void SetKeysFlag(int mask) override { this->mFlags |= mask; }
    void ClearKeysFlag(int mask) override { this->mFlags &= ~mask; }
    int GetType() const override { return int(uint32_t(this->mFlags) >> 24); }

    // AnimationValueInterfaceBase
    float GetMinTime() override { return mSamples.mSize > 0 ? mSamples.mpStorage[0].mTime : 1000000.0f; }
    float GetMaxTime() override { return mSamples.mSize > 0 ? mSamples.mpStorage[mSamples.mSize - 1].mTime : 0.0f; }
    bool IsPoseValue() const override { return mSamples.mSize <= 1; }
    bool IsEmptyValue() const override { return mSamples.mSize == 0; }
    bool CanSerializeOut() const override { return true; }
    void ComputeValue(void* pComputedValue, float time, float) final
    {
        const Keys keys{mSamples.mpStorage, mSamples.mSize};
        T result = KeyTrackFamily<T>::Empty();
        const float contribution = EvaluateKeyTrack<T>(keys, time, result);
        AnimMixerOutputValue<T>(static_cast<ComputedValue<T>*>(pComputedValue), this->TestFlag(kAnimValue_Additive),
                                result, contribution);
    }
    // The hint is used only while the keys are as SetRecipTimes last found them ascending. Both
    // evaluations are final, so that no track answers the two differently.
    void ComputeValueNear(void* pComputedValue, float time, float, int& keyHint) final
    {
        const Keys keys{mSamples.mpStorage, mSamples.mSize};
        T result = KeyTrackFamily<T>::Empty();
        const float contribution =
            EvaluateKeyTrack<T>(keys, time, result, mSamples.mSize == mAscendingCount ? &keyHint : nullptr);
        AnimMixerOutputValue<T>(static_cast<ComputedValue<T>*>(pComputedValue), this->TestFlag(kAnimValue_Additive),
                                result, contribution);
    }

    // Both faces.
    const MetaClassDescription* GetMetaClassDescription() const override
    {
        return MetaClassDescription_Typed<KeyframedValue>::GetMetaClassDescription();
    }
    void* GetMetaClassObjPointer() const override { return const_cast<KeyframedValue*>(this); }

    // Sets the reciprocal span of every key from the key times, and notes whether the times
    // ascend. Whoever changes keys calls it again.
    void SetRecipTimes()
    {
        mAscendingCount = mSamples.mSize;
        for (int i = 0; i < mSamples.mSize; ++i) {
            Sample& key = mSamples.mpStorage[i];
            if (i + 1 < mSamples.mSize) {
                const float span = mSamples.mpStorage[i + 1].mTime - key.mTime;
                key.mRecipTimeToNextSample = span > 0.0001f ? 1.0f / span : 0.0f;
                if (!(mSamples.mpStorage[i + 1].mTime >= key.mTime))
                    mAscendingCount = -1;
            } else {
                key.mRecipTimeToNextSample = 1.0f;
            }
        }
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    T mMinVal = AnimValueDefault<T>();
    T mMaxVal = AnimValueDefault<T>();
    DCArray<Sample> mSamples;

private:
    // The keys as the evaluation reads them.
    struct Keys {
        const Sample* mpKeys;
        int mCount;
        int Count() const { return mCount; }
        float Time(int i) const { return mpKeys[i].mTime; }
        const T& Value(int i) const { return mpKeys[i].mValue; }
        int Mode(int i) const { return mpKeys[i].mTangentMode; }
        float Param(int lo, float time) const { return (time - mpKeys[lo].mTime) * mpKeys[lo].mRecipTimeToNextSample; }
        void Prefetch(int i) const { __builtin_prefetch(&mpKeys[i].mTime); }
    };

    bool ReadCompact(MetaStream* stream);

    // The key count when SetRecipTimes last found the key times ascending (never descending, no
    // NaN); -1 when it did not.
    int mAscendingCount = -1;
};

template <class T>
const MetaClassDescription* AnimatedValueInterface<T>::GetValueClassDescription()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

template <class T>
const MetaClassDescription* AnimatedValueInterface<T>::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<AnimatedValueInterface<T>>::GetMetaClassDescription();
}

template <class T>
void AnimatedValueInterface<T>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    MetaAddBaseClass<AnimatedValueInterface<T>, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                             "Baseclass_AnimationValueInterfaceBase");
}

template <class T>
void KeyframedValue<T>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sValueFace, sKeysFace, sMin, sMax, sSamples;
    static MetaOperationDescription sSerialize;
    MetaAddBaseClass<KeyframedValue, AnimatedValueInterface<T>>(pDesc, &sValueFace,
                                                                "Baseclass_AnimatedValueInterface<T>");
    MetaAddBaseClass<KeyframedValue, KeyframedValueInterface>(pDesc, &sKeysFace, "Baseclass_KeyframedValueInterface");
    ZQ_META_MEMBER(pDesc, sMin, KeyframedValue, mMinVal, 0);
    ZQ_META_MEMBER(pDesc, sMax, KeyframedValue, mMaxVal, 0);
    ZQ_META_MEMBER(pDesc, sSamples, KeyframedValue, mSamples, 0);
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &KeyframedValue::MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

// The keyframed-value serializer.
template <class T>
MetaOpResult KeyframedValue<T>::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                        const MetaMemberDescription* pContextDescription,
                                                        void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    KeyframedValue* track = static_cast<KeyframedValue*>(pObj);
    if (!stream || !track)
        return eMetaOp_Fail;
    const MetaClassDescription* own = MetaClassDescription_Typed<KeyframedValue>::GetMetaClassDescription();
    const MetaStream::MetaVersionInfo* entry = stream->IsRead() ? stream->GetStreamVersion(own) : nullptr;
    const SerializedVersionInfo* version = SerializedVersionInfo::RetrieveCompiledVersionInfo(own);
    if (!entry || !version || entry->mVersionCrc != version->mVersionCrc) {
        const MetaOpResult result =
            Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
        if (stream->IsRead() && result == eMetaOp_Succeed)
            track->SetRecipTimes();
        return result;
    }
    return track->ReadCompact(stream) ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T>
bool KeyframedValue<T>::ReadCompact(MetaStream* stream)
{
    const bool blocks = stream->GetFile() && stream->GetFile()->HasBlocking();
    const MetaClassDescription* valueClass = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    const bool valueBlocks = blocks && !(valueClass->mClassFlags & kMetaClass_NoBlocking);
    // The layout is fixed, so a block's length word says nothing the reader needs: it is read
    // and not used.
    auto skipWord = [&]() {
        int32_t unused = 0;
        stream->serialize_int32(unused);
    };
    auto readValue = [&](T& value) {
        if (valueBlocks)
            skipWord();
        if (!stream->IsBad())
            PerformMetaOperation(&value, valueClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream);
    };

    if (blocks) {
        skipWord();
        skipWord();
    }
    PerformMetaSerialize<Symbol>(stream, &this->mName);
    int32_t flags = 0;
    stream->serialize_int32(flags);
    this->mFlags = flags;
    readValue(mMinVal);
    readValue(mMaxVal);

    if (blocks)
        skipWord();
    int32_t count = 0;
    stream->serialize_int32(count);
    // time, interpolation byte, tangent mode, the value's block and its smallest form
    const int keyBytes = 9 + (valueBlocks ? 4 : 0) + ContainerMeta::MinimumStreamedBytes(valueClass, stream);
    if (count > 0 && !stream->IsBad() && stream->CheckElementCount(count, keyBytes)) {
        mSamples.Clear(0);
        mSamples.AllocateElements(count);
        if (mSamples.mSize != count) {
            ConsoleBase::Log(0) << "KeyframedValue: no memory for " << count << " keys.\n";
            mSamples.Clear(0);
            stream->mErrorFlags |= MetaStream::kErrorBad;
        }
        for (int i = 0; i < mSamples.mSize && !stream->IsBad(); ++i) {
            Sample& key = mSamples.mpStorage[i];
            stream->serialize_float(key.mTime);
            uint8_t interpolate = 0;
            stream->serialize_uint8(interpolate);
            key.mbInterpolateToNextKey = interpolate == '1';
            int32_t mode = 0;
            stream->serialize_int32(mode);
            key.mTangentMode = mode;
            readValue(key.mValue);
        }
        SetRecipTimes();
    }
    return !stream->IsBad();
}

template <class T>
struct MetaClassName<KeyframedValue<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("KeyframedValue");
        builder.template Arg<T>();
        builder.End();
    }
};

template <class T>
struct MetaClassName<KeyframedValueSample<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("KeyframedValue");
        builder.template Arg<T>();
        builder.End();
        builder.Add("::Sample");
    }
};
