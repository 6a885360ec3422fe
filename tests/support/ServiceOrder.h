#pragma once
// What the start-up list installed (meta/TypeRegistry.h), for tests of the start-up order.

#include "meta/TypeRegistry.h"

#include <string>
#include <vector>

namespace zqtest {

// The subsystems whose services are installed, in install order.
inline std::vector<std::string> InstalledSubsystems()
{
    std::vector<std::string> names;
    for (int i = 0; i < Meta::InstalledServicesCount(); ++i)
        names.push_back(Meta::InstalledServicesName(i));
    return names;
}

// One services class: the folder that answers it, whether that folder answers in the program
// under test, and whether an answer is installed now.
struct SeamState {
    const char* mpFolder;
    bool mbAnswered;
    bool (*mpIsInstalled)();
};

template <class S>
SeamState Seam(const char* folder, bool answered)
{
    return {folder, answered, &S::IsInstalled};
}

}  // namespace zqtest
