// The root of the animated values, the keys interface, the serialize context and the mixer face.

#include "animated_values/AnimationValueInterface.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

// Out of line, so the vtable and the deleting destructor that gives engine-heap values back have
// one home.
AnimationValueInterfaceBase::~AnimationValueInterfaceBase() = default;

// Defaults for a value without keys: a minimum of 10000 above a maximum of 0, an empty time span.
float AnimationValueInterfaceBase::GetMinTime() { return 10000.0f; }
float AnimationValueInterfaceBase::GetMaxTime() { return 0.0f; }
// Only a mixer answers itself; every other value is not a mixer.
AnimationMixerBase* AnimationValueInterfaceBase::CastToMixer() { return nullptr; }
// Null: a mixer entry evaluates this value itself instead of a private copy.
AnimationValueInterfaceBase* AnimationValueInterfaceBase::NewEvaluationCopy() const { return nullptr; }
bool AnimationValueInterfaceBase::CanSerializeOut() const { return false; }

// The trailing int is ignored.
int AnimationValueInterfaceBase::SerializeIn(AnimationValueSerializeContext& context, int)
{
    // Both the object pointer and the description are virtual, so the concrete class's Serialize
    // runs over its own members, not just the base's.
    void* object = GetMetaClassObjPointer();
    const MetaClassDescription* desc = GetMetaClassDescription();
    // 1 when the operation succeeds, 0 on any other result.
    return PerformMetaOperation(object, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                context.mpStream) == eMetaOp_Succeed
               ? 1
               : 0;
}

// A plain value keeps no entries; only a mixer records the value, controller and weight.
void AnimationValueInterfaceBase::AddValue(PlaybackController*, Ptr<AnimationValueInterfaceBase>, float,
                                           Ptr<TransitionRemapper>, float, float)
{
}
void AnimationValueInterfaceBase::RemoveValue(PlaybackController*) {}
bool AnimationValueInterfaceBase::IsPoseValue() const { return false; }
bool AnimationValueInterfaceBase::IsEmptyValue() const { return false; }

const MetaClassDescription* AnimationValueInterfaceBase::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
}
void* AnimationValueInterfaceBase::GetMetaClassObjPointer() const
{
    return const_cast<AnimationValueInterfaceBase*>(this);
}

// Engine-heap values; operator delete hands them back to the same heap.
void* AnimationValueInterfaceBase::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void AnimationValueInterfaceBase::operator delete(void* p) { MacHeap::Free(p); }

void AnimationValueInterfaceBase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static so the descriptions outlive this call; the flags word travels whole, its top byte the
    // type code included.
    static MetaMemberDescription sName, sFlags;
    MetaAddMember<Symbol>(pDesc, &sName, "mName", ZQ_META_OFFSET(AnimationValueInterfaceBase, mName));
    MetaAddMember<int>(pDesc, &sFlags, "mFlags", ZQ_META_OFFSET(AnimationValueInterfaceBase, mFlags));
}

// --- keys interface ------------------------------------------------------------------------

Symbol KeyframedValueInterface::GetKeysName() const { return Symbol(); }
int KeyframedValueInterface::GetNumSamples() { return 0; }
void* KeyframedValueInterface::GetSampleData(int) { return nullptr; }
const MetaClassDescription* KeyframedValueInterface::GetSampleDataMetaClassDescription() { return nullptr; }
void* KeyframedValueInterface::GetSampleValue(int) { return nullptr; }
const MetaClassDescription* KeyframedValueInterface::GetSampleValueMetaClassDescription() { return nullptr; }
bool KeyframedValueInterface::GetKeysFlag(int) { return false; }
void KeyframedValueInterface::SetKeysFlag(int) {}
void KeyframedValueInterface::ClearKeysFlag(int) {}
int KeyframedValueInterface::GetType() const { return 0; }
const MetaClassDescription* KeyframedValueInterface::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<KeyframedValueInterface>::GetMetaClassDescription();
}
void* KeyframedValueInterface::GetMetaClassObjPointer() const { return const_cast<KeyframedValueInterface*>(this); }

void KeyframedValueInterface::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Only the class flag is set; no members are described.
    pDesc->mClassFlags |= kMetaClass_NotSerialized;
}

// --- serialize context -----------------------------------------------------------------------

void* AnimationValueSerializeContext::Allocate(int size)
{
    // Rounded in 64 bits so a size near the int limit cannot wrap; for example, 5 becomes 8 and 8
    // stays 8.
    const long long rounded = ((long long)size + 3) & ~3LL;
    // Refused for a negative size or no buffer (mBlockSize is 0 then); for example, with 16 bytes
    // and 12 used, a size of 5 needs 17 and is refused.
    if (size < 0 || !mpBlock || mUsed + (long long)size > mBlockSize) {
        ConsoleBase::Log(0) << "AnimationValueSerializeContext: " << size << " bytes do not fit in the key buffer ("
                            << (mBlockSize - mUsed) << " left).\n";
        return nullptr;
    }
    // Each piece starts where the last one ended, at a multiple of 4 from the buffer's start.
    void* piece = mpBlock + mUsed;
    mUsed += int(rounded);
    return piece;
}
