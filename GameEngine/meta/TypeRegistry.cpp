/*
 * Runs each linked subsystem's start-up steps in the order of kSubsystems, and installs and
 * removes their services. RunStep walks the table once per step and skips subsystems that are not
 * linked and steps left null. InstallServices records the index of each subsystem whose install
 * step ran, and RemoveServices pops that record from the end. This means only those subsystems are
 * removed, in reverse order. sInstallDepth counts nested install calls, so only the outermost pair
 * acts.
 */
#include "meta/TypeRegistry.h"

namespace {

typedef void (*Step)();

// The member pointer picks which step of each registration to call, so one loop serves all four
// start-up steps.
template <Step Meta::SubsystemRegistration::*kStep>
void RunStep()
{
    for (int i = 0; i < Meta::kSubsystemCount; ++i) {
        const Meta::SubsystemRegistration* registration = Meta::kSubsystems[i].mpRegistration;
        if (registration && registration->*kStep)
            (registration->*kStep)();
    }
}

int sInstallDepth = 0;
// Indexes into kSubsystems of the subsystems installed, in install order.
int sInstalled[64];
int sInstalledCount = 0;

}  // namespace

namespace Meta {

void Initialize()
{
    RunStep<&SubsystemRegistration::mpInstallIntrinsics>();
    RunStep<&SubsystemRegistration::mpRegisterClasses>();
    Initialize2();
}

void Initialize2()
{
    RunStep<&SubsystemRegistration::mpRegisterResources>();
    RunStep<&SubsystemRegistration::mpRegisterAnimatedValues>();
}

void InstallServices()
{
    // Depth 0 becomes 1 here; any nested call only raises the count.
    if (sInstallDepth++ > 0)
        return;
    for (int i = 0; i < kSubsystemCount; ++i) {
        const SubsystemRegistration* registration = kSubsystems[i].mpRegistration;
        if (!registration || !registration->mpInstallServices)
            continue;
        registration->mpInstallServices();
        if (sInstalledCount < int(sizeof(sInstalled) / sizeof(sInstalled[0])))
            sInstalled[sInstalledCount++] = i;
    }
}

void RemoveServices()
{
    // A RemoveServices with no install still pending does nothing, and an inner one only lowers
    // the count.
    if (sInstallDepth == 0 || --sInstallDepth > 0)
        return;
    while (sInstalledCount > 0) {
        // Popping from the end visits the last installed, highest-layer subsystem first.
        const SubsystemRegistration* registration = kSubsystems[sInstalled[--sInstalledCount]].mpRegistration;
        if (registration->mpRemoveServices)
            registration->mpRemoveServices();
    }
}

int InstalledServicesCount() { return sInstalledCount; }

const char* InstalledServicesName(int index)
{
    return index >= 0 && index < sInstalledCount ? kSubsystems[sInstalled[index]].mpName : nullptr;
}

}  // namespace Meta
