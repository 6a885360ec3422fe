#pragma once
// Console lines of the memory and thread services (level 0, no category).
// Before the console exists (static initialisation, tests) the line goes
// straight to the standard error stream, as the console would print it.
// Declared alone so the allocators need not see the console.

__attribute__((format(printf, 1, 2))) void MemConsoleLine(const char* format, ...);
