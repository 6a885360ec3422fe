// Style guides (".style") and override maps (".sgm"): the input is loaded through the object cache
// as a guide and as a map. A loaded guide is written back and asked for its classes by name, a
// reference to each class is resolved and moved through the map (the input as a map naming the
// input as a guide), and references stored by class position are read against it.
#include "FuzzSupport.h"

#include "acting/StyleGuide.h"
#include "acting/StyleGuideRef.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

void Ask(StyleGuide& guide)
{
    for (const char* name : {"Calm", "happy", "", "Default"})
        guide.FindPaletteClass(name);
    for (int i = 0; i < guide.mPaletteClassPtrs.mSize && i < 8; ++i) {
        StyleGuideRef ref;
        ref.mhStyleGuide = Handle<StyleGuide>("fuzz.style");
        ref.SetPaletteClassUID(guide.mPaletteClassPtrs[i]->miUniqueID);
        ref.GetPaletteClass();
        ref.GetStyleGuide();
        StyleGuideRef copy(ref);
        copy.mPaletteClassIndex = i * 3 - 1;
        zqfuzz::WriteObject("ref.bin", &copy, MetaClassDescription_Typed<StyleGuideRef>::GetMetaClassDescription());
        StyleGuideRef read;
        zqfuzz::ReadObject("ref.bin", &read, MetaClassDescription_Typed<StyleGuideRef>::GetMetaClassDescription());
    }
}

}  // namespace

ZQ_FUZZ_TARGET(StyleGuide, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.style", data, size);
    zqfuzz::Put("fuzz.sgm", data, size);
    if (PropertySet* prefs = GameEngine::GetPreferencesSet())
        prefs->SetKeyValue<String>(Symbol(StyleGuideMapper::msStyleMapPropKey), String("fuzz.sgm"));
    {
        Handle<StyleGuideMapper> map("fuzz.sgm");
        if (StyleGuideMapper* mapper = map.ObjectPointer())
            zqfuzz::WriteObject("out.sgm", mapper,
                                MetaClassDescription_Typed<StyleGuideMapper>::GetMetaClassDescription());
        Handle<StyleGuide> handle("fuzz.style");
        if (StyleGuide* guide = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.style", guide, MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription());
            Ask(*guide);
        }
        StyleGuideMapper::GetOverriddenStyle(handle);
    }
    zqfuzz::End();
    return 0;
}
