// Change callbacks of property sets: marking pending callbacks down the children that see a
// change, the list of modified sets, and delivery in at most ten passes per set.
//
// Callbacks may add or remove callbacks (their own or others') while a delivery runs. A callable
// removed then is only retired: it is skipped from then on and deleted, with any key record left
// empty, when the set's outermost delivery ends, so the walk never meets freed memory.

#include "meta/props/PropertySet.h"

#include "core/containers/DCArrayNM.h"
#include "core/memory/MacHeap.h"
#include "meta/props/PropertySetWalk.h"

#include <typeinfo>

namespace {

// Passes per delivery, and deliveries per set in one UpdatePropertyChanges.
constexpr int kMaxPasses = 10;
constexpr int kMaxProcessingsPerUpdate = 10;

struct RetiredCallable {
    PropertySet* mpSet;
    PropertySet::KeyCallbacks* mpRecord;
    FunctionBase* mpCallable;
};

DCArrayNM<RetiredCallable>& RetiredCallables()
{
    static DCArrayNM<RetiredCallable> sRetired;
    return sRetired;
}

// Order does not matter: the last entry fills the gap.
void RemoveRetired(DCArrayNM<RetiredCallable>& retired, int index)
{
    retired[index] = retired[retired.mSize - 1];
    retired.Clear(retired.mSize - 1);
}

void DeleteCallable(FunctionBase* callable)
{
    if (!(callable->mFlags & FunctionBase::kNotOwnedByList))
        delete callable;
}

bool Contains(const LinkedListBase<FunctionBase, 0>& list, const FunctionBase* callable)
{
    for (const FunctionBase* c = list.mpHead; c; c = c->mpNext) {
        if (c == callable)
            return true;
    }
    return false;
}

}  // namespace

PropertySet::KeyCallbacks* PropertySet::FindCallbacks(const Symbol& key) const
{
    for (KeyCallbacks* record = mKeyCallbacks.mpHead; record; record = record->mpNext) {
        if (record->mKey == key)
            return record;
    }
    return nullptr;
}

bool PropertySet::Retired(const FunctionBase* callable) const
{
    const DCArrayNM<RetiredCallable>& retired = RetiredCallables();
    for (int i = 0; i < retired.mSize; ++i) {
        if (retired[i].mpCallable == callable && retired[i].mpSet == this)
            return true;
    }
    return false;
}

bool PropertySet::AddCallback(const Symbol& key, FunctionBase* callback)
{
    KeyCallbacks* record = FindCallbacks(key);
    // A callable sits in one list only; linking it twice would tie the lists into knots.
    if (!callback || callback->mpPrev || callback->mpNext || (record && Contains(record->mCallbacks, callback)))
        return false;
    if (!record) {
        record = new KeyCallbacks;
        if (!record)
            return false;
        record->mKey = key;
        mKeyCallbacks.push_back(record);
    }
    record->mCallbacks.push_back(callback);
    return true;
}

bool PropertySet::HasCallback(const Symbol& key, FunctionBase* callback)
{
    KeyCallbacks* record = FindCallbacks(key);
    if (!record)
        return false;
    if (!callback)
        return true;
    return Contains(record->mCallbacks, callback) && !Retired(callback);
}

void PropertySet::DropCallable(KeyCallbacks* record, FunctionBase* callable)
{
    if (mDeliveryDepth > 0) {
        if (!Retired(callable))
            RetiredCallables().Push_Back(RetiredCallable{this, record, callable});
        return;
    }
    record->mCallbacks.remove(callable);
    DeleteCallable(callable);
    if (record->mCallbacks.empty()) {
        mKeyCallbacks.remove(record);
        delete record;
    }
}

bool PropertySet::RemoveCallback(const Symbol& key, FunctionBase* callback)
{
    KeyCallbacks* record = FindCallbacks(key);
    if (!record || !callback)
        return false;
    for (FunctionBase* stored = record->mCallbacks.mpHead; stored; stored = stored->mpNext) {
        if (!Retired(stored) && callback->Equals(*stored)) {
            DropCallable(record, stored);
            return true;
        }
    }
    return false;
}

