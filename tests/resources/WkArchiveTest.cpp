// Reading packed archives made by tools/fixtures/make_archive_fixtures.py, which builds them from
// the documented layout with Python's zlib and its own model of the cipher.

#include <set>

#include "resources/archive/SymbolTable.h"
#include "resources/files/FileMemory.h"
#include "support/WkArchiveTestHelpers.h"

namespace {

using namespace zqtest;

// The four files every plain fixture holds; each is compared with its source through Content, and
// empty.dat checks the zero-length case.
const char* const kBaseFiles[] = {"hello.txt", "lines.txt", "noise.bin", "empty.dat"};

// Copies the names into a std::set<std::string> so a test can compare them with a literal set;
// names equal as std::string collapse into one.
std::set<std::string> PlainNames(const Set<String>& names)
{
    std::set<std::string> out;
    for (const String& n : names)
        out.insert(S(n));
    return out;
}

// Versions 1 to 8 carry ever more header fields in front of the same table and data.
TEST_F(ArchiveTest, EveryVersionReadsItsFiles)
{
    // Each version gets its own folder, dataN/, so the archives of different rounds never share a
    // directory.
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE(v);
        std::string name = "v" + std::to_string(v) + ".wkarch";
        // For v 3 to 8 the expected data size below is 24 + 9900 + 2500 = 12424; for v 1 and 2 it
        // is 0.
        DirectoryiPhone* data = Data("data" + std::to_string(v) + "/", {name});
        WkArchive* archive = Archive(data, name);
        ASSERT_NE(archive, nullptr);
        EXPECT_TRUE(archive->IsOpen());
        EXPECT_FALSE(archive->IsCompressed());
        EXPECT_FALSE(archive->IsEnciphered());
        EXPECT_EQ(archive->GetBlockSizeKiB(), 64);
        EXPECT_EQ(archive->GetSymbolTable(), nullptr);
        EXPECT_EQ(archive->GetEntries().size(), 4u);
        // Data size is a field from version 3; before that it keeps its default.
        EXPECT_EQ(archive->GetDataSize(), v >= 3 ? 24 + 9900 + 2500 : 0);
        for (const char* file : kBaseFiles)
            EXPECT_TRUE(zqtest::Same(ReadEntry(archive, file), Content(file))) << file;
        // The folder is removed at the end of each round, so the file system holds one version's
        // folder at a time.
        mpFs->RemoveDirectory(data);
    }
    // Across all eight versions, no console line may call an archive damaged.
    EXPECT_FALSE(mLines.Saw("damaged"));
}

