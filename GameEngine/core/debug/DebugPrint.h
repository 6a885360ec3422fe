#pragma once
// The platform's debug print: formatted text to the standard error stream through one
// 1024-byte buffer (longer output is cut). Safe from any thread.

__attribute__((format(printf, 1, 2))) void PrintDebugTextf(const char* format, ...);
