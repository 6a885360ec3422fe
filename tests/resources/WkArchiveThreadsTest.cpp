// Packed archives used from several threads at once: lookups and reads beside a rewrite.

#include <atomic>
#include <thread>
#include <vector>

#include "support/WkArchiveTestHelpers.h"

namespace {

using namespace zqtest;

class ArchiveThreadsTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        mpSources = Folder("src/", false, 0);
        mpFs->AddDirectory(mpSources, false);
        // The tool folder is not searched: nothing else looks into it while "temp.data" is made.
        mpFs->SetHomeDirectory(FileSysBase::kHomeTool, Folder("tool/", false, 0));
    }

    void Source(const std::string& name, const std::string& data)
    {
        FileInterface* f = OpenIn(mpSources, String(name.c_str()), kFileModeWrite);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->Write(data.data(), (int)data.size()), (int)data.size());
        ASSERT_TRUE(mpFs->CloseFile(f));
    }

    DirectoryiPhone* mpSources = nullptr;
};

}  // namespace

// v8.wkarch holds hello.txt at 0, lines.txt at 24 and noise.bin after them: rewriting noise.bin
// leaves the first two where they are, so every lookup of them must find the archive and every
// read of them give their bytes, whenever it falls.
TEST_F(ArchiveThreadsTest, LookupsAndReadsWaitForARewrite)
{
    Source("small.bin", std::string(100, 's'));
    Source("large.bin", std::string(3000, 'L'));
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    const std::string hello = Content("hello.txt"), lines = Content("lines.txt");

    std::atomic<bool> done{false};
    std::atomic<int> missed{0}, wrong{0}, reads{0};
    auto reader = [&] {
        while (!done) {
            for (const char* name : {"hello.txt", "lines.txt"}) {
                if (mpFs->FindResourceDirectory(name) != archive || !mpFs->ExistResource(name)) {
                    ++missed;
                    continue;
                }
                FileInterface* file = mpFs->OpenFile(name, kFileModeRead, kFilePlain);
                if (!file) {
                    ++missed;
                    continue;
                }
                if (ReadRest(file) != (name[0] == 'h' ? hello : lines))
                    ++wrong;
                mpFs->CloseFile(file);
                ++reads;
            }
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(reader);
    int rewrites = 0;
    for (int i = 0; i < 60; ++i) {
        Map<String, String> request;
        request[i % 2 ? "small.bin" : "large.bin"] = "noise.bin";
        if (i % 3 == 0)
            rewrites += archive->RemoveFile("noise.bin");  // and added back below
        rewrites += archive->ReplaceFiles(request);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(rewrites, 80);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ReadEntry(archive, "noise.bin"), std::string(3000 - 2900 * (59 % 2), 59 % 2 ? 's' : 'L'));
    EXPECT_FALSE(mLines.Saw("Archive \""));
}