TEST_F(ArchiveTest, FilesAreFoundByLowerCasedNameThroughTheSearchList)
{
    DirectoryiPhone* data = Data("data/", {"v8.wkarch"});
    WkArchive* archive = Archive(data, "v8.wkarch");
    ASSERT_NE(archive, nullptr);

    // Open goes through the file system's search list, so mixed-case names reach the archive's
    // lower-cased entries.
    EXPECT_TRUE(zqtest::Same(Open("HELLO.TXT"), Content("hello.txt")));
    EXPECT_TRUE(zqtest::Same(Open("Lines.Txt"), Content("lines.txt")));
    EXPECT_EQ(Open("missing.txt"), "<none>");

    // Archive files are found through FindResourceDirectory, never ExistFile.
    EXPECT_FALSE(archive->ExistFile("hello.txt"));
    // Any casing of a held name answers with the archive itself; an absent name gives nullptr.
    EXPECT_EQ(archive->FindResourceDirectory("Hello.txt"), archive);
    EXPECT_EQ(mpFs->FindResourceDirectory("hello.txt"), archive);
    EXPECT_EQ(archive->FindResourceDirectory("missing.txt"), nullptr);

    String path = data->GetPath() + "v8.wkarch";
    EXPECT_EQ(archive->GetDirectoryName(), S(path) + "\\");
    EXPECT_EQ(archive->GetPath(), S(path));
    // The archive is read-only: access mode 2, Chmod refused, and write or append opens give no
    // file.
    EXPECT_EQ(archive->GetAccessMode("hello.txt"), 2);
    EXPECT_FALSE(archive->Chmod("hello.txt", 3));
    EXPECT_EQ(OpenIn(archive, "hello.txt", kFileModeWrite), nullptr);
    EXPECT_EQ(OpenIn(archive, "hello.txt", kFileModeAppend), nullptr);
    EXPECT_TRUE(archive->GetSubDirectories().empty());

    // The archive itself by its path; its folders with the game data folder's name in front.
    EXPECT_EQ(archive->FindDirectory(path.AsLower() + "\\"), archive);
    EXPECT_EQ(mpFs->FindDirectory(path + "\\"), archive);
    // Folder names are matched under the data folder's path in any case, so SOUNDS and
    // textures\walls answer, while music, which the archive lacks, does not.
    EXPECT_EQ(archive->FindDirectory(data->GetPath() + "SOUNDS\\"), archive);
    EXPECT_EQ(archive->FindDirectory(data->GetPath() + "textures\\walls\\"), archive);
    EXPECT_EQ(archive->FindDirectory(data->GetPath() + "music\\"), nullptr);

    // Enumeration lists lower-cased names in name order.
    std::vector<std::string> found;
    // FindFirst starts an iteration whose state the archive keeps, and FindNext continues it. An
    // empty string ends the loop, and the upper-case mask still matches the lower-cased names.
    for (String n = archive->FindFirst("*.TXT"); !n.empty(); n = archive->FindNext("*.TXT"))
        found.push_back(S(n));
    EXPECT_EQ(found, (std::vector<std::string>{"hello.txt", "lines.txt"}));
    // ResetFindFile drops the iteration FindFirst began, so the next FindNext returns nothing.
    archive->FindFirst("*");
    archive->ResetFindFile();
    EXPECT_EQ(archive->FindNext("*"), "");

    // CompleteFileName rewrites its argument with the full name it matched; with no match it
    // returns false.
    String completed = "NOI*";
    EXPECT_TRUE(archive->CompleteFileName(completed));
    EXPECT_EQ(completed, "noise.bin");
    String none = "zz*";
    EXPECT_FALSE(archive->CompleteFileName(none));

    // Two overloads: a set of bare names, and a map from each name to the archive path joined to
    // the name by a backslash.
    Set<String> names;
    archive->GetResourceNames(names, StringMask("*.dat"));
    EXPECT_EQ(PlainNames(names), (std::set<std::string>{"empty.dat"}));
    Map<String, String> where;
    archive->GetResourceNames(where, StringMask("h*"));
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where["hello.txt"], S(path) + "\\hello.txt");

    // Disabled: hidden from lookups, still listed by GetResourceNames.
    archive->Disable(true, false, String());
    // While disabled, opens, lookups, folder finds, enumeration and completion all fail.
    // GetResourceNames still returns all four names.
    EXPECT_EQ(OpenIn(archive, "hello.txt", kFileModeRead), nullptr);
    EXPECT_EQ(archive->FindResourceDirectory("hello.txt"), nullptr);
    EXPECT_EQ(archive->FindDirectory(path + "\\"), nullptr);
    EXPECT_EQ(archive->FindFirst("*"), "");
    EXPECT_FALSE(archive->CompleteFileName(completed));
    names.clear();
    archive->GetResourceNames(names, StringMask("*"));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(Open("hello.txt"), "<none>");
    // Enabling again restores lookups through the search list.
    archive->Disable(false, false, String());
    EXPECT_TRUE(zqtest::Same(Open("hello.txt"), Content("hello.txt")));
}

