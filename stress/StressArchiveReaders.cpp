// Threads reading packed archives through the file system: random spans of every entry of a
// compressed, a compressed and enciphered, and a plain archive, against the files they hold.

#include <cstdio>
#include <thread>

#include "StressSupport.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/JobManager_Async.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"

namespace stress {

// Holds only if at least one span was read, every span came back whole and equal to the fixture,
// every open found its file, and the console received no line while the readers ran.
bool RunArchiveReaders(const Options& options)
{
    World world({"archive/packed.wkarch", "archive/packed_cipher.wkarch", "archive/v8.wkarch"});
    JobManager_Async jobs(4);
    // The scenario's own four-thread job manager is handed to the archives; the previous one is
    // kept so it can be put back at the end.
    JobManager* savedJobs = WkArchive::spJobManager;
    WkArchive::spJobManager = &jobs;
    world.mpData->OpenArchives();
    LineCounter lines;  // from here on the console has nothing to say
    world.mpConsole->AddCallback(&lines);

    // Search order finds packed.wkarch first; the other two are read through their own directory.
    std::vector<FileSys_Directory*> archives;
    // Every subdirectory of the data directory counts as an archive here, so each one becomes a
    // direct route for the readers.
    for (FileSys_Directory* sub : world.mpData->GetSubDirectoryList())
        archives.push_back(sub);
    const char* const names[] = {"lines.txt", "noise.bin", "hello.txt", "empty.dat"};
    std::vector<std::string> contents;
    for (const char* name : names)
        contents.push_back(Fixture(std::string("archive/content/") + name));

    std::atomic<int64_t> reads{0}, bytes{0}, wrong{0}, missing{0};
    Deadline deadline(options.mSeconds);
    auto reader = [&](int id) {
        // Each thread gets its own random stream, and the same --seed gives the same streams
        // again.
        Random random(options.mSeed * 977 + uint32_t(id));
        std::string buffer;
        while (!deadline.Passed()) {
            const int which = random.Below(4);
            const std::string& content = contents[size_t(which)];
            // A value of 0 opens the name through the file system's search; a value k opens it
            // through the k-th archive directly. With three archives, via lies between 0 and 3.
            const int via = random.Below(int(archives.size()) + 1);
            FileInterface* file = via == 0 ? FileSysBase::pgFileSys->OpenFile(names[which], kFileModeRead, kFilePlain)
                                           : archives[size_t(via - 1)]->OpenFile(String(names[which]), kFileModeRead);
            if (!file) {
                ++missing;
                continue;
            }
            // An empty fixture is opened and closed without any read, so it can only fail by being
            // missing.
            for (int n = 0; n < 8 && !content.empty(); ++n) {
                const int at = random.Below(int(content.size()));
                // If Below(n) yields 0 to n-1, the span always stays inside the content. For
                // example, with size 10 and at 7, count is 1 to 3.
                const int count = 1 + random.Below(int(content.size()) - at);
                buffer.resize(size_t(count));
                file->Seek(at, kSeekStart);
                const int got = file->Read(buffer.data(), count);
                // A short read counts as wrong, just as differing bytes do.
                if (got != count || buffer.compare(0, size_t(count), content, size_t(at), size_t(count)) != 0)
                    ++wrong;
                ++reads;
                bytes += count;
            }
            FileSysBase::pgFileSys->CloseFile(file);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < options.mThreads; ++t)
        threads.emplace_back(reader, t);
    for (std::thread& t : threads)
        t.join();
    // Lines the threads queued are delivered before the callback goes, so that they are counted
    // too.
    world.mpConsole->DeliverPendingLines();
    world.mpConsole->RemoveCallback(&lines);

    printf("%lld reads, %lld bytes, %lld wrong, %lld not found, %d console lines\n", (long long)reads.load(),
           (long long)bytes.load(), (long long)wrong.load(), (long long)missing.load(), lines.mCount);
    if (lines.mCount)
        printf("first line: %s\n", lines.mFirst.c_str());
    // The archives are shut down while the local job manager still exists; it is destroyed when
    // the function returns.
    WkArchive::Shutdown();
    WkArchive::spJobManager = savedJobs;
    return reads > 0 && wrong == 0 && missing == 0 && lines.mCount == 0;
}

}  // namespace stress
