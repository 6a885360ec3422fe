#pragma once
// For fixtures that have a base of their own (the GL tests): while it lives, a fresh console whose
// lines are recorded and a fresh file system whose one directory "data/" lives in memory and is
// the game data home, as MemoryFileSysTest sets them up. Both globals are restored after.

#include "resources/FileSysBase.h"
#include "support/ConsoleCapture.h"
#include "support/MemoryDirectory.h"

namespace zqtest {

class MemoryFileSysScope {
public:
    MemoryFileSysScope();
    ~MemoryFileSysScope();  // also fails the test if a file was left open
    MemoryFileSysScope(const MemoryFileSysScope&) = delete;
    MemoryFileSysScope& operator=(const MemoryFileSysScope&) = delete;

    // Bytes of a fixture under tests/data/, and the same put into "data/" under a name.
    static std::string ReadFixture(const std::string& path);
    void AddFile(const std::string& name, const std::string& bytes) { mpData->mFiles[name.c_str()] = bytes; }

    LineRecorder mLines;
    MemoryDirectory* mpData = nullptr;

private:
    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    FileSysBase* mpFileSys = nullptr;
    FileSysBase* mpSavedFileSys = nullptr;
};

}  // namespace zqtest
