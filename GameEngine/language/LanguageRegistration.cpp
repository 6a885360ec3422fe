// The language folder at start-up (meta/TypeRegistry.h): the classes of lines, variants,
// localization descriptors, line references and the lookup map's entries, and the engine record's
// language services. The database ("landb") and the lookup map ("llm") are described when a handle
// of their class is first named.

#include "core/CoreValueTypesMeta.h"
#include "language/LanguageDB.h"
#include "language/LanguageEngineServices.h"
#include "language/LanguageLookupMap.h"
#include "language/LanguageResProxy.h"
#include "language/MarkedText.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

LanguageEngineServices sEngineServices;
EngineLanguageServices* spEngineServicesBefore = nullptr;

void RegisterLanguageClasses()
{
    MetaClassDescription_Typed<LocalizeInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<LocalizationRegistry>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageResLocal>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<LanguageResLocal>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<ZqULong, LanguageRes>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProjectDatabaseIDPair>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ProjectDatabaseIDPair>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageResProxy>::GetMetaClassDescription();
    MetaClassDescription_Typed<Range>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Range>>::GetMetaClassDescription();
    MetaClassDescription_Typed<TRange<ZqULong>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Set<ZqULong>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageLookupMap::DlgIDSet>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<LanguageLookupMap::DlgIDSet>>::GetMetaClassDescription();
}

void InstallLanguageServices() { spEngineServicesBefore = EngineLanguageServices::Install(&sEngineServices); }

void RemoveLanguageServices() { EngineLanguageServices::Restore(&sEngineServices, spEngineServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_language;
const Meta::SubsystemRegistration gRegistration_language = {
    .mpRegisterClasses = &RegisterLanguageClasses,
    .mpInstallServices = &InstallLanguageServices,
    .mpRemoveServices = &RemoveLanguageServices,
};
