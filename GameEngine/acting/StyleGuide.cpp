/*
 * Implements the style guide resource: a guide seeded from the acting preferences, owning
 * heap-allocated palette classes that it numbers and looks up by name. Serialization runs the
 * default member serializer first, then converts an older inline class array into owned classes,
 * or streams the owned classes as an int32 count followed by each class. After that it repairs
 * missing class ids and the default class id, and asks for a writeback when anything changed. The
 * mapper finds a replacement guide through a map resource named in the preferences. The lookup
 * service combines both to resolve a word for an actor.
 */
#include "acting/StyleGuide.h"

#include "acting/ActingServices.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

namespace {

// Smallest stored class: its generator, id, values marker and flags, and the counts that follow.
constexpr int kMinClassBytes = 24;

}  // namespace

StyleGuide::StyleGuide()
{
    CreateKeys();
    // Only with a preferences set are the values seeded; each acting preference falls back to the
    // literal shown, e.g. a fade of 0.25, priority 30 and both ranges 1..1.
    if (GameEngine::GetPreferencesSet()) {
        SetFadeInOut(Acting::GetPreference(Acting::kAnimFadeTimeDefKey, 0.25f));
        SetPreDelay(Acting::GetPreference(Acting::kAnimPreDelayDefKey, 0.0f));
        SetPostDelay(Acting::GetPreference(Acting::kAnimPostDelayDefKey, 0.0f));
        SetPriority(Acting::GetPreference(Acting::kAnimPriorityDefKey, 30));
        GetScaleRange() = Acting::GetPreference(Acting::kAnimScaleRangeDefKey, TRange<float>(1.0f, 1.0f));
        GetContributionRange() =
            Acting::GetPreference(Acting::kContributionScaleRangeDefKey, TRange<float>(1.0f, 1.0f));
    }
}

StyleGuide::~StyleGuide() { DeleteClasses(); }

MetaClassDescription* StyleGuide::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription();
}

void StyleGuide::DeleteClasses()
{
    // Each class's object is deleted explicitly, then the array is emptied so no entry is left
    // pointing at freed memory.
    for (int i = 0; i < mPaletteClassPtrs.mSize; ++i)
        delete mPaletteClassPtrs[i].Get();
    mPaletteClassPtrs.Clear();
}

ActingPaletteClass* StyleGuide::AddPaletteClass(bool makeDefaultWhenFirst)
{
    ActingPaletteClass* paletteClass = new ActingPaletteClass();
    mPaletteClassPtrs.Push_Back(Ptr<ActingPaletteClass>(paletteClass));
    // The class is pushed before it is numbered; the id is drawn from the guide's own generator.
    paletteClass->miUniqueID = GetNextUniqueID(true);
    // Parenting to the guide's overridable values makes the class inherit them.
    paletteClass->SetRuntimePropertyParent(GetOverridableValuesHandle());
    // Only the first class of an empty guide, and only when asked, becomes the default; Serialize
    // passes false so loading never rewrites the stored default.
    if (makeDefaultWhenFirst && mPaletteClassPtrs.mSize == 1)
        mDefPaletteClassID = paletteClass->miUniqueID;
    return paletteClass;
}

Ptr<ActingPaletteClass> StyleGuide::FindPaletteClass(const String& name) const
{
    // Two passes, so a primary name always beats an alternate one: if class 2 is named "happy" and
    // class 1 lists "happy" as an alternate, class 2 is returned.
    for (int i = 0; i < mPaletteClassPtrs.mSize; ++i)
        if (mPaletteClassPtrs[i]->mName.IsEquivalentTo(name))
            return mPaletteClassPtrs[i];
    for (int i = 0; i < mPaletteClassPtrs.mSize; ++i) {
        const DCArray<String>& names = mPaletteClassPtrs[i]->mAlternateNames;
        for (int k = 0; k < names.mSize; ++k)
            if (names[k].IsEquivalentTo(name))
                return mPaletteClassPtrs[i];
    }
    return Ptr<ActingPaletteClass>();
}

