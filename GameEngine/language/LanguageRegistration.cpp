// The language folder at start-up (meta/TypeRegistry.h): the classes of lines, variants,
// localization descriptors, line references and the lookup map's entries, the classic database
// ("langdb") and its lines ("langres") as resources with their handles, and the engine record's
// language services. The database ("landb") and the lookup map ("llm") are described when a handle
// of their class is first named.

#include "core/CoreValueTypesMeta.h"
#include "language/LanguageDB.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageEngineServices.h"
#include "language/LanguageLookupMap.h"
#include "language/LanguageResProxy.h"
#include "language/LanguageResourceProxy.h"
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
    MetaClassDescription_Typed<LanguageResourceProxy>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageResourceProxy::ModRes>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, LanguageResourceProxy::ModRes>>::GetMetaClassDescription();
}

// The classic database and its lines; the animated values add their handles' operations above.
void RegisterLanguageResources()
{
    MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, LanguageResource>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<LanguageDatabase>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<LanguageResource>>::GetMetaClassDescription();
}

void InstallLanguageServices() { spEngineServicesBefore = EngineLanguageServices::Install(&sEngineServices); }

void RemoveLanguageServices() { EngineLanguageServices::Restore(&sEngineServices, spEngineServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_language;
const Meta::SubsystemRegistration gRegistration_language = {
    .mpRegisterClasses = &RegisterLanguageClasses,
    .mpRegisterResources = &RegisterLanguageResources,
    .mpInstallServices = &InstallLanguageServices,
    .mpRemoveServices = &RemoveLanguageServices,
};
