#pragma once
// StyleGuideRef: one palette class (mood) of one style guide, named from outside the guide (the
// classic dialogs keep one per actor of their elements). The guide is held by handle and the class
// by its unique id; references stored by class position are upgraded while reading. The first time
// the guide is asked for, the style-guide override map is followed once: when the game maps the
// guide to another, the reference moves to the class of the same name there (ignoring case), or
// to its default class when it named the default.
//
//   StyleGuideRef ref;
//   ref.mhStyleGuide = Handle<StyleGuide>("bob.style");
//   ref.SetPaletteClassUID(happyID);
//   Handle<StyleGuide>& guide = ref.GetStyleGuide();  // maybe bob_winter.style now
//
// Plain data; main thread only.

#include "acting/StyleGuide.h"
#include "core/containers/DArray.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/Handle.h"

class StyleGuideRef {
public:
    StyleGuideRef() = default;
    StyleGuideRef(const StyleGuideRef& other) { CopyOther(other); }
    StyleGuideRef& operator=(const StyleGuideRef& other)
    {
        if (this != &other)
            CopyOther(other);
        return *this;
    }
    ~StyleGuideRef() = default;

    // The guide, after the override map has been applied once.
    Handle<StyleGuide>& GetStyleGuide();
    // The class of the guide with the stored id; null when the guide does not load or lacks it. The
    // override map is not applied.
    Ptr<ActingPaletteClass> GetPaletteClass();
    // Sets the class id; an id the (loadable) guide lacks becomes -1 with a console line.
    void SetPaletteClassUID(int id);
    // Follows the override map once in the reference's life.
    void CheckIfOverridden();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    Handle<StyleGuide> mhStyleGuide;
    int mPaletteClassUID = -1;
    int mPaletteClassGroupUID = -1;
    bool mOverridden = false;
    int mPaletteClassIndex = -1;  // older streams: the class by position; -1 once converted
    DArray<bool> mPalettesUsed;   // stored and copied

private:
    void CopyOther(const StyleGuideRef& other);
};
ZQ_META_CLASS_NAME(StyleGuideRef);
