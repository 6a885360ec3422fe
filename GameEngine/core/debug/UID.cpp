/*
 * Implements the id counter and the reflection for UID's two classes. GetNextUniqueID hands out
 * ids and restarts at msFirstUID, and each class registers its one id member with the meta system.
 */
#include "core/debug/UID.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"

int32_t UID::Generator::GetNextUniqueID(bool advance)
{
    // A counter loaded out of range (0 or below) restarts like one that ran out.
    if (miNextUniqueID == kWrapUID || miNextUniqueID < msFirstUID) {
        ConsoleBase::Log(0) << "Wrapping unique ID generator around to beginning...\n";
        miNextUniqueID = msFirstUID;
    }
    // With advance false, the same id comes back on the next call. Example: at 0x7FFFFFFE that id
    // is returned and the counter becomes kWrapUID, so the next call restarts at 1.
    const int32_t id = miNextUniqueID;
    if (advance)
        ++miNextUniqueID;
    return id;
}

void UID::Generator::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sNextUniqueID;
    ZQ_META_MEMBER(pDesc, sNextUniqueID, UID::Generator, miNextUniqueID, 0);
}

void UID::Owner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sUniqueID;
    // Owner's id is hidden in the editor; Generator's counter is registered with no flags.
    ZQ_META_MEMBER(pDesc, sUniqueID, UID::Owner, miUniqueID, kMetaMember_EditorHide);
}

MetaClassDescription* UID::Generator::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<UID::Generator>::GetMetaClassDescription();
}

MetaClassDescription* UID::Owner::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<UID::Owner>::GetMetaClassDescription();
}

String GetSystemGUIDString() { return String(); }
