/*
 * Builds each class's version record once and keeps it on the class description.
 * RetrieveCompiledVersionInfo allocates the record, attaches it and then runs the version-info
 * meta operation. That operation fills in the name hash, size, blocking and one entry per
 * serialized member, and folds member names and member classes' version CRCs into the class's CRC.
 * Member records are fetched through RetrieveCompiledVersionInfo again, so the walk recurses down
 * the member classes, building each record at most once.
 */
#include "meta/stream/SerializedVersionInfo.h"

#include "core/memory/MacHeap.h"
#include "core/text/CRC32.h"
#include "meta/description/MetaClassDescription.h"

#include <cstring>
#include <new>

SerializedVersionInfo* SerializedVersionInfo::RetrieveCompiledVersionInfo(const MetaClassDescription* pDesc)
{
    if (!pDesc)
        return nullptr;
    if (pDesc->mpVersionInfo)
        return pDesc->mpVersionInfo;
    // When allocation fails nothing is attached, so a later request tries again.
    void* block = MacHeap::Alloc(int(sizeof(SerializedVersionInfo)));
    if (!block)
        return nullptr;
    SerializedVersionInfo* info = new (block) SerializedVersionInfo();
    // Kept before it is filled, so a class that reaches itself through its members ends the
    // walk there instead of recursing without end.
    pDesc->SetCompiledSerializeVersionObject(info);
    // A class that reaches itself finds this record still unfilled, so 0 enters the CRC for that
    // member. If the operation fails or answers Invalid, the record stays attached with its
    // defaults.
    PerformMetaOperation(nullptr, pDesc, nullptr, eMetaOpSerializedVersionInfo,
                         &Meta::MetaOperation_SerializedVersionInfo, info);
    return info;
}

MetaOpResult Meta::MetaOperation_SerializedVersionInfo(void*, const MetaClassDescription* pClassDescription,
                                                       const MetaMemberDescription* pContextDescription,
                                                       void* pUserData)
{
    SerializedVersionInfo* info = static_cast<SerializedVersionInfo*>(pUserData);
    if (!pClassDescription || !info)
        return eMetaOp_Fail;
    // Classes or members marked as not serialized answer Invalid and leave the record untouched.
    if ((pClassDescription->mClassFlags & kMetaClass_NotSerialized) ||
        (pContextDescription && (pContextDescription->mMemberFlags & kMetaMember_NotSerialized)))
        return eMetaOp_Invalid;

    const bool blocked = !(pClassDescription->mClassFlags & kMetaClass_NoBlocking);
    info->mTypeSymbolCrc = pClassDescription->mNameHash;
    info->mSize = pClassDescription->mClassSize;
    info->mbBlocked = blocked;

    const uint32_t startWord = blocked ? 0xFFFFFFFFu : 0u;
    uint32_t crc = CRC32(0, &startWord, 4);
    for (const MetaMemberDescription* member = pClassDescription->mpFirstMember; member;
         member = member->mpNextMember) {
        if (member->mMemberFlags & kMetaMember_NotSerialized)
            continue;
        const MetaClassDescription* memberClass = member->GetMemberClassDescription();
        // A member without a class has no layout to vouch for.
        if (!memberClass || (memberClass->mClassFlags & kMetaClass_NotSerialized))
            continue;
        const SerializedVersionInfo* memberInfo = SerializedVersionInfo::RetrieveCompiledVersionInfo(memberClass);
        // A member class without a record adds 0 in place of its CRC.
        const uint32_t memberCrc = memberInfo ? memberInfo->mVersionCrc : 0;

        SerializedVersionInfo::MemberDesc* entry = info->mMembers.Push_Back();
        // A failed Push_Back drops only the entry; the member still counts in the CRC below, so
        // the CRC does not depend on that allocation.
        if (entry) {
            entry->mName = member->mMemberName ? member->mMemberName : "";
            entry->mTypeSymbolCrc = memberClass->mNameHash;
            entry->mbBlocked =
                !(memberClass->mClassFlags & kMetaClass_NoBlocking) && !(member->mMemberFlags & kMetaMember_NoBlocking);
            entry->mSize = memberClass->mClassSize;
            entry->mMemberVersionCrc = memberCrc;
        }

        const char* name = member->mMemberName ? member->mMemberName : "";
        crc = CRC32(crc, name, uint32_t(strlen(name)));
        // The bytes are laid out by hand, so the CRC comes out the same on any host byte order.
        const unsigned char crcBytes[4] = {uint8_t(memberCrc), uint8_t(memberCrc >> 8), uint8_t(memberCrc >> 16),
                                           uint8_t(memberCrc >> 24)};
        crc = CRC32(crc, crcBytes, 4);
    }
    info->mVersionCrc = crc;
    return eMetaOp_Succeed;
}
