// A plain archive rewritten again and again (its first entry replaced by files of other sizes,
// removed and added back) while threads look its entries up and read them: lookups and reads
// wait for each rewrite, and files left open follow their entries.

#include <cstdio>
#include <thread>

#include "StressSupport.h"
#include "core/containers/Map.h"
#include "core/debug/ConsoleBase.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"

namespace stress {

bool RunRewriteBesideReaders(const Options& options)
{
    World world({"archive/v8.wkarch"});
    LineCounter failures("Archive \"");
    world.mpConsole->AddCallback(&failures);
    // Sources are searched; "temp.data" goes to a tool folder nobody searches.
    DirectoryiPhone* sources = world.Folder("src/", false);
    world.mpFs->AddDirectory(sources, false);
    world.mpFs->SetHomeDirectory(FileSysBase::kHomeTool, world.Folder("tool/", false));
    const char* const sourceNames[] = {"a.bin", "b.bin", "c.bin"};
    for (int i = 0; i < 3; ++i) {
        FileInterface* f = sources->OpenFile(String(sourceNames[i]), kFileModeWrite);
        const std::string data(size_t(10 + 1500 * i), char('x' + i));
        if (!f || f->Write(data.data(), int(data.size())) != int(data.size()))
            return false;
        world.mpFs->CloseFile(f);
    }
    world.mpData->OpenArchives();
    WkArchive* archive = nullptr;
    for (FileSys_Directory* sub : world.mpData->GetSubDirectoryList())
        archive = dynamic_cast<WkArchive*>(sub);
    if (!archive)
        return false;

    // hello.txt comes first in the stream: every change of it moves lines.txt and noise.bin.
    const char* const kept[] = {"lines.txt", "noise.bin"};
    const std::string contents[] = {Fixture("archive/content/lines.txt"), Fixture("archive/content/noise.bin")};
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0}, wrong{0}, missed{0};
    auto reader = [&](int id) {
        Random random(options.mSeed * 31 + uint32_t(id));
        std::string buffer;
        while (!done) {
            const int which = random.Below(2);
            const std::string& content = contents[which];
            if (FileSysBase::pgFileSys->FindResourceDirectory(kept[which]) != archive) {
                ++missed;
                continue;
            }
            FileInterface* file = FileSysBase::pgFileSys->OpenFile(kept[which], kFileModeRead, kFilePlain);
            if (!file) {
                ++missed;
                continue;
            }
            // A few pieces, in order, with rewrites free to fall between them.
            for (int at = 0; at < int(content.size());) {
                const int count = 1 + random.Below(int(content.size()) - at);
                buffer.resize(size_t(count));
                if (file->Read(buffer.data(), count) != count ||
                    buffer.compare(0, size_t(count), content, size_t(at), size_t(count)) != 0) {
                    ++wrong;
                    break;
                }
                at += count;
                ++reads;
            }
            world.mpFs->CloseFile(file);
            Set<String> names;
            archive->GetResourceNames(names, StringMask("*.txt"));
            if (names.find("lines.txt") == names.end())
                ++missed;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < options.mThreads - 1 || t == 0; ++t)
        threads.emplace_back(reader, t);

    Random random(options.mSeed);
    Deadline deadline(options.mSeconds);
    int rewrites = 0, refused = 0;
    while (!deadline.Passed()) {
        Map<String, String> request;
        request[sourceNames[random.Below(3)]] = "hello.txt";
        if (random.Below(4) == 0)
            refused += !archive->RemoveFile("hello.txt");  // added back below
        refused += !archive->ReplaceFiles(request);
        ++rewrites;
    }
    done = true;
    for (std::thread& t : threads)
        t.join();
    world.mpConsole->DeliverPendingLines();
    world.mpConsole->RemoveCallback(&failures);

    printf("%d rewrites (%d refused), %lld reads, %lld wrong, %lld not found, %d archive lines\n", rewrites, refused,
           (long long)reads.load(), (long long)wrong.load(), (long long)missed.load(), failures.mCount);
    if (failures.mCount)
        printf("first line: %s\n", failures.mFirst.c_str());
    WkArchive::Shutdown();
    return rewrites > 0 && refused == 0 && reads > 0 && wrong == 0 && missed == 0 && failures.mCount == 0;
}

}  // namespace stress