MetaOpResult StyleGuide::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    StyleGuide* guide = static_cast<StyleGuide*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!guide || !stream)
        return eMetaOp_Fail;
    const bool reading = stream->IsRead();
    // Set before the default serializer runs, so a written stream always records the current
    // layout and the conversion below never runs on write.
    if (!reading)
        guide->mFlags.mFlags |= eCurrentLayout;
    // The default serializer handles the described members, including mFlags and the older-layout
    // fields; mPaletteClassPtrs is marked not serialized and is streamed further down.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream) != eMetaOp_Succeed ||
        stream->IsBad()) {
        if (reading)
            ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": style guide not read: its members are damaged\n";
        return eMetaOp_Fail;
    }
    bool updated = false;
    bool converted = false;
    // Reached only when the flags just read lack eCurrentLayout.
    if (!(guide->mFlags.mFlags & eCurrentLayout)) {
        // The older layout: the classes were stored inline.
        for (int i = 0; i < guide->mPaletteClasses.mSize; ++i) {
            ActingPaletteClass* paletteClass = guide->AddPaletteClass(false);
            // The guide's values are created only after AddPaletteClass has parented the class,
            // which is why the parents are set again near the end.
            guide->CreateOverridableValuesPropertySet();
            const ActingPaletteClass& inlineClass = guide->mPaletteClasses[i];
            inlineClass.DuplicateSelf(*paletteClass, *guide, guide->GetOverridableValuesHandle());
            // The stored id replaces the fresh one so references by id still resolve; the
            // generator has advanced regardless.
            paletteClass->miUniqueID = inlineClass.miUniqueID;
        }
        while (guide->mPaletteClasses.mSize > 0)
            guide->mPaletteClasses.Remove(guide->mPaletteClasses.mSize - 1);
        updated = true;
        // A converted stream has no separate class block after its members, so the
        // count-and-classes step is skipped.
        converted = reading;
    }
    // Marked current so the next write uses the new layout.
    guide->mFlags.mFlags |= eCurrentLayout;

    if (!converted) {
        MetaClassDescription* classClass = MetaClassDescription_Typed<ActingPaletteClass>::GetMetaClassDescription();
        int32_t count = guide->mPaletteClassPtrs.mSize;
        // On write this sends the current size; on read the value from the stream overwrites it.
        stream->serialize_int32(count);
        if (reading) {
            // The count is checked before any class is allocated: negative, unreadable, or more
            // than CheckElementCount allows at kMinClassBytes (24) per class.
            if (stream->IsBad() || count < 0 || !stream->CheckElementCount(count, kMinClassBytes)) {
                ConsoleBase::Log(0) << "\"" << stream->mFileName
                                    << "\": style guide not read: its classes are cut short\n";
                return eMetaOp_Fail;
            }
            // AddPaletteClass draws an id for every class; restoring the counter afterwards keeps
            // loading from advancing the guide's next id.
            const int32_t nextID = guide->miNextUniqueID;
            for (int i = 0; i < count; ++i) {
                // If a class fails, the classes already added stay owned by the guide and are
                // deleted with it.
                ActingPaletteClass* paletteClass = guide->AddPaletteClass(false);
                if (PerformMetaOperation(paletteClass, classClass, nullptr, eMetaOpSerialize,
                                         Meta::MetaOperation_Serialize, stream) != eMetaOp_Succeed ||
                    stream->IsBad()) {
                    ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": style guide not read: class " << i
                                        << " is damaged\n";
                    return eMetaOp_Fail;
                }
            }
            guide->miNextUniqueID = nextID;
        } else {
            // Written in array order, the order the read loop rebuilds them in.
            for (int i = 0; i < count; ++i)
                PerformMetaOperation(guide->mPaletteClassPtrs[i].Get(), classClass, nullptr, eMetaOpSerialize,
                                     Meta::MetaOperation_Serialize, stream);
        }
    }

    DCArray<Ptr<ActingPaletteClass>>& classes = guide->mPaletteClassPtrs;
    for (int i = 0; i < classes.mSize; ++i) {
        // An id below UID::msFirstUID counts as unset and gets a fresh one.
        if (classes[i]->miUniqueID < UID::msFirstUID) {
            ConsoleBase::Log(0) << "Warning: While serializing ActingPaletteClass \"" << classes[i]->mName
                                << "\", unique ID not found.  Updating...\n";
            classes[i]->miUniqueID = guide->GetNextUniqueID(true);
        }
    }
    // An older default given by position becomes an id. Example: index 2 with two classes is out
    // of range, so class 0 is used. With no classes the id is left alone. The index is reset so
    // this happens only once.
    if (guide->mDefPaletteClassIndex != -1) {
        if (guide->mDefPaletteClassIndex >= 0 && guide->mDefPaletteClassIndex < classes.mSize) {
            guide->mDefPaletteClassID = classes[guide->mDefPaletteClassIndex]->miUniqueID;
        } else if (classes.mSize > 0) {
            guide->mDefPaletteClassID = classes[0]->miUniqueID;
            ConsoleBase::Log(0) << "Warning, invalid default palette class specified for StyleGuide \""
                                << stream->mFileName << "\".  Setting default to be ActingPaletteClass \""
                                << classes[0]->mName << "\"\n";
        }
        guide->mDefPaletteClassIndex = -1;
        updated = true;
    }
    // Any guide that has classes ends with a default id naming one of them. This repair requests a
    // writeback without setting updated, so no "Updated" line is logged.
    if (classes.mSize > 0) {
        bool found = false;
        for (int i = 0; i < classes.mSize && !found; ++i)
            found = classes[i]->miUniqueID == guide->mDefPaletteClassID;
        if (!found) {
            guide->mDefPaletteClassID = classes[0]->miUniqueID;
            ConsoleBase::Log(0) << "Warning, no default palette class specified for StyleGuide \"" << stream->mFileName
                                << "\".  Setting default to be ActingPaletteClass \"" << classes[0]->mName << "\"\n";
            Acting::RequestWriteback();
        }
    }
    // Reparent every class to the guide's current values handle, covering classes parented before
    // the values were created.
    const Handle<PropertySet> values = guide->GetOverridableValuesHandle();
    for (int i = 0; i < classes.mSize; ++i)
        classes[i]->SetRuntimePropertyParent(values);
    // Set only by a layout conversion or a default-index conversion.
    if (updated) {
        ConsoleBase::Log(0) << "Updated StyleGuide: \"" << stream->mFileName << "\" to most recent version.\n";
        Acting::RequestWriteback();
    }
    return eMetaOp_Succeed;
}

