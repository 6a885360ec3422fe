#pragma once
// BlockingValue: a Transform value that wraps another one and re-bases its result onto the
// additive transform of a third value, the blocking value, evaluated at the current time of a
// controller. The wrapped track so contributes only its motion relative to its own first frame,
// placed on the base the blocking track gives. Chores put one in place of an agent's mover value
// when their control animation carries a blocking track.
//
// The controller is the parent of the one handed to Initialize (the chore's controller), counted
// while the value lives; the wrapped and blocking values are neither owned nor counted and must
// outlive it. Without a parent controller there is no time for the blocking value, and the result
// is the wrapped value's. Made on the engine heap; evaluation allocates nothing. Main thread only.

#include "animated_values/AnimationValueInterface.h"
#include "core/math/Transform.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;
class PlaybackController;

class BlockingValue : public AnimationValueInterfaceBase {
public:
    BlockingValue() = default;
    // Copies every field; the copy counts one more reference on the controller.
    BlockingValue(const BlockingValue& other) = default;
    BlockingValue& operator=(const BlockingValue&) = delete;
    // Lets the controller go; the values are not deleted.
    ~BlockingValue() override;

    // Binds the wrapped and blocking values and the parent of `controller`; takes the wrapped
    // value's name and ORs in its flags; keeps the wrapped transform at time 0 as the rest
    // transform. The third value is accepted and not used.
    void Initialize(AnimationValueInterfaceBase* wrapped, AnimationValueInterfaceBase* blocking,
                    AnimationValueInterfaceBase* unused, Ptr<PlaybackController> controller);

    const MetaClassDescription* GetValueClassDescription() override;
    // out: a ComputedValue<Transform>. The wrapped result, whose value then becomes the blocking
    // value's additive transform times (the wrapped transform relative to the rest transform).
    void ComputeValue(void* pComputedValue, float time, float contribution) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<BlockingValue*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    AnimationValueInterfaceBase* mpWrappedValue = nullptr;
    AnimationValueInterfaceBase* mpBlockingValue = nullptr;
    Ptr<PlaybackController> mpBlockingController;
    Transform mRestTransform;
};

ZQ_META_CLASS_NAME(BlockingValue);
