// Damaged archives: the cases of tools/fixtures/make_archive_fixtures.py (corrupt/cases.txt names
// each file and the words its console line holds), then random damage to good fixtures.
// None may crash or read outside its buffers (the tests run under AddressSanitizer).

#include <fstream>
#include <sstream>

#include "support/WkArchiveTestHelpers.h"

namespace {

using namespace zqtest;

struct CorruptCase {
    std::string mName;
    std::string mWords;
};

std::vector<CorruptCase> CorruptCases()
{
    std::vector<CorruptCase> cases;
    std::istringstream in(Fixture("corrupt/cases.txt"));
    for (std::string line; std::getline(in, line);) {
        size_t bar = line.find('|');
        if (bar != std::string::npos)
            cases.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return cases;
}

TEST_F(ArchiveTest, DamagedArchivesAreRefusedWithAConsoleLine)
{
    std::vector<CorruptCase> cases = CorruptCases();
    ASSERT_GE(cases.size(), 20u);
    std::vector<std::pair<std::string, std::string>> files = {{"v8.wkarch", "v8.wkarch"}};
    for (const auto& c : cases)
        files.push_back({"corrupt/" + c.mName + ".wkarch", c.mName + ".wkarch"});
    DirectoryiPhone* data = DataAs("data/", files);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        WkArchive* archive = Archive(data, c.mName + ".wkarch");
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(archive->IsOpen());
        EXPECT_TRUE(archive->GetEntries().empty());
        EXPECT_EQ(archive->GetSymbolTable(), nullptr);
        EXPECT_EQ(archive->FindResourceDirectory("hello.txt"), nullptr);
        EXPECT_EQ(ReadEntry(archive, "hello.txt"), "<none>");
        std::string head = "Archive \"" + S(archive->GetPath()) + "\" is damaged: ";
        bool seen = false;
        for (const auto& line : mLines.mLines)
            seen = seen || (line.find(head) != std::string::npos && line.find(c.mWords) != std::string::npos);
        EXPECT_TRUE(seen) << "no line \"" << head << "..." << c.mWords << "\"";
    }
    // The good archive beside them is untouched.
    EXPECT_TRUE(zqtest::Same(Open("hello.txt"), zqtest::Content("hello.txt")));
}

// Fixed-seed damage to the header, table and data of good archives: each one either
// opens and reads within its entries, or is refused with a console line.
TEST_F(ArchiveTest, RandomDamageNeverReadsOutOfBounds)
{
    const char* const sources[] = {"v8.wkarch", "cipher.wkarch", "symbols.wkarch",       "dups.wkarch",
                                   "v3.wkarch", "packed.wkarch", "packed_cipher.wkarch", "packed6.wkarch"};
    Put("data/m.wkarch", "");
    DirectoryiPhone* data = Folder("data/", false, kFileROM);
    mpFs->AddDirectory(data, true);
    mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, data);
    String path = data->GetPath() + "m.wkarch";

    uint32_t seed = 20240611;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int opened = 0, refused = 0;
    std::vector<char> buffer(70000);
    for (const char* source : sources) {
        const std::string good = Fixture(source);
        for (int round = 0; round < 150; ++round) {
            std::string bytes = good;
            size_t head = std::min<size_t>(bytes.size(), 300);
            switch (next() % 4) {
            case 0:  // a few bytes of the header and table
                for (int n = 1 + next() % 3; n > 0; --n)
                    bytes[next() % head] = (char)next();
                break;
            case 1:  // cut short
                bytes.resize(next() % bytes.size());
                break;
            case 2: {  // a telling word at a word boundary
                const int32_t words[] = {
                    0,    -1,     1, INT32_MAX, INT32_MIN, 0x10000, (int32_t)good.size(), (int32_t)good.size() + 1,
                    2048, 3 << 20};
                int32_t w = words[next() % 10];
                size_t at = (next() % (head / 4)) * 4;
                memcpy(&bytes[at], &w, 4);
                break;
            }
            default:  // anywhere, the data included
                for (int n = 1 + next() % 8; n > 0; --n)
                    bytes[next() % bytes.size()] = (char)next();
                break;
            }
            zqtest::WriteAll(Path("data/m.wkarch"), bytes);

            mLines.mLines.clear();
            WkArchive archive;
            archive.InitAchive(path);
            if (!archive.IsOpen()) {
                ++refused;
                EXPECT_TRUE(mLines.Saw("is damaged")) << source << " round " << round;
                continue;
            }
            ++opened;
            for (const auto& entry : archive.GetEntries()) {
                // A name with capitals cannot be opened: lookups are lower-cased.
                FileInterface* file = OpenIn(&archive, entry.first);
                EXPECT_EQ(file != nullptr, String(entry.first).AsLower() == String(entry.first)) << entry.first;
                if (!file)
                    continue;
                int size = file->FileSize();
                int total = 0;
                for (int n; (n = file->Read(buffer.data(), 1 + (int)(next() % buffer.size()))) > 0;)
                    total += n;
                EXPECT_LE(total, size);
                file->Seek((int)(next() % (size + 1)), kSeekStart);
                EXPECT_LE(file->Read(buffer.data(), (int)buffer.size()), size);
                mpFs->CloseFile(file);
            }
        }
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
