/*
 * Describes StringFilter to reflection through its one member, the set of strings.
 */
#include "core/StringFilter.h"

#include "meta/ContainerMetaOps.h"

void StringFilter::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFilterStrings;
    ZQ_META_MEMBER(pDesc, sFilterStrings, StringFilter, mFilterStrings, 0);
}