TEST_F(ArchiveTest, ArchiveFilesSeekReadAndCloneOnTheirOwn)
{
    WkArchive* archive = Archive(Data("data/", {"v8.wkarch"}), "v8.wkarch");
    ASSERT_NE(archive, nullptr);
    std::string lines = Content("lines.txt");
    std::string noise = Content("noise.bin");

    // Two files are open at once on the same archive and read in turns.
    FileInterface* a = OpenIn(archive, "lines.txt", kFileModeRead);
    FileInterface* b = OpenIn(archive, "noise.bin", kFileModeRead);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsWkArchFile());
    EXPECT_TRUE(a->IsRead());
    EXPECT_EQ(a->GetFilename(), "lines.txt");
    // For v8.wkarch both flags are set; symbols.wkarch has them cleared, as a later test shows.
    EXPECT_TRUE(a->HasDebugStrings());
    EXPECT_TRUE(a->HasBlocking());
    EXPECT_EQ(a->GetSymbolTable(), nullptr);
    EXPECT_FALSE(a->DoRetry());
    // Writing to an archive file returns 0 bytes.
    EXPECT_EQ(a->Write("x", 1), 0);

    // Alternating reads: each file seeks the archive under its lock.
    std::string gotA, gotB;
    char buf[700];
    // The reads alternate between 333 bytes from a and 700 from b. The loop stops when a runs out,
    // so whatever b has left is taken by ReadRest.
    for (int n; (n = a->Read(buf, 333)) > 0;) {
        gotA.append(buf, n);
        if ((n = b->Read(buf, 700)) > 0)
            gotB.append(buf, n);
    }
    gotB += zqtest::ReadRest(b);
    EXPECT_TRUE(zqtest::Same(gotA, lines));
    EXPECT_TRUE(zqtest::Same(gotB, noise));

    // Seek does not clamp; outside the file nothing is read.
    struct Case {
        // Each case is an offset and an origin, the position Seek and Tell must report, and the up
        // to 10 bytes a read then returns.
        int offset, origin, position;
        std::string read;
    } cases[] = {
        {10, kSeekEnd, (int)lines.size() - 10, lines.substr(lines.size() - 10)},
        {5, kSeekStart, 5, lines.substr(5, 10)},
        {-3, kSeekCurrent, 2, lines.substr(2, 10)},
        {-10, kSeekStart, -10, ""},
        {(int)lines.size() + 5, kSeekStart, (int)lines.size() + 5, ""},
        {7, 9, (int)lines.size() + 5, ""},  // unknown origin: unmoved
        {INT_MAX, kSeekCurrent, INT_MAX, ""},
    };
    // The cases are chained. With kSeekEnd, 10 moves back from the end, to size - 10. After
    // position 5 is restored, -3 from the current position gives 2. An origin the file does not
    // know leaves the position where the previous case put it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(a->Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(a->Tell(), c.position);
        int n = a->Read(buf, 10);
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.read);
        // The read moved the position by n, so seeking back by n keeps each following case
        // starting where its own Seek put it.
        if (n > 0)
            a->Seek(-n, kSeekCurrent);
    }

    // The clone starts at a's position, 100. Reading the clone to its end leaves a at 100, so the
    // two keep their own positions.
    a->Seek(100, kSeekStart);
    FileInterface* copy = a->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Tell(), 100);
    EXPECT_EQ(copy->FileSize(), (int)lines.size());
    EXPECT_EQ(copy->GetFilename(), "lines.txt");
    EXPECT_EQ(zqtest::ReadRest(copy), lines.substr(100));
    EXPECT_EQ(a->Tell(), 100);
    EXPECT_TRUE(mpFs->CloseFile(copy));
    EXPECT_TRUE(mpFs->CloseFile(a));
    EXPECT_TRUE(mpFs->CloseFile(b));

    // A zero-length entry opens, reports size 0 and reads 0 bytes; closing it directly through the
    // archive also succeeds.
    FileInterface* empty = OpenIn(archive, "empty.dat", kFileModeRead);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->FileSize(), 0);
    EXPECT_EQ(empty->Read(buf, 10), 0);
    EXPECT_TRUE(archive->CloseFile(empty));
}

