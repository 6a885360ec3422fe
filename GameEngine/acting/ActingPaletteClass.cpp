/*
 * Implements palette classes, which own palette groups and palettes and give both their unique ids
 * from the class's own UID::Generator base. A group holds idle and transition references and may
 * override the idle transition time; a palette names its group by mGroupMembershipUID and inherits
 * from the class's overridable values. Copying, assignment, DuplicateSelf and the destructor
 * create and delete groups and palettes by hand. The stream form is the described members, then a
 * palette count and the palettes, then a group count and the groups; after that the class is
 * checked for at least one group, set ids, a valid default group and valid memberships.
 */
#include "acting/ActingPaletteClass.h"

#include "acting/ActingServices.h"
#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <cmath>

namespace {

// Smallest stored forms, for checking counts against the bytes left: a palette's members take far
// more than this, a group at least its id and the lengths of its name and four references.
constexpr int kMinPaletteBytes = 16;
constexpr int kMinGroupBytes = 16;

}  // namespace

// --- ActingPaletteGroup -------------------------------------------------------------------------------

MetaClassDescription* ActingPaletteGroup::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ActingPaletteGroup>::GetMetaClassDescription();
}

// The override counts only when it is neither -1 nor negative: 0.25 gives 0.25 with usedDefault
// false, while -1 or -0.3 give the style preference, with 0.5 passed as its fallback, and
// usedDefault true.
float ActingPaletteGroup::GetIdleTransitionTime(bool& usedDefault) const
{
    if (std::fabs(mIdleTransitionTimeOverride + 1.0f) > 0.000001f && mIdleTransitionTimeOverride >= 0.0f) {
        usedDefault = false;
        return mIdleTransitionTimeOverride;
    }
    usedDefault = true;
    return Acting::GetPreference(Acting::kStyleIdleTransitionTimeKey, 0.5f);
}

// Eight descriptions: the UID::Owner base and seven members.
void ActingPaletteGroup::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[8];
    MetaAddBaseClass<ActingPaletteGroup, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[1], ActingPaletteGroup, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], ActingPaletteGroup, mIdle, 0);
    ZQ_META_MEMBER(pDesc, m[3], ActingPaletteGroup, mTalkingIdle, 0);
    ZQ_META_MEMBER(pDesc, m[4], ActingPaletteGroup, mWeight, 0);
    ZQ_META_MEMBER(pDesc, m[5], ActingPaletteGroup, mTransitionIn, 0);
    ZQ_META_MEMBER(pDesc, m[6], ActingPaletteGroup, mTransitionOut, 0);
    ZQ_META_MEMBER(pDesc, m[7], ActingPaletteGroup, mIdleTransitionTimeOverride, 0);
}

// --- helpers -------------------------------------------------------------------------------------------

ActingPaletteGroup* ActingPaletteClassHelper::CreatePaletteGroup(ActingPaletteClass* paletteClass, const String& name)
{
    // The group is appended and given the next id from the class's generator with weight 1; the
    // name is used as given, so an empty or repeated name is not rejected here.
    ActingPaletteGroup* group = new ActingPaletteGroup();
    paletteClass->mPaletteGroupPtrs.Push_Back(Ptr<ActingPaletteGroup>(group));
    group->miUniqueID = paletteClass->GetNextUniqueID(true);
    group->mWeight = 1.0f;
    group->mName = name;
    return group;
}

// Makes a group named Default and records its id as the class's default; the constructor and the
// stream checks use this to make sure one group exists.
ActingPaletteGroup* ActingPaletteClassHelper::CreateDefaultPaletteGroup(ActingPaletteClass* paletteClass)
{
    ActingPaletteGroup* group = CreatePaletteGroup(paletteClass, "Default");
    paletteClass->mDefaultPaletteGroupID = group->miUniqueID;
    return group;
}

// --- ActingPaletteClass ---------------------------------------------------------------------------------

ActingPaletteClass::ActingPaletteClass() { ActingPaletteClassHelper::CreateDefaultPaletteGroup(this); }

// The bases copy the generator state and the class's own id; the class then makes groups and
// palettes of its own.
ActingPaletteClass::ActingPaletteClass(const ActingPaletteClass& other)
    : UID::Generator(other), UID::Owner(other), ActingOverridablePropOwner(other), mName(other.mName),
      mAlternateNames(other.mAlternateNames), mDefaultPaletteGroupID(other.mDefaultPaletteGroupID), mFlags(other.mFlags)
{
    CopyGroupsAndPalettes(other);
}

