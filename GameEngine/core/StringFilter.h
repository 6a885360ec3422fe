#pragma once
// A described set of strings; the reflection layer registers its one member.

#include "core/Set.h"
#include "core/String.h"

class StringFilter {
public:
    Set<String> mFilterStrings;
};
