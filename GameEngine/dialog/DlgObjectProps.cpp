/*
 * Keeps up to three optional property sets per dialog object, each paired with a bit in mFlags,
 * and plugs them into the meta system. GetProps makes a set on demand and sets its bit, while
 * ClearProps deletes the set and clears the bit. Serialization and object-state digests stream
 * mFlags as the only declared member, then each flagged set in the order 1, 2, 4, so on reading
 * the flags decide which sets follow. While writing or digesting, LeaveOutEmptySets hides sets
 * without keys of their own for the length of the call. After an owner is read,
 * UpdateSystemParents rebuilds the parents of its sets of types 1 and 2 from the project's
 * settings.
 */
#include "dialog/DlgObjectProps.h"

#include "core/containers/Set.h"
#include "dialog/DlgObjID.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"

namespace {

// Fixed order in which the sets are cleared, streamed and digested; LeaveOutEmptySets indexes its
// three slots by this array.
constexpr DlgObjectProps::PropsTypeT kTypes[] = {DlgObjectProps::eUserProps, DlgObjectProps::eProductionProps,
                                                 DlgObjectProps::eExtraProps};

MetaClassDescription* SetClass() { return MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(); }

// A set of its own with the source's keys, values and parents.
PropertySet* CopySet(PropertySet* source)
{
    if (!source)
        return nullptr;
    PropertySet* copy = new PropertySet();
    // The set's mPropertyFlags are not part of this import and are taken over on the next line.
    copy->ImportKeysValuesAndParents(*source, false, true, Handle<PropertySet>());
    copy->mPropertyFlags = source->mPropertyFlags;
    return copy;
}

bool HasOwnKeys(const PropertySet* set) { return set && !set->mKeyMap.empty(); }

}  // namespace

// Members start default-constructed with null sets, so the Clear inside the assignment has nothing
// to delete.
DlgObjectProps::DlgObjectProps(const DlgObjectProps& other) { *this = other; }

DlgObjectProps& DlgObjectProps::operator=(const DlgObjectProps& other)
{
    // Without this guard, Clear would delete the very sets that are about to be copied.
    if (this == &other)
        return *this;
    Clear();
    mpUserProps = CopySet(other.mpUserProps.Get());
    mpProductionProps = CopySet(other.mpProductionProps.Get());
    mpExtraProps = CopySet(other.mpExtraProps.Get());
    mFlags = other.mFlags;
    return *this;
}

DlgObjectProps::~DlgObjectProps() { Clear(); }

bool DlgObjectProps::HasProps(PropsTypeT type) const
{
    // The range check keeps a combined value such as 3 from testing two bits at once; only the
    // exact values 1, 2 and 4 can report true.
    return (type == eUserProps || type == eProductionProps || type == eExtraProps) && mFlags.Test(type);
}

Ptr<PropertySet>* DlgObjectProps::PropsByType(PropsTypeT type)
{
    switch (type) {
    case eUserProps:
        return &mpUserProps;
    case eProductionProps:
        return &mpProductionProps;
    case eExtraProps:
        return &mpExtraProps;
    }
    return nullptr;
}

Ptr<PropertySet> DlgObjectProps::GetProps(PropsTypeT type)
{
    Ptr<PropertySet>* field = PropsByType(type);
    if (!field)
        return Ptr<PropertySet>();
    // A set is made on first request; the bit on the next line is set even when the set already
    // existed.
    if (!*field)
        *field = new PropertySet();
    mFlags.Set(type);
    return *field;
}

void DlgObjectProps::ClearProps(PropsTypeT type)
{
    // The bit is cleared even for an unknown type, whose field is null.
    if (Ptr<PropertySet>* field = PropsByType(type))
        field->DeleteObject();
    mFlags.Clear(type);
}

void DlgObjectProps::Clear()
{
    for (PropsTypeT type : kTypes)
        ClearProps(type);
}

void DlgObjectProps::TestAndClear(PropsTypeT type)
{
    Ptr<PropertySet>* field = PropsByType(type);
    // A null set counts as having no keys of its own, so a flag without a set is cleared as well.
    if (field && HasProps(type) && !HasOwnKeys(field->Get()))
        ClearProps(type);
}

