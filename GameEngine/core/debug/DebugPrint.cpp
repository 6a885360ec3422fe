/*
 * Formats into a 1024-byte stack buffer, cutting longer text, then writes it to standard error.
 */
#include "core/debug/DebugPrint.h"

#include <cstdarg>
#include <cstdio>

void PrintDebugTextf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fputs(text, stderr);
}
