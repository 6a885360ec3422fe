#pragma once
// The faces every animated value shares.
//
//   AnimationValueInterfaceBase   root of every value: the target's name, a flags word (its top
//                                 byte the value's type code) and evaluation into a computed value
//   AnimatedValueInterface<T>     the typed face of values of one value type T
//   KeyframedValueInterface       untyped access to the keys of a keyframe track
//   AnimationMixerBase            the mixers that blend several values for one target by their
//                                 controllers' priority and contribution (AnimationMixer.h)
//
// Evaluation never returns the value: ComputeValue fills a ComputedValue<T> (ComputedValue.h)
// that the caller folds into its result. GetBlendedValue<T> and GetComputedValue<T> evaluate a
// value whose T the caller knows (defined in ComputedValue.h).
//
// Values are made on the engine heap (their own operator new) or in an animation's value
// memory; the deleting destructor gives engine-heap values back. Ptr<AnimationValueInterfaceBase>
// counts nothing: the animation that read a value owns it.
//
// Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"

#include <cstddef>
#include <cstdint>

class AnimationMixerBase;
class AnimationValueSerializeContext;
class MetaClassDescription;
class MetaStream;
class PlaybackController;
class TransitionRemapper;

enum AnimationValueFlags : uint32_t {
    kAnimValue_Disabled = 0x1,             // mixers skip it
    kAnimValue_Property = 0x20,            // animates the agent's property named by the value
    kAnimValue_Style = 0x1000,             // routed to the agent's style
    kAnimValue_OwnedByMixer = 0x4000,      // the mixer entry holding it deletes it
    kAnimValue_MixerDirty = 0x8000,        // on a mixer: its entries are sorted again before use
    kAnimValue_Additive = 0x10000,         // evaluations write the additive part; on a mixer: it
                                           // holds an active partial entry
    kAnimValue_NotOwned = 0x20000,         // its animation never destroys it
    kAnimValue_MixerSkipPaused = 0x40000,  // on a mixer: entries of paused controllers are skipped
    kAnimValue_TypeShift = 24,             // bits 24 to 31: the type code
};

class AnimationValueInterfaceBase {
public:
    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase&) = default;
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = default;
    virtual ~AnimationValueInterfaceBase();

    virtual float GetMinTime();  // 10000: no keys to span
    virtual float GetMaxTime();  // 0
    virtual AnimationMixerBase* CastToMixer();
    virtual const MetaClassDescription* GetValueClassDescription() = 0;
    // Runs the Serialize operation on the concrete object with the context's stream; its result.
    virtual int SerializeIn(AnimationValueSerializeContext& context, int);
    // Whether the class's Serialize operation writes what SerializeIn reads back, so that an
    // animation can store the value: keyed tracks and single values. Packed tracks (their keys
    // live in the animation's key buffer), packed poses, mixers and values made at run time
    // answer false.
    virtual bool CanSerializeOut() const;
    // pComputedValue: the ComputedValue<T> of the value's type; time in seconds on the
    // controller's time line; contribution: the controller's weight, 0 to 1.
    virtual void ComputeValue(void* pComputedValue, float time, float contribution) = 0;
    // ComputeValue for a caller that evaluates the value again and again at nearby times (a mixer
    // entry): keyHint is the caller's own int, 0 at first, in which a keyframe track keeps the key
    // its last evaluation through that caller began its segment at, and looks there first. The
    // result is ComputeValue's, bit for bit. The default ignores the hint.
    virtual void ComputeValueNear(void* pComputedValue, float time, float contribution, int& keyHint)
    {
        (void)keyHint;
        ComputeValue(pComputedValue, time, contribution);
    }
    virtual void AddValue(PlaybackController* pController, Ptr<AnimationValueInterfaceBase> value, float weight,
                          Ptr<TransitionRemapper> remapper, float lower, float upper);
    virtual void RemoveValue(PlaybackController* pController);
    virtual bool IsPoseValue() const;
    virtual bool IsEmptyValue() const;
    // A value whose evaluation moves state of its own (a packed track's decoding position) gives
    // each mixer entry that plays it a copy on the engine heap to evaluate, so that agents playing
    // one animation at different times do not undo each other's decoding; null (the default) for
    // values evaluated as they are. The copy reads the same keys; the caller deletes it.
    virtual AnimationValueInterfaceBase* NewEvaluationCopy() const;
    virtual const MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const;

    template <class T>
    T GetBlendedValue(const T& base, float time);
    template <class T>
    T GetComputedValue(float time);

    bool TestFlag(uint32_t mask) const { return (uint32_t(mFlags) & mask) != 0; }
    int GetTypeCode() const { return int(uint32_t(mFlags) >> kAnimValue_TypeShift); }

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Symbol mName;
    int32_t mFlags = 0;
};

// Counts nothing: values belong to their animation.
inline void PtrModifyRefCount(AnimationValueInterfaceBase*, int) {}
// Counts nothing either: a remapper belongs to whoever made it.
inline void PtrModifyRefCount(TransitionRemapper*, int) {}

