// Rewriting archives in place.  v8_replaced.wkarch and v8_removed.wkarch are what
// tools/fixtures/make_archive_fixtures.py builds, from the documented layout, for the changes
// made to v8.wkarch here; the writer must produce them byte for byte.

#include <algorithm>
#include <cstring>
#include <functional>

#include "resources/archive/SymbolTable.h"
#include "resources/files/FileMemory.h"
#include "support/WkArchiveTestHelpers.h"

namespace {

using namespace zqtest;

class WriterTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        mSavedSaveSize = WkArchive::smSaveGameSize;
        // Sources come through the search list; "temp.data" goes to the tool folder.
        DirectoryiPhone* src = Folder("src/", false, 0);
        mpFs->AddDirectory(src, false);
        mpTool = Folder("tool/", false, 0);
        mpFs->SetHomeDirectory(FileSysBase::kHomeTool, mpTool);
    }
    void TearDown() override
    {
        WkArchive::smSaveGameSize = mSavedSaveSize;
        ArchiveTest::TearDown();
    }

    // A source file the search list finds (the src folder was scanned when made).
    void Source(const std::string& name, const std::string& data)
    {
        FileInterface* f = OpenIn(mOwned[0], String(name.c_str()), kFileModeWrite);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->Write(data.data(), (int)data.size()), (int)data.size());
        ASSERT_TRUE(mpFs->CloseFile(f));
    }

    std::string OnDisk(const std::string& rel) { return zqtest::ReadAll(Path(rel)); }

    // A second archive object on the same file, to see what a later start would read.
    std::string ReadFresh(WkArchive* archive, const String& name)
    {
        WkArchive fresh;
        fresh.InitAchive(archive->GetPath());
        return ReadEntry(&fresh, name);
    }

    DirectoryiPhone* mpTool = nullptr;
    int32_t mSavedSaveSize = 0;
};

Map<String, String> Requests(const std::vector<std::pair<const char*, const char*>>& pairs)
{
    Map<String, String> m;
    for (const auto& p : pairs)
        m[p.first] = p.second;
    return m;
}

TEST_F(WriterTest, ReplaceAndAddGiveTheExpectedFile)
{
    Source("replacement.txt", Content("replacement.txt"));
    Source("added.txt", Content("added.txt"));
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);

    EXPECT_TRUE(archive->ReplaceFiles(Requests({{"replacement.txt", "hello.txt"}, {"added.txt", "New\\Added.TXT"}})));
    EXPECT_TRUE(zqtest::Same(OnDisk("data/v8.wkarch"), Fixture("v8_replaced.wkarch")));
    EXPECT_FALSE(archive->IsDisabled());
    EXPECT_FALSE(mLines.Saw("Archive \""));

    // The entries in memory describe the new file.
    EXPECT_TRUE(zqtest::Same(Open("hello.txt"), Content("replacement.txt")));
    EXPECT_TRUE(zqtest::Same(Open("added.txt"), Content("added.txt")));
    for (const char* file : {"lines.txt", "noise.bin", "empty.dat"})
        EXPECT_TRUE(zqtest::Same(Open(file), Content(file))) << file;
    EXPECT_TRUE(zqtest::Same(ReadFresh(archive, "added.txt"), Content("added.txt")));
    // "temp.data" stays behind and holds the new stream.
    EXPECT_EQ(OnDisk("tool/temp.data").size(), (size_t)archive->GetDataSize());
}

TEST_F(WriterTest, RemoveGivesTheExpectedFile)
{
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    // An enumeration standing on the entry that goes ends with the change.
    EXPECT_EQ(archive->FindFirst("h*"), "hello.txt");  // the cursor moves on to lines.txt
    // Reached through the file system like any delete.
    EXPECT_TRUE(mpFs->DeleteFile("lines.txt"));
    EXPECT_EQ(archive->FindNext("*"), "");
    EXPECT_TRUE(zqtest::Same(OnDisk("data/v8.wkarch"), Fixture("v8_removed.wkarch")));
    EXPECT_EQ(Open("lines.txt"), "<none>");
    EXPECT_TRUE(zqtest::Same(Open("noise.bin"), Content("noise.bin")));

    // Removal looks the name up exactly as given.
    EXPECT_FALSE(archive->RemoveFile("HELLO.TXT"));
    EXPECT_FALSE(archive->RemoveFile("missing.txt"));
    EXPECT_TRUE(zqtest::Same(OnDisk("data/v8.wkarch"), Fixture("v8_removed.wkarch")));
}

