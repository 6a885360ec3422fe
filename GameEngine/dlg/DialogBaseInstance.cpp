/*
 * Gives every conversation element instance two shared pieces: a per-element state set kept inside
 * the manager's all-dialog state set, and a slot for the element's background chore in its
 * conversation's pool. The constructor fills an empty state name from the element's unique id and
 * reclaims a set still queued for removal. The destructor trims that set and queues it. The chore
 * is started by RunBackgroundChore and stopped in two stages: the first gives up ownership and
 * returns the chore's name, and the second removes that name from the conversation, which is
 * looked up again by instance id.
 */
#include "dlg/DialogBaseInstance.h"

#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "dlg/DialogBranch.h"
#include "dlg/DialogDialog.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItem.h"
#include "dlg/DialogManager.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "scripting/ScriptManager.h"

namespace {

// Only the low 32 bits of the unique id are formatted into the name.
String UIDName(ZqULong uid) { return String(uint32_t(uid)); }

}  // namespace

template <class T>
DialogBaseInstance<T>::DialogBaseInstance(Ptr<T> element, const String& stateName, int instanceID, int bgPriority)
    : mpElement(element), mStateName(stateName), mDialogInstanceID(instanceID), mBGChorePriority(bgPriority)
{
    // A name given by the caller wins; without an element the name stays empty.
    if (mStateName.empty() && mpElement)
        mStateName = UIDName(mpElement->mUID);
    // If an earlier instance's CleanProps queued this set, it is kept, so the element's state
    // carries over to the new instance.
    CancelPendingPropRemoval();
}

// mCalls is left default-constructed, and unlike the other constructor this one does not reclaim a
// queued set.
template <class T>
DialogBaseInstance<T>::DialogBaseInstance(const DialogBaseInstance& other)
    : mpElement(other.mpElement), mStateName(other.mStateName), mDialogInstanceID(other.mDialogInstanceID),
      mbBGChoreStarted(other.mbBGChoreStarted), mbSuspended(other.mbSuspended),
      mBGChorePriority(other.mBGChorePriority), mbBGChoreOwned(other.mbBGChoreOwned)
{
}

template <class T>
DialogBaseInstance<T>::~DialogBaseInstance()
{
    CleanProps();
    mpElement = nullptr;
}

template <class T>
MetaClassDescription* DialogBaseInstance<T>::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogBaseInstance<T>>::GetMetaClassDescription();
}

template <class T>
PropertySet* DialogBaseInstance<T>::GetProps()
{
    Handle<PropertySet> state = DialogManager::GetAllDlgState();
    PropertySet* all = state.ObjectPointer();
    if (!all || !mpElement)
        return nullptr;
    const Symbol key(mStateName);
    PropertySet* own = all->GetKeyValue<PropertySet>(key, false);
    if (!own) {
        const MetaClassDescription* setClass = MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
        // A key that exists but holds another class is overwritten; a missing key is created.
        if (all->ExistKey(key, false)) {
            // A stored value of another class: the element starts afresh.
            ConsoleBase::Log(0, DialogBase::kConsoleCategory)
                << "Dialog state \"" << mStateName << "\" is not a property set; the element starts afresh\n";
            PropertySet fresh;
            all->SetKeyValue(key, &fresh, setClass);
        } else {
            all->CreateKey(key, setClass);
        }
        // The set is read back from the state set rather than taken from `fresh`, a local that
        // ends with its block.
        own = all->GetKeyValue<PropertySet>(key, false);
        if (!own)
            return nullptr;
    }
    Handle<PropertySet> defaults = mpElement->GetDefaultProperties();
    // The IsMyParent check keeps repeated calls from adding the default set as a parent more than
    // once.
    if (defaults.HasObject() && !own->IsMyParent(defaults, true))
        own->AddParent(defaults, false);
    return own;
}

