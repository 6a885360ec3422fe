/*
 * Implements gestures and palettes: their meta descriptions, their copying, and a stream form in
 * which a palette's described members are followed by a resource count and then each resource. A
 * palette owns its ActingResource objects through Ptr entries whose reference counting does
 * nothing, so the copy constructor, the destructor, RemoveResource and DuplicateSelf create or
 * delete them by hand. Each resource's runtime property parent is set to its palette's overridable
 * values in AddResource, in the copy constructor and again after each stream pass, so a gesture
 * inherits whatever its own part does not override. Resource loading walks each gesture's
 * animation or chore.
 */
#include "acting/ActingPalette.h"

#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/NamedEnumOps.h"
#include "meta/stream/MetaStream.h"

// --- ActingResource --------------------------------------------------------------------------------

MetaClassDescription* ActingResource::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ActingResource>::GetMetaClassDescription();
}

// The base copies the overridable part under newParent; only the animation or chore reference is
// copied here.
void ActingResource::DuplicateSelf(ActingResource& destination, Handle<PropertySet> newParent) const
{
    ActingOverridablePropOwner::DuplicateSelf(destination, newParent);
    destination.mResource = mResource;
}

// Two descriptions, the owner base and mResource; the array is static because the description
// keeps pointers into it.
void ActingResource::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    MetaAddBaseClass<ActingResource, ActingOverridablePropOwner>(pDesc, &m[0], "Baseclass_ActingOverridablePropOwner");
    ZQ_META_MEMBER(pDesc, m[1], ActingResource, mResource, 0);
}

// --- ActingPalette ----------------------------------------------------------------------------------

namespace {

// Name and value pairs matching the constants 1 to 3 and 1 to 2 of the two enums; the counts 3 and
// 2 given to NamedEnumOps below must match these arrays' lengths.
const MetaEnumName kActiveDuringNames[] = {{"always", 1}, {"talking", 2}, {"listening", 3}};
const MetaEnumName kEndRelativeToNames[] = {{"beginning", 1}, {"end", 2}};

constexpr char kActiveDuringName[] = "EnumActiveDuring";
constexpr char kEndRelativeToName[] = "EnumEndRelativeTo";
typedef NamedEnumOps<ActingPalette::EnumActiveDuring, kActiveDuringNames, 3, kActiveDuringName> ActiveDuringOps;
typedef NamedEnumOps<ActingPalette::EnumEndRelativeTo, kEndRelativeToNames, 2, kEndRelativeToName> EndRelativeToOps;

// A stored resource takes at least its owner's marker and flags.
constexpr int kMinResourceBytes = 8;

}  // namespace

void ActingPalette::EnumActiveDuring::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    ActiveDuringOps::Describe(pDesc);
}

void ActingPalette::EnumEndRelativeTo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    EndRelativeToOps::Describe(pDesc);
}

// Init runs after the member initialisers, so a default-constructed palette is in group -1.
ActingPalette::ActingPalette() { Init(); }

// ActingPaletteClass::AddPalette passes its default group id here.
ActingPalette::ActingPalette(int groupMembershipUID) : mGroupMembershipUID(groupMembershipUID) { Init(); }

ActingPalette::ActingPalette(const ActingPalette& other)
    : ActingOverridablePropOwner(other), UID::Owner(other), mName(other.mName), mActiveDuring(other.mActiveDuring),
      mTimeBetweenActions(other.mTimeBetweenActions), mFirstActionDelayRange(other.mFirstActionDelayRange),
      mSpilloutBufPreRange(other.mSpilloutBufPreRange), mSpilloutBufPostRange(other.mSpilloutBufPostRange),
      mGroupMembershipUID(other.mGroupMembershipUID), mFlags(other.mFlags), mFirstActionEndRel(other.mFirstActionEndRel)
{
    // Each palette deletes its own resources: the copy gets resources of its own.
    for (int i = 0; i < other.mResourcePtrs.mSize; ++i) {
        // The resource is copy-constructed and then reparented, so whatever parent the copy
        // carried over is replaced by this palette's values.
        ActingResource* copy = new ActingResource(*other.mResourcePtrs[i]);
        copy->SetRuntimePropertyParent(GetOverridableValuesHandle());
        mResourcePtrs.Push_Back(Ptr<ActingResource>(copy));
    }
}

