#pragma once
// The idle system's numbers and the per-slot defaults kept in the preferences.
//
// Slots: 1 is the background slot, 2 to 11 are idle slots 1 to 10; any other number works as a
// slot but has no defaults. A change between idles is immediate, a linear fade or an eased fade;
// "use the defaults" and a time of -1 take the slot's settings, which live in the live
// preferences as IdleSlotDefaults values under one key per slot ("Idle Defaults: Background Slot",
// "Idle Defaults: Idle Slot 1" ... "Idle Defaults: Idle Slot 10"). Scripts change those values in
// place; the idle instances look them up afresh at every play and stop.
//
// IdleTransitionSettings stores its style through a described int (mTransitionStyleDummy): the
// stream and the editor see that member, the code uses mTransitionStyle.

#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

class MetaClassDescription;
class MetaMemberDescription;
class String;

class IdleConstants {
public:
    typedef int SlotT;
    enum : int {
        eSlotBackground = 1,
        eSlotIdle1 = 2,  // idle slot n is eSlotIdle1 + n - 1
        eSlotIdle10 = 11,
    };

    enum TransitionStyleT : int {
        eTransitionDefault = 1,  // the slot's default
        eTransitionImmediate = 2,
        eTransitionLinear = 3,
        eTransitionEase = 4,
    };

    static constexpr float kTransitionTimeUnspecified = -1.0f;
    static constexpr int kPriorityUnspecified = -99999;

    // The built-in defaults, used where a slot has none.
    static constexpr float kDefaultTransitionTime = 0.25f;
    static constexpr TransitionStyleT kDefaultTransitionStyle = eTransitionEase;
    static constexpr int kDefaultBasePriority = 100;

    // Whether `time` is the unspecified time -1 (within 1e-6).
    static bool IsUnspecifiedTime(float time) { return time >= -1.000001f && time <= -0.999999f; }
};

class IdleTransitionSettings {
public:
    float mTransitionTime = IdleConstants::kDefaultTransitionTime;
    IdleConstants::TransitionStyleT mTransitionStyle = IdleConstants::kDefaultTransitionStyle;
    int mTransitionStyleDummy = IdleConstants::kDefaultTransitionStyle;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData);
    static MetaOpResult MetaOperation_ObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData);
    // The editor's panels: nothing to add.
    static MetaOpResult MetaOperation_AddToPanel(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_AddToQPanel(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_AddToPropertyBrowser(void*, const MetaClassDescription*,
                                                           const MetaMemberDescription*, void*);
};

class IdleSlotDefaults {
public:
    IdleTransitionSettings mTransitionInDefault;   // an idle starting where nothing plays
    IdleTransitionSettings mTransitionDefault;     // an idle replacing another
    IdleTransitionSettings mTransitionOutDefault;  // idles stopping
    int mBasePriority = IdleConstants::kDefaultBasePriority;
    Symbol mSlotFriendlyName;

    // Every setting "not set": styles 1, times -1, priority -99999.
    void SetToUninit();

    // The slot's value in the live preferences (parents searched); null without preferences, for a
    // slot without a key, or when the key is missing or holds another class.
    static const IdleSlotDefaults* FindDefaults(IdleConstants::SlotT slot);
    // The preference key of a slot with defaults (1 to 11), else null.
    static const String* GetSlotKey(IdleConstants::SlotT slot);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Scripts hold slot defaults in place: nothing to lock.
    static MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
};

ZQ_META_CLASS_NAME(IdleTransitionSettings);
ZQ_META_CLASS_NAME(IdleSlotDefaults);