// The self-check matters because the old palettes and groups are deleted before copies of other's
// are made.
ActingPaletteClass& ActingPaletteClass::operator=(const ActingPaletteClass& other)
{
    if (this == &other)
        return *this;
    UID::Generator::operator=(other);
    UID::Owner::operator=(other);
    ActingOverridablePropOwner::operator=(other);
    mName = other.mName;
    mAlternateNames = other.mAlternateNames;
    mDefaultPaletteGroupID = other.mDefaultPaletteGroupID;
    mFlags = other.mFlags;
    DeletePalettes();
    DeleteGroups();
    CopyGroupsAndPalettes(other);
    return *this;
}

// Every class deletes its own groups and palettes, so a copy (the arrays of inline classes copy
// their elements when they grow) gets copies of its own.
void ActingPaletteClass::CopyGroupsAndPalettes(const ActingPaletteClass& other)
{
    // Groups are copy-constructed as they are; palettes are copy-constructed and reparented to
    // this class's values, so they stop inheriting from other's.
    for (int i = 0; i < other.mPaletteGroupPtrs.mSize; ++i)
        mPaletteGroupPtrs.Push_Back(Ptr<ActingPaletteGroup>(new ActingPaletteGroup(*other.mPaletteGroupPtrs[i])));
    for (int i = 0; i < other.mPalettePtrs.mSize; ++i) {
        ActingPalette* palette = new ActingPalette(*other.mPalettePtrs[i]);
        palette->SetRuntimePropertyParent(GetOverridableValuesHandle());
        mPalettePtrs.Push_Back(Ptr<ActingPalette>(palette));
    }
}

// Statuses referring to this class are dropped first, while its palettes and groups still exist.
ActingPaletteClass::~ActingPaletteClass()
{
    ActingStatusServices::Get().DeletePaletteClassStatuses(this);
    DeletePalettes();
    DeleteGroups();
}

MetaClassDescription* ActingPaletteClass::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ActingPaletteClass>::GetMetaClassDescription();
}

void ActingPaletteClass::DeleteGroups()
{
    for (int i = 0; i < mPaletteGroupPtrs.mSize; ++i)
        delete mPaletteGroupPtrs[i].Get();
    mPaletteGroupPtrs.Clear();
}

void ActingPaletteClass::DeletePalettes()
{
    for (int i = 0; i < mPalettePtrs.mSize; ++i)
        delete mPalettePtrs[i].Get();
    mPalettePtrs.Clear();
}

// Falls back to the first group when no group has the default id, and to null when there are no
// groups.
ActingPaletteGroup* ActingPaletteClass::GetDefaultActingPaletteGroup() const
{
    for (int i = 0; i < mPaletteGroupPtrs.mSize; ++i)
        if (mPaletteGroupPtrs[i]->miUniqueID == mDefaultPaletteGroupID)
            return mPaletteGroupPtrs[i];
    return mPaletteGroupPtrs.mSize > 0 ? mPaletteGroupPtrs[0].Get() : nullptr;
}

// Returns the first group whose name matches by IsEquivalentTo, or an empty Ptr, which
// AddActingPaletteGroup tests as false.
Ptr<ActingPaletteGroup> ActingPaletteClass::FindActingPaletteGroup(const String& name) const
{
    for (int i = 0; i < mPaletteGroupPtrs.mSize; ++i)
        if (mPaletteGroupPtrs[i]->mName.IsEquivalentTo(name))
            return mPaletteGroupPtrs[i];
    return Ptr<ActingPaletteGroup>();
}

// A new palette joins the current default group, takes the next id and inherits from the class's
// values.
ActingPalette* ActingPaletteClass::AddPalette()
{
    ActingPalette* palette = new ActingPalette(mDefaultPaletteGroupID);
    mPalettePtrs.Push_Back(Ptr<ActingPalette>(palette));
    palette->miUniqueID = GetNextUniqueID(true);
    palette->SetRuntimePropertyParent(GetOverridableValuesHandle());
    return palette;
}

// Removes and deletes only the first palette with the id; an unknown id does nothing.
void ActingPaletteClass::RemovePalette(int paletteID)
{
    for (int i = 0; i < mPalettePtrs.mSize; ++i) {
        if (mPalettePtrs[i]->miUniqueID == paletteID) {
            ActingPalette* palette = mPalettePtrs[i];
            mPalettePtrs.Remove(i);
            delete palette;
            return;
        }
    }
}