TEST_F(WriterTest, OpenFilesFollowTheirEntries)
{
    // v8.wkarch: hello.txt (24 bytes) at 0, then lines.txt and noise.bin. A longer hello.txt
    // moves the two others; a removal moves what follows it back.
    Source("replacement.txt", Content("replacement.txt"));
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    FileInterface* hello = OpenIn(archive, "hello.txt");
    FileInterface* lines = OpenIn(archive, "lines.txt");
    FileInterface* noise = OpenIn(archive, "noise.bin");
    ASSERT_TRUE(hello && lines && noise);
    char first[4];
    ASSERT_EQ(lines->Read(first, 4), 4);  // reading goes on where it stood

    ASSERT_TRUE(archive->ReplaceFiles(Requests({{"replacement.txt", "hello.txt"}})));
    EXPECT_TRUE(zqtest::Same(std::string(first, 4) + ReadRest(lines), Content("lines.txt")));
    EXPECT_TRUE(zqtest::Same(ReadRest(noise), Content("noise.bin")));
    // The replaced entry's bytes are gone: its file reads nothing, with a line.
    EXPECT_EQ(ReadRest(hello), "");
    EXPECT_TRUE(mLines.Saw("\"hello.txt\" changed while it was open"));

    ASSERT_TRUE(archive->RemoveFile("lines.txt"));
    noise->Seek(0, kSeekStart);
    EXPECT_TRUE(zqtest::Same(ReadRest(noise), Content("noise.bin")));
    for (FileInterface* f : {hello, lines, noise})
        mpFs->CloseFile(f);
}

// Sources whose names sort against the order of the entries they replace.
TEST_F(WriterTest, EachReplacedEntryGetsItsOwnSource)
{
    Source("a_source.bin", std::string(40, 'A'));
    Source("b_source.bin", "bee");
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->ReplaceFiles(Requests({{"a_source.bin", "noise.bin"}, {"b_source.bin", "HELLO.txt"}})));

    struct Case {
        const char* name;
        std::string data;
    } cases[] = {{"hello.txt", "bee"},
                 {"lines.txt", Content("lines.txt")},
                 {"noise.bin", std::string(40, 'A')},
                 {"empty.dat", ""}};
    int offset = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(zqtest::Same(ReadFresh(archive, c.name), c.data));
        auto it = archive->GetEntries().find(c.name);
        ASSERT_NE(it, archive->GetEntries().end());
        EXPECT_EQ(it->second.mOffset, offset);  // the stream keeps its order, closed up
        offset += (int)c.data.size();
    }
    EXPECT_EQ(archive->GetDataSize(), offset);
}

// Every copy of a name gets the new bytes; entries between them move.
TEST_F(WriterTest, DuplicateEntriesAreAllReplaced)
{
    Source("new_twin.txt", "a brand new twin");
    WkArchive* archive = Archive(Data("data/", {"dups.wkarch"}), "dups.wkarch");
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->ReplaceFiles(Requests({{"new_twin.txt", "twin.txt"}})));
    auto range = archive->GetEntries().equal_range("twin.txt");
    int copies = 0;
    for (auto it = range.first; it != range.second; ++it, ++copies)
        EXPECT_EQ(it->second.mSize, 16);
    EXPECT_EQ(copies, 2);
    for (const char* before : {"mid.txt", "ahead.txt"}) {
        EXPECT_EQ(ReadEntry(archive, before).size(), 10u);
        EXPECT_EQ(ReadEntry(archive, "twin.txt"), "a brand new twin");
    }
    EXPECT_EQ(ReadFresh(archive, "ahead.txt"), "ahead-4000");
}

// Removing a name takes its first entry only (the one at 100); the later twin and the entries
// between them move back by its 10 bytes.
TEST_F(WriterTest, RemovingADuplicatedNameTakesItsFirstEntry)
{
    WkArchive* archive = Archive(Data("data/", {"dups.wkarch"}), "dups.wkarch");
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->RemoveFile("twin.txt"));
    auto range = archive->GetEntries().equal_range("twin.txt");
    ASSERT_NE(range.first, range.second);
    EXPECT_EQ(range.first->second.mOffset, 4990);
    EXPECT_EQ(std::next(range.first), range.second);
    EXPECT_EQ(archive->GetDataSize(), 5000);
    EXPECT_EQ(ReadFresh(archive, "twin.txt"), "twin late!");
    EXPECT_EQ(ReadFresh(archive, "mid.txt"), "mid-point!");
    EXPECT_EQ(ReadFresh(archive, "ahead.txt"), "ahead-4000");
}

