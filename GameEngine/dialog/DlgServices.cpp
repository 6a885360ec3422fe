#include "dialog/DlgServices.h"

#include "dialog/Dlg.h"
#include "dialog/DlgSystemSettings.h"

void DlgEngineServices::DlgSetGameLanguage(const String& language) { Dlg::SetGameLanguage(language); }

void DlgEngineServices::DlgSetDebuggingMode(bool on) { DlgPrefs::SetDebuggingMode(on); }

LanguageDB* DlgLanguageServices::GetLangDB(const HandleBase& graph)
{
    if (graph.GetHandleMetaClassDescription() != Handle<Dlg>::GetClass())
        return nullptr;
    Dlg* dlg = static_cast<Dlg*>(graph.GetHandleObjectPointer());
    return dlg ? dlg->GetLangDB() : nullptr;
}

String DlgLanguageServices::FindDlgNameByLanguageDB(const LanguageDB& db)
{
    Ptr<Dlg> dlg = Dlg::FindDlgByLanguageDB(db);
    return dlg ? dlg->mName : String();
}
