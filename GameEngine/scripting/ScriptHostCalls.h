#pragma once
// The script host's answers to the layers below it (scripting/ScriptHostCalls.cpp): callables of
// callback lists (MetaScriptServices), the engine's shutdown callback (EngineScriptServices), the
// platform's nil (PlatformScriptServices) and the object cache's loading callback and collection
// (CacheScriptServices). Put in place and taken out by the scripting subsystem's start-up steps.

void InstallScriptHostCalls();
void RemoveScriptHostCalls();
