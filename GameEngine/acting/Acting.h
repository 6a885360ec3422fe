#pragma once
// What the acting data shares: the keys of the acting system (preferences that seed defaults and
// tune idle transitions, and the overridable acting values), the value class of "Resource Groups",
// and ActingOverridablePropOwner, the base of every authored acting object.
//
// An owner (style guide, palette class, palette, palette resource) keeps the overridable values it
// sets itself in a property set of its own, made on first need; the set's one parent is the set of
// the owner one level up, so a value set on a style guide reaches every class, palette and resource
// below it that does not set its own:
//
//   guide.SetPriority(40);                   // the guide's own set
//   resource.SetRuntimePropertyParent(palette.GetOverridableValuesHandle());
//   resource.GetScaleRange();                 // found up the chain, own set first
//
// The stream of an owner is a marker word 0xBEEFF00D, its flags (bit 0: nothing stored) and, when
// it has values of its own, the set without its parent. Streams from before the marker hold the
// set alone, and are read as such.

#include "core/Flags.h"
#include "core/containers/Map.h"
#include "core/math/TRange.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class MetaClassDescription;
class MetaMemberDescription;

class Acting {
public:
    // Preference keys, each read with parent search from the fallback noted.
    static const Symbol kAnimFadeTimeDefKey;                     // float, 0.25
    static const Symbol kAnimPreDelayDefKey;                     // float, 0
    static const Symbol kAnimPostDelayDefKey;                    // float, 0
    static const Symbol kAnimPriorityDefKey;                     // int, 30
    static const Symbol kAnimScaleRangeDefKey;                   // TRange<float>, 1 to 1
    static const Symbol kContributionScaleRangeDefKey;           // TRange<float>, 1 to 1
    static const Symbol kTalkingDefaultMinInitialDelayKey;       // float, 0
    static const Symbol kTalkingDefaultMaxInitialDelayKey;       // float, 0
    static const Symbol kStyleIdleTransitionTimeKey;             // float, 0.5
    static const Symbol kStyleIdleTransitionInTimeOverrideKey;   // float, -1: no override
    static const Symbol kStyleIdleTransitionOutTimeOverrideKey;  // float, -1: no override
    static const Symbol kStyleBaseIdleTransitionTimeKey;         // float, 0.5 starting, 1.5 stopping
    static const Symbol kTalkingIdleTransitionTimeKey;           // float, 0.1
    // Keys named by the acting data and read by nothing in the engine.
    static const Symbol kProceduralLookAtBasePriorityKey, kProceduralLookPriorityIncrementKey,
        kProceduralLookAtFadeTimeKey, kProceduralLookAtStrengthKey, kActingCommandPauseDefaultLengthKey,
        kListeningDefaultMinInitialDelayKey, kAlwaysDefaultMinInitialDelayKey, kListeningDefaultMaxInitialDelayKey,
        kAlwaysDefaultMaxInitialDelayKey, kValidateEmbeddedCommandsKey, kValidateVoiceBeforeAutoActingKey,
        kIdleTransitionTimeOverrideKey, kApplyConflictToAllKey, kConflictActionKey;

    // The overridable values.
    static const Symbol kPriorityKey;           // int
    static const Symbol kFadeTimeKey;           // float
    static const Symbol kPreDelayKey;           // float
    static const Symbol kPostDelayKey;          // float
    static const Symbol kScaleRangeKey;         // TRange<float>
    static const Symbol kContributionRangeKey;  // TRange<float>
    static const Symbol kResourceGroupsKey;     // ResourceGroups

    // A runtime set of the acting system; nothing fills it yet. Shutdown releases it.
    static PropertySet* spRuntimeProps;
    static void Shutdown();

    // An object read from a stream was upgraded or repaired: asks for the stream to be written
    // back (MetaStream::SetWriteback) and counts the request.
    static void RequestWriteback();
    static int sWritebackRequests;

    // The preference `key` of the live preferences (parents searched), else `fallback`.
    template <class T>
    static T GetPreference(const Symbol& key, const T& fallback);
};

// The value of "Resource Groups": a weight per group name. Carried and stored; nothing reads it.
class ResourceGroups {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    Map<String, float> mGroups;
};
ZQ_META_CLASS_NAME(ResourceGroups);

// The load-dependent-resources operation on one object; when it fails and the object can name
// itself, the console line "\"<name>\": Failed to load all dependant resources.".
MetaOpResult ActingLoadDependentResources(void* pObject, MetaClassDescription* pClass, void* pUserData);

class ActingOverridablePropOwner {
public:
    enum { eNoOverridableValues = 1 };  // mSerializationFlags: nothing stored
    static constexpr uint32_t kMarker = 0xBEEFF00D;

    ActingOverridablePropOwner() = default;
    explicit ActingOverridablePropOwner(const Handle<PropertySet>& parent) : mhRuntimeParent(parent) {}
    // Takes the other's parent, and its own values when it has any.
    ActingOverridablePropOwner(const ActingOverridablePropOwner& other);
    // Takes the other's own values and keeps this owner's parent.
    ActingOverridablePropOwner& operator=(const ActingOverridablePropOwner& other);
    virtual ~ActingOverridablePropOwner();
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<ActingOverridablePropOwner*>(this); }

    void CreateOverridableValuesPropertySet();
    Handle<PropertySet> GetOverridableValuesHandle();
    // Replaces the parent of the own set (and the one a set made later gets).
    void SetRuntimePropertyParent(const Handle<PropertySet>& parent);
    // The seven overridable keys with their zero values, in the own set.
    void CreateKeys();

    void SetPriority(int priority);
    void SetFadeInOut(float seconds);
    void SetPreDelay(float seconds);
    void SetPostDelay(float seconds);
    // The range where the chain holds it (own set first), made in the own set as 0 to 0 when no
    // set of the chain does; writing through it changes the set that holds it.
    TRange<float>& GetScaleRange();
    TRange<float>& GetContributionRange();

    // `destination` takes this owner's own values. Its parent becomes `newParent` when that refers
    // to a loaded set, else the one parent its set or its own record had (none when several).
    void DuplicateSelf(ActingOverridablePropOwner& destination, Handle<PropertySet> newParent) const;

    PropertySet* GetOverridableValues() const { return mpOverridableValues; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    Flags mSerializationFlags;
    PropertySet* mpOverridableValues = nullptr;  // owned; from the property-set pool
    Handle<PropertySet> mhRuntimeParent;

private:
    template <class T>
    void SetOwnValue(const Symbol& key, const T& value);
    TRange<float>& GetRange(const Symbol& key);
    void DeleteOverridableValues();
};
ZQ_META_CLASS_NAME(ActingOverridablePropOwner);
