// What speech/ adds at start-up (meta/TypeRegistry.h): the language line's chore operations (a
// line in a chore plays its voice, lip sync and subtitle).

#include "language/LanguageRes.h"
#include "meta/TypeRegistry.h"
#include "speech/LinePlayback.h"

namespace {

void RegisterSpeechClasses()
{
    static MetaOperationDescription sLineAddToChore = {eMetaOpAddToChore, &LanguageRes_AddToChore, nullptr};
    static MetaOperationDescription sLineAddToChoreInst = {eMetaOpAddToChoreInst, &LanguageRes_AddToChoreInst, nullptr};
    MetaClassDescription* line = MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription();
    line->InstallSpecializedMetaOperation(&sLineAddToChore);
    line->InstallSpecializedMetaOperation(&sLineAddToChoreInst);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_speech;
const Meta::SubsystemRegistration gRegistration_speech = {
    .mpRegisterClasses = &RegisterSpeechClasses,
};
