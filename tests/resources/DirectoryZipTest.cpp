// Zip directories over zips made by Info-ZIP zip (tools/fixtures/make_zip_fixtures.sh).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/files/DirectoryZip.h"
#include "support/FileSysTestHelpers.h"

namespace {

using namespace zqtest;

// Converts the engine's string set into a sorted std::set of std::string through S, so a result
// can be compared against a literal set whatever order the engine returns names in.
std::set<std::string> Plain(const Set<String>& names)
{
    std::set<std::string> out;
    for (const String& n : names)
        out.insert(S(n));
    return out;
}

// What the fixture script writes into big.lua, packed.lua and second.lua.
std::string Lines(int count, const char* prefix)
{
    // Each line is the prefix, " line ", a five-digit number and " of the fixture text\n": for
    // "big" that is 3+6+5+20+1 = 35 bytes, so Lines(1000, "big") is 35000 bytes.
    std::string s;
    // 80 bytes holds a line for the short prefixes used here; snprintf would cut a longer one.
    char line[80];
    for (int i = 0; i < count; ++i) {
        snprintf(line, sizeof(line), "%s line %05d of the fixture text\n", prefix, i);
        s += line;
    }
    return s;
}

class ZipTest : public FileSysTest {
protected:
    // A data folder holding the named fixtures, its archives opened.
    DirectoryiPhone* Data(const std::vector<std::string>& zips)
    {
        // Copies the named fixtures from ZQ_TEST_DATA_DIR/zip into a fresh data folder, registers
        // it as the game-data home and opens its archives; Zip below finds each archive among the
        // folder's sub-directories.
        MakeDir("data");
        for (const auto& z : zips)
            std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/" + z, Path("data/" + z));
        DirectoryiPhone* data = Folder("data/", true, kFileROM);
        mpFs->AddDirectory(data, true);
        mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, data);
        data->OpenArchives();
        return data;
    }

    DirectoryZip* Zip(DirectoryiPhone* data, const std::string& name)
    {
        // A zip directory is named by its file name plus a backslash, e.g. "default.zip\\";
        // nullptr comes back when none matches or the match is not a DirectoryZip.
        for (FileSys_Directory* sub : data->GetSubDirectoryList())
            if (sub->GetDirectoryName() == name + "\\")
                return dynamic_cast<DirectoryZip*>(sub);
        return nullptr;
    }

    std::string ReadEntry(FileSys_Directory* zip, const String& name)
    {
        FileInterface* f = zip->OpenFile(name, kFileModeRead);
        if (!f)
            return "<none>";
        std::string data = zqtest::ReadRest(f);
        EXPECT_TRUE(mpFs->CloseFile(f)) << name;
        return data;
    }
};

TEST_F(ZipTest, EntriesWithExtraFieldsAndFolders)
{
    DirectoryZip* zip = Zip(Data({"default.zip"}), "default.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetEntryCount(), 4);  // two entries share a key; the folder entry names no file
    EXPECT_EQ(zip->GetFileType(), kFileROM);

    // Intro.LUA lies in the folder Data, after intro.lua, so it wins the key; its local
    // header carries a longer name and a longer extra field than the catalogue says.
    EXPECT_EQ(mpFs->FindResourceDirectory("INTRO.lua"), zip);
    // Names differ in case from the stored entries on purpose; lookup ignores case.
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"intro.lua", "print(\"data intro\")\n"},
        {"NOTES.TXT", "data notes\n"},
        {"readme.txt", "Stored entry: zip -0 keeps these bytes as they are.\n"},
        {"big.lua", Lines(1000, "big")},
        {"data/notes.txt", "<none>"},  // entries are found by file name only
    };
    // EXPECT_TRUE keeps a mismatch from printing both 35000-byte texts.
    for (const auto& c : cases)
        EXPECT_TRUE(ReadEntry(zip, c.name) == c.data) << c.name;
    // The same entry reached by a mixed-case name through the fixture's Open helper.
    EXPECT_EQ(Open("Big.Lua"), Lines(1000, "big"));
}

