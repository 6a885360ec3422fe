#include "dialog/runtime/DlgManager.h"

#include "core/text/String.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"

Handle<PropertySet> DlgManager::GetAllDlgState()
{
    return SaveLoadManager::GetRuntimeProperties(String(kAllDlgStateLogicKey));
}