// Each resource is deleted here because its Ptr keeps no count; a resource pointer taken from this
// palette is invalid afterwards.
ActingPalette::~ActingPalette()
{
    for (int i = 0; i < mResourcePtrs.mSize; ++i)
        delete mResourcePtrs[i].Get();
    mResourcePtrs.Clear();
}

MetaClassDescription* ActingPalette::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ActingPalette>::GetMetaClassDescription();
}

// Not called by the copy constructor, so copies keep their source's values; the 0.0 fallbacks make
// the first-action delay run from 0 to 0 when neither preference is set.
void ActingPalette::Init()
{
    mName = "please enter palette name";
    mActiveDuring.mVal = EnumActiveDuring::eTalking;
    mTimeBetweenActions = TRange<float>(2.0f, 10.0f);
    mFirstActionDelayRange = TRange<float>(Acting::GetPreference(Acting::kTalkingDefaultMinInitialDelayKey, 0.0f),
                                           Acting::GetPreference(Acting::kTalkingDefaultMaxInitialDelayKey, 0.0f));
    mSpilloutBufPreRange = TRange<float>();
    mSpilloutBufPostRange = TRange<float>();
    mFirstActionEndRel.mVal = EnumEndRelativeTo::eBeginning;
}

// The palette keeps ownership of the returned resource; a stream read passes an empty name and
// fills the resource afterwards.
ActingResource* ActingPalette::AddResource(const String& name)
{
    ActingResource* resource = new ActingResource(GetOverridableValuesHandle());
    mResourcePtrs.Push_Back(Ptr<ActingResource>(resource));
    resource->mResource.SetFileName(name);
    return resource;
}

// The index moves on only when nothing was removed, because Remove shifts the next entry into slot
// i; with names A, a, B and name "A", the first two are deleted and B stays.
void ActingPalette::RemoveResource(const String& name)
{
    for (int i = 0; i < mResourcePtrs.mSize;) {
        ActingResource* resource = mResourcePtrs[i].Get();
        if (resource->mResource.GetName().IsEquivalentTo(name)) {
            mResourcePtrs.Remove(i);
            delete resource;
        } else {
            ++i;
        }
    }
}

// Copies member by member, not by assignment, so destination's flags and its own resource pointers
// are not overwritten by this palette's.
void ActingPalette::DuplicateSelf(ActingPalette& destination, UID::Generator& generator,
                                  Handle<PropertySet> newParent) const
{
    ActingOverridablePropOwner::DuplicateSelf(destination, newParent);
    // The destination gets a fresh id from the given generator rather than this palette's id.
    destination.miUniqueID = generator.GetNextUniqueID(true);
    destination.mName = mName;
    destination.mTimeBetweenActions = mTimeBetweenActions;
    destination.mFirstActionDelayRange = mFirstActionDelayRange;
    destination.mSpilloutBufPreRange = mSpilloutBufPreRange;
    destination.mSpilloutBufPostRange = mSpilloutBufPostRange;
    destination.mFirstActionEndRel = mFirstActionEndRel;
    destination.mActiveDuring = mActiveDuring;
    destination.mGroupMembershipUID = mGroupMembershipUID;
    // The destination's old resources are deleted one at a time from the front before the copies
    // are added.
    while (destination.mResourcePtrs.mSize > 0) {
        ActingResource* first = destination.mResourcePtrs[0].Get();
        destination.mResourcePtrs.Remove(0);
        delete first;
    }
    for (int i = 0; i < mResourcePtrs.mSize; ++i) {
        const ActingResource& source = *mResourcePtrs[i];
        // AddResource sets the name and the parent; the resource's DuplicateSelf then copies its
        // overrides under destination's values.
        ActingResource* copy = destination.AddResource(source.mResource.GetName());
        source.DuplicateSelf(*copy, destination.GetOverridableValuesHandle());
    }
}

