/*
 * Formats into a 1024-byte buffer and adds a newline, logging at level 0 whenever
 * ConsoleBase::pgCon is set.
 */
#include "core/debug/MemConsole.h"

#include "core/debug/ConsoleBase.h"

#include <cstdarg>
#include <cstdio>

void MemConsoleLine(const char* format, ...)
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
