#pragma once
// A described set of strings.

#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassNames.h"

class MetaClassDescription;

class StringFilter {
public:
    // One member, "mFilterStrings".
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Set<String> mFilterStrings;
};
ZQ_META_CLASS_NAME(StringFilter);
