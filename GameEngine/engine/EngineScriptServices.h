#pragma once
// What the engine record asks of the script host, which sits above it: the script function
// called at shutdown. The script host installs its answers at start-up; the defaults make no
// callable and forget nothing, as an engine without scripts.

#include "core/ServiceSeam.h"

class FunctionBase;
class String;

class EngineScriptServices : public ServiceSeam<EngineScriptServices> {
public:
    virtual ~EngineScriptServices() = default;

    // A callable that calls the named script function with its argument (or none); null: none.
    virtual FunctionBase* MakeLuaFunction(const String&) { return nullptr; }
    // Forgets every script function the engine holds.
    virtual void ClearLuaFunctions() {}
};