TEST_F(ZipTest, ZipWithoutExtraFields)
{
    DirectoryZip* zip = Zip(Data({"noextra.zip"}), "noextra.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ReadEntry(zip, "plain.txt"), "stored without extra fields\n");
    EXPECT_EQ(ReadEntry(zip, "packed.lua"), Lines(200, "packed"));
    EXPECT_EQ(ReadEntry(zip, "DEEP.txt"), "deep file\n");
    // A folder path is answered with the zip itself, whatever its case.
    EXPECT_EQ(zip->FindDirectory("sub/deep/"), zip);
    EXPECT_EQ(zip->FindDirectory("SUB/Deep/"), zip);
    EXPECT_EQ(zip->FindDirectory("sub/"), nullptr);  // only folders that hold entries
    EXPECT_EQ(zip->FindDirectory(""), nullptr);
}

TEST_F(ZipTest, EnumerationAndNames)
{
    DirectoryiPhone* data = Data({"default.zip"});
    DirectoryZip* zip = Zip(data, "default.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->FindNext("*"), "");  // before any FindFirst
    std::vector<std::string> found;
    // Enumeration yields lower-case names in name order, so the winning Intro.LUA is listed as
    // intro.lua.
    for (String n = zip->FindFirst("*.LUA"); !n.empty(); n = zip->FindNext("*.LUA"))
        found.push_back(S(n));
    EXPECT_EQ(found, (std::vector<std::string>{"big.lua", "intro.lua"}));
    EXPECT_EQ(zip->FindNext("*.LUA"), "");

    Set<String> names;
    zip->GetResourceNames(names, "*.txt");
    // NOTES.TXT is reported as notes.txt.
    EXPECT_EQ(Plain(names), (std::set<std::string>{"notes.txt", "readme.txt"}));
    // The map overload reports nothing for a zip.
    Map<String, String> where;
    zip->GetResourceNames(where, "*");
    EXPECT_TRUE(where.empty());

    // The zip is read-only: names are not completed, ExistFile is false even for a present entry,
    // the access mode is 2, and no change, delete or new folder is allowed.
    String name("readme.txt");
    EXPECT_FALSE(zip->CompleteFileName(name));
    EXPECT_EQ(name, "readme.txt");
    EXPECT_FALSE(zip->ExistFile("readme.txt"));
    EXPECT_EQ(zip->GetAccessMode("readme.txt"), 2);
    EXPECT_FALSE(zip->Chmod("readme.txt", 3));
    EXPECT_FALSE(zip->DeleteFile("readme.txt"));
    EXPECT_TRUE(zip->GetSubDirectories().empty());
    EXPECT_EQ(zip->CreateSubDirectory("x"), nullptr);
}

TEST_F(ZipTest, EntryFiles)
{
    DirectoryZip* zip = Zip(Data({"default.zip"}), "default.zip");
    ASSERT_NE(zip, nullptr);
    // Only kFileModeRead opens an entry.
    EXPECT_EQ(zip->OpenFile(String("big.lua"), kFileModeWrite), nullptr);
    EXPECT_EQ(zip->OpenFile(String("big.lua"), kFileModeAppend), nullptr);
    EXPECT_EQ(zip->OpenFile(String("nosuch.lua"), kFileModeRead), nullptr);

    std::string big = Lines(1000, "big");
    FileInterface* f = zip->OpenFile(String("Big.lua"), kFileModeRead);
    ASSERT_NE(f, nullptr);
    // Entry files are not ROM files even though the zip's own type is kFileROM.
    EXPECT_TRUE(f->IsZipFile() && f->IsRead() && f->IsROMFile() == false);
    EXPECT_EQ(f->GetFilename(), "Big.lua");
    EXPECT_EQ(f->FileSize(), int(big.size()));
    // Writes take nothing, and an open entry cannot be reopened.
    EXPECT_EQ(f->Write("x", 1), 0);
    EXPECT_FALSE(f->Open("big.lua", kFileModeRead, kFilePlain));

    // Seeking moves forward by reading and back by reopening the entry.
    char buf[200];
    EXPECT_EQ(f->Read(buf, 100), 100);
    // Each case seeks, checks Tell and reads up to 50 bytes. Positions clamp to 0 and to the
    // 35000-byte size: -50 from the start gives 0, 1<<30 gives 35000 with an empty read, and 10
    // from the end gives 34990.
    struct Case {
        int offset, origin, expect;
    } cases[] = {
        {0, kSeekStart, 0},           {30000, kSeekStart, 30000},
        {-29000, kSeekCurrent, 1000}, {10, kSeekEnd, int(big.size()) - 10},
        {-50, kSeekStart, 0},         {1 << 30, kSeekStart, int(big.size())},
        {20, kSeekStart, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f->Seek(c.offset, c.origin), c.expect) << c.offset;
        EXPECT_EQ(f->Tell(), c.expect);
        int n = f->Read(buf, 50);
        EXPECT_EQ(std::string(buf, n), big.substr(c.expect, 50)) << c.offset;
        // Stepping back by what was read returns to c.expect, which the kSeekCurrent case builds
        // on: 30000 - 29000 = 1000.
        f->Seek(-n, kSeekCurrent);
    }
    EXPECT_TRUE(mpFs->CloseFile(f));
}

TEST_F(ZipTest, TwoZipsReadAtTheSameTime)
{
    DirectoryiPhone* data = Data({"default.zip", "second.zip"});
    DirectoryZip* first = Zip(data, "default.zip");
    DirectoryZip* second = Zip(data, "second.zip");
    ASSERT_TRUE(first && second);
    // The file system routes each name to the zip that holds it.
    FileInterface* a = mpFs->OpenFile("big.lua", kFileModeRead, kFilePlain);
    FileInterface* b = mpFs->OpenFile("second.lua", kFileModeRead, kFilePlain);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetDirectory(), first);
    EXPECT_EQ(b->GetDirectory(), second);
    std::string big = Lines(1000, "big"), sec = Lines(300, "second");
    std::string gotA, gotB;
    char buf[777];
    // Reads of 777 bytes alternate between the two entries, so each zip's reader must keep its own
    // position.
    for (int n; (n = a->Read(buf, sizeof(buf))) > 0;) {
        gotA.append(buf, n);
        if ((n = b->Read(buf, sizeof(buf))) > 0)
            gotB.append(buf, n);
    }
    // second.lua is 300 × 38 = 11400 bytes and ends long before big.lua's 35000, so this normally
    // adds nothing; it covers b outlasting a.
    gotB += zqtest::ReadRest(b);
    EXPECT_TRUE(gotA == big);
    EXPECT_TRUE(gotB == sec);
    EXPECT_TRUE(mpFs->CloseFile(a));
    EXPECT_TRUE(mpFs->CloseFile(b));
}

TEST_F(ZipTest, EightEntriesOpenAtOnce)
{
    DirectoryZip* zip = Zip(Data({"default.zip"}), "default.zip");
    ASSERT_NE(zip, nullptr);
    std::vector<FileInterface*> open;
    // Each open entry holds one of the zip's kReaderCount readers, even for the same entry.
    for (int i = 0; i < DirectoryZip::kReaderCount; ++i) {
        open.push_back(zip->OpenFile(String("readme.txt"), kFileModeRead));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    testing::internal::CaptureStderr();
    // With every reader taken the next open fails and a line naming the zip goes to stderr.
    EXPECT_EQ(zip->OpenFile(String("intro.lua"), kFileModeRead), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Too many entries open in zip file: \"default.zip\""), std::string::npos) << err;

    // Every open entry reads on its own reader.
    for (FileInterface* f : open)
        EXPECT_EQ(zqtest::ReadRest(f), "Stored entry: zip -0 keeps these bytes as they are.\n");
    // Closing one entry frees its reader, so intro.lua opens again.
    mpFs->CloseFile(open[3]);
    EXPECT_EQ(ReadEntry(zip, "intro.lua"), "print(\"data intro\")\n");
    for (size_t i = 0; i < open.size(); ++i)
        if (i != 3)
            mpFs->CloseFile(open[i]);
}

TEST_F(ZipTest, BrokenZipsFailWithALine)
{
    for (const char* name : {"truncated.zip", "badcentral.zip"}) {
        SCOPED_TRACE(name);
        // Clears the previous iteration's folder so the scan sees only this fixture.
        std::filesystem::remove_all(Path("data"));
        testing::internal::CaptureStderr();
        DirectoryiPhone* data = Data({name});
        std::string err = testing::internal::GetCapturedStderr();
        DirectoryZip* zip = Zip(data, name);
        // A zip that fails to load is still listed, with no entries and no folders.
        ASSERT_NE(zip, nullptr);  // still added, empty
        EXPECT_EQ(zip->GetEntryCount(), 0);
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_EQ(mpFs->FindResourceDirectory("readme.txt"), nullptr);
        EXPECT_EQ(zip->FindDirectory("data/"), nullptr);
        DirectoryZip direct;
        testing::internal::CaptureStderr();
        // Loading the same name into a standalone DirectoryZip fails as well; its stderr output is
        // dropped.
        EXPECT_FALSE(direct.InitZip(name));
        testing::internal::GetCapturedStderr();
        // Removing the directory lets the next fixture be added without this one's entries.
        mpFs->RemoveDirectory(data);
    }
}

// An end record that lists no entries leaves the zip empty, and says so.
TEST_F(ZipTest, ZipListingNoEntriesSaysSo)
{
    testing::internal::CaptureStderr();
    DirectoryZip* zip = Zip(Data({"noentries.zip"}), "noentries.zip");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetEntryCount(), 0);
    EXPECT_NE(err.find("Zip file lists no entries: \"noentries.zip\""), std::string::npos) << err;
}

