/*
 * Wraps a Transform animation value and re-bases its output onto another value's additive
 * transform. Initialize must run before ComputeValue: it binds both values, keeps the given
 * controller's parent for timing, and samples the wrapped value at time 0 as the rest pose.
 * ComputeValue evaluates the wrapped value and, when the blocking value is usable, sets the result
 * to the blocking additive transform times the wrapped pose taken relative to that rest.
 */
#include "animated_values/BlockingValue.h"

#include "animated_values/ComputedValue.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"

BlockingValue::~BlockingValue()
{
    mpBlockingController = nullptr;
    mpWrappedValue = nullptr;
    mpBlockingValue = nullptr;
}

void BlockingValue::Initialize(AnimationValueInterfaceBase* wrapped, AnimationValueInterfaceBase* blocking,
                               AnimationValueInterfaceBase*, Ptr<PlaybackController> controller)
{
    mpWrappedValue = wrapped;
    mpBlockingValue = blocking;
    // A null controller, or one without a parent, leaves this null, and ComputeValue then returns
    // the wrapped result unchanged.
    mpBlockingController = controller ? controller->GetParent() : nullptr;
    if (!wrapped)
        return;
    mName = wrapped->mName;
    mFlags |= wrapped->mFlags;
    ComputedValue<Transform> rest;
    wrapped->ComputeValue(&rest, 0.0f, 1.0f);
    mRestTransform = rest.mValue;
}

const MetaClassDescription* BlockingValue::GetValueClassDescription()
{
    return MetaClassDescription_Typed<Transform>::GetMetaClassDescription();
}

void BlockingValue::ComputeValue(void* pComputedValue, float time, float contribution)
{
    ComputedValue<Transform>* out = static_cast<ComputedValue<Transform>*>(pComputedValue);
    if (!out)
        return;
    if (mpWrappedValue)
        mpWrappedValue->ComputeValue(out, time, contribution);
    if (!mpBlockingValue || mpBlockingValue->TestFlag(kAnimValue_Disabled) || mpBlockingValue->IsEmptyValue())
        return;
    // Without the chore's controller there is no time to evaluate the blocking value at.
    if (!mpBlockingController)
        return;
    ComputedValue<Transform> base;
    // Sampled at the controller's time, not at the caller's `time`.
    mpBlockingValue->ComputeValue(&base, mpBlockingController->GetTime(), contribution);
    // Only mValue changes, so the wrapped contribution and additive part stay. For example, when
    // the wrapped pose equals the rest pose, the output is the blocking additive transform alone.
    out->mValue = base.mAdditiveValue * (out->mValue / mRestTransform);
}

const MetaClassDescription* BlockingValue::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<BlockingValue>::GetMetaClassDescription();
}

void BlockingValue::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    MetaAddBaseClass<BlockingValue, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                 "Baseclass_AnimationValueInterfaceBase");
}
