#include "meta/TypeRegistry.h"

#include "core/debug/MemConsole.h"

#include <cstring>

namespace {

// The start-up order of the subsystems' registrations: the one list, lowest layer first.
const char* const kSubsystemOrder[] = {
    "core",
    "meta",
    "resources",
    "Platforms/Linux",
    "engine",
    "scripting",
    "playback",
    "render",
    "effects",
    "audio",
    "language",
    "animated_values",
    "render_resources",
    "animation",
    "scene",
    "walking",
    "acting",
    "speech",
    "dialog",
    "dlg",
    "game_state",
    "input",
    "navcam",
    "text",
    "mesh",
    "lifecycle",
    "script_api",
};
constexpr int kSubsystems = int(sizeof(kSubsystemOrder) / sizeof(kSubsystemOrder[0]));

// Registrations by position in kSubsystemOrder; filled at static initialisation, which runs
// before any code calls Initialize.
const Meta::ClassRegistration* sRegistrations[kSubsystems];

int SubsystemIndex(const char* name)
{
    for (int i = 0; i < kSubsystems; ++i) {
        if (name && std::strcmp(name, kSubsystemOrder[i]) == 0)
            return i;
    }
    return -1;
}

typedef void (*Step)();

template <Step Meta::ClassRegistration::*kStep>
void RunStep()
{
    for (const Meta::ClassRegistration* registration : sRegistrations) {
        if (registration && registration->*kStep)
            (registration->*kStep)();
    }
}

}  // namespace

namespace Meta {

ClassRegistrar::ClassRegistrar(const ClassRegistration& registration)
{
    const int index = SubsystemIndex(registration.mpSubsystem);
    if (index < 0) {
        MemConsoleLine("ClassRegistrar: \"%s\" is not in the start-up order; its classes are not registered",
                       registration.mpSubsystem ? registration.mpSubsystem : "(null)");
        return;
    }
    if (sRegistrations[index]) {
        MemConsoleLine("ClassRegistrar: \"%s\" registered twice; the second is ignored", registration.mpSubsystem);
        return;
    }
    sRegistrations[index] = &registration;
}

void Initialize()
{
    RunStep<&ClassRegistration::mpInstallIntrinsics>();
    RunStep<&ClassRegistration::mpRegisterClasses>();
    Initialize2();
}

void Initialize2()
{
    RunStep<&ClassRegistration::mpRegisterResources>();
    RunStep<&ClassRegistration::mpRegisterAnimatedValues>();
}

}  // namespace Meta
