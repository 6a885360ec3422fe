#pragma once
// A value of any described class, held by its class description: in place when it fits in a
// pointer, otherwise in its own engine-heap block. The value's address is null without a class.

#include "meta/description/MetaClassDescription_Typed.h"

#include <cstdint>

class PropertyValue {
public:
    PropertyValue() : mpDataDescription(nullptr), mpBlock(nullptr) {}
    // A copy holds a copy of the same value with the same class.
    PropertyValue(const PropertyValue& other) : PropertyValue() { SetData(other.GetData(), other.mpDataDescription); }
    PropertyValue& operator=(const PropertyValue& other);
    ~PropertyValue() { ClearData(); }

    // Holds a copy of *value with class c (a default value when value is null; nothing when c is
    // null). False when c cannot make that value (CanHold), keeping what it held; false, holding
    // nothing, when the engine heap has no room for the value.
    bool SetData(const void* value, const MetaClassDescription* c);
    // Whether a value of class c can be held: made by default (value null) or copied from *value.
    // Anything else would leave raw memory for the class's destructor.
    static bool CanHold(const void* value, const MetaClassDescription* c)
    {
        return !c || (value ? c->CanCopyConstruct() : c->CanConstruct());
    }
    void ClearData();

    void* GetData() const;
    const MetaClassDescription* GetDescription() const { return mpDataDescription; }

    template <class T>
    T* Get() const
    {
        return mpDataDescription == MetaClassDescription_Typed<T>::GetMetaClassDescription()
                   ? static_cast<T*>(GetData())
                   : nullptr;
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    const MetaClassDescription* mpDataDescription;
    union {
        void* mpBlock;                                        // the value's block, for larger classes
        alignas(void*) unsigned char mInline[sizeof(void*)];  // the value itself
    };

private:
    bool IsInline() const { return mpDataDescription && mpDataDescription->mClassSize <= int(sizeof(void*)); }
};

ZQ_META_CLASS_NAME(PropertyValue);