// Deflated entries whose data end before their catalogue size: what is there is delivered, the
// entry says it was cut short and fails to close, and an archive inside such an entry reads its
// files short with the same line.
TEST_F(ZipTest, EntryEndingBeforeItsSizeIsDamaged)
{
    DirectoryiPhone* data = Data({"short.zip"});
    DirectoryZip* zip = Zip(data, "short.zip");
    ASSERT_NE(zip, nullptr);
    FileInterface* f = zip->OpenFile(String("short.txt"), kFileModeRead);
    ASSERT_NE(f, nullptr);
    // The catalogue size is 12100, but the data hold only 300 lines of 37 bytes, 11100 bytes,
    // which is what ReadRest returns.
    EXPECT_EQ(f->FileSize(), 12100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zqtest::ReadRest(f), Lines(300, "short"));
    // The short entry is reported at close, not while reading.
    EXPECT_FALSE(mpFs->CloseFile(f));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Zip entry ends before its size: \"short.txt\""), std::string::npos) << err;

    // cut.wkarch holds its header, table and mid.txt; ahead.txt lies across the cut.
    ASSERT_EQ(zip->GetSubDirectoryList().size(), 1u);
    // An archive inside this zip is named with the zip's name in front, unlike inner.zip in
    // ZipInsideAZip.
    EXPECT_EQ(zip->GetSubDirectoryList().front()->GetDirectoryName(), "short.zip\\cut.wkarch\\");
    // mid.txt lies before the cut and reads whole; ahead.txt reads only up to it, and the error
    // names the outer entry cut.wkarch.
    EXPECT_EQ(Open("mid.txt"), "mid-point!");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open("ahead.txt"), "ahead");
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Zip entry ends before its size: \"cut.wkarch\""), std::string::npos) << err;
}

