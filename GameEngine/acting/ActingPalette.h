#pragma once
// ActingPalette: one set of gestures of a palette class (a mood) for one situation: when it is
// active (always, while talking, while listening), the time between two actions, the delay of the
// first and the point it counts from, spill-out ranges, the palette group it belongs to, and its
// gestures. Each gesture is an ActingResource: an animation or chore with overridable values of
// its own, inheriting from its palette's (acting/Acting.h).
//
// A palette owns its resources. Its stream is the described members and then the resources, a
// count and each resource's members; nothing plays a palette yet.

#include "acting/Acting.h"
#include "animation/AnimOrChore.h"
#include "core/containers/DCArray.h"
#include "core/debug/UID.h"
#include "meta/description/MetaClassDescription_Typed.h"

class ActingResource : public ActingOverridablePropOwner {
public:
    ActingResource() = default;
    explicit ActingResource(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}
    ActingResource(const ActingResource& other) = default;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<ActingResource*>(this); }

    // The owner part into `destination` under `newParent`, then the animation or chore.
    void DuplicateSelf(ActingResource& destination, Handle<PropertySet> newParent) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    AnimOrChore mResource;
};
ZQ_META_CLASS_NAME(ActingResource);

// Gestures live in their palette; nothing else counts references to them.
inline void PtrModifyRefCount(ActingResource*, int) {}

class ActingPalette : public ActingOverridablePropOwner, public UID::Owner {
public:
    class EnumActiveDuring : public EnumBase {
    public:
        enum { eAlways = 1, eTalking = 2, eListening = 3 };
        EnumActiveDuring(int value = eTalking) : mVal(value) {}
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mVal;
    };
    class EnumEndRelativeTo : public EnumBase {
    public:
        enum { eBeginning = 1, eEnd = 2 };
        EnumEndRelativeTo(int value = eBeginning) : mVal(value) {}
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mVal;
    };
    enum { eStreamed = 1 };  // mFlags: set on every palette written or read

    ActingPalette();
    explicit ActingPalette(int groupMembershipUID);
    // Copies every member; the resources are copied too (each palette owns its own).
    ActingPalette(const ActingPalette& other);
    ActingPalette& operator=(const ActingPalette&) = delete;
    ~ActingPalette() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<ActingPalette*>(this); }

    // The defaults of a new palette (the first-action delay from the preferences); flags and
    // resources stay.
    void Init();
    // A new resource naming `name`, inheriting from this palette's values, appended.
    ActingResource* AddResource(const String& name);
    // Deletes every resource whose name equals `name` ignoring case.
    void RemoveResource(const String& name);
    // Copies this palette into `destination` (a new id from `generator`, its own flags kept, its
    // resources replaced by copies) under `newParent`.
    void DuplicateSelf(ActingPalette& destination, UID::Generator& generator, Handle<PropertySet> newParent) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);

    String mName;
    EnumActiveDuring mActiveDuring;
    TRange<float> mTimeBetweenActions;
    TRange<float> mFirstActionDelayRange;
    TRange<float> mSpilloutBufPreRange;
    TRange<float> mSpilloutBufPostRange;
    DCArray<Ptr<ActingResource>> mResourcePtrs;  // owned
    int mGroupMembershipUID = -1;
    Flags mFlags;
    EnumEndRelativeTo mFirstActionEndRel;
};
ZQ_META_CLASS_NAME(ActingPalette);
ZQ_META_CLASS_NAME_AS(ActingPalette::EnumActiveDuring, "ActingPalette::EnumActiveDuring");
ZQ_META_CLASS_NAME_AS(ActingPalette::EnumEndRelativeTo, "ActingPalette::EnumEndRelativeTo");

inline void PtrModifyRefCount(ActingPalette*, int) {}
