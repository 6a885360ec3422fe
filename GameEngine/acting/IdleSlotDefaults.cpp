// The idle slot defaults and their transition settings: descriptions, streaming, lookup in the
// live preferences.

#include "acting/IdleSlotDefaults.h"

#include "acting/IdleManager.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

namespace {

// A meta operation that does nothing and reports success. The editor panel, property browser and
// script lock operations below forward to it, so each is installed yet has no effect.
MetaOpResult IdleNothingToDo(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

// --- IdleTransitionSettings --------------------------------------------------------------------

MetaOpResult IdleTransitionSettings::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                             const MetaMemberDescription* pContextDescription,
                                                             void* pUserData)
{
    // The stream sees only the described int, so the enum is copied into it first and copied back
    // afterwards. One call therefore works in either direction: writing streams the current style,
    // and reading updates the enum. For example, a stream holding 3 sets the dummy to 3 and the
    // style to eTransitionLinear.
    IdleTransitionSettings* settings = static_cast<IdleTransitionSettings*>(pObj);
    settings->mTransitionStyleDummy = settings->mTransitionStyle;
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    settings->mTransitionStyle = IdleConstants::TransitionStyleT(settings->mTransitionStyleDummy);
    return result;
}

MetaOpResult IdleTransitionSettings::MetaOperation_ObjectState(void* pObj, const MetaClassDescription*,
                                                               const MetaMemberDescription*, void* pUserData)
{
    IdleTransitionSettings* settings = static_cast<IdleTransitionSettings*>(pObj);
    // Checks the style as a plain int, using a local copy of the enum, and checks the time as a
    // float. The result fails if either check fails; the dummy int is not checked here.
    int style = settings->mTransitionStyle;
    const bool styleOk =
        PerformMetaOperation(&style, MetaClassDescription_Typed<int>::GetMetaClassDescription(), nullptr,
                             eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData) != eMetaOp_Fail;
    const bool timeOk =
        PerformMetaOperation(&settings->mTransitionTime, MetaClassDescription_Typed<float>::GetMetaClassDescription(),
                             nullptr, eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData) != eMetaOp_Fail;
    return ContainerMeta::Result(styleOk && timeOk);
}

MetaOpResult IdleTransitionSettings::MetaOperation_AddToPanel(void* pObj, const MetaClassDescription* c,
                                                              const MetaMemberDescription* m, void* arg)
{
    return IdleNothingToDo(pObj, c, m, arg);
}

MetaOpResult IdleTransitionSettings::MetaOperation_AddToQPanel(void* pObj, const MetaClassDescription* c,
                                                               const MetaMemberDescription* m, void* arg)
{
    return IdleNothingToDo(pObj, c, m, arg);
}

MetaOpResult IdleTransitionSettings::MetaOperation_AddToPropertyBrowser(void* pObj, const MetaClassDescription* c,
                                                                        const MetaMemberDescription* m, void* arg)
{
    return IdleNothingToDo(pObj, c, m, arg);
}

void IdleTransitionSettings::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Only the time and the dummy int are described. mTransitionStyle is left out, so
    // serialization and the editor reach the style only through the dummy. The arrays are static
    // so they outlive this call.
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], IdleTransitionSettings, mTransitionTime, 0);
    ZQ_META_MEMBER(pDesc, m[1], IdleTransitionSettings, mTransitionStyleDummy, 0);
    static MetaOperationDescription sSerialize, sObjectState, sPanel, sQPanel, sBrowser;
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &IdleTransitionSettings::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, &IdleTransitionSettings::MetaOperation_ObjectState);
    ContainerMeta::Install(pDesc, sPanel, eMetaOpAddToPanel, &IdleTransitionSettings::MetaOperation_AddToPanel);
    ContainerMeta::Install(pDesc, sQPanel, eMetaOpAddToQPanel, &IdleTransitionSettings::MetaOperation_AddToQPanel);
    ContainerMeta::Install(pDesc, sBrowser, eMetaOpAddToPropertyBrowser,
                           &IdleTransitionSettings::MetaOperation_AddToPropertyBrowser);
}

// --- IdleSlotDefaults --------------------------------------------------------------------------

