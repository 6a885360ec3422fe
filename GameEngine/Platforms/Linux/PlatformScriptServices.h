#pragma once
// What the platform asks of the script host, which sits above it: answering a script thread at
// once. The script host installs its answers at start-up; the default does nothing, as an engine
// without scripts.

#include "core/ServiceSeam.h"

class PlatformScriptServices : public ServiceSeam<PlatformScriptServices> {
public:
    virtual ~PlatformScriptServices() = default;

    // Pushes nil onto the running script thread's stack: the answer of a platform that has no
    // achievement list to give.
    virtual void PushNilOnExecutingState() {}
};
