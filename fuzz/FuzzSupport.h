#pragma once
// What every fuzz target shares: the engine services a reader needs, made once per process, and
// an in-memory folder "data/" (the game data home and the whole search list) into which each
// input is put as a file. Targets read only from memory; nothing touches the disk.
//
// Each input starts from the same state: Begin() empties the folder and gives a fresh object
// cache; End() flushes what the input loaded, drops the directories it opened and checks that no
// file was left open.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/MemoryDirectory.h"

class JobManager;
class MetaClassDescription;

namespace zqfuzz {

// The folder, listing its files for the archive and zip openers.
class FuzzDirectory : public zqtest::MemoryDirectory {
public:
    FuzzDirectory() : MemoryDirectory("data/") {}
    String FindFirst(const StringMask& mask) override;
    String FindNext(const StringMask& mask) override;
    // Deletes the archives and zips opened inside the folder.
    void DropSubDirectories();

private:
    std::map<String, std::string>::iterator mCursor;
};

// Makes the services on first use: console, file system, class descriptions, job workers.
void Start();
FuzzDirectory* Data();
JobManager* Jobs();

void Begin();
void Put(const char* name, const uint8_t* data, size_t size);
void End();

// Reads the object from the file as an object stream (the file's own class decides nothing);
// true when the read succeeded and left the stream sound.
bool ReadObject(const char* name, void* object, const MetaClassDescription* cls);
// Writes the object into the file as an object stream; true when the write succeeded.
bool WriteObject(const char* name, void* object, const MetaClassDescription* cls);

// At most this many bytes are read from any one file an input opens.
constexpr int kMaxReadBytes = 4 << 20;

// The targets: one program holds most of them and runs the one its name asks for ("fuzz_<Name>",
// a link to it), so the engine is linked once rather than once per target.
using TargetFunction = int (*)(const uint8_t* data, size_t size);
bool RegisterTarget(const char* name, TargetFunction function);

}  // namespace zqfuzz

// Defines the target <Name>: ZQ_FUZZ_TARGET(Name, const uint8_t* data, size_t size) { ... }
#define ZQ_FUZZ_TARGET(Name, ...)                                                                                      \
    static int ZqFuzzTarget_##Name(__VA_ARGS__);                                                                       \
    [[maybe_unused]] static const bool sZqFuzzTargetRegistered_##Name =                                                \
        zqfuzz::RegisterTarget(#Name, ZqFuzzTarget_##Name);                                                            \
    static int ZqFuzzTarget_##Name(__VA_ARGS__)
