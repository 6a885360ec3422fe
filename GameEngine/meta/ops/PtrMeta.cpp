/*
 * Builds, on first request, the one description that every counted and weak pointer shares: never
 * serialized, named "Ptr<PtrBase>", pointer-sized.
 */
#include "meta/ops/PtrMeta.h"
#include "meta/description/MetaClassDescription.h"

MetaClassDescription* PtrBase_GetMetaClassDescription()
{
    static MetaClassDescription sDesc;
    if (!sDesc.IsInitialized()) {
        sDesc.mClassFlags |= kMetaClass_NotSerialized;
        sDesc.Initialize("Ptr<PtrBase>");
        sDesc.mClassSize = int32_t(sizeof(void*));
    }
    return &sDesc;
}
