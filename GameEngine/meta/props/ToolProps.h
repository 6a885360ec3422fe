#pragma once
// The tool-properties member of resources. Files from the tools may carry a property set here;
// the engine reads it past and keeps only whether one was there, and never writes one.

#include "meta/description/MetaClassDescription_Typed.h"

class ToolProps {
public:
    ToolProps() : mbHasProps(false) {}

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // One byte, '1' or '0'. Writing always gives '0' and clears the flag; reading '1' reads the
    // property set that follows into a temporary set and drops it.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    bool mbHasProps;
};
ZQ_META_CLASS_NAME(ToolProps);
