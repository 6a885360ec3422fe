/*
 * Defines the acting keys, a preference reader and the meta description of ResourceGroups, and
 * implements ActingOverridablePropOwner. An owner's values live in a PropertySet made on first
 * need, whose parent is the owner's mhRuntimeParent record. Creating, copying, duplicating and
 * re-parenting the set all keep the set's parent and that record in step. Serialization writes the
 * set with its parent detached and reattaches it afterwards, so a stream holds only the owner's
 * own values.
 */
#include "acting/Acting.h"

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <vector>

// These strings are the names values are stored and found under, so changing one changes which
// stored value the key reaches.
const Symbol Acting::kAnimFadeTimeDefKey("Auto-acted Animation Fade Time Default");
const Symbol Acting::kAnimPreDelayDefKey("Auto-acted Animation Pre-delay Default");
const Symbol Acting::kAnimPostDelayDefKey("Auto-acted Animation Post-delay Default");
const Symbol Acting::kAnimPriorityDefKey("Auto-acted Animation Priority Default");
const Symbol Acting::kAnimScaleRangeDefKey("Auto-acted Animation Scale Range Default");
const Symbol Acting::kContributionScaleRangeDefKey("Auto-acted Contribution Scale Range Default");
const Symbol Acting::kTalkingDefaultMinInitialDelayKey("Default min delay for first talking gesture");
const Symbol Acting::kTalkingDefaultMaxInitialDelayKey("Default max delay for first talking gesture");
const Symbol Acting::kStyleIdleTransitionTimeKey("Style Idle Transition Time");
const Symbol Acting::kStyleIdleTransitionInTimeOverrideKey("Style Idle Transition In Time Override");
const Symbol Acting::kStyleIdleTransitionOutTimeOverrideKey("Style Idle Transition Out Time Override");
const Symbol Acting::kStyleBaseIdleTransitionTimeKey("Style Base Idle Transition Time");
const Symbol Acting::kTalkingIdleTransitionTimeKey("Talking Idle Transition Time");
const Symbol Acting::kProceduralLookAtBasePriorityKey("Procedural Look At Base Priority");
const Symbol Acting::kProceduralLookPriorityIncrementKey("Procedural Look Priority Increment");
const Symbol Acting::kProceduralLookAtFadeTimeKey("Procedural Look At Fade Time");
const Symbol Acting::kProceduralLookAtStrengthKey("Procedural Look At Strength");
const Symbol Acting::kActingCommandPauseDefaultLengthKey("Acting-Command Pause Default Length");
const Symbol Acting::kListeningDefaultMinInitialDelayKey("Default min delay for first listening gesture");
const Symbol Acting::kAlwaysDefaultMinInitialDelayKey("Default min delay for first always gesture");
const Symbol Acting::kListeningDefaultMaxInitialDelayKey("Default max delay for first listening gesture");
const Symbol Acting::kAlwaysDefaultMaxInitialDelayKey("Default max delay for first always gesture");
const Symbol Acting::kValidateEmbeddedCommandsKey("Validate embedded commands on entry");
const Symbol Acting::kValidateVoiceBeforeAutoActingKey("Validate Voice before Auto-acting");
const Symbol Acting::kIdleTransitionTimeOverrideKey("Idle Transition Time Override");
const Symbol Acting::kApplyConflictToAllKey("apply conflict to all");
const Symbol Acting::kConflictActionKey("conflict action");

const Symbol Acting::kPriorityKey("Priority");
const Symbol Acting::kFadeTimeKey("Fade Time");
const Symbol Acting::kPreDelayKey("Pre-Delay");
const Symbol Acting::kPostDelayKey("Post-Delay");
const Symbol Acting::kScaleRangeKey("Scale Range");
const Symbol Acting::kContributionRangeKey("Contribution Range");
const Symbol Acting::kResourceGroupsKey("Resource Groups");

PropertySet* Acting::spRuntimeProps = nullptr;
int Acting::sWritebackRequests = 0;

void Acting::RequestWriteback()
{
    ++sWritebackRequests;
    MetaStream::SetWriteback();
}

void Acting::Shutdown()
{
    if (spRuntimeProps) {
        delete spRuntimeProps;  // back to the property-set pool
        spRuntimeProps = nullptr;
    }
}