MetaOpResult StyleGuide::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                              const MetaMemberDescription*, void* pUserData)
{
    StyleGuide* guide = static_cast<StyleGuide*>(pObj);
    MetaClassDescription* classClass = MetaClassDescription_Typed<ActingPaletteClass>::GetMetaClassDescription();
    // Every class is attempted even after a failure; the result fails if any class failed.
    bool all = true;
    for (int i = 0; i < guide->mPaletteClassPtrs.mSize; ++i)
        if (ActingLoadDependentResources(guide->mPaletteClassPtrs[i].Get(), classClass, pUserData) != eMetaOp_Succeed)
            all = false;
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult StyleGuide::MetaOperation_GetDependentResources(void* pObj, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void* pUserData)
{
    StyleGuide* guide = static_cast<StyleGuide*>(pObj);
    Set<String>* names = static_cast<Set<String>*>(pUserData);
    if (!guide || !names)
        return eMetaOp_Fail;
    for (int i = 0; i < guide->mPaletteClassPtrs.mSize; ++i) {
        const ActingPaletteClass& paletteClass = *guide->mPaletteClassPtrs[i];
        for (int g = 0; g < paletteClass.mPaletteGroupPtrs.mSize; ++g) {
            const ActingPaletteGroup& group = *paletteClass.mPaletteGroupPtrs[g];
            // Collects each group's idle and both transitions, then every resource of every
            // palette.
            names->insert(group.mIdle.GetName());
            names->insert(group.mTransitionIn.GetName());
            names->insert(group.mTransitionOut.GetName());
        }
        for (int p = 0; p < paletteClass.mPalettePtrs.mSize; ++p) {
            const ActingPalette& palette = *paletteClass.mPalettePtrs[p];
            for (int r = 0; r < palette.mResourcePtrs.mSize; ++r)
                names->insert(palette.mResourcePtrs[r]->mResource.GetName());
        }
    }
    // Removes the empty name, so the set holds only named entries.
    names->erase(String());
    return eMetaOp_Succeed;
}

void StyleGuide::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static because the description keeps pointers to these entries: two base classes and six
    // members.
    static MetaMemberDescription m[8];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sLoad = {eMetaOpLoadDependantResources, &MetaOperation_LoadDependentResources,
                                             nullptr};
    static MetaOperationDescription sDependents = {eMetaOpGetDependentResources, &MetaOperation_GetDependentResources,
                                                   nullptr};
    pDesc->mExtension = "style";
    MetaAddBaseClass<StyleGuide, UID::Generator>(pDesc, &m[0], "Baseclass_UID::Generator");
    MetaAddBaseClass<StyleGuide, ActingOverridablePropOwner>(pDesc, &m[1], "Baseclass_ActingOverridablePropOwner");
    ZQ_META_MEMBER(pDesc, m[2], StyleGuide, mDefPaletteClassID, 0);
    ZQ_META_MEMBER(pDesc, m[3], StyleGuide, mbGeneratesLookAts, 0);
    // Described for the meta system but streamed only by the specialized Serialize.
    ZQ_META_MEMBER(pDesc, m[4], StyleGuide, mPaletteClassPtrs, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[5], StyleGuide, mFlags, 0);
    // The older-layout fields stay described so older streams still read into them.
    ZQ_META_MEMBER(pDesc, m[6], StyleGuide, mPaletteClasses, 0);
    ZQ_META_MEMBER(pDesc, m[7], StyleGuide, mDefPaletteClassIndex, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sLoad);
    pDesc->InstallSpecializedMetaOperation(&sDependents);
}

