#pragma once
// Shared pieces of the bounded stress programs: options, a clock, fixtures in a scratch
// folder, and a file system with a console around a scenario.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "meta/props/FunctionBase.h"

class ConsoleBase;
class DirectoryiPhone;
class FileSysBase;
class FileInterface;

namespace stress {

struct Options {
    double mSeconds = 1.0;
    int mThreads = 8;
    uint32_t mSeed = 1;
};

// A scenario answers whether it held; it prints what went wrong.
struct Scenario {
    const char* mName;
    const char* mWhat;
    bool (*mRun)(const Options& options);
};
extern const Scenario kScenarios[];
extern const int kScenarioCount;

bool RunArchiveReaders(const Options& options);
bool RunConsoleWriters(const Options& options);
bool RunRewriteBesideReaders(const Options& options);
bool RunPropertySetChurn(const Options& options);

class Deadline {
public:
    explicit Deadline(double seconds)
        : mEnd(std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6)))
    {
    }
    bool Passed() const { return std::chrono::steady_clock::now() >= mEnd; }

private:
    std::chrono::steady_clock::time_point mEnd;
};

// A small, fast generator per thread (no shared state).
class Random {
public:
    explicit Random(uint32_t seed) : mState(seed * 2654435761u + 1u) {}
    uint32_t Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    int Below(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }

private:
    uint32_t mState;
};

std::string ReadFile(const std::string& path);
// A fixture of tests/data ("archive/v8.wkarch"), whole.
std::string Fixture(const std::string& name);
// What is left of an open file.
std::string ReadRest(FileInterface* file);

// A console (the global one) and a file system whose game data folder is a scratch folder
// holding the given fixtures; gone with the object.
// Counts the console lines it is handed that hold a text (all of them for an empty one).
class LineCounter : public FunctionBase {
public:
    explicit LineCounter(const char* text = "") : mpText(text) {}
    void Call(void* line, const MetaClassDescription*) const override;
    using FunctionBase::Call;
    const char* mpText;
    mutable int mCount = 0;
    mutable std::string mFirst;
};

class World {
public:
    explicit World(const std::vector<std::string>& fixtures);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string Path(const std::string& rel) const { return mRoot + rel; }
    // A native folder (ending with '/') of the scratch folder, owned by the world.
    DirectoryiPhone* Folder(const std::string& rel, bool subFolders);

    ConsoleBase* mpConsole = nullptr;
    FileSysBase* mpFs = nullptr;
    DirectoryiPhone* mpData = nullptr;

private:
    std::string mRoot;
    std::string mOldCwd;
    std::vector<DirectoryiPhone*> mFolders;
};

}  // namespace stress
