/*
 * Gives the object-data name as a function-local Symbol built on first use, and describes mID as
 * the single stored member.
 */
#include "language/DialogInstanceID.h"

const Symbol& DialogInstanceID::ObjectDataName()
{
    static const Symbol sName("dialog_instance");
    return sName;
}

void DialogInstanceID::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], DialogInstanceID, mID, 0);
}
