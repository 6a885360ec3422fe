/*
 * Implements line lookup, clearing and the meta descriptions. A collection is described as its
 * UID::Generator base plus the map from id to line, and a line as its UID::Owner base plus its
 * language proxy.
 */
#include "dialog/DlgLine.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

MetaClassDescription* DlgLine::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgLine>::GetMetaClassDescription();
}

// ValueAtKey yields a pointer into the map, or null when no line has that id.
DlgLine* DlgLineCollection::GetLine(int id) { return mLines.ValueAtKey(id); }

void DlgLineCollection::Clear()
{
    mLines.clear();
    // Reset on the generator restarts the id numbering; clearing the map alone would keep handing
    // out ids after the old ones.
    Reset();
}

MetaClassDescription* DlgLineCollection::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgLineCollection>::GetMetaClassDescription();
}

void DlgLine::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    MetaAddBaseClass<DlgLine, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[1], DlgLine, mLangResProxy, 0);
}

void DlgLineCollection::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    MetaAddBaseClass<DlgLineCollection, UID::Generator>(pDesc, &m[0], "Baseclass_UID::Generator");
    ZQ_META_MEMBER(pDesc, m[1], DlgLineCollection, mLines, 0);
}
