#pragma once
// What callback lists (meta/props/Callbacks.h) ask of the script host, which sits above the
// foundation: callables for script functions. The script host installs its answers at start-up;
// the defaults make nothing, so without a script host a script function joins no list.

#include "core/ServiceSeam.h"

class FunctionBase;
class String;

class MetaScriptServices : public ServiceSeam<MetaScriptServices> {
public:
    virtual ~MetaScriptServices() = default;

    // A new callable for the global script function of that name (looked up now), or for the
    // function at that index of the script state's stack; null when there is no script host.
    virtual FunctionBase* MakeCallableByName(const String&) { return nullptr; }
    virtual FunctionBase* MakeCallableByStackIndex(int) { return nullptr; }
};