template <class T>
class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    const MetaClassDescription* GetValueClassDescription() override;
    // Leaves the computed value untouched; derived classes evaluate.
    void ComputeValue(void*, float, float) override {}
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<AnimatedValueInterface*>(this); }
    virtual void SetBlindValue(void*, const MetaClassDescription*, float, int) {}

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

// Untyped access to the keys of a keyframe track. The interface itself answers as a track
// without keys.
class KeyframedValueInterface {
public:
    virtual ~KeyframedValueInterface() = default;
    virtual Symbol GetKeysName() const;
    virtual int GetNumSamples();
    virtual void* GetSampleData(int index);
    virtual const MetaClassDescription* GetSampleDataMetaClassDescription();
    virtual void* GetSampleValue(int index);
    virtual const MetaClassDescription* GetSampleValueMetaClassDescription();
    virtual bool GetKeysFlag(int mask);
    virtual void SetKeysFlag(int mask);
    virtual void ClearKeysFlag(int mask);
    virtual int GetType() const;
    virtual const MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const;

    // Class flag 0x1: streams and version checksums skip it.
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

// The reading state of an animation's values: the stream, and the key buffer of a version-4 file
// (none for older files), from which the values take their key arrays. Allocate hands out the
// buffer piece by piece, each rounded up to 4 bytes, so only data of 4-byte alignment goes there;
// a piece that runs past the buffer's end is refused (null, with a console line), and the file with it.
class AnimationValueSerializeContext {
public:
    AnimationValueSerializeContext(MetaStream* pStream, void* pBuffer, int bufferSize)
        : mpStream(pStream), mpBlock(static_cast<char*>(pBuffer)), mBlockSize(pBuffer ? bufferSize : 0)
    {
    }

    // Before each value is read; nothing to do.
    void BeginValue() {}
    void* Allocate(int size);
    template <class T>
    T* AllocateArray(int count)
    {
        static_assert(alignof(T) <= 4, "the key buffer holds 4-byte aligned data only");
        return count < 0 || count > (0x7FFFFFFF / int(sizeof(T))) ? nullptr
                                                                  : static_cast<T*>(Allocate(count * int(sizeof(T))));
    }

    MetaStream* mpStream;
    char* mpBlock;
    int mBlockSize;
    int mUsed = 0;  // bytes handed out
};

class AnimationMixerValueInfo;

// A mixer: its entries (one per value and controller; AnimationMixer.h) in two intrusive lists,
// the active ones by descending controller priority (the last inserted first among equals) and
// the pending ones (inactive, or to be placed again at the next sort). A mixer may be a value of
// another mixer (mpParentMixer, counting nothing); a mixer is never a value of itself or of one
// of its own descendants. Evaluation is AnimationMixer<T>'s.
class AnimationMixerBase : public AnimationValueInterfaceBase {
public:
    static constexpr int kNoPartialPriority = 9999999;

    AnimationMixerBase() = default;
    // A copy starts empty: every entry belongs to one mixer and one controller.
    AnimationMixerBase(const AnimationMixerBase& other) : AnimationValueInterfaceBase(other) {}
    AnimationMixerBase& operator=(const AnimationMixerBase&) = delete;
    // Destroys every entry (each taken off its controller first) and forgets the parent.
    ~AnimationMixerBase() override;

    AnimationMixerBase* CastToMixer() override { return this; }
    // One entry of the value under the controller with the given weight; the remapper and the
    // bounds are accepted and not used. Never marks the mixer dirty, never looks for duplicates.
    void AddValue(PlaybackController* pController, Ptr<AnimationValueInterfaceBase> value, float weight,
                  Ptr<TransitionRemapper> remapper, float lower, float upper) override;
    // Every entry of the controller.
    void RemoveValue(PlaybackController* pController) override;

    // Rebuilds both lists and the additive state (run by evaluation when dirty).
    void SortValues();
    void InsertActiveValue(AnimationMixerValueInfo* entry);
    // Marks this mixer and every mixer above it.
    void SetDirty();
    // Sets or clears the additive flag; a change marks the parent dirty.
    void SetAdditive(bool additive);

    LinkedListBase<AnimationMixerValueInfo, 0> mPendingValues;
    LinkedListBase<AnimationMixerValueInfo, 0> mActiveValues;
    AnimationMixerBase* mpParentMixer = nullptr;
    int mLowestPartialPriority = kNoPartialPriority;
};
inline void PtrModifyRefCount(AnimationMixerBase*, int) {}

typedef int AnimationMixerType;  // 0: the ordinary mixer

// The argument of the CreateAnimMixer operation (7): the kind asked for, and the mixer made.
struct AnimationMixerCreateInfo {
    AnimationMixerType mType;
    AnimationMixerBase* mpMixer;
};

ZQ_META_CLASS_NAME(AnimationValueInterfaceBase);
ZQ_META_CLASS_NAME(KeyframedValueInterface);

template <class T>
struct MetaClassName<AnimatedValueInterface<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("AnimatedValueInterface");
        builder.template Arg<T>();
        builder.End();
    }
};
