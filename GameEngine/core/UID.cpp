#include "core/UID.h"

#include "core/ConsoleBase.h"

int32_t UID::Generator::GetNextUniqueID(bool advance)
{
    // A counter loaded out of range (0 or below) restarts like one that ran out.
    if (miNextUniqueID == kWrapUID || miNextUniqueID < msFirstUID) {
        ConsoleBase::Log(0) << "Wrapping unique ID generator around to beginning...\n";
        miNextUniqueID = msFirstUID;
    }
    const int32_t id = miNextUniqueID;
    if (advance)
        ++miNextUniqueID;
    return id;
}

MetaClassDescription* UID::Generator::GetMetaClassDescription() const
{
    return nullptr;
}

MetaClassDescription* UID::Owner::GetMetaClassDescription() const
{
    return nullptr;
}

String GetSystemGUIDString()
{
    return String();
}
