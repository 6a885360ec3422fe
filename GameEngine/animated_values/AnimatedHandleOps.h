#pragma once
// What the animated values add to the description of a resource handle Handle<R>: the
// CreateComputedValue operation (48), which makes a ComputedValueDerived<Handle<R>>, and the
// CreateAnimMixer operation (7), which asks the animation subsystem (AnimationMixerServices) for a mixer
// of handles. Handles are described in the resources layer, below this one, so the type
// registration installs both here, once R exists. Every handle class but Handle<LanguageRes>
// gets operation 7.
//
// Operation 7's argument is an AnimationMixerCreateInfo: for type 0 the factory's mixer, for any
// other type null, answer 1; without mixers the answer is 0 and no mixer is made.

#include "animated_values/AnimationMixerServices.h"
#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

template <class T>
struct MetaOperations;

template <class R>
struct MetaOperations<Handle<R>> {
    // Installs operation 7 on the description of Handle<R>; the first record installed stays.
    static void Install()
    {
        static MetaOperationDescription sCreateAnimMixer = {eMetaOpCreateAnimMixer, &CreateAnimMixer, nullptr};
        MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription()->InstallSpecializedMetaOperation(
            &sCreateAnimMixer);
    }

    // Installs operation 48 on the description of Handle<R>.
    static void InstallCreateComputedValue()
    {
        static MetaOperationDescription sCreateComputedValue = {
            eMetaOpCreateComputedValue, &MetaOperation_CreateComputedValueOf<Handle<R>>, nullptr};
        MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription()->InstallSpecializedMetaOperation(
            &sCreateComputedValue);
    }

    static MetaOpResult CreateAnimMixer(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                        void* pUserData)
    {
        AnimationMixerCreateInfo* info = static_cast<AnimationMixerCreateInfo*>(pUserData);
        if (!info || !AnimationMixerServices::Get().HasMixers())
            return eMetaOp_Fail;
        info->mpMixer = CreateAnimationMixer(info->mType);
        return eMetaOp_Succeed;
    }

    static AnimationMixerBase* CreateAnimationMixer(AnimationMixerType type)
    {
        AnimationMixerServices& mixers = AnimationMixerServices::Get();
        if (type != 0 || !mixers.HasMixers())
            return nullptr;
        return mixers.CreateMixer(MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription());
    }
};
