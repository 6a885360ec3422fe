#pragma once
// StyleGuide: the resource ("style") holding one character's body language: an ordered list of
// palette classes (moods), one of them the default, and the overridable acting values that every
// class, palette and gesture below it inherits, seeded from the preferences when a guide is made.
// The guide hands out its classes' ids.
//
// Streams of the older layout (classes inline, the default named by position) are converted while
// reading; missing class ids and a missing or invalid default are repaired with console lines. A
// stream that was changed so asks to be written back (MetaStream::SetWriteback). A stream cut short
// or with a count beyond its bytes fails with a line.
//
// StyleGuideMapper: the resource ("sgm") that puts one guide in the place of another; the
// preference "Style Guide Override Map" names it.
//
//   Handle<StyleGuide> guide("bob.style");
//   Handle<StyleGuide> replacement = StyleGuideMapper::GetOverriddenStyle(guide);  // empty: none

#include "acting/Acting.h"
#include "acting/ActingPaletteClass.h"
#include "acting/ActingServices.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/debug/UID.h"
#include "resources/cache/Handle.h"

class StyleGuide : public UID::Generator, public ActingOverridablePropOwner {
public:
    enum { eCurrentLayout = 1 };  // mFlags

    StyleGuide();
    StyleGuide(const StyleGuide&) = delete;
    StyleGuide& operator=(const StyleGuide&) = delete;
    ~StyleGuide() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<StyleGuide*>(this); }

    // A new class (with its "Default" group) under the guide's values, with the guide's next id;
    // the default when `makeDefaultWhenFirst` and it is the only class.
    ActingPaletteClass* AddPaletteClass(bool makeDefaultWhenFirst);
    // The first class named `name` ignoring case, else the first with such an alternate name.
    Ptr<ActingPaletteClass> FindPaletteClass(const String& name) const;
    static void Shutdown() {}

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);
    // pUserData: a Set<String> that gets the names of the idles, transitions and gestures the guide
    // refers to (not the talking idles).
    static MetaOpResult MetaOperation_GetDependentResources(void*, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void*);

    DCArray<Ptr<ActingPaletteClass>> mPaletteClassPtrs;  // owned, in authored order
    int mDefPaletteClassID = -1;
    bool mbGeneratesLookAts = true;
    Flags mFlags;
    int mDefPaletteClassIndex = -1;               // older layout: the default's position
    DCArray<ActingPaletteClass> mPaletteClasses;  // older layout: the classes inline

private:
    void DeleteClasses();
};
ZQ_META_CLASS_NAME(StyleGuide);

class StyleGuideMapper {
public:
    static const String msStyleMapPropKey;  // "Style Guide Override Map"

    // The guide the map puts in place of `guide`, or an empty handle. Without the preference, a
    // warning on every call; a map that cannot be loaded answers empty silently.
    static Handle<StyleGuide> GetOverriddenStyle(const Handle<StyleGuide>& guide);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;
};
ZQ_META_CLASS_NAME(StyleGuideMapper);

// The acting commands' question, answered from the guides in the object cache and the override map;
// the registration installs it.
class StyleGuideLookup : public ActingGuideServices {
public:
    bool FindPaletteClass(const String& actor, const String& word, bool overrideFirst, String* className) override;
};
