// The acting classes at start-up (meta/TypeRegistry.h): the command automaton's state and its map,
// the overridable values and their "Resource Groups" value, palettes, gestures, palette classes
// and groups with their arrays, the style guide and the override map as resources with their
// handles (the guide's with its computed-value and mixer operations), style-guide references,
// the style module and the idle slot defaults. The install step answers the commands' style-guide
// lookup, the silent-line length the language folder asks for, the statuses of a dying class and
// of the end of the game world, the animation manager's style route and the style module's row,
// and makes the one idle manager.

#include "acting/Acting.h"
#include "acting/ActingLineLength.h"
#include "acting/ActingPalette.h"
#include "acting/ActingPaletteClass.h"
#include "acting/DFA.h"
#include "acting/IdleManager.h"
#include "acting/IdleSlotDefaults.h"
#include "acting/PaletteClassStatus.h"
#include "acting/Style.h"
#include "acting/StyleGuide.h"
#include "acting/StyleGuideRef.h"
#include "animated_values/AnimatedValueTypes.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/modules/AgentModules.h"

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
    MetaClassDescription_Typed<IdleTransitionSettings>::GetMetaClassDescription();
    MetaClassDescription_Typed<IdleSlotDefaults>::GetMetaClassDescription();
}

void RegisterActingResources()
{
    RegisterAnimatedResourceHandle<StyleGuide>();
    RegisterResourceHandle<StyleGuideMapper>();  // no value carries a map's handle
    MetaClassDescription_Typed<Map<Handle<StyleGuide>, Handle<StyleGuide>>>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<StyleGuideRef>();
    MetaClassDescription_Typed<Style>::GetMetaClassDescription();
}

StyleGuideLookup sGuideLookup;
ActingGuideServices* spGuideLookupBefore = nullptr;
PaletteClassStatusServices sStatusServices;
ActingStatusServices* spStatusBefore = nullptr;
PaletteClassSceneServices sSceneServices;
SceneActingServices* spSceneBefore = nullptr;
StyleAnimationServices sStyleServices;
AnimationStyleServices* spStyleBefore = nullptr;

ActingLineLength sLineLength;
LanguageActingServices* spLineLengthBefore = nullptr;

void InstallActingServices()
{
    spGuideLookupBefore = ActingGuideServices::Install(&sGuideLookup);
    spLineLengthBefore = LanguageActingServices::Install(&sLineLength);
    spStatusBefore = ActingStatusServices::Install(&sStatusServices);
    spSceneBefore = SceneActingServices::Install(&sSceneServices);
    spStyleBefore = AnimationStyleServices::Install(&sStyleServices);
    SetAgentModuleSetup(eModuleStyle, &Style::OnSetupAgent);
    IdleManager::Initialize();
}

void RemoveActingServices()
{
    IdleManager::Shutdown();
    SetAgentModuleSetup(eModuleStyle, nullptr);
    AnimationStyleServices::Restore(&sStyleServices, spStyleBefore);
    SceneActingServices::Restore(&sSceneServices, spSceneBefore);
    ActingStatusServices::Restore(&sStatusServices, spStatusBefore);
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
