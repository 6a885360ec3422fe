#pragma once
// Console lines of the memory services (level 0, no category): printed to the
// standard error stream as the console prints its ordinary lines.

#include <cstdarg>
#include <cstdio>

__attribute__((format(printf, 1, 2))) inline void MemConsoleLine(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", text);
}
