// The classic dialogs at start-up (meta/TypeRegistry.h): the element classes with their lists and
// tables, the playback-mode enumeration, the resource ("dlg") with its handle, and the element
// kinds' stored extension of classic lines. The install step answers the text objects' dialog
// texts (scene/DialogTextServices.h).

#include "acting/StyleGuideRef.h"
#include "animated_values/AnimatedValueTypes.h"
#include "dlg/DialogResource.h"
#include "language/LanguageResource.h"
#include "language/MarkedText.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/DialogTextServices.h"

namespace {

void RegisterDlgClasses()
{
    MetaClassDescription_Typed<DialogBase>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<StyleGuideRef>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, StyleGuideRef>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogDialog>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItem::EnumPlaybackMode>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqULong>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogExchange::ExchangeElem>::GetMetaClassDescription();
    MetaClassDescription_Typed<DArray<DialogExchange::ExchangeElem>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogText>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogDialog>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogBranch>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogItem>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogExchange>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogLine>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogText>>>::GetMetaClassDescription();
    const MetaClassDescription* line = MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    DialogExchange::kLangResExtension = line->mExtension ? line->mExtension : "";
}

void RegisterDlgResources() { RegisterAnimatedResourceHandle<DialogResource>(); }

// A text object's text from a classic dialog resource: the named dialog text, refreshed from the
// game language database, without its comments and acting commands.
class DialogResourceTexts : public DialogTextServices {
public:
    bool GetDialogText(const HandleBase& dialogFile, const String& name, String& text) override
    {
        HandleObjectInfo* record = dialogFile.GetHandleObjectInfo();
        if (!record || record == HandleBase::kNotFound.GetHandleObjectInfo() ||
            record->mpClassDescription != Handle<DialogResource>::GetClass())
            return false;
        record->mFrameLastUsed = HandleObjectInfo::smCurrentFrame;
        if (!record->mpHandleObject && (record->mObjectName.empty() || !record->IsLoadable()))
            return false;
        HandleLock<DialogResource> resource;
        resource = Handle<DialogResource>(dialogFile);
        DialogResource* dialogs = resource.ObjectPointer();
        if (!dialogs)
            return false;
        if (Ptr<DialogText> found = dialogs->GetText(name)) {
            text = RemoveAllComments(found->GetLangResProxy()->GetText(true));
        }
        return true;
    }
};

DialogResourceTexts sTexts;
DialogTextServices* spTextsBefore = nullptr;

void InstallDlgServices() { spTextsBefore = DialogTextServices::Install(&sTexts); }

void RemoveDlgServices() { DialogTextServices::Restore(&sTexts, spTextsBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_dlg;
const Meta::SubsystemRegistration gRegistration_dlg = {
    .mpRegisterClasses = &RegisterDlgClasses,
    .mpRegisterResources = &RegisterDlgResources,
    .mpInstallServices = &InstallDlgServices,
    .mpRemoveServices = &RemoveDlgServices,
};