// Of several entries of one name the one nearest the archive file's position opens;
// reading ahead.txt leaves the file at 4000, mid.txt at 2550.
TEST_F(ArchiveTest, DuplicateNamesOpenTheNearestEntry)
{
    WkArchive* archive = Archive(Data("data/", {"dups.wkarch"}), "dups.wkarch");
    ASSERT_NE(archive, nullptr);
    // The order of the cases matters: reading `before` sets the archive file's position, which
    // picks which twin.txt entry opens next.
    struct Case {
        const char* before;
        const char* twin;
    } cases[] = {
        {"ahead.txt", "twin late!"},  // 1000 from 5000, 3900 from 100
        {"mid.txt", "twin early"},    // 2450 from both: the earlier entry
        {"ahead.txt", "twin late!"},
    };
    // The third case repeats the first, so the choice follows the current position rather than
    // sticking to an earlier pick.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // Each leading file is 10 bytes long; reading it whole sets the archive file's position
        // before twin.txt is opened.
        EXPECT_EQ(ReadEntry(archive, c.before).size(), 10u);
        EXPECT_EQ(ReadEntry(archive, "twin.txt"), c.twin);
    }
}

TEST_F(ArchiveTest, HeaderFlagsAndSymbolTableReachTheFiles)
{
    WkArchive* archive = Archive(Data("data/", {"symbols.wkarch"}), "symbols.wkarch");
    ASSERT_NE(archive, nullptr);
    FileInterface* file = OpenIn(archive, "hello.txt", kFileModeRead);
    ASSERT_NE(file, nullptr);
    // The header flags of symbols.wkarch clear debug strings and blocking, and each file reports
    // them as cleared.
    EXPECT_FALSE(file->HasDebugStrings());
    EXPECT_FALSE(file->HasBlocking());
    SymbolTable* table = file->GetSymbolTable();
    ASSERT_NE(table, nullptr);
    // The file returns the same table pointer as its archive.
    EXPECT_EQ(table, archive->GetSymbolTable());
    ASSERT_EQ(table->GetNumSymbols(), 3);
    EXPECT_NE(table->GetRoot(), nullptr);
    // Names as the generator hashed them (its own CRC-64), counts as listed.
    struct Leaf {
        const char* name;
        uint32_t count;
    } leaves[] = {{"walk", 5}, {"run", 2}, {"jump", 2}};
    // The symbols form a list linked through mpNext; the list is walked from GetFirstSymbol in the
    // order walk, run, jump.
    auto* node = table->GetFirstSymbol();
    for (const auto& leaf : leaves) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mSymbol, Symbol(leaf.name)) << leaf.name;
        EXPECT_EQ(node->mCount, leaf.count) << leaf.name;
        node = node->mpNext;
    }
    // Having a symbol table does not change how the data reads.
    EXPECT_TRUE(zqtest::Same(zqtest::ReadRest(file), Content("hello.txt")));
    mpFs->CloseFile(file);
}

// The table of contents is enciphered; the data of a plain archive is not.
TEST_F(ArchiveTest, EncipheredTable)
{
    // Only the table is enciphered here, and the four files must still read back byte for byte.
    WkArchive* archive = Archive(Data("data/", {"cipher.wkarch"}), "cipher.wkarch");
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->IsEnciphered());
    for (const char* file : kBaseFiles)
        EXPECT_TRUE(zqtest::Same(ReadEntry(archive, file), Content(file))) << file;
}