// An empty name becomes the first free "New Group n", so with New Group 1 and 2 present it picks
// New Group 3; a non-empty name is used even when it is taken.
ActingPaletteGroup* ActingPaletteClass::AddActingPaletteGroup(const String& name)
{
    String chosen = name;
    for (int n = 1; chosen.empty(); ++n) {
        const String candidate = String("New Group ") + String(n);
        if (!FindActingPaletteGroup(candidate))
            chosen = candidate;
    }
    return ActingPaletteClassHelper::CreatePaletteGroup(this, chosen);
}

// Rebuilds destination's groups and palettes with this class's ids, sets destination's counter to
// this class's and gives destination itself a new id from generator.
void ActingPaletteClass::DuplicateSelf(ActingPaletteClass& destination, UID::Generator& generator,
                                       Handle<PropertySet> newParent) const
{
    ActingOverridablePropOwner::DuplicateSelf(destination, newParent);
    destination.DeleteGroups();
    for (int i = 0; i < mPaletteGroupPtrs.mSize; ++i) {
        // CreatePaletteGroup draws an id from destination's generator, then the assignment copies
        // the source group over the new one.
        ActingPaletteGroup* group =
            ActingPaletteClassHelper::CreatePaletteGroup(&destination, mPaletteGroupPtrs[i]->mName);
        *group = *mPaletteGroupPtrs[i];
    }
    // Set before the palettes, so the ids that AddPalette and DuplicateSelf draw continue from
    // this class's counter.
    destination.miNextUniqueID = miNextUniqueID;
    destination.mDefaultPaletteGroupID = mDefaultPaletteGroupID;
    destination.mAlternateNames = mAlternateNames;
    destination.mName = mName;
    // Removing by the first entry's id deletes that entry; this repeats until none remain.
    while (destination.mPalettePtrs.mSize > 0)
        destination.RemovePalette(destination.mPalettePtrs[0]->miUniqueID);
    for (int i = 0; i < mPalettePtrs.mSize; ++i) {
        ActingPalette* palette = destination.AddPalette();
        mPalettePtrs[i]->DuplicateSelf(*palette, destination, destination.GetOverridableValuesHandle());
        // AddPalette and the palette's DuplicateSelf both drew ids from destination; the source
        // palette's id replaces them.
        palette->miUniqueID = mPalettePtrs[i]->miUniqueID;
    }
    // The palettes keep their ids: the generator goes on from where this class's would.
    destination.miNextUniqueID = miNextUniqueID;
    destination.miUniqueID = generator.GetNextUniqueID(true);
}

// With both groups the new group's own override wins, and without one the old group's time is
// used, override or preference: new -1 and old 0.8 give 0.8, new 0.2 gives 0.2. With neither group
// the preference is used.
float ActingPaletteClass::GetIdleTransitionTime(const ActingPaletteGroup* oldGroup, const ActingPaletteGroup* newGroup)
{
    bool oldDefault = false;
    bool newDefault = false;
    if (oldGroup && !newGroup)
        return oldGroup->GetIdleTransitionTime(oldDefault);
    if (newGroup && !oldGroup)
        return newGroup->GetIdleTransitionTime(newDefault);
    if (newGroup && oldGroup) {
        const float newTime = newGroup->GetIdleTransitionTime(newDefault);
        return newDefault ? oldGroup->GetIdleTransitionTime(oldDefault) : newTime;
    }
    return Acting::GetPreference(Acting::kStyleIdleTransitionTimeKey, 0.5f);
}

// Unlike the other lookups this one skips null entries; it returns null when no group has the id.
ActingPaletteGroup* ActingPaletteClass::FindActingPaletteGroupByID(int groupID) const
{
    for (int i = 0; i < mPaletteGroupPtrs.mSize; ++i)
        if (mPaletteGroupPtrs[i] && mPaletteGroupPtrs[i]->miUniqueID == groupID)
            return mPaletteGroupPtrs[i];
    return nullptr;
}