// Returns the fallback when there is no preferences set, or when no set in its parent chain holds
// the key; otherwise the found value is returned by copy.
template <class T>
T Acting::GetPreference(const Symbol& key, const T& fallback)
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    if (!prefs)
        return fallback;
    const T* value = prefs->GetKeyValue<T>(key, true);
    return value ? *value : fallback;
}

// The template body lives only in this file, so these four types are the only ones other files can
// use; any other T fails to link.
template float Acting::GetPreference<float>(const Symbol&, const float&);
template int Acting::GetPreference<int>(const Symbol&, const int&);
template TRange<float> Acting::GetPreference<TRange<float>>(const Symbol&, const TRange<float>&);
template String Acting::GetPreference<String>(const Symbol&, const String&);

MetaOpResult ActingLoadDependentResources(void* pObject, MetaClassDescription* pClass, void* pUserData)
{
    // The object's result is passed on unchanged; the log line is extra and is skipped when the
    // object cannot report a name.
    const MetaOpResult result = PerformMetaOperation(pObject, pClass, nullptr, eMetaOpLoadDependantResources,
                                                     Meta::MetaOperation_LoadDependantResources, pUserData);
    if (result == eMetaOp_Fail) {
        String name;
        if (PerformMetaOperation(pObject, pClass, nullptr, eMetaOpGetObjectName, Meta::MetaOperation_GetObjectName,
                                 &name) == eMetaOp_Succeed)
            ConsoleBase::Log(0) << "\"" << name << "\": Failed to load all dependant resources.\n";
    }
    return result;
}

void ResourceGroups::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], ResourceGroups, mGroups, 0);
}

// --- ActingOverridablePropOwner -------------------------------------------------------------------

ActingOverridablePropOwner::ActingOverridablePropOwner(const ActingOverridablePropOwner& other)
    : mhRuntimeParent(other.mhRuntimeParent)
{
    // A set is made only when the other owner has one. It is made before the import, so it already
    // carries the parent copied from other.
    if (other.mpOverridableValues) {
        CreateOverridableValuesPropertySet();
        mpOverridableValues->ImportKeysValuesAndParents(*other.mpOverridableValues, false, false,
                                                        Handle<PropertySet>());
    }
}

ActingOverridablePropOwner& ActingOverridablePropOwner::operator=(const ActingOverridablePropOwner& other)
{
    if (this != &other) {
        // DuplicateSelf empties the destination's parent record; this owner keeps its own.
        const Handle<PropertySet> parent = mhRuntimeParent;
        other.DuplicateSelf(*this, Handle<PropertySet>());
        // Reapplied because DuplicateSelf leaves no parent when this owner's old set had several
        // parents.
        if (!parent.IsEmpty())
            SetRuntimePropertyParent(parent);
    }
    return *this;
}

ActingOverridablePropOwner::~ActingOverridablePropOwner() { DeleteOverridableValues(); }

MetaClassDescription* ActingOverridablePropOwner::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ActingOverridablePropOwner>::GetMetaClassDescription();
}

void ActingOverridablePropOwner::DeleteOverridableValues()
{
    // With no set the delete does nothing; resetting the pointer makes a later
    // CreateOverridableValuesPropertySet build a fresh set.
    delete mpOverridableValues;
    mpOverridableValues = nullptr;
}

void ActingOverridablePropOwner::CreateOverridableValuesPropertySet()
{
    // Returns early when a set exists, so callers can call it before every write.
    if (mpOverridableValues)
        return;
    mpOverridableValues = new PropertySet();
    // A set made after SetRuntimePropertyParent still gets that parent; the IsMyParent check keeps
    // the parent from being added twice.
    if (!mhRuntimeParent.IsEmpty() && !mpOverridableValues->IsMyParent(mhRuntimeParent, false))
        mpOverridableValues->AddParent(mhRuntimeParent, false);
}

Handle<PropertySet> ActingOverridablePropOwner::GetOverridableValuesHandle()
{
    // The set is made if missing, so children linked to this handle see values this owner sets
    // later.
    CreateOverridableValuesPropertySet();
    return mpOverridableValues->GetHandle();
}

