// The acting classes at start-up (meta/TypeRegistry.h): the command automaton's state and its map,
// the overridable values and their "Resource Groups" value, palettes, gestures, palette classes
// and groups with their arrays, the style guide and the override map as resources with their
// handles (the guide's with its computed-value and mixer operations); the commands' style-guide
// lookup, and the silent-line length the language folder asks for.

#include "acting/Acting.h"
#include "acting/ActingLineLength.h"
#include "acting/ActingPalette.h"
#include "acting/ActingPaletteClass.h"
#include "acting/DFA.h"
#include "acting/StyleGuide.h"
#include "animated_values/AnimatedValueTypes.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

void RegisterActingClasses()
{
    MetaClassDescription_Typed<DFA<String>::State<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, DFA<String>::State<String>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ResourceGroups>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingOverridablePropOwner>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingResource>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingPalette::EnumActiveDuring>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingPalette::EnumEndRelativeTo>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingPalette>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingPaletteGroup>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingPaletteClass>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<ActingResource>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<ActingPalette>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<ActingPaletteGroup>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<ActingPaletteClass>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ActingPaletteClass>>::GetMetaClassDescription();
}

void RegisterActingResources()
{
    RegisterAnimatedResourceHandle<StyleGuide>();
    RegisterAnimatedResourceHandle<StyleGuideMapper>();  // every handle class makes computed values
    MetaClassDescription_Typed<Map<Handle<StyleGuide>, Handle<StyleGuide>>>::GetMetaClassDescription();
}

StyleGuideLookup sGuideLookup;
ActingGuideServices* spGuideLookupBefore = nullptr;

ActingLineLength sLineLength;
LanguageActingServices* spLineLengthBefore = nullptr;

void InstallActingServices()
{
    spGuideLookupBefore = ActingGuideServices::Install(&sGuideLookup);
    spLineLengthBefore = LanguageActingServices::Install(&sLineLength);
}

void RemoveActingServices()
{
    LanguageActingServices::Restore(&sLineLength, spLineLengthBefore);
    ActingGuideServices::Restore(&sGuideLookup, spGuideLookupBefore);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_acting;
const Meta::SubsystemRegistration gRegistration_acting = {
    .mpRegisterClasses = &RegisterActingClasses,
    .mpRegisterResources = &RegisterActingResources,
    .mpInstallServices = &InstallActingServices,
    .mpRemoveServices = &RemoveActingServices,
};