// On read the groups are deleted first, so the constructor's Default group does not stay beside
// the read ones, and the default id is cleared before the members are read.
MetaOpResult ActingPaletteClass::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                         const MetaMemberDescription* pContextDescription,
                                                         void* pUserData)
{
    ActingPaletteClass* self = static_cast<ActingPaletteClass*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!self || !stream)
        return eMetaOp_Fail;
    const bool reading = stream->IsRead();
    if (reading) {
        self->DeleteGroups();
        self->mDefaultPaletteGroupID = -1;
    } else {
        // eStreamed is set before writing so it is stored, and again afterwards so a read class
        // has it whatever was stored.
        self->mFlags.mFlags |= eStreamed;
    }
    Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream);
    self->mFlags.mFlags |= eStreamed;
    // The stored counter; AddPalette and AddActingPaletteGroup advance it, so it is put back after
    // each read loop.
    const int32_t nextID = self->miNextUniqueID;

    // A damaged or truncated stream stops here with a line; the class is left whole (a default
    // group) so that whatever holds it stays usable.
    auto cutShort = [&](const char* what) {
        ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": acting palette class \"" << self->mName
                            << "\" not read: " << what << "\n";
        if (self->mPaletteGroupPtrs.mSize == 0)
            ActingPaletteClassHelper::CreateDefaultPaletteGroup(self);
        return eMetaOp_Fail;
    };

    MetaClassDescription* paletteClass = MetaClassDescription_Typed<ActingPalette>::GetMetaClassDescription();
    int32_t palettes = self->mPalettePtrs.mSize;
    stream->serialize_int32(palettes);
    if (reading) {
        // A negative count, or one whose minimum of 16 bytes per palette exceeds the bytes left,
        // stops before any allocation.
        if (stream->IsBad() || palettes < 0 || !stream->CheckElementCount(palettes, kMinPaletteBytes))
            return cutShort("its palettes are cut short");
        for (int i = 0; i < palettes; ++i) {
            // AddPalette gives a fresh id, the default group and the class as parent; the
            // palette's streamed members then replace the id and the group.
            ActingPalette* palette = self->AddPalette();
            if (PerformMetaOperation(palette, paletteClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                     stream) != eMetaOp_Succeed ||
                stream->IsBad())
                return cutShort("a palette is damaged");
        }
        self->miNextUniqueID = nextID;
    } else {
        for (int i = 0; i < palettes; ++i)
            PerformMetaOperation(self->mPalettePtrs[i].Get(), paletteClass, nullptr, eMetaOpSerialize,
                                 Meta::MetaOperation_Serialize, stream);
    }

    MetaClassDescription* groupClass = MetaClassDescription_Typed<ActingPaletteGroup>::GetMetaClassDescription();
    int32_t groups = self->mPaletteGroupPtrs.mSize;
    stream->serialize_int32(groups);
    if (reading) {
        if (stream->IsBad() || groups < 0 || !stream->CheckElementCount(groups, kMinGroupBytes))
            return cutShort("its groups are cut short");
        for (int i = 0; i < groups; ++i) {
            // An empty name makes AddActingPaletteGroup pick a placeholder; the streamed name and
            // id then replace it.
            ActingPaletteGroup* group = self->AddActingPaletteGroup(String());
            Meta::MetaOperation_Serialize(group, groupClass, nullptr, stream);
            if (stream->IsBad())
                return cutShort("a group is damaged");
        }
        self->miNextUniqueID = nextID;
    } else {
        for (int i = 0; i < groups; ++i)
            Meta::MetaOperation_Serialize(self->mPaletteGroupPtrs[i].Get(), groupClass, nullptr, stream);
    }

    // Upgrades and repairs.
    bool updated = false;
    // These checks run after writing as well as reading; a class left with no groups gets a
    // Default group.
    if (self->mPaletteGroupPtrs.mSize == 0) {
        ActingPaletteClassHelper::CreateDefaultPaletteGroup(self);
        updated = true;
    }
    for (int i = 0; i < self->mPalettePtrs.mSize; ++i) {
        ActingPalette* palette = self->mPalettePtrs[i];
        // Ids below UID::msFirstUID count as unset and get the next id from this class.
        if (palette->miUniqueID < UID::msFirstUID) {
            ConsoleBase::Log(0) << "Warning: While serializing ActingPalette \"" << palette->mName
                                << "\", unique ID not found.  Updating...\n";
            palette->miUniqueID = self->GetNextUniqueID(true);
            updated = true;
        }
    }
    for (int i = 0; i < self->mPaletteGroupPtrs.mSize; ++i) {
        ActingPaletteGroup* group = self->mPaletteGroupPtrs[i];
        if (group->miUniqueID < UID::msFirstUID) {
            ConsoleBase::Log(0) << "Warning: While serializing ActingPaletteGroup \"" << group->mName
                                << "\", unique ID not found.  Updating...\n";
            group->miUniqueID = self->GetNextUniqueID(true);
            updated = true;
        }
    }
    auto hasGroup = [self](int id) {
        for (int i = 0; i < self->mPaletteGroupPtrs.mSize; ++i)
            if (self->mPaletteGroupPtrs[i]->miUniqueID == id)
                return true;
        return false;
    };
    if (!hasGroup(self->mDefaultPaletteGroupID)) {
        // Index 0 exists here because a group was made above whenever none remained.
        ActingPaletteGroup* first = self->mPaletteGroupPtrs[0];
        self->mDefaultPaletteGroupID = first->miUniqueID;
        ConsoleBase::Log(0) << "MetaOperation_Serialize"
                            << ": Warning, no default palette group specified in ActingPaletteClass \"" << self->mName
                            << "\", setting \"" << first->mName << "\" as default.\n";
        updated = true;
    }
    const Handle<PropertySet> values = self->GetOverridableValuesHandle();
    for (int i = 0; i < self->mPalettePtrs.mSize; ++i) {
        ActingPalette* palette = self->mPalettePtrs[i];
        // A palette naming a group the class lacks moves to the default group; every palette is
        // then reparented to the class's values.
        if (!hasGroup(palette->mGroupMembershipUID)) {
            palette->mGroupMembershipUID = self->mDefaultPaletteGroupID;
            updated = true;
        }
        palette->SetRuntimePropertyParent(values);
    }
    // Any change made by these checks asks the acting system to write the data back.
    if (updated) {
        ConsoleBase::Log(0) << "Updated Acting Palette Class: \"" << self->mName << "\" to most recent version.\n";
        Acting::RequestWriteback();
    }
    return eMetaOp_Succeed;
}