void ActingOverridablePropOwner::SetRuntimePropertyParent(const Handle<PropertySet>& parent)
{
    // ClearParents drops every parent of the set, not only the previous runtime parent. Only the
    // new one is attached afterwards, and an empty handle leaves the set without a parent.
    if (mpOverridableValues)
        mpOverridableValues->ClearParents();
    mhRuntimeParent = parent;
    if (mpOverridableValues && !mhRuntimeParent.IsEmpty() && !mpOverridableValues->IsMyParent(mhRuntimeParent, false))
        mpOverridableValues->AddParent(mhRuntimeParent, false);
}

void ActingOverridablePropOwner::CreateKeys()
{
    // Every key is written into the own set, so afterwards none of the seven falls through to the
    // parent.
    CreateOverridableValuesPropertySet();
    // The literal types choose the stored types: 0 stores an int and 0.0f stores a float, so
    // writing 0 for a float key would store an int.
    mpOverridableValues->SetKeyValue(Acting::kPriorityKey, 0);
    mpOverridableValues->SetKeyValue(Acting::kFadeTimeKey, 0.0f);
    mpOverridableValues->SetKeyValue(Acting::kPreDelayKey, 0.0f);
    mpOverridableValues->SetKeyValue(Acting::kPostDelayKey, 0.0f);
    mpOverridableValues->SetKeyValue(Acting::kScaleRangeKey, TRange<float>());
    mpOverridableValues->SetKeyValue(Acting::kContributionRangeKey, TRange<float>());
    mpOverridableValues->SetKeyValue(Acting::kResourceGroupsKey, ResourceGroups());
}

template <class T>
void ActingOverridablePropOwner::SetOwnValue(const Symbol& key, const T& value)
{
    CreateOverridableValuesPropertySet();
    mpOverridableValues->SetKeyValue(key, value);
}

void ActingOverridablePropOwner::SetPriority(int priority) { SetOwnValue(Acting::kPriorityKey, priority); }
void ActingOverridablePropOwner::SetFadeInOut(float seconds) { SetOwnValue(Acting::kFadeTimeKey, seconds); }
void ActingOverridablePropOwner::SetPreDelay(float seconds) { SetOwnValue(Acting::kPreDelayKey, seconds); }
void ActingOverridablePropOwner::SetPostDelay(float seconds) { SetOwnValue(Acting::kPostDelayKey, seconds); }

TRange<float>& ActingOverridablePropOwner::GetRange(const Symbol& key)
{
    CreateOverridableValuesPropertySet();
    // ExistKey searches the parent chain, so a 0 to 0 range goes into the own set only when no set
    // in the chain holds the key. Example: a resource with no scale range of its own, under a
    // guide holding 1 to 2, gets a reference into the guide's set. Setting its max to 3 then
    // changes the range for every owner below that guide that has no range of its own.
    if (!mpOverridableValues->ExistKey(key, true))
        mpOverridableValues->SetKeyValue(key, TRange<float>());
    return *mpOverridableValues->GetKeyValue<TRange<float>>(key, true);
}

TRange<float>& ActingOverridablePropOwner::GetScaleRange() { return GetRange(Acting::kScaleRangeKey); }
TRange<float>& ActingOverridablePropOwner::GetContributionRange() { return GetRange(Acting::kContributionRangeKey); }