// The default operation streams the described members and skips mResourcePtrs, which is marked not
// serialized; the resources follow by hand as a 32-bit count and then each resource's members.
MetaOpResult ActingPalette::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    ActingPalette* palette = static_cast<ActingPalette*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!palette || !stream)
        return eMetaOp_Fail;
    // eStreamed is set before writing so the stored flags carry it, and set again afterwards so a
    // palette read from flags that lack it has it too.
    if (stream->IsWrite())
        palette->mFlags.mFlags |= eStreamed;
    Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream);
    palette->mFlags.mFlags |= eStreamed;

    MetaClassDescription* resourceClass = MetaClassDescription_Typed<ActingResource>::GetMetaClassDescription();
    // On write the count is the current size; on read serialize_int32 replaces it with the stored
    // value.
    int32_t count = palette->mResourcePtrs.mSize;
    stream->serialize_int32(count);
    if (stream->IsRead()) {
        // A negative count is refused before anything is allocated, and so is one needing more
        // than count × 8 bytes beyond what the stream has left, such as 1000 resources with 100
        // bytes remaining.
        if (stream->IsBad() || count < 0 || !stream->CheckElementCount(count, kMinResourceBytes)) {
            ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": acting palette \"" << palette->mName
                                << "\" not read: its resources are cut short\n";
            return eMetaOp_Fail;
        }
        // Read resources are appended after any the palette already holds; the loop stops early
        // once the stream goes bad.
        for (int i = 0; i < count && !stream->IsBad(); ++i) {
            ActingResource* resource = palette->AddResource(String());
            Meta::MetaOperation_Serialize(resource, resourceClass, nullptr, stream);
        }
    } else {
        for (int i = 0; i < count; ++i)
            Meta::MetaOperation_Serialize(palette->mResourcePtrs[i].Get(), resourceClass, nullptr, stream);
    }
    // Every resource is reparented after either pass, so each one, including those just read,
    // inherits from the palette's current values.
    const Handle<PropertySet> values = palette->GetOverridableValuesHandle();
    for (int i = 0; i < palette->mResourcePtrs.mSize; ++i)
        palette->mResourcePtrs[i]->SetRuntimePropertyParent(values);
    return stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

// Loads every gesture's dependencies even after a failure, logging each failed gesture that has a
// name, and fails if any gesture failed.
MetaOpResult ActingPalette::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                                 const MetaMemberDescription*, void* pUserData)
{
    ActingPalette* palette = static_cast<ActingPalette*>(pObj);
    MetaClassDescription* resourceClass = MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    bool all = true;
    for (int i = 0; i < palette->mResourcePtrs.mSize; ++i) {
        AnimOrChore& resource = palette->mResourcePtrs[i]->mResource;
        if (PerformMetaOperation(&resource, resourceClass, nullptr, eMetaOpLoadDependantResources,
                                 Meta::MetaOperation_LoadDependantResources, pUserData) != eMetaOp_Succeed) {
            all = false;
            const String name = resource.GetName();
            if (!name.empty())
                ConsoleBase::Log(0) << "\"" << name << "\": Failed to load all dependant resources.\n";
        }
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Twelve descriptions cover two bases and ten members; the two static operations replace the
// default serialize and load for this class.
void ActingPalette::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[12];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sLoad = {eMetaOpLoadDependantResources, &MetaOperation_LoadDependentResources,
                                             nullptr};
    MetaAddBaseClass<ActingPalette, ActingOverridablePropOwner>(pDesc, &m[0], "Baseclass_ActingOverridablePropOwner");
    MetaAddBaseClass<ActingPalette, UID::Owner>(pDesc, &m[1], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[2], ActingPalette, mName, 0);
    ZQ_META_MEMBER(pDesc, m[3], ActingPalette, mActiveDuring, 0);
    ZQ_META_MEMBER(pDesc, m[4], ActingPalette, mTimeBetweenActions, 0);
    ZQ_META_MEMBER(pDesc, m[5], ActingPalette, mFirstActionDelayRange, 0);
    ZQ_META_MEMBER(pDesc, m[6], ActingPalette, mSpilloutBufPreRange, 0);
    ZQ_META_MEMBER(pDesc, m[7], ActingPalette, mSpilloutBufPostRange, 0);
    ZQ_META_MEMBER(pDesc, m[8], ActingPalette, mResourcePtrs, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[9], ActingPalette, mGroupMembershipUID, 0);
    ZQ_META_MEMBER(pDesc, m[10], ActingPalette, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[11], ActingPalette, mFirstActionEndRel, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sLoad);
}