TEST(ZipFileInfo, Description)
{
    MetaClassDescription* desc = MetaClassDescription_Typed<DirectoryZip::zipFileInfo>::GetMetaClassDescription();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->mTypeName, "DirectoryZip::zipFileInfo");
    // The three fields take 12 bytes in all.
    EXPECT_EQ(desc->mClassSize, 12);
    auto* info = static_cast<DirectoryZip::zipFileInfo*>(desc->New());
    // New returns a zeroed object.
    EXPECT_EQ(info->mPosInZipDirectory + info->mNumOfFile + info->mUncompressedSize, 0u);
    DirectoryZip::zipFileInfo src;
    src.mPosInZipDirectory = 1;
    src.mNumOfFile = 2;
    src.mUncompressedSize = 3;
    // Destroy ends the object in place so CopyConstruct builds the copy into the same storage,
    // which Delete then frees.
    desc->Destroy(info);
    desc->CopyConstruct(info, &src);
    EXPECT_EQ(info->mNumOfFile, 2u);
    EXPECT_EQ(info->mUncompressedSize, 3u);
    desc->Delete(info);
}

TEST_F(ZipTest, MissingZipFile)
{
    // An empty data folder is home, so the zip name resolves to nothing.
    Data({});
    DirectoryZip zip;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zip.InitZip("nowhere.zip"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open zip file: \"nowhere.zip\""), std::string::npos) << err;
    // The directory name is set from the argument even when opening fails.
    EXPECT_EQ(zip.GetDirectoryName(), "nowhere.zip\\");
}

TEST_F(ZipTest, DamagedEntryReportsItsChecksum)
{
    DirectoryZip* zip = Zip(Data({"badcrc.zip"}), "badcrc.zip");
    ASSERT_NE(zip, nullptr);
    FileInterface* f = zip->OpenFile(String("plain.txt"), kFileModeRead);
    ASSERT_NE(f, nullptr);
    // A damaged entry still delivers all its bytes; the checksum is checked only at close.
    EXPECT_EQ(zqtest::ReadRest(f), "Stored without extra fields\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mpFs->CloseFile(f));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CRC error in zip entry: \"plain.txt\""), std::string::npos) << err;
    // The other entries are sound.
    EXPECT_EQ(ReadEntry(zip, "packed.lua"), Lines(200, "packed"));
}

TEST_F(ZipTest, ZipInsideAZip)
{
    DirectoryiPhone* data = Data({"outer.zip"});
    DirectoryZip* outer = Zip(data, "outer.zip");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->GetSubDirectoryList().size(), 1u);
    FileSys_Directory* inner = outer->GetSubDirectoryList().front();
    // A nested zip is named by its own file name alone.
    EXPECT_EQ(inner->GetDirectoryName(), "inner.zip\\");
    EXPECT_EQ(mpFs->FindResourceDirectory("inner.txt"), inner);
    EXPECT_EQ(Open("inner.txt"), "inside the inner zip\n");
    EXPECT_EQ(Open("outer.txt"), "outer readme\n");
}

}  // namespace