void ActingOverridablePropOwner::DuplicateSelf(ActingOverridablePropOwner& destination,
                                               Handle<PropertySet> newParent) const
{
    // The destination's future parents (a list: unnamed sets' handles all compare equal by name).
    std::vector<Handle<PropertySet>> parents;
    // The first case that applies picks the parent: a loaded newParent, then all parents of the
    // destination's current set, then its record. Example: an empty newParent and a destination
    // set with two parents give a list of two, so the destination ends with no parent.
    if (!newParent.IsEmpty() && newParent.HasObject())
        parents.push_back(newParent);
    else if (destination.mpOverridableValues)
        parents.assign(destination.mpOverridableValues->mParentList.begin(),
                       destination.mpOverridableValues->mParentList.end());
    else if (!destination.mhRuntimeParent.IsEmpty())
        parents.push_back(destination.mhRuntimeParent);

    // The destination's set is emptied before the import, so keys the source lacks are not kept.
    // Any parents arriving with the import are cleared, and the chosen parent is attached at the
    // end.
    if (mpOverridableValues) {
        destination.CreateOverridableValuesPropertySet();
        destination.mpOverridableValues->ClearKeys(false);
        destination.mpOverridableValues->ImportKeysValuesAndParents(*mpOverridableValues, false, true,
                                                                    Handle<PropertySet>());
        destination.mpOverridableValues->ClearParents();
    } else if (destination.mpOverridableValues) {
        // The source has no values of its own, so the destination drops its set and will read
        // everything through its parent.
        destination.DeleteOverridableValues();
    }
    // Cleared so that SetRuntimePropertyParent attaches only the chosen parent; with zero or
    // several candidates the destination stays without one.
    destination.mhRuntimeParent.Clear();
    if (parents.size() == 1)
        destination.SetRuntimePropertyParent(parents.front());
}

// The stream: a marker word, the described members (the flags) and, unless flag bit 0 says there is
// nothing, the own set without its parent. Streams from before the marker hold the set alone.
MetaOpResult ActingOverridablePropOwner::MetaOperation_Serialize(void* pObj,
                                                                 const MetaClassDescription* pClassDescription,
                                                                 const MetaMemberDescription* pContextDescription,
                                                                 void* pUserData)
{
    ActingOverridablePropOwner* owner = static_cast<ActingOverridablePropOwner*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!owner || !stream)
        return eMetaOp_Fail;
    // Remembered so that a stream without the marker can be rewound to its first byte.
    const int start = stream->Tell();
    Set<Symbol> ownKeys;
    if (owner->mpOverridableValues)
        owner->mpOverridableValues->GetKeys(ownKeys, false);
    // On write this is the flag that gets written; on read the stream's flags replace it during
    // the member serialization below.
    owner->mSerializationFlags.mFlags = ownKeys.empty() ? eNoOverridableValues : 0;

    uint32_t marker = kMarker;
    // Fewer than four bytes cannot hold the marker word, so the read fails instead of running past
    // the end.
    if (stream->IsRead() && stream->GetBytesLeft() < 4) {
        stream->MarkBad("acting values cut short");
        return eMetaOp_Fail;
    }
    stream->serialize_uint32(marker);
    if (stream->IsBad())
        return eMetaOp_Fail;
    // On write the marker always matches. On read, a different word means an old stream that holds
    // the set alone, so the position goes back to where that word began.
    const bool hasMarker = marker == kMarker;
    if (hasMarker)
        Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream);
    else if (stream->IsRead())
        stream->Seek(start, 0);

    // Only marked streams carry flags; an old stream always has a set to read.
    if (hasMarker && (owner->mSerializationFlags.mFlags & eNoOverridableValues))
        return eMetaOp_Succeed;
    MetaClassDescription* setClass = MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    MetaOpResult result;
    if (stream->IsRead()) {
        // The set is made first, with this owner's parent attached, and the stream is read into
        // it.
        owner->CreateOverridableValuesPropertySet();
        result = PerformMetaOperation(owner->mpOverridableValues, setClass, nullptr, eMetaOpSerialize,
                                      Meta::MetaOperation_Serialize, stream);
    } else {
        // Writing reaches here only with own keys, because an empty or missing set sets flag bit 0
        // and returns above. The parent is stripped so the stream does not carry it; ClearParents
        // also removes any other parent, and only the runtime parent is put back.
        owner->mpOverridableValues->ClearParents();
        result = PerformMetaOperation(owner->mpOverridableValues, setClass, nullptr, eMetaOpSerialize,
                                      Meta::MetaOperation_Serialize, stream);
        if (!owner->mhRuntimeParent.IsEmpty())
            owner->mpOverridableValues->AddParent(owner->mhRuntimeParent, false);
    }
    return result == eMetaOp_Succeed && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ActingOverridablePropOwner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    // Static so the description outlives this call. With it installed, serializing this class goes
    // through MetaOperation_Serialize above, which itself runs the default serialize for the flags
    // member.
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], ActingOverridablePropOwner, mSerializationFlags, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
