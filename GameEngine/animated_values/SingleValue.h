#pragma once
// SingleValue<T>: a constant, one value of T that holds at every time (an animation's pose
// value for a target that does not change).
//
// Its description has the one member "Baseclass_AnimationValueInterfaceBase", so its version
// checksum covers the name and flags, but what it streams is the value alone, through T's own
// Serialize operation: the animation that holds it stores the name and flags. The Serialize
// operation passes on the value's result, so a value that could not be read is a failure.
//
// ComputeValue ignores time and contribution: the value goes to the value part with
// contribution 1, or, for an additive value (flag 0x10000), to the additive part with
// contribution 0 (AnimMixerOutputValue: a transform fills both of its weights).

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <type_traits>

template <class T>
class SingleValue : public AnimationValueInterfaceBase {
public:
    SingleValue() = default;
    explicit SingleValue(const T& value) : mValue(value) {}
    SingleValue(const SingleValue&) = default;
    SingleValue& operator=(const SingleValue&) = default;
    ~SingleValue() override = default;

    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void ComputeValue(void* pComputedValue, float, float) override
    {
        AnimMixerOutputValue<T>(static_cast<ComputedValue<T>*>(pComputedValue), TestFlag(kAnimValue_Additive), mValue,
                                1.0f);
    }
    bool IsPoseValue() const override { return true; }
    bool CanSerializeOut() const override { return true; }
    const MetaClassDescription* GetMetaClassDescription() const override
    {
        return MetaClassDescription_Typed<SingleValue>::GetMetaClassDescription();
    }
    void* GetMetaClassObjPointer() const override { return const_cast<SingleValue*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase;
        static MetaOperationDescription sSerialize;
        MetaAddBaseClass<SingleValue, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                   "Baseclass_AnimationValueInterfaceBase");
        sSerialize.mId = eMetaOpSerialize;
        sSerialize.mpOpFn = &SingleValue::MetaOperation_Serialize;
        pDesc->InstallSpecializedMetaOperation(&sSerialize);
    }

    // The value alone, in the stream's direction.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
    {
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (!pObj || !stream)
            return eMetaOp_Fail;
        bool ok = PerformMetaSerialize<T>(stream, &static_cast<SingleValue*>(pObj)->mValue);
        if (stream->IsRead() && stream->IsBad())
            ok = false;  // data that ran out, whatever the value's handler said
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    T mValue = AnimValueDefault<T>();
};

template <class T>
struct MetaClassName<SingleValue<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("SingleValue");
        builder.template Arg<T>();
        builder.End();
    }
};