bool DlgObjectProps::Serialize(PropsTypeT type, MetaStream& stream)
{
    if (!HasProps(type))
        return true;
    // Reading creates the set and sets its bit; writing uses the existing field, which may still
    // be null although flagged, and then nothing is streamed.
    Ptr<PropertySet> set = stream.IsRead() ? GetProps(type) : *PropsByType(type);
    if (!set)
        return true;
    return PerformMetaOperation(set.Get(), SetClass(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                &stream) != eMetaOp_Fail;
}

bool DlgObjectProps::ObjectState(PropsTypeT type, Meta::ObjectStateInfo& state)
{
    Ptr<PropertySet>* field = PropsByType(type);
    // Missing sets count as success, so they add nothing to the digest.
    if (!HasProps(type) || !field || !*field)
        return true;
    return PerformMetaOperation(field->Get(), SetClass(), nullptr, eMetaOpObjectState, Meta::MetaOperation_ObjectState,
                                &state) != eMetaOp_Fail;
}

namespace {

// Sets without keys of their own are left out: while the flags are written or digested, such a set
// is detached and its bit cleared; both are put back afterwards.
class LeaveOutEmptySets {
public:
    // Example: flags 1|4 with a keyless user set; the user set is detached and the flags are
    // streamed as 4, so only the extra set is written, and the destructor restores the set and bit
    // 1.
    explicit LeaveOutEmptySets(DlgObjectProps& props) : mProps(props)
    {
        for (int i = 0; i < 3; ++i) {
            Ptr<PropertySet>* field = props.PropsByType(kTypes[i]);
            // A null set whose bit is set is detached too, and comes back as null with its bit.
            if (props.HasProps(kTypes[i]) && !HasOwnKeys(field->Get())) {
                mpDetached[i] = field->Get();
                mbDetached[i] = true;
                *field = nullptr;
                props.mFlags.Clear(kTypes[i]);
            }
        }
    }
    // Runs when the caller's scope ends, on every return path, so the object ends as it began.
    ~LeaveOutEmptySets()
    {
        for (int i = 0; i < 3; ++i) {
            if (mbDetached[i]) {
                *mProps.PropsByType(kTypes[i]) = mpDetached[i];
                mProps.mFlags.Set(kTypes[i]);
            }
        }
    }
    LeaveOutEmptySets(const LeaveOutEmptySets&) = delete;
    LeaveOutEmptySets& operator=(const LeaveOutEmptySets&) = delete;

private:
    DlgObjectProps& mProps;
    PropertySet* mpDetached[3] = {};
    bool mbDetached[3] = {};
};

MetaOpResult SerializeProps(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DlgObjectProps* props = static_cast<DlgObjectProps*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsRead()) {
        // What the object held goes; the file says which sets there are.
        props->Clear();
        // Reading mFlags first decides which sets the loop below creates and reads; the && chain
        // stops at the first failure or bad stream.
        bool ok =
            Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
        for (DlgObjectProps::PropsTypeT type : kTypes)
            ok = ok && !stream->IsBad() && props->Serialize(type, *stream);
        return ok && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The guard lives until the function returns, so the flags and sets below are written with
    // keyless sets hidden.
    LeaveOutEmptySets leaveOut(*props);
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    for (DlgObjectProps::PropsTypeT type : kTypes)
        ok = props->Serialize(type, *stream) && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult PropsObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                              const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DlgObjectProps* props = static_cast<DlgObjectProps*>(pObj);
    // Same hiding as in writing, so a keyless set never changes the digest.
    LeaveOutEmptySets leaveOut(*props);
    bool ok = Meta::MetaOperation_ObjectState(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    for (DlgObjectProps::PropsTypeT type : kTypes)
        ok = props->ObjectState(type, *static_cast<Meta::ObjectStateInfo*>(pUserData)) && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult SerializeOwner(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // The members are read first; the parents are then rebuilt from the settings, replacing any
    // that the file held.
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    if (static_cast<MetaStream*>(pUserData)->IsRead())
        static_cast<DlgObjectPropsOwner*>(pObj)->UpdateSystemParents();
    return result;
}

}  // namespace

void DlgObjectPropsOwner::UpdateSystemParents()
{
    // One scratch set for every object: the settings are asked anew each time.
    static Set<Handle<PropertySet>> sMatches;
    // Only user and production sets take system parents; extra sets are left alone.
    for (DlgObjectProps::PropsTypeT type : {DlgObjectProps::eUserProps, DlgObjectProps::eProductionProps}) {
        sMatches.clear();
        GetSystemParentMatches(type, sMatches);
        if (mDlgObjectProps.HasProps(type)) {
            // An existing set drops all its parents before the matches are added, so groups that
            // no longer match do not stay.
            if (PropertySet* set = mDlgObjectProps.PropsByType(type)->Get())
                set->ClearParents();
        }
        // Without matches no set is created, so an object without props is not given an empty set.
        if (sMatches.empty())
            continue;
        // GetProps creates the set and sets its bit when at least one group matches.
        Ptr<PropertySet> set = mDlgObjectProps.GetProps(type);
        for (const Handle<PropertySet>& parent : sMatches) {
            Handle<PropertySet> handle(parent);
            set->AddParent(handle, false);
        }
    }
    // Leaves the static scratch set empty between calls.
    sMatches.clear();
}

void DlgStatePropKeyOwner::AddPropKey(const DlgObjID& id, int number, const String& text)
{
    // The first text registered for a number wins; later calls with the same number change
    // nothing.
    if (mPropKeys.find(number) != mPropKeys.end())
        return;
    Symbol key = id.mID;
    key.Concat(text.c_str());
    mPropKeys[number] = key;
}

const Symbol& DlgStatePropKeyOwner::GetPropKey(int number) const
{
    const Symbol* key = mPropKeys.ValueAtKey(number);
    // Returns a reference into the map or to the shared empty symbol, never a temporary.
    return key ? *key : Symbol::EmptySymbol;
}

void DlgObjectProps::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeProps, nullptr};
    static MetaOperationDescription sState = {eMetaOpObjectState, &PropsObjectState, nullptr};
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &DlgMetaOperation_Nothing, nullptr};
    // mFlags is the only declared member; the three sets are streamed and digested by the
    // specialized operations installed below.
    ZQ_META_MEMBER(pDesc, m[0], DlgObjectProps, mFlags, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sState);
    // The panel operation is routed to DlgMetaOperation_Nothing.
    pDesc->InstallSpecializedMetaOperation(&sPanel);
}

void DlgObjectPropsOwner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeOwner, nullptr};
    // The owner's only declared member is its props; its serialize operation adds the parent
    // rebuild after reading.
    ZQ_META_MEMBER(pDesc, m[0], DlgObjectPropsOwner, mDlgObjectProps, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
