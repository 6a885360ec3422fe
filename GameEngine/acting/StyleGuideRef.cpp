/*
 * Implements a reference to one palette class of a style guide, held as a guide handle plus a
 * class id. ClassWithID resolves ids by a linear scan; SetPaletteClassUID checks an id against the
 * loaded guide. GetStyleGuide runs CheckIfOverridden, which moves the handle and id through
 * StyleGuideMapper and sets mOverridden once that succeeds. Serialization streams all six members
 * by default, then converts a stored class position into an id and requests a writeback.
 */
#include "acting/StyleGuideRef.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

namespace {

ActingPaletteClass* ClassWithID(const StyleGuide& guide, int id)
{
    // Null entries are skipped; the first class with the id wins.
    for (int i = 0; i < guide.mPaletteClassPtrs.mSize; ++i)
        if (guide.mPaletteClassPtrs[i] && guide.mPaletteClassPtrs[i]->miUniqueID == id)
            return guide.mPaletteClassPtrs[i];
    return nullptr;
}

// The panel operation does nothing but report success.
MetaOpResult AddToPanel(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

void StyleGuideRef::CopyOther(const StyleGuideRef& other)
{
    mhStyleGuide = other.mhStyleGuide;
    mPaletteClassUID = other.mPaletteClassUID;
    mPaletteClassGroupUID = other.mPaletteClassGroupUID;
    // The override flag is copied too, so a copy of an overridden reference never follows the map
    // again.
    mOverridden = other.mOverridden;
    mPaletteClassIndex = other.mPaletteClassIndex;
    mPalettesUsed = other.mPalettesUsed;
}

Handle<StyleGuide>& StyleGuideRef::GetStyleGuide()
{
    CheckIfOverridden();
    // A reference to the member, so callers can rebind the guide.
    return mhStyleGuide;
}

Ptr<ActingPaletteClass> StyleGuideRef::GetPaletteClass()
{
    StyleGuide* guide = mhStyleGuide.ObjectPointer();
    return guide ? ClassWithID(*guide, mPaletteClassUID) : nullptr;
}

void StyleGuideRef::SetPaletteClassUID(int id)
{
    mPaletteClassUID = id;
    // -1 is accepted unchecked, and so is any id while the guide does not load. Example: id 7
    // missing from a loaded guide is logged and becomes -1.
    StyleGuide* guide = id == -1 ? nullptr : mhStyleGuide.ObjectPointer();
    if (!guide || ClassWithID(*guide, id))
        return;
    ConsoleBase::Log(0) << "SetPaletteClassUID"
                        << ": Warning, palette class with id \"" << id << "\" does not exist in style guide \""
                        << mhStyleGuide.GetObjectName() << "\".  Setting to uninitialized...\n";
    mPaletteClassUID = -1;
}

void StyleGuideRef::CheckIfOverridden()
{
    // Skipped once overridden or while the guide does not load. mOverridden is set only after a
    // target is found, so an attempt that finds none is retried on the next call.
    StyleGuide* guide = mOverridden ? nullptr : mhStyleGuide.ObjectPointer();
    if (!guide)
        return;
    Handle<StyleGuide> overriding = StyleGuideMapper::GetOverriddenStyle(mhStyleGuide);
    StyleGuide* replacement = overriding.ObjectPointer();
    if (!replacement)
        return;
    Ptr<ActingPaletteClass> current = GetPaletteClass();
    if (!current)
        return;
    const ActingPaletteClass* defaultClass = ClassWithID(*guide, guide->mDefPaletteClassID);
    const ActingPaletteClass* target = nullptr;
    // A non-default class moves to the first replacement class with the same name, ignoring case;
    // the default class moves to the replacement's default.
    if (current.Get() != defaultClass) {
        for (int i = 0; i < replacement->mPaletteClassPtrs.mSize && !target; ++i)
            if (replacement->mPaletteClassPtrs[i]->mName.IsEquivalentTo(current->mName))
                target = replacement->mPaletteClassPtrs[i];
    } else {
        target = ClassWithID(*replacement, replacement->mDefPaletteClassID);
    }
    if (!target)
        return;
    // The handle is switched before the id is set, so SetPaletteClassUID checks the id against the
    // replacement guide.
    const int targetID = target->miUniqueID;
    mhStyleGuide = overriding;
    SetPaletteClassUID(targetID);
    mOverridden = true;
}

MetaOpResult StyleGuideRef::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    StyleGuideRef* self = static_cast<StyleGuideRef*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!self || !stream)
        return eMetaOp_Fail;
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream) != eMetaOp_Succeed ||
        stream->IsBad())
        return eMetaOp_Fail;
    // -1 marks a reference already in the current form.
    if (self->mPaletteClassIndex == -1)
        return eMetaOp_Succeed;
    // An older reference names its class by position: take the id of the class there.
    if (StyleGuide* guide = self->mhStyleGuide.ObjectPointer()) {
        const int index = self->mPaletteClassIndex;
        // A position in range gives the id there. Otherwise the guide's default is used if it
        // exists; failing that, the id stays as read.
        if (index >= 0 && index < guide->mPaletteClassPtrs.mSize) {
            self->mPaletteClassUID = guide->mPaletteClassPtrs[index]->miUniqueID;
        } else if (ClassWithID(*guide, guide->mDefPaletteClassID)) {
            self->mPaletteClassUID = guide->mDefPaletteClassID;
            ConsoleBase::Log(0)
                << "Warning, bad ActingPaletteClass index in StyleGuideRef object.  Using default ActingPaletteClass\n";
        }
    }
    // Runs even when the guide does not load: the index is cleared and a writeback requested
    // either way.
    ConsoleBase::Log(0) << "Updated StyleGuideRef to most recent version.\n";
    self->mPaletteClassIndex = -1;
    Acting::RequestWriteback();
    return eMetaOp_Succeed;
}

void StyleGuideRef::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sAddToPanel = {eMetaOpAddToPanel, &AddToPanel, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], StyleGuideRef, mhStyleGuide, 0);
    ZQ_META_MEMBER(pDesc, m[1], StyleGuideRef, mPaletteClassUID, 0);
    ZQ_META_MEMBER(pDesc, m[2], StyleGuideRef, mPaletteClassGroupUID, 0);
    ZQ_META_MEMBER(pDesc, m[3], StyleGuideRef, mOverridden, 0);
    ZQ_META_MEMBER(pDesc, m[4], StyleGuideRef, mPaletteClassIndex, 0);
    ZQ_META_MEMBER(pDesc, m[5], StyleGuideRef, mPalettesUsed, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sAddToPanel);
}
