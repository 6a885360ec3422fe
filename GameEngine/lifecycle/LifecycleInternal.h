#pragma once
// What the lifecycle's own files share.

namespace Lifecycle {

// Keeps a copy of a command line for the engine record (which holds only a pointer) and answers
// the copy; null stays null and leaves the last copy alone.
const char* KeepCommandLine(const char* commandLine);

// Whether a command line is one to execute: longer than one character and not exactly "Run ".
bool IsCommandLineToRun(const char* commandLine);

}  // namespace Lifecycle