void IdleSlotDefaults::SetToUninit()
{
    // Resets all three settings to style 1 and time -1, so each reads as "take the defaults"
    // rather than as a real setting.
    for (IdleTransitionSettings* settings : {&mTransitionInDefault, &mTransitionDefault, &mTransitionOutDefault}) {
        settings->mTransitionStyle = IdleConstants::eTransitionDefault;
        settings->mTransitionTime = IdleConstants::kTransitionTimeUnspecified;
    }
    // -99999 marks the priority as not set; a real base priority such as 100 can never equal it.
    mBasePriority = IdleConstants::kPriorityUnspecified;
}

const String* IdleSlotDefaults::GetSlotKey(IdleConstants::SlotT slot)
{
    // The table is in slot order, so slot s maps to index s - 1. For example, slot 2 (eSlotIdle1)
    // maps to kKeys[1], the key for idle slot 1.
    static const String* const kKeys[] = {
        &IdleManager::msKeyIdleDefaultSlotDlgBackground, &IdleManager::msKeyIdleDefaultSlotDlgSlot1,
        &IdleManager::msKeyIdleDefaultSlotDlgSlot2,      &IdleManager::msKeyIdleDefaultSlotDlgSlot3,
        &IdleManager::msKeyIdleDefaultSlotDlgSlot4,      &IdleManager::msKeyIdleDefaultSlotDlgSlot5,
        &IdleManager::msKeyIdleDefaultSlotDlgSlot6,      &IdleManager::msKeyIdleDefaultSlotDlgSlot7,
        &IdleManager::msKeyIdleDefaultSlotDlgSlot8,      &IdleManager::msKeyIdleDefaultSlotDlgSlot9,
        &IdleManager::msKeyIdleDefaultSlotDlgSlot10,
    };
    // This range check keeps the table index inside the array. Slots 0, 12 and beyond, and
    // negative slots, have no key.
    if (slot < IdleConstants::eSlotBackground || slot > IdleConstants::eSlotIdle10)
        return nullptr;
    return kKeys[slot - IdleConstants::eSlotBackground];
}

const IdleSlotDefaults* IdleSlotDefaults::FindDefaults(IdleConstants::SlotT slot)
{
    // There are no defaults without preferences or without a key. Otherwise the key string becomes
    // a Symbol and is looked up in the live set, with its parents searched because of the true
    // flag.
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    const String* key = GetSlotKey(slot);
    if (!prefs || !key)
        return nullptr;
    return prefs->GetKeyValue<IdleSlotDefaults>(Symbol(*key), true);
}

MetaOpResult IdleSlotDefaults::MetaOperation_ScriptLock(void* pObj, const MetaClassDescription* c,
                                                        const MetaMemberDescription* m, void* arg)
{
    return IdleNothingToDo(pObj, c, m, arg);
}

MetaOpResult IdleSlotDefaults::MetaOperation_ScriptUnlock(void* pObj, const MetaClassDescription* c,
                                                          const MetaMemberDescription* m, void* arg)
{
    return IdleNothingToDo(pObj, c, m, arg);
}

void IdleSlotDefaults::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Five members are described, including the slot's friendly name; the style reaches the stream
    // only through each IdleTransitionSettings' dummy int.
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], IdleSlotDefaults, mTransitionInDefault, 0);
    ZQ_META_MEMBER(pDesc, m[1], IdleSlotDefaults, mTransitionDefault, 0);
    ZQ_META_MEMBER(pDesc, m[2], IdleSlotDefaults, mTransitionOutDefault, 0);
    ZQ_META_MEMBER(pDesc, m[3], IdleSlotDefaults, mBasePriority, 0);
    ZQ_META_MEMBER(pDesc, m[4], IdleSlotDefaults, mSlotFriendlyName, 0);
    static MetaOperationDescription sLock, sUnlock;
    // The script lock and unlock operations are no-ops, so a script that edits slot defaults
    // changes the stored values in place.
    ContainerMeta::Install(pDesc, sLock, eMetaOpScriptLock, &IdleSlotDefaults::MetaOperation_ScriptLock);
    ContainerMeta::Install(pDesc, sUnlock, eMetaOpScriptUnlock, &IdleSlotDefaults::MetaOperation_ScriptUnlock);
}
