/*
 * Stores the project's dialog property groups and matches them to nodes and children. Each map
 * owns a list of group definitions, each with a unique id from the map's generator, a category and
 * a property-set handle. GetMatches collects the handles of the groups whose category fits an
 * object, and those become the parents of the object's sets. A map is streamed as a count followed
 * by each definition, and reading a version-1 definition raises its category by 999. The settings
 * object holds one map for user properties and one for production properties.
 */
#include "dialog/DlgSystemSettings.h"

#include "core/containers/Set.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"

const String DlgSystemSettings::msSysFilename("dialog_system_settings.dss");
bool DlgPrefs::msDebuggingMode = false;

// --- group definitions ---------------------------------------------------------------------------

bool DlgObjectPropsMap::GroupDefinition::Match(Ptr<DlgChild> child) const
{
    // A null child matches only the categories 1000 and 1002; category 1001 never matches a child.
    return mGroupCat == eAllObjects || mGroupCat == eAllChildren || (child && mGroupCat == child->GetClassID());
}

MetaClassDescription* DlgObjectPropsMap::GroupDefinition::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<GroupDefinition>::GetMetaClassDescription();
}

// --- maps -----------------------------------------------------------------------------------------

DlgObjectPropsMap::DlgObjectPropsMap(const DlgObjectPropsMap& other) : UID::Generator(other) { *this = other; }

// Deep copy: each definition is duplicated, so the two maps never share one.
DlgObjectPropsMap& DlgObjectPropsMap::operator=(const DlgObjectPropsMap& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (const Ptr<GroupDefinition>& group : other.mGroupDefs)
        mGroupDefs.Push_Back(Ptr<GroupDefinition>(group ? new GroupDefinition(*group) : nullptr));
    // Clear has reset the generator, so the source's next id is taken over afterwards.
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

DlgObjectPropsMap::~DlgObjectPropsMap() { Clear(); }

Ptr<DlgObjectPropsMap::GroupDefinition> DlgObjectPropsMap::AddGroupDef()
{
    GroupDefinition* group = new GroupDefinition();
    group->miUniqueID = GetNextUniqueID(true);
    mGroupDefs.Push_Back(Ptr<GroupDefinition>(group));
    return group;
}

void DlgObjectPropsMap::Clear()
{
    // Definitions are deleted before the array is emptied, and Reset then restarts the ids.
    for (Ptr<GroupDefinition>& group : mGroupDefs)
        group.DeleteObject();
    mGroupDefs.Clear();
    Reset();
}

bool DlgObjectPropsMap::GetMatches(Ptr<DlgNode> node, Set<Handle<PropertySet>>& matches) const
{
    bool matched = false;
    // A null node has class id 0, so only categories 1000 and 1001, or a category of 0, match it.
    const int classID = node ? node->GetClassID() : 0;
    for (const Ptr<GroupDefinition>& group : mGroupDefs) {
        // Node categories are 1000, 1001 or the node's class id; groups of 1002 are left to
        // children.
        if (group && (group->mGroupCat == GroupDefinition::eAllObjects ||
                      group->mGroupCat == GroupDefinition::eAllNodes || group->mGroupCat == classID)) {
            // Several groups naming the same property set add it to the Set once.
            matches.insert(group->mhProps);
            matched = true;
        }
    }
    // True even when every matching handle was already in the set.
    return matched;
}

bool DlgObjectPropsMap::GetMatches(Ptr<DlgChild> child, Set<Handle<PropertySet>>& matches) const
{
    bool matched = false;
    for (const Ptr<GroupDefinition>& group : mGroupDefs) {
        if (group && group->Match(child)) {
            matches.insert(group->mhProps);
            matched = true;
        }
    }
    return matched;
}

MetaClassDescription* DlgObjectPropsMap::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgObjectPropsMap>::GetMetaClassDescription();
}

// --- settings -------------------------------------------------------------------------------------

