/*
 * Implements how a PropertyValue stores its value: GetData picks the in-place bytes or the heap
 * block by class size, SetData builds the new value before destroying the old one, and ClearData
 * destroys and frees it. Copying and assignment both go through SetData, so they share its CanHold
 * check and its out-of-memory result.
 */
#include "meta/props/PropertyValue.h"

#include "core/memory/MacHeap.h"

#include <cstring>

PropertyValue& PropertyValue::operator=(const PropertyValue& other)
{
    if (this != &other)
        SetData(other.GetData(), other.mpDataDescription);
    return *this;
}

void* PropertyValue::GetData() const
{
    if (!mpDataDescription)
        return nullptr;
    return IsInline() ? const_cast<unsigned char*>(mInline) : mpBlock;
}

bool PropertyValue::SetData(const void* value, const MetaClassDescription* c)
{
    if (!CanHold(value, c))
        return false;
    // Copied before the old value goes: `value` may be the held one.
    PropertyValue old;
    old.mpDataDescription = mpDataDescription;
    memcpy(old.mInline, mInline, sizeof(mInline));
    // When the source is this value's own inline bytes, it is read from the saved copy instead,
    // because the memset below may overwrite mInline.
    if (old.mpDataDescription && value == mInline)
        value = old.mInline;
    mpDataDescription = nullptr;
    mpBlock = nullptr;

    bool ok = true;
    if (c) {
        mpDataDescription = c;
        void* place = mInline;
        if (!IsInline()) {
            // Where pointers are 8 bytes, a class of size 16 gets its own block, while one of size
            // 8 stays inline.
            place = mpBlock = MacHeap::Alloc(c->mClassSize);
            if (!place) {
                mpDataDescription = nullptr;
                ok = false;
            }
        }
        if (place) {
            // Classes without constructors (counted pointers) start out as zero bytes.
            memset(place, 0, IsInline() ? sizeof(mInline) : size_t(c->mClassSize));
            if (value)
                c->CopyConstruct(place, const_cast<void*>(value));
            else
                c->Construct(place);
        }
    }
    // The memcpy above also copied mpBlock, which shares the union with mInline. So old owns the
    // previous value, inline or in a block, and frees it only after the new value has been built.
    old.ClearData();
    return ok;
}

void PropertyValue::ClearData()
{
    if (!mpDataDescription)
        return;
    void* data = GetData();
    mpDataDescription->Destroy(data);
    if (!IsInline())
        MacHeap::Free(data);
    mpDataDescription = nullptr;
    mpBlock = nullptr;
}

void PropertyValue::InternalGetMetaClassDescription(MetaClassDescription*) {}
