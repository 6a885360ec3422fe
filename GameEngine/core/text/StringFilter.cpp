/*
 * Describes StringFilter to the meta system, with its set of strings as the only member.
 */
#include "core/text/StringFilter.h"

#include "meta/ops/ContainerMetaOps.h"

void StringFilter::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFilterStrings;
    ZQ_META_MEMBER(pDesc, sFilterStrings, StringFilter, mFilterStrings, 0);
}