// Compressed data streams: 1 KiB blocks (deflated, and raw where deflate does not pay),
// enciphered or not; versions 5 and 6 with the default 64 KiB blocks, the table stored
// plain in version 5 and deflated from version 6.
TEST_F(ArchiveTest, CompressedArchivesReadLikeTheirSources)
{
    // Each archive's name, its expected block size in KiB, and whether it is enciphered.
    struct Case {
        const char* name;
        int kib;
        bool cipher;
    } cases[] = {{"packed.wkarch", 1, false},
                 {"packed_cipher.wkarch", 1, true},
                 {"packed5.wkarch", 64, false},
                 {"packed6.wkarch", 64, false}};
    DirectoryiPhone* data =
        Data("data/", {"packed.wkarch", "packed_cipher.wkarch", "packed5.wkarch", "packed6.wkarch"});
    // The seed is fixed and stepped by a linear congruential formula, so every run reads the same
    // pieces.
    uint32_t seed = 99;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WkArchive* archive = Archive(data, c.name);
        ASSERT_NE(archive, nullptr);
        ASSERT_TRUE(archive->IsOpen());
        EXPECT_TRUE(archive->IsCompressed());
        EXPECT_EQ(archive->IsEnciphered(), c.cipher);
        EXPECT_EQ(archive->GetBlockSizeKiB(), c.kib);
        for (const char* file : kBaseFiles)
            EXPECT_TRUE(zqtest::Same(ReadEntry(archive, file), Content(file))) << file;

        // Pieces at random places, two files taking turns.
        std::string lines = Content("lines.txt"), noise = Content("noise.bin");
        FileInterface* a = OpenIn(archive, "lines.txt");
        FileInterface* b = OpenIn(archive, "noise.bin");
        ASSERT_TRUE(a && b);
        char buf[4000];
        for (int i = 0; i < 60; ++i) {
            // Odd steps use noise.bin and even steps lines.txt; each Seek jumps to a random
            // offset, often into another block.
            FileInterface* f = i % 2 ? b : a;
            const std::string& whole = i % 2 ? noise : lines;
            seed = seed * 1664525u + 1013904223u;
            // `at` lies in [0, size) and `count` in 1 to 3000. Near the end, substr shortens the
            // expected text, and the read must stop there too.
            int at = (int)((seed >> 8) % whole.size());
            int count = 1 + (int)((seed >> 3) % 3000);
            f->Seek(at, kSeekStart);
            int n = f->Read(buf, count);
            EXPECT_TRUE(zqtest::Same(std::string(buf, n > 0 ? n : 0), whole.substr(at, count))) << at << " " << count;
        }
        mpFs->CloseFile(a);
        mpFs->CloseFile(b);
    }
    // None of the compressed archives may be reported as damaged.
    EXPECT_FALSE(mLines.Saw("damaged"));

    // Without the platform's workers a compressed archive cannot be read and stays empty.
    WkArchive::spJobManager = nullptr;
    // With the job manager cleared, this archive is opened directly rather than through the
    // fixture's folder helper.
    WkArchive alone;
    alone.InitAchive(data->GetPath() + "packed.wkarch");
    EXPECT_FALSE(alone.IsOpen());
    EXPECT_TRUE(alone.GetEntries().empty());
    // The refusal is reported on the console.
    EXPECT_TRUE(mLines.Saw("cannot be read without job workers"));
}