void PropertySet::RemoveAllCallbacks(void* object)
{
    for (KeyCallbacks* record = mKeyCallbacks.mpHead; record;) {
        KeyCallbacks* nextRecord = record->mpNext;
        for (FunctionBase* callable = record->mCallbacks.mpHead; callable;) {
            FunctionBase* next = callable->mpNext;
            const bool last = !next;
            if (callable->GetMethodObj() == object && !Retired(callable))
                DropCallable(record, callable);  // may free the record with its last callable
            if (last)
                break;
            callable = next;
        }
        record = nextRecord;
    }
}

void PropertySet::DeleteAllCallbacks()
{
    if (mDeliveryDepth > 0) {
        for (KeyCallbacks* record = mKeyCallbacks.mpHead; record; record = record->mpNext) {
            for (FunctionBase* callable = record->mCallbacks.mpHead; callable; callable = callable->mpNext)
                DropCallable(record, callable);
        }
        return;
    }
    // Retired callables of this set are in these lists and go with them.
    DCArrayNM<RetiredCallable>& retired = RetiredCallables();
    for (int i = retired.mSize - 1; i >= 0; --i) {
        if (retired[i].mpSet == this)
            RemoveRetired(retired, i);
    }
    while (KeyCallbacks* record = mKeyCallbacks.mpHead) {
        while (FunctionBase* callable = record->mCallbacks.mpHead) {
            record->mCallbacks.remove(callable);
            DeleteCallable(callable);
        }
        mKeyCallbacks.remove(record);
        delete record;
    }
}

void PropertySet::PurgeRetiredCallables()
{
    DCArrayNM<RetiredCallable>& retired = RetiredCallables();
    for (int i = retired.mSize - 1; i >= 0; --i) {
        if (retired[i].mpSet != this)
            continue;
        KeyCallbacks* record = retired[i].mpRecord;
        FunctionBase* callable = retired[i].mpCallable;
        RemoveRetired(retired, i);
        record->mCallbacks.remove(callable);
        DeleteCallable(callable);
    }
    for (KeyCallbacks* record = mKeyCallbacks.mpHead; record;) {
        KeyCallbacks* next = record->mpNext;
        if (record->mCallbacks.empty()) {
            mKeyCallbacks.remove(record);
            delete record;
        }
        record = next;
    }
}

// --- marking and the modified list -------------------------------------------------------------

void PropertySet::SetModified(int bits)
{
    if (!(mModifiedState & eOnModifiedList)) {
        smModifiedPropertySetList.push_back(this);
        mModifiedState |= eOnModifiedList;
    }
    mModifiedState |= uint32_t(bits);
}

void PropertySet::MarkKeyModified(const PropertySet* origin, const Symbol& key)
{
    // A set that overrides the key, or takes it from another parent, does not see the change;
    // nor do its children through it.
    if (origin != this && FindRetrievingSet(key) != origin)
        return;
    if (KeyCallbacks* record = FindCallbacks(key)) {
        if (record->mFlags & KeyCallbacks::ePending)
            return;  // its children were marked when it became pending
        record->mFlags |= KeyCallbacks::ePending;
        SetModified(eKeyChanged);
    }
    PropertySetWalk walk(this, PropertySetWalk::eMarking);
    if (!walk.Entered())
        return;
    PropertySetChildren children(this);
    for (int i = 0; i < children.Count(); ++i) {
        if (PropertySet* child = children.Get(i))
            child->MarkKeyModified(origin, key);
    }
}

// --- delivery -----------------------------------------------------------------------------------

// Passes over the key records; in each, the callables of the records considered are called with
// the key's current value and the record's pending bit is cleared after each call. The first
// pass may consider every record; later ones only pending records. A pass without calls ends it.
// Null `object` means every callable, else only those bound to it.
bool PropertySet::DeliveryPasses(void* object, bool everyRecordFirst)
{
    ++mDeliveryDepth;
    bool called = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        int calls = 0;
        for (KeyCallbacks* record = mKeyCallbacks.mpHead; record; record = record->mpNext) {
            if (!(everyRecordFirst && pass == 0) && !(record->mFlags & KeyCallbacks::ePending))
                continue;
            for (FunctionBase* callable = record->mCallbacks.mpHead; callable; callable = callable->mpNext) {
                if (Retired(callable) || (object && callable->GetMethodObj() != object))
                    continue;
                // Looked up for every call: a callback may have changed or removed the key.
                KeyInfo* info = GetKeyInfo(record->mKey, false, true);
                if (!info)
                    break;  // not found: the record stays pending
                callable->Call(info->mValue.GetData(), info->mValue.GetDescription());
                record->mFlags &= ~uint32_t(KeyCallbacks::ePending);
                ++calls;
            }
        }
        called = called || calls > 0;
        if (calls == 0)
            break;
    }
    if (--mDeliveryDepth == 0)
        PurgeRetiredCallables();
    return called;
}