// --- the override map ------------------------------------------------------------------------------

const String StyleGuideMapper::msStyleMapPropKey = "Style Guide Override Map";

Handle<StyleGuide> StyleGuideMapper::GetOverriddenStyle(const Handle<StyleGuide>& guide)
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    if (!prefs)
        return Handle<StyleGuide>();
    // The preference's value is the name of the map resource.
    const String* mapName = prefs->GetKeyValue<String>(Symbol(msStyleMapPropKey), true);
    if (!mapName) {
        ConsoleBase::Log(0) << "warning: style guide map not specified in prefs\n";
        return Handle<StyleGuide>();
    }
    Handle<StyleGuideMapper> map(*mapName);
    // A null object means the map could not be loaded; in that case the answer is empty, with no
    // console line.
    StyleGuideMapper* mapper = map.ObjectPointer();
    if (!mapper)
        return Handle<StyleGuide>();
    // ValueAtKey gives null for a guide the map does not mention, which becomes an empty handle.
    const Handle<StyleGuide>* found = mapper->mStyleGuideMap.ValueAtKey(guide);
    return found ? *found : Handle<StyleGuide>();
}

void StyleGuideMapper::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mExtension = "sgm";
    ZQ_META_MEMBER(pDesc, m[0], StyleGuideMapper, mStyleGuideMap, 0);
}

// --- the command parser's questions -------------------------------------------------------------------

namespace {

// A guide that exists and loads, else null.
StyleGuide* LoadedGuide(const Handle<StyleGuide>& guide) { return guide.IsEmpty() ? nullptr : guide.ObjectPointer(); }

}  // namespace

bool StyleGuideLookup::FindPaletteClass(const String& actor, const String& word, bool overrideFirst, String* className)
{
    // The actor's own guide is named after the actor, e.g. "bob" becomes "bob.style".
    String name = actor;
    name += ".style";
    Handle<StyleGuide> own(name);
    StyleGuide* guide = nullptr;
    // When overrideFirst is false and the actor's own guide does not load, the map is never
    // consulted. When it is true, the map is consulted even if the actor's own guide does not
    // load, and a loadable replacement always wins.
    if (overrideFirst || LoadedGuide(own)) {
        guide = LoadedGuide(own);
        if (StyleGuide* replacement = LoadedGuide(StyleGuideMapper::GetOverriddenStyle(own)))
            guide = replacement;
    }
    if (!guide)
        return false;
    // Matches a primary or an alternate name; className receives the primary name, so an alternate
    // "glad" on class "happy" yields "happy".
    Ptr<ActingPaletteClass> found = guide->FindPaletteClass(word);
    if (!found)
        return false;
    if (className)
        *className = found->mName;
    return true;
}
