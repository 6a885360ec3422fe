/*
 * Describes the members of the four fixture classes to the meta system, each member in the order
 * its class declares it, through static member descriptions that outlive the call. Flags mark
 * members that are described but left out of streaming, or streamed without a length block.
 */
#include "support/DescribedTestClasses.h"

#include "meta/ops/ContainerMetaOps.h"

void StreamTestItem::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Each array's size equals the number of members registered into it, since every slot is
    // filled once.
    static MetaMemberDescription members[3];
    ZQ_META_MEMBER(pDesc, members[0], StreamTestItem, mId, 0);
    ZQ_META_MEMBER(pDesc, members[1], StreamTestItem, mLabel, 0);
    ZQ_META_MEMBER(pDesc, members[2], StreamTestItem, mCache, kMetaMember_NotSerialized);
}

void StreamTestRecord::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription members[6];
    ZQ_META_MEMBER(pDesc, members[0], StreamTestRecord, mCount, 0);
    ZQ_META_MEMBER(pDesc, members[1], StreamTestRecord, mName, 0);
    ZQ_META_MEMBER(pDesc, members[2], StreamTestRecord, mTemp, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, members[3], StreamTestRecord, mItem, 0);
    // The bool is registered by hand through its offset, under the name "mEnabled" rather than its
    // field name mbEnabled.
    MetaAddMember<bool>(pDesc, &members[4], "mEnabled", ZQ_META_OFFSET(StreamTestRecord, mbEnabled));
    ZQ_META_MEMBER(pDesc, members[5], StreamTestRecord, mInline, kMetaMember_NoBlocking);
}

void ContainerTestPoint::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Two separate statics serve here in place of an array; each member needs only its own lasting
    // description.
    static MetaMemberDescription sX, sTag;
    ZQ_META_MEMBER(pDesc, sX, ContainerTestPoint, mX, 0);
    ZQ_META_MEMBER(pDesc, sTag, ContainerTestPoint, mTag, 0);
}

void ContainerTestHolder::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[7];
    ZQ_META_MEMBER(pDesc, m[0], ContainerTestHolder, mInts, 0);
    ZQ_META_MEMBER(pDesc, m[1], ContainerTestHolder, mScores, 0);
    ZQ_META_MEMBER(pDesc, m[2], ContainerTestHolder, mIds, 0);
    ZQ_META_MEMBER(pDesc, m[3], ContainerTestHolder, mTriple, 0);
    ZQ_META_MEMBER(pDesc, m[4], ContainerTestHolder, mPoints, 0);
    ZQ_META_MEMBER(pDesc, m[5], ContainerTestHolder, mNames, 0);
    ZQ_META_MEMBER(pDesc, m[6], ContainerTestHolder, mRefs, 0);
}