void PropertySet::ProcessModifications(bool recursive)
{
    if (mModifiedState & eKeysRemoved) {
        for (auto it = mKeyMap.begin(); it != mKeyMap.end();) {
            KeyInfo& info = *it;
            if (!(info.mFlags & KeyInfo::eRemoved)) {
                ++it;
                continue;
            }
            const Symbol key = info.mKeyName;
            it = mKeyMap.erase(it);
            delete &info;
            // Callbacks here and in children now see the inherited value, or none.
            MarkKeyModified(this, key);
        }
    }

    DeliveryPasses(nullptr, false);

    // Leaving the list clears the bit with it, so a change made from here on queues the set again.
    if (mModifiedState & eOnModifiedList) {
        smModifiedPropertySetList.remove(this);
        mModifiedState &= ~uint32_t(eOnModifiedList);
    }

    if (recursive) {
        PropertySetWalk walk(this, PropertySetWalk::eProcessing);
        if (walk.Entered()) {
            PropertySetChildren children(this);
            for (int i = 0; i < children.Count(); ++i) {
                PropertySet* child = children.Get(i);
                if (!child)
                    continue;
                child->mModifiedState |= mModifiedState & ~uint32_t(eOnModifiedList);
                child->ProcessModifications(true);
            }
        }
    }
    mModifiedState &= ~uint32_t(eKeysOrParentsAdded | eKeysRemoved);
}

void PropertySet::UpdatePropertyChanges()
{
    // Sets whose callbacks keep changing each other would never let the list empty: a set
    // processed this often in one call stays queued for the next.
    static uint32_t sUpdate = 0;
    ++sUpdate;
    int skippedInARow = 0;
    while (PropertySet* set = smModifiedPropertySetList.mpHead) {
        if (set->mLastUpdate != sUpdate) {
            set->mLastUpdate = sUpdate;
            set->mUpdateProcessings = 0;
        }
        if (set->mUpdateProcessings >= kMaxProcessingsPerUpdate) {
            if (++skippedInARow >= smModifiedPropertySetList.size())
                break;
            smModifiedPropertySetList.remove(set);
            smModifiedPropertySetList.push_back(set);
            continue;
        }
        skippedInARow = 0;
        ++set->mUpdateProcessings;
        set->ProcessModifications(false);
    }
}

void PropertySet::CallAllCallbacks(void* object)
{
    if (object)
        DeliveryPasses(object, true);
}

void PropertySet::CallAllCallbacks() { DeliveryPasses(nullptr, true); }

PropertyKeyFunction* PropertySet::AllocateKeyFunction(const Symbol& key) { return new PropertyKeyFunction(this, key); }

// --- PropertyKeyFunction -----------------------------------------------------------------------

PropertyKeyFunction::PropertyKeyFunction(PropertySet* set, const Symbol& key) : mpPropertySet(set), mKey(key)
{
    mCallKind = ePropertyKeyFunction;
}

PropertyKeyFunction::~PropertyKeyFunction() { mpPropertySet = nullptr; }

void* PropertyKeyFunction::operator new(size_t bytes) { return MacHeap::Alloc(int(bytes)); }

void PropertyKeyFunction::operator delete(void* block) { MacHeap::Free(block); }

bool PropertyKeyFunction::Equals(const FunctionBase& other) const
{
    if (typeid(other) != typeid(PropertyKeyFunction))
        return false;
    const PropertyKeyFunction& that = static_cast<const PropertyKeyFunction&>(other);
    return that.mpPropertySet == mpPropertySet && that.mKey == mKey;
}

void PropertyKeyFunction::Call(void* value, const MetaClassDescription* c) const
{
    if (mpPropertySet)
        mpPropertySet->SetKeyValue(mKey, value, c);
}
