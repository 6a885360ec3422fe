#include "meta/description/MetaClassDescription_Typed.h"

void EnumBase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Not serialized, so an enumeration's "Baseclass_EnumBase" neither streams nor counts in
    // its version CRC.
    pDesc->mClassFlags |= kMetaClass_NotSerialized | kMetaClass_Enum;
}