template <class T>
bool DialogBaseInstance<T>::PropsExist() const
{
    Handle<PropertySet> state = DialogManager::GetAllDlgState();
    PropertySet* all = state.ObjectPointer();
    return all && all->GetKeyValue<PropertySet>(Symbol(mStateName), false) != nullptr;
}

template <class T>
void DialogBaseInstance<T>::CleanProps()
{
    Handle<PropertySet> state = DialogManager::GetAllDlgState();
    PropertySet* all = state.ObjectPointer();
    if (!all)
        return;
    const Symbol key(mStateName);
    PropertySet* own = all->GetKeyValue<PropertySet>(key, false);
    if (!own)
        return;
    Set<Symbol> keys;
    own->GetKeys(keys, false);
    // A set with no keys of its own is removed at once instead of being queued.
    if (keys.empty()) {
        all->RemoveKey(key);
        return;
    }
    // Keys equal to the inherited defaults are dropped, so only real changes keep the set alive
    // when the manager checks it later.
    own->RemoveRedundantKeys();
    // Without a manager the trimmed set simply stays.
    if (DialogManager::msDialogManager)
        DialogManager::msDialogManager->QueuePropsCheck(mStateName);
}

template <class T>
void DialogBaseInstance<T>::CancelPendingPropRemoval()
{
    Handle<PropertySet> state = DialogManager::GetAllDlgState();
    if (PropertySet* all = state.ObjectPointer())
        all->UnRemoveKey(Symbol(mStateName));
}

template <class T>
DialogInstance* DialogBaseInstance<T>::GetDialogInstance() const
{
    return DialogManager::msDialogManager ? DialogManager::msDialogManager->GetDialogInstance(mDialogInstanceID)
                                          : nullptr;
}

template <class T>
bool DialogBaseInstance<T>::RunBackgroundChore()
{
    // Runs once per instance, because the started flag is never cleared here; a second call
    // returns false.
    if (mbBGChoreStarted || !mpElement)
        return false;
    Handle<Chore> chore = mpElement->GetBackgroundChore(false);
    if (!chore.HasObject() && chore.GetObjectName().empty())
        return false;
    // A chore that has a name but no loaded object is not started either.
    if (!chore.ObjectPointer())
        return false;
    DialogInstance* conversation = GetDialogInstance();
    if (!conversation)
        return false;
    const String name = chore.GetObjectName();
    const bool version2 = DialogManager::msDialogManager &&
                          DialogManager::msDialogManager->TestBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2);
    // With the behaviour flag set, every instance adds and owns the chore. Otherwise only the
    // first instance does, and later ones are marked started without owning it.
    if (version2 || !conversation->IsBGChorePlaying(name)) {
        conversation->AddPlayingBGChore(name, mBGChorePriority);
        mbBGChoreOwned = true;
    }
    mbBGChoreStarted = true;
    return true;
}

template <class T>
void DialogBaseInstance<T>::StopBackgroundChore()
{
    StopBackgroundChoreStage2(StopBackgroundChoreStage1());
}

template <class T>
String DialogBaseInstance<T>::StopBackgroundChoreStage1()
{
    // Only the owner removes the chore. Clearing the flag first makes a second stop do nothing.
    if (!mbBGChoreOwned || !mpElement)
        return String();
    mbBGChoreOwned = false;
    return mpElement->GetBackgroundChore(false).GetObjectName();
}

template <class T>
void DialogBaseInstance<T>::StopBackgroundChoreStage2(const String& chore)
{
    // An empty name means this instance owned nothing.
    if (chore.empty())
        return;
    if (DialogInstance* conversation = GetDialogInstance())
        conversation->RemovePlayingBGChore(chore);
}

template <class T>
void DialogBaseInstance<T>::RunScript(const String& script)
{
    if (!script.empty())
        ScriptManager::Execute(script);
}

// These instantiations match the extern declarations in the header.
template class DialogBaseInstance<DialogDialog>;
template class DialogBaseInstance<DialogBranch>;
template class DialogBaseInstance<DialogItem>;
