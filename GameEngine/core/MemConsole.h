#pragma once
// Console lines of the memory and thread services (level 0, no category).
// Before the console exists (static initialisation, tests) the line goes
// straight to the standard error stream, as the console would print it.

#include "core/ConsoleBase.h"

#include <cstdarg>
#include <cstdio>

__attribute__((format(printf, 1, 2))) inline void MemConsoleLine(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (ConsoleBase::pgCon)
        ConsoleBase::Log(0) << text << "\n";
    else
        std::fprintf(stderr, "%s\n", text);
}
