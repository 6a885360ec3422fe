#pragma once
// A described set of strings.

#include "core/containers/Set.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;

class StringFilter {
public:
    // One member, "mFilterStrings".
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Set<String> mFilterStrings;
};
ZQ_META_CLASS_NAME(StringFilter);
