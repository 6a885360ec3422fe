/*
 * Holds the installed cursor services and falls back to a do-nothing default. Install swaps them
 * in and returns the previous ones.
 */
#include "input/CursorServices.h"

namespace {
CursorServices sDefaults;
CursorServices* spInstalled = nullptr;
}  // namespace

CursorServices& CursorServices::Get() { return spInstalled ? *spInstalled : sDefaults; }

CursorServices* CursorServices::Install(CursorServices* services)
{
    CursorServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}