DlgSystemSettings::DlgSystemSettings()
{
    Handle<PropertySet> presentation(String("module_dlg_choice_presentation.prop"));
    // A group is added only when the presentation file could be loaded; otherwise the user map
    // stays empty.
    if (presentation.ObjectPointer()) {
        Ptr<DlgObjectPropsMap::GroupDefinition> group = mPropsMapUser.AddGroupDef();
        group->mGroupCat = DlgObjectPropsMap::GroupDefinition::eAllChildren;
        group->mhProps = presentation;
    }
}

Handle<DlgSystemSettings> DlgSystemSettings::GetSettings() { return Handle<DlgSystemSettings>(msSysFilename); }

DlgObjectPropsMap* DlgSystemSettings::GetPropsMap(DlgObjectProps::PropsTypeT type)
{
    switch (type) {
    case DlgObjectProps::eUserProps:
        return &mPropsMapUser;
    case DlgObjectProps::eProductionProps:
        return &mPropsMapProduction;
    default:
        return nullptr;
    }
}

// --- streams --------------------------------------------------------------------------------------

namespace {

MetaClassDescription* GroupClass()
{
    return MetaClassDescription_Typed<DlgObjectPropsMap::GroupDefinition>::GetMetaClassDescription();
}

// A count, then each definition; no member walk of its own.
MetaOpResult SerializeMap(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    DlgObjectPropsMap* map = static_cast<DlgObjectPropsMap*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    MetaClassDescription* groupClass = GroupClass();
    bool ok = true;
    if (stream->IsWrite()) {
        // A null definition is still counted but makes the result fail, while the rest are still
        // written.
        ContainerMeta::WriteElementCount(stream, map->mGroupDefs.mSize);
        for (Ptr<DlgObjectPropsMap::GroupDefinition>& group : map->mGroupDefs) {
            if (!group || PerformMetaOperation(group.Get(), groupClass, nullptr, eMetaOpSerialize,
                                               Meta::MetaOperation_Serialize, stream) == eMetaOp_Fail)
                ok = false;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Reading replaces all definitions and restarts the ids.
    map->Clear();
    const int count = ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(groupClass, stream));
    // Stops as soon as the stream goes bad; a negative count reads nothing and fails below.
    for (int i = 0; i < count && !stream->IsBad(); ++i) {
        DlgObjectPropsMap::GroupDefinition* group = new DlgObjectPropsMap::GroupDefinition();
        // Pushed before reading, so the map owns the definition even when its read fails.
        map->mGroupDefs.Push_Back(Ptr<DlgObjectPropsMap::GroupDefinition>(group));
        if (PerformMetaOperation(group, groupClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) ==
            eMetaOp_Fail)
            ok = false;
        // Definitions read without an id get a fresh one from the map.
        if (group->miUniqueID == UID::msUninitUID)
            group->miUniqueID = map->GetNextUniqueID(true);
    }
    return ok && count >= 0 && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The members; a version-1 definition read is upgraded: its categories moved up by 999.
MetaOpResult SerializeGroup(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    DlgObjectPropsMap::GroupDefinition* group = static_cast<DlgObjectPropsMap::GroupDefinition*>(pObj);
    if (static_cast<MetaStream*>(pUserData)->IsRead() && group->mVer == 1) {
        // Example: a version-1 category 1 becomes 1000, 2 becomes 1001 and 3 becomes 1002; every
        // other value moves up by 999 as well.
        group->mGroupCat += 999;
        group->mVer = 2;
    }
    return result;
}

}  // namespace

void DlgObjectPropsMap::GroupDefinition::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeGroup, nullptr};
    // Streaming order: the owner base, then category before version, then the set handle.
    MetaAddBaseClass<GroupDefinition, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[1], GroupDefinition, mGroupCat, 0);
    ZQ_META_MEMBER(pDesc, m[2], GroupDefinition, mVer, 0);
    ZQ_META_MEMBER(pDesc, m[3], GroupDefinition, mhProps, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void DlgObjectPropsMap::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // No members are declared; SerializeMap streams the whole list.
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeMap, nullptr};
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void DlgSystemSettings::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    // Files of this class take the extension "dss".
    pDesc->mExtension = "dss";
    ZQ_META_MEMBER(pDesc, m[0], DlgSystemSettings, mPropsMapUser, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgSystemSettings, mPropsMapProduction, 0);
}
