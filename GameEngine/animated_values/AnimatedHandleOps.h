#pragma once
// What the animated values add to the description of a resource handle Handle<R>: the
// CreateComputedValue operation (48), which makes a ComputedValueDerived<Handle<R>>, and the
// CreateAnimMixer operation (7), which makes a mixer of handles (AnimationMixer<Handle<R>>: the
// highest layer's handle wins whatever its weight). Handles are described in the resources layer,
// below this one, so the type registration installs both here, once R exists. Every handle class
// but Handle<LanguageRes> gets operation 7.
//
// Operation 7's argument is an AnimationMixerCreateInfo: for type 0 a new mixer, for any other
// type null, answer 1; without an argument the answer is 0.

#include "animated_values/AnimationMixer.h"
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
        return CreateAnimMixer_IntrinsicMetaOp<Handle<R>>::MetaOperation_CreateAnimMixer(nullptr, nullptr, nullptr,
                                                                                         pUserData);
    }
};