TEST_F(WriterTest, RemovingTheOnlyEntryLeavesAnEmptyTable)
{
    WkArchive* archive = Archive(Data("data/", {"menu_ui.wkarch"}), "menu_ui.wkarch");
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->RemoveFile("menu.txt"));
    EXPECT_TRUE(archive->GetEntries().empty());
    EXPECT_EQ(archive->GetDataSize(), 0);
    WkArchive fresh;
    fresh.InitAchive(archive->GetPath());
    EXPECT_TRUE(fresh.IsOpen());
    EXPECT_TRUE(fresh.GetEntries().empty());
    EXPECT_EQ(fresh.GetDataSize(), 0);
}

// The table of an enciphered archive is enciphered again; flags and symbols survive.
TEST_F(WriterTest, HeaderValuesSurviveARewrite)
{
    WkArchive* cipher = Archive(Data("data/", {"cipher.wkarch", "symbols.wkarch"}), "cipher.wkarch");
    ASSERT_NE(cipher, nullptr);
    ASSERT_TRUE(cipher->RemoveFile("hello.txt"));
    WkArchive fresh;
    fresh.InitAchive(cipher->GetPath());
    EXPECT_TRUE(fresh.IsEnciphered());
    EXPECT_TRUE(zqtest::Same(ReadEntry(&fresh, "noise.bin"), Content("noise.bin")));

    Source("hi.txt", "hi");
    WkArchive* symbols = Archive(mOwned[2], "symbols.wkarch");
    ASSERT_NE(symbols, nullptr);
    ASSERT_TRUE(symbols->ReplaceFiles(Requests({{"hi.txt", "hello.txt"}})));
    WkArchive again;
    again.InitAchive(symbols->GetPath());
    ASSERT_NE(again.GetSymbolTable(), nullptr);
    EXPECT_EQ(again.GetSymbolTable()->GetNumSymbols(), 3);
    EXPECT_FALSE(again.HasDebugStrings());
    EXPECT_FALSE(again.HasBlocking());
    EXPECT_EQ(ReadEntry(&again, "hello.txt"), "hi");

    // Version 8 and build number 0 whatever was read; the held words go back as they came.
    std::string bytes = OnDisk("data/symbols.wkarch");
    auto word = [&](int at) {
        int32_t w;
        memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    EXPECT_EQ(word(0), 8);
    EXPECT_EQ(word(8), 7);    // first held word
    EXPECT_EQ(word(24), 0);   // build number
    EXPECT_EQ(word(28), 99);  // second held word
}

TEST_F(WriterTest, UserArchiveIsPaddedToTheSaveSize)
{
    DataAs("user/", {{"v8.wkarch", "user.wkarch"}});
    DataAs("other/", {{"v8.wkarch", "User.wkarch"}});
    WkArchive* user = Archive(mOwned[2], "user.wkarch");
    WkArchive* other = Archive(mOwned[3], "User.wkarch");
    ASSERT_TRUE(user && other);

    ASSERT_TRUE(user->RemoveFile("lines.txt"));
    std::string padded = OnDisk("user/user.wkarch");
    std::string removed = Fixture("v8_removed.wkarch");
    ASSERT_EQ(padded.size(), 3145728u);
    EXPECT_TRUE(padded.compare(0, removed.size(), removed) == 0);
    EXPECT_EQ(padded.find_first_not_of('\0', removed.size()), std::string::npos);
    EXPECT_TRUE(zqtest::Same(ReadFresh(user, "noise.bin"), Content("noise.bin")));

    ASSERT_TRUE(other->RemoveFile("lines.txt"));
    EXPECT_TRUE(OnDisk("other/User.wkarch") == removed);

    WkArchive::smSaveGameSize = 100;
    ASSERT_TRUE(user->RemoveFile("empty.dat"));
    EXPECT_TRUE(mLines.Saw("******** Archive is bigger than pad size!"));
    EXPECT_TRUE(zqtest::Same(ReadFresh(user, "hello.txt"), Content("hello.txt")));
}

TEST_F(WriterTest, ComposeReportsProgress)
{
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    // The same stream again, from memory.
    std::string stream = Content("hello.txt") + Content("lines.txt") + Content("noise.bin");
    FileMemory data;
    data.Write(stream.data(), (int)stream.size());
    data.Seek(0, kSeekStart);
    static std::vector<float> sProgress;
    sProgress.clear();
    ASSERT_TRUE(archive->ComposeArchive(&data, [](float f) { sProgress.push_back(f); }));
    ASSERT_FALSE(sProgress.empty());
    EXPECT_EQ(sProgress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(sProgress.begin(), sProgress.end()));
    EXPECT_EQ(OnDisk("data/v8.wkarch").size(), Fixture("v8.wkarch").size());
    for (const char* file : {"hello.txt", "lines.txt", "noise.bin", "empty.dat"})
        EXPECT_TRUE(zqtest::Same(ReadFresh(archive, file), Content(file))) << file;
}

// The table of a compressed archive goes back deflated, its block table unchanged: the
// header and table written for it, followed by its stored blocks, read as before.
TEST_F(WriterTest, CompressedTableIsWrittenDeflated)
{
    DirectoryiPhone* data = Data("data/", {"packed.wkarch"});
    WkArchive* packed = Archive(data, "packed.wkarch");
    ASSERT_NE(packed, nullptr);
    std::string blocks = Fixture("packed.wkarch").substr(packed->GetDataStart());

    WkArchive writer;
    writer.InitAchive(packed->GetPath());
    FileMemory out;
    ASSERT_TRUE(writer.WriteTOC(&out));
    EXPECT_EQ(writer.GetDataStart(), out.FileSize());
    std::string bytes(out.FileSize(), '\0');
    out.Seek(0, kSeekStart);
    ASSERT_EQ(out.Read(&bytes[0], (int)bytes.size()), (int)bytes.size());
    auto word = [&](int at) {
        int32_t w;
        memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    int blockCount = word(16);
    int tableAt = 20 + 4 * blockCount + 25;  // data size .. block size, then the symbol byte
    EXPECT_EQ(word(0), 8);
    EXPECT_EQ(word(12), 2);
    EXPECT_EQ(blockCount, packed->GetBlockCount());
    EXPECT_LT(word(tableAt + 4), word(tableAt));  // stored size below the table size

    bytes += blocks;
    FileInterface* copy = OpenIn(data, "again.wkarch", kFileModeWrite);
    ASSERT_NE(copy, nullptr);
    copy->Write(bytes.data(), (int)bytes.size());
    ASSERT_TRUE(mpFs->CloseFile(copy));
    WkArchive again;
    again.InitAchive(data->GetPath() + "again.wkarch");
    ASSERT_TRUE(again.IsOpen());
    for (const char* file : {"hello.txt", "lines.txt", "noise.bin", "empty.dat"})
        EXPECT_TRUE(zqtest::Same(ReadEntry(&again, file), Content(file))) << file;
}

// A change that cannot be made leaves the file, the entries and the enabled flag as
// they were, with a console line.
TEST_F(WriterTest, FailedChangesLeaveTheArchiveAsItWas)
{
    DirectoryiPhone* data = Data("data/", {"v8.wkarch", "packed.wkarch"});
    WkArchive* archive = Archive(data, "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    std::string original = OnDisk("data/v8.wkarch");
    size_t entries = archive->GetEntries().size();

    struct Case {
        const char* what;
        std::function<bool()> change;
        const char* line;
    } cases[] = {
        {"missing source",
         [&] {
             return archive->ReplaceFiles(Requests({{"absent.txt", "hello.txt"}}));
         },
         "cannot be opened to go into the archive"},
        {"missing added source",
         [&] {
             return archive->ReplaceFiles(Requests({{"absent.txt", "fresh.txt"}}));
         },
         "cannot be opened to go into the archive"},
        {"no tool folder",
         [&] {
             mpFs->SetHomeDirectory(FileSysBase::kHomeTool, nullptr);
             bool ok = archive->RemoveFile("hello.txt");
             mpFs->SetHomeDirectory(FileSysBase::kHomeTool, mpTool);
             return ok;
         },
         "no tool folder"},
        {"compressed", [&] { return Archive(data, "packed.wkarch")->RemoveFile("hello.txt"); },
         "is compressed and cannot be rewritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLines.mLines.clear();
        EXPECT_FALSE(c.change());
        EXPECT_TRUE(mLines.Saw(c.line));
        EXPECT_TRUE(OnDisk("data/v8.wkarch") == original);
        EXPECT_EQ(archive->GetEntries().size(), entries);
        EXPECT_FALSE(archive->IsDisabled());
        EXPECT_TRUE(zqtest::Same(Open("lines.txt"), Content("lines.txt")));
    }
}

}  // namespace
