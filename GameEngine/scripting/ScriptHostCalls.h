#pragma once
// The script host's answers to the layers below it (scripting/ScriptHostCalls.cpp), put in place
// and taken out by the scripting subsystem's start-up steps.

void InstallScriptHostCalls();
void RemoveScriptHostCalls();
