/*
 * Get returns the installed language services, or the built-in defaults when none is installed.
 * Install swaps in a new one and returns the previous.
 */
#include "engine/EngineLanguageServices.h"

namespace {

EngineLanguageServices sAbsent;
EngineLanguageServices* spInstalled = nullptr;

}  // namespace

EngineLanguageServices& EngineLanguageServices::Get() { return spInstalled ? *spInstalled : sAbsent; }

EngineLanguageServices* EngineLanguageServices::Install(EngineLanguageServices* services)
{
    EngineLanguageServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}