// Loads the idle reference and both transition references of each group without checking the
// results, then each palette; only palette failures make the result fail.
MetaOpResult ActingPaletteClass::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                                      const MetaMemberDescription*, void* pUserData)
{
    ActingPaletteClass* self = static_cast<ActingPaletteClass*>(pObj);
    MetaClassDescription* refClass = MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    for (int i = 0; i < self->mPaletteGroupPtrs.mSize; ++i) {
        ActingPaletteGroup* group = self->mPaletteGroupPtrs[i];
        for (AnimOrChore* ref : {&group->mIdle, &group->mTransitionIn, &group->mTransitionOut})
            PerformMetaOperation(ref, refClass, nullptr, eMetaOpLoadDependantResources,
                                 Meta::MetaOperation_LoadDependantResources, pUserData);
    }
    MetaClassDescription* paletteClass = MetaClassDescription_Typed<ActingPalette>::GetMetaClassDescription();
    bool all = true;
    for (int i = 0; i < self->mPalettePtrs.mSize; ++i) {
        ActingPalette* palette = self->mPalettePtrs[i];
        if (ActingLoadDependentResources(palette, paletteClass, pUserData) != eMetaOp_Succeed)
            all = false;
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Nine descriptions, three bases and six members; palettes and groups are marked not serialized
// because MetaOperation_Serialize streams them itself.
void ActingPaletteClass::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[9];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sLoad = {eMetaOpLoadDependantResources, &MetaOperation_LoadDependentResources,
                                             nullptr};
    MetaAddBaseClass<ActingPaletteClass, UID::Generator>(pDesc, &m[0], "Baseclass_UID::Generator");
    MetaAddBaseClass<ActingPaletteClass, UID::Owner>(pDesc, &m[1], "Baseclass_UID::Owner");
    MetaAddBaseClass<ActingPaletteClass, ActingOverridablePropOwner>(pDesc, &m[2],
                                                                     "Baseclass_ActingOverridablePropOwner");
    ZQ_META_MEMBER(pDesc, m[3], ActingPaletteClass, mName, 0);
    ZQ_META_MEMBER(pDesc, m[4], ActingPaletteClass, mPalettePtrs, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[5], ActingPaletteClass, mPaletteGroupPtrs, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[6], ActingPaletteClass, mAlternateNames, 0);
    ZQ_META_MEMBER(pDesc, m[7], ActingPaletteClass, mDefaultPaletteGroupID, 0);
    ZQ_META_MEMBER(pDesc, m[8], ActingPaletteClass, mFlags, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sLoad);
}