TEST_F(ArchiveTest, GlobalArchivesBecomeParentsBySuffix)
{
    // Kept apart from the data folder, whose sub-folders would open them as plain archives.
    MakeDir("pack/global");
    // The global archives are copied into pack/global from their own fixture folder.
    for (const char* g : {"global_ui.wkarch", "global_fx.wkarch"})
        std::filesystem::copy_file(zqtest::FixturePath(std::string("global/") + g),
                                   Path(std::string("pack/global/") + g));
    // InitGlobalArchives takes the folder above global/ and reports each archive it finds there.
    WkArchive::InitGlobalArchives(Path("pack/").c_str());
    EXPECT_TRUE(mLines.Saw("Found global archive: global_fx.wkarch"));
    EXPECT_TRUE(mLines.Saw("Found global archives...adding global directory"));

    // The two archives differ only in the case of their suffix; _ui matches a global archive and
    // _UI matches none.
    DirectoryiPhone* data = Data("data/", {"menu_ui.wkarch", "options_UI.wkarch"});
    WkArchive* menu = Archive(data, "menu_ui.wkarch");
    WkArchive* options = Archive(data, "options_UI.wkarch");
    ASSERT_TRUE(menu && options);
    ASSERT_NE(menu->GetParent(), nullptr);
    EXPECT_TRUE(menu->GetParent()->IsGlobal());
    EXPECT_EQ(menu->GetParent()->GetPath().FileName(), "global_ui.wkarch");
    EXPECT_EQ(options->GetParent(), nullptr);  // the suffix match is case-sensitive
    EXPECT_TRUE(mLines.Saw("Checking global archive with suffix _ui.wkarch..."));
    EXPECT_TRUE(mLines.Saw("Match! Setting as parent..."));

    // Lookups that fail in the archive go on in its parent; the archive answers.
    EXPECT_EQ(menu->FindResourceDirectory("SHARED.txt"), menu);
    // Without a parent, a name the archive does not hold is not found.
    EXPECT_EQ(options->FindResourceDirectory("shared.txt"), nullptr);
    EXPECT_TRUE(zqtest::Same(ReadEntry(menu, "shared.txt"), Content("shared.txt")));
    // The search list also reaches the parent's file through the child archive.
    EXPECT_TRUE(zqtest::Same(Open("shared.txt"), Content("shared.txt")));
    // Global archives are in no directory: only their children reach them.
    EXPECT_EQ(Open("effects.txt"), "<none>");

    std::vector<std::string> found;
    // Enumeration merges the child's and the parent's names in name order.
    for (String n = menu->FindFirst("*"); !n.empty(); n = menu->FindNext("*"))
        found.push_back(S(n));
    EXPECT_EQ(found, (std::vector<std::string>{"menu.txt", "shared.txt"}));
    String completed = "sha*";
    EXPECT_TRUE(menu->CompleteFileName(completed));
    EXPECT_EQ(completed, "shared.txt");
    Set<String> names;
    menu->GetResourceNames(names, StringMask("*.txt"));
    EXPECT_EQ(PlainNames(names), (std::set<std::string>{"menu.txt", "shared.txt"}));

    // Shutdown unlinks the global parents, so only the archive's own files remain.
    WkArchive::Shutdown();
    EXPECT_EQ(menu->GetParent(), nullptr);
    EXPECT_EQ(ReadEntry(menu, "shared.txt"), "<none>");
    EXPECT_TRUE(zqtest::Same(ReadEntry(menu, "menu.txt"), Content("menu.txt")));
}

TEST_F(ArchiveTest, NoGlobalArchivesLeaveNoFolderBehind)
{
    // global/ exists but holds no archive.
    MakeDir("data/global");
    // The directory count is taken before the call; an empty global/ must add no directory.
    int before = mpFs->GetDirectoryCount();
    WkArchive::InitGlobalArchives(Path("data/").c_str());
    EXPECT_TRUE(mLines.Saw("No global archives found"));
    EXPECT_EQ(mpFs->GetDirectoryCount(), before);
}

TEST_F(ArchiveTest, MissingArchiveFileLeavesAnEmptyDirectory)
{
    // The folder holds v8.wkarch but not absent.wkarch.
    DirectoryiPhone* data = Data("data/", {"v8.wkarch"});
    WkArchive archive;
    // Opening a path with no file logs a console line and leaves an empty archive that answers
    // nothing.
    archive.InitAchive(data->GetPath() + "absent.wkarch");
    EXPECT_TRUE(mLines.Saw("Failed to open archive: \"" + S(data->GetPath()) + "absent.wkarch\"."));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(OpenIn(&archive, "hello.txt"), nullptr);
    EXPECT_EQ(archive.FindResourceDirectory("hello.txt"), nullptr);
    EXPECT_EQ(archive.FindFirst("*"), "");
}

TEST_F(ArchiveTest, DummyFileCountsWhatIsWritten)
{
    DummyFile dummy;
    // Writes are counted: 4 + 13 = 17 is the position Tell reports, while the size stays 0.
    EXPECT_EQ(dummy.Write("abcd", 4), 4);
    EXPECT_EQ(dummy.Write("0123456789abc", 13), 13);
    EXPECT_EQ(dummy.Tell(), 17);
    EXPECT_EQ(dummy.FileSize(), 0);
    char c;
    // Reads return 0 bytes, and Seek to 5 returns 0.
    EXPECT_EQ(dummy.Read(&c, 1), 0);
    EXPECT_EQ(dummy.Seek(5, kSeekStart), 0);
}

}  // namespace
