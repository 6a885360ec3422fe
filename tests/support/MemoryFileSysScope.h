#pragma once
// A fresh console whose lines are recorded and a fresh file system whose one directory "data/"
// lives in memory and is the game data home; both globals are restored after.
// MemoryFileSysScope installs them for its lifetime (for fixtures that have a base of their own,
// such as the GL tests); MemoryFileSysTest installs them around each test.

#include "resources/files/FileSysBase.h"
#include "support/ConsoleCapture.h"
#include "support/MemoryDirectory.h"

#include <string>

namespace zqtest {

class MemoryFileSys {
public:
    LineRecorder mLines;
    MemoryDirectory* mpData = nullptr;

protected:
    void Install();
    void Remove();  // also fails the test if a file was left open

    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    FileSysBase* mpFileSys = nullptr;
    FileSysBase* mpSavedFileSys = nullptr;
};

class MemoryFileSysScope : public MemoryFileSys {
public:
    MemoryFileSysScope() { Install(); }
    ~MemoryFileSysScope() { Remove(); }
    MemoryFileSysScope(const MemoryFileSysScope&) = delete;
    MemoryFileSysScope& operator=(const MemoryFileSysScope&) = delete;

    // Bytes of a fixture under tests/data/, and the same put into "data/" under a name.
    static std::string ReadFixture(const std::string& path);
    void AddFile(const std::string& name, const std::string& bytes) { mpData->mFiles[name.c_str()] = bytes; }
};

}  // namespace zqtest
