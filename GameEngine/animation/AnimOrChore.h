#pragma once
// AnimOrChore: a reference to an animation or a chore, chosen by the resource name's extension
// ("anm" or "chore", matched exactly). It holds two handles, at most one of them set, and can hold
// one lock on each record while its owner may play it (Lock; Clear releases it).
//
// A value type like any other: a member, a property value, a keyed, packed or constant animated
// value and a mixable one; it switches to a new value at half weight, as strings do. Two
// references are equal when their names are.
//
// Copies take both handles and start unlocked, so every lock is released exactly once, by the
// reference that took it. Main thread only.

#include "animated_values/AnimMixer.h"
#include "animated_values/KeyTrackEvaluation.h"
#include "animation/Animation.h"
#include "animation/Chore.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/Handle.h"

class AnimOrChore {
public:
    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {}
    AnimOrChore& operator=(const AnimOrChore& other);
    ~AnimOrChore() { Clear(); }

    // Clears, then refers to the name when its extension is a chore's or an animation's.
    void SetFileName(const String& name);
    // These leave the locked flag alone; a held lock moves to the new record.
    void SetAnimation(const Handle<Animation>& handle);
    void SetChore(const Handle<Chore>& handle);
    void Lock();
    void Clear();
    bool IsLocked() const { return mbLocked; }

    explicit operator bool() const { return mhAnim.HasObject() || mhChore.HasObject(); }
    bool operator!() const { return !bool(*this); }
    bool operator==(const AnimOrChore& other) const { return GetName() == other.GetName(); }
    bool operator!=(const AnimOrChore& other) const { return !(*this == other); }
    bool operator<(const AnimOrChore& other) const { return GetName() < other.GetName(); }

    String GetName() const;
    float GetLength() const;
    void* GetObjectPointer() const;
    const MetaClassDescription* GetObjectMetaClassDescription() const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_Equivalence(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;

private:
    void ChangeLocks(int delta);
    bool mbLocked = false;
};

ZQ_META_CLASS_NAME(AnimOrChore);

// Switches at half weight in mixers, keyed tracks and blends.
template <>
struct AnimThresholdValue<AnimOrChore> : std::true_type {
};
template <>
struct KeyTrackFamily<AnimOrChore> : KeyTrackSwitched<AnimOrChore> {
};
