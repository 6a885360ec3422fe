// The file-system root over temporary folder trees: search order, homes and the
// current directory, disabling, names, CreateDir and the stream functions.

#include <gtest/gtest.h>

#include <filesystem>

#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/files/DirectoryZip.h"
#include "resources/files/WkFileFuncs.h"
#include "support/FileSysTestHelpers.h"

// A described resource class, for listing files by class.
struct FsTestScript {
    static void InternalGetMetaClassDescription(MetaClassDescription* desc) { desc->mExtension = "lua"; }
};
ZQ_META_CLASS_NAME(FsTestScript);

namespace {

using namespace zqtest;

// The engine's layout: user folder, localized folder, game data, project folder.
class FileSysSearch : public FileSysTest {
protected:
    void SetUpTree()
    {
        Put("user/shared.txt", "user");
        Put("user/Saved.DAT", "saved");
        Put("game/shared.txt", "game");
        Put("game/gameonly.txt", "game only");
        Put("game/alpha/both.lua", "alpha");
        Put("game/zeta/both.lua", "zeta");
        Put("game/zeta/Deep/deep.lua", "deep");
        Put("game/Localized/French/line.txt", "french");
        Put("game/Localized/German/line.txt", "german");
        Put("project/shared.txt", "project");
        Put("project/projectonly.txt", "project only");
        std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/default.zip", Path("game/default.zip"));

        mpGame = Folder("game/", true, kFileROM);
        mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, mpGame);
        mpFs->AddDirectory(mpGame, true);
        mpFs->ChangeDir(Ptr<FileSys_Directory>(mpGame));
        mpLocalized = mpGame->FindDirectory(Path("game/localized/").c_str());
        ASSERT_NE(mpLocalized, nullptr);
        mpLocalized->Disable(true, true, String());
        mpLocalized->Disable(false, false, String());
        mpFs->AddDirectory(mpLocalized, true);
        mpGame->OpenArchives();

        mpUser = Folder("user/", false, kFileFlash);
        mpFs->AddDirectory(mpUser, true);
        mpFs->SetHomeDirectory(FileSysBase::kHomeUser, mpUser);
        mpUser->OpenArchives();

        mpProject = Folder("project/", false, 0);
        mpFs->SetHomeDirectory(FileSysBase::kHomeProject, mpProject);
        mpFs->AddDirectory(mpProject, false);
    }

    DirectoryiPhone* mpGame = nullptr;
    DirectoryiPhone* mpUser = nullptr;
    DirectoryiPhone* mpProject = nullptr;
    FileSys_Directory* mpLocalized = nullptr;
};

TEST_F(FileSysSearch, SearchOrder)
{
    SetUpTree();
    std::vector<FileSys_Directory*> roots;
    for (FileSys_Directory* d = mpFs->GetFirstDirectory(); d; d = d->mpNext)
        roots.push_back(d);
    EXPECT_EQ(roots, (std::vector<FileSys_Directory*>{mpUser, mpLocalized, mpGame, mpProject}));

    struct Case {
        const char* name;
        const char* data;
    } cases[] = {
        {"shared.txt", "user"},  // the user folder first
        {"SAVED.dat", "saved"},  // case ignored
        {"gameonly.txt", "game only"},
        {"both.lua", "alpha"},  // sub-folders in name order, depth first
        {"deep.lua", "deep"},
        {"readme.txt", "Stored entry: zip -0 keeps these bytes as they are.\n"},  // from the zip
        {"projectonly.txt", "project only"},
        {"line.txt", "<none>"},  // language folders still disabled
        {"nothing.txt", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Open(c.name), c.data) << c.name;

    EXPECT_FALSE(mpFs->ExistResource(""));
    EXPECT_TRUE(mpFs->ExistResource("GameOnly.txt"));
    EXPECT_EQ(mpFs->FindResourceDirectory("readme.txt")->GetDirectoryName(), "default.zip\\");
}

TEST_F(FileSysSearch, NameInTheUserFolderBeatsTheSameNameInAZip)
{
    Put("user/readme.txt", "user readme");
    SetUpTree();
    EXPECT_EQ(Open("readme.txt"), "user readme");
}

TEST_F(FileSysSearch, DisabledDirectoriesHideTheirSubtree)
{
    SetUpTree();
    FileSys_Directory* french = mpGame->FindDirectory(Path("game/Localized/French/").c_str());
    ASSERT_NE(french, nullptr);
    french->Disable(false, false, String());
    EXPECT_EQ(Open("line.txt"), "french");  // enabled below an enabled folder

    // A disabled folder hides even sub-folders enabled again.
    mpLocalized->Disable(true, false, String());
    EXPECT_EQ(Open("line.txt"), "<none>");
    EXPECT_EQ(mpFs->FindResourceDirectory("line.txt"), nullptr);
    // ... unless the sub-folder is itself a root of the search list.
    mpFs->AddDirectory(french, false);
    EXPECT_EQ(Open("line.txt"), "french");
}

TEST_F(FileSysSearch, DisableByNameFilter)
{
    SetUpTree();
    mpGame->Disable(true, true, "FRENCH");
    std::vector<std::string> disabled;
    std::function<void(FileSys_Directory*)> walk = [&](FileSys_Directory* d) {
        if (d->IsDisabled())
            disabled.push_back(S(d->GetDirectoryName()));
        for (FileSys_Directory* sub : d->GetSubDirectoryList())
            walk(sub);
    };
    mpLocalized->Disable(false, true, String());
    mpGame->Disable(true, true, "french");
    walk(mpGame);
    EXPECT_EQ(disabled, (std::vector<std::string>{Path("game/Localized/French/")}));
}

TEST_F(FileSysSearch, SubDirectoryOrder)
{
    MakeDir("s/zeta");
    MakeDir("s/Alpha");
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/second.zip", Path("s/B.zip"));
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/noextra.zip", Path("s/a.zip"));
    DirectoryiPhone* s = Folder("s/", true, kFileROM);
    mpFs->AddDirectory(s, true);
    s->OpenArchives();
    std::vector<std::string> names;
    for (FileSys_Directory* sub : s->GetSubDirectoryList())
        names.push_back(S(sub->GetDirectoryName()));
    // Lower-cased full names: "/tmp/..." folders sort before the zips' bare names.
    EXPECT_EQ(names, (std::vector<std::string>{Path("s/Alpha/"), Path("s/zeta/"), "a.zip\\", "B.zip\\"}));
    EXPECT_EQ(s->FindDirectory(Path("s/alpha/").c_str())->GetFileType(), kFileROM);
    for (FileSys_Directory* sub : s->GetSubDirectoryList())
        EXPECT_EQ(sub->GetFileType(), kFileROM) << sub->GetDirectoryName();

    // Equal names: the one added later stands first.
    DirectoryZip* first = new DirectoryZip();
    first->SetDirectoryName("A.ZIP\\");
    s->AddSubDirectorySorted(first);
    EXPECT_EQ(s->GetSubDirectoryList().back()->GetDirectoryName(), "B.zip\\");
    auto it = s->GetSubDirectoryList().begin();
    std::advance(it, 2);
    EXPECT_EQ(*it, first);
}

// Start-up and each enabled localization open the archives of a folder again: an archive or zip
// already below it is not opened a second time, at any depth.
TEST_F(FileSysSearch, OpeningArchivesAgainAddsNoSecondCopy)
{
    MakeDir("s/sub");
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/archive/v8.wkarch", Path("s/v8.wkarch"));
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/noextra.zip", Path("s/a.zip"));
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/zip/second.zip", Path("s/sub/B.zip"));
    DirectoryiPhone* s = Folder("s/", true, kFileROM);
    mpFs->AddDirectory(s, true);
    std::function<std::vector<std::string>(FileSys_Directory*)> tree = [&](FileSys_Directory* d) {
        std::vector<std::string> names;
        for (FileSys_Directory* sub : d->GetSubDirectoryList()) {
            names.push_back(S(sub->GetDirectoryName()));
            for (const std::string& below : tree(sub))
                names.push_back("  " + below);
        }
        return names;
    };
    s->OpenArchives();
    const std::vector<std::string> once = tree(s);
    EXPECT_EQ(once, (std::vector<std::string>{Path("s/sub/"), "  B.zip\\", Path("s/v8.wkarch") + "\\", "a.zip\\"}));
    s->OpenArchives();
    EXPECT_EQ(tree(s), once);
}

TEST_F(FileSysSearch, HomesAndTheCurrentDirectory)
{
    SetUpTree();
    EXPECT_EQ(mpFs->GetHomeDirName(FileSysBase::kHomeUser), Path("user/"));
    EXPECT_EQ(mpFs->GetHomeDirName(FileSysBase::kHomeTool), "");
    EXPECT_FALSE(mpFs->GoHome(FileSysBase::kHomeTool));
    EXPECT_FALSE(mpFs->SetHomeDirectory(4, mpUser));

    // Finding a file below a native sub-folder makes that folder current, for the
    // file system and for the process.
    ASSERT_NE(mpFs->FindResourceDirectory("deep.lua"), nullptr);
    EXPECT_EQ(mpFs->GetWorkingDirectory(), Path("game/zeta/Deep/"));
    EXPECT_EQ(mpFs->FindFirst("*.lua"), "deep.lua");
    EXPECT_EQ(mpFs->FindNext("*.lua"), "");
    EXPECT_EQ(std::filesystem::current_path().string() + "/",
              std::filesystem::canonical(Path("game/zeta/Deep/")).string() + "/");

    EXPECT_TRUE(mpFs->GoHome(FileSysBase::kHomeUser));
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), mpUser);
    EXPECT_FALSE(mpFs->ChangeDir(String("/no/such/folder/")));
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), mpUser);

    // A folder that vanished from disk cannot become current.
    std::filesystem::remove_all(Path("project"));
    EXPECT_FALSE(mpFs->ChangeDir(Ptr<FileSys_Directory>(mpProject)));
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), mpUser);
}

TEST_F(FileSysSearch, CompleteFileName)
{
    SetUpTree();
    struct Case {
        const char* in;
        bool ok;
        std::string out;
    } cases[] = {
        {"", false, ""},
        {"dir\\file.txt", true, "dir\\file.txt"},
        {"C:stuff", true, "C:stuff"},
        {"x.txt;dir\\y", false, "x.txt;dir\\y"},  // only the part before ';' counts
        {"gameonly.txt", true, Path("game/gameonly.txt")},
        {"deep.lua", true, Path("game/zeta/Deep/deep.lua")},
        {"/abs/gameonly.txt", false, "/abs/gameonly.txt"},
        {"readme.txt", true, "default.zip\\readme.txt"},  // the zip's own name
    };
    for (const auto& c : cases) {
        String name(c.in);
        EXPECT_EQ(mpFs->CompleteFileName(name), c.ok) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
}

TEST_F(FileSysSearch, ResourceNames)
{
    SetUpTree();
    Set<String> names;
    mpFs->GetResourceNames(names, "*.LUA");
    std::set<std::string> plain;
    for (const String& n : names)
        plain.insert(S(n));
    EXPECT_EQ(plain, (std::set<std::string>{"both.lua", "deep.lua", "big.lua", "intro.lua"}));

    Set<String> byClass;
    mpFs->GetResourceNames(byClass, MetaClassDescription_Typed<FsTestScript>::GetMetaClassDescription());
    EXPECT_EQ(byClass, names);
    mpFs->GetResourceNames(byClass, (const MetaClassDescription*)nullptr);
    EXPECT_EQ(byClass, names);

    Map<String, String> where;
    mpGame->GetResourceNames(where, "*.txt");
    EXPECT_EQ(where["shared.txt"], Path("game/shared.txt"));
    mpUser->GetResourceNames(where, "*.txt");
    EXPECT_EQ(where["shared.txt"], Path("game/shared.txt"));  // the first holder stays
    EXPECT_EQ(where.count("readme.txt"), 0u);                 // zips do not fill the map
    EXPECT_EQ(where.count("line.txt"), 0u);                   // disabled
}

TEST_F(FileSysSearch, WritingByName)
{
    SetUpTree();
    // A bare name goes to the game data folder, which becomes current.
    mpFs->GoHome(FileSysBase::kHomeUser);
    FileInterface* f = mpFs->OpenFile("new.txt", kFileModeWrite, kFilePlain);
    ASSERT_NE(f, nullptr);
    f->Write("written", 7);
    EXPECT_TRUE(mpFs->CloseFile(f));
    EXPECT_EQ(zqtest::ReadAll(Path("game/new.txt")), "written");
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), mpGame);
    EXPECT_EQ(Open("NEW.txt"), "written");

    // A full path into a known folder writes there.
    f = mpFs->OpenFile(String(Path("user/prefs.prop")), kFileModeWrite, kFilePlain);
    ASSERT_NE(f, nullptr);
    f->Write("prefs", 5);
    Ptr<FileInterface> p(f);
    EXPECT_TRUE(mpFs->CloseFile(p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(zqtest::ReadAll(Path("user/prefs.prop")), "prefs");
    EXPECT_TRUE(mpUser->ExistFile("prefs.prop"));

    // A path of no known folder, or one that climbs out, is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpFs->OpenFile("../escape.txt", kFileModeWrite, kFilePlain), nullptr);
    EXPECT_EQ(mpFs->OpenFile("alpha/x.txt", kFileModeWrite, kFilePlain), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(Path("escape.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("game/alpha/x.txt")));

    // Zip entries take no writes; ROM and flash together ask for archive entries only.
    EXPECT_EQ(mpFs->OpenFile("readme.txt", kFileModeAppend, kFilePlain), nullptr);
    EXPECT_EQ(mpFs->OpenFile("gameonly.txt", kFileModeRead, kFileROM | kFileFlash), nullptr);

    // Copy, delete, chmod and access reach the folder that holds the name.
    EXPECT_TRUE(mpFs->FileCopy("Saved.dat", "copy.dat"));
    EXPECT_EQ(zqtest::ReadAll(Path("user/copy.dat")), "saved");
    EXPECT_TRUE(mpFs->Chmod("copy.dat", 3));
    EXPECT_EQ(mpFs->GetAccessMode("copy.dat") & 2, 2);
    EXPECT_TRUE(mpFs->DeleteFile("copy.dat"));
    EXPECT_FALSE(mpFs->ExistResource("copy.dat"));
    EXPECT_FALSE(mpFs->DeleteFile("copy.dat"));
    EXPECT_FALSE(mpFs->Chmod("copy.dat", 3));
    EXPECT_EQ(mpFs->GetAccessMode("copy.dat"), 0);
}

TEST_F(FileSysSearch, CreateDir)
{
    SetUpTree();
    FileSys_Directory* made = mpFs->CreateDir(String(Path("game/alpha/one/two/")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDirectoryName(), Path("game/alpha/one/two/"));
    FileSys_Directory* one = mpFs->FindDirectory(String(Path("game/alpha/one/")));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetSubDirectoryList().front(), made);
    EXPECT_TRUE(std::filesystem::is_directory(Path("game/alpha/one/two")));
    EXPECT_EQ(mpFs->CreateDir(String(Path("game/alpha/one/two/"))), made);

    // Without the final separator the last name is still a folder.
    FileSys_Directory* three = mpFs->CreateDir(String(Path("game/alpha/one/three")));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetDirectoryName(), Path("game/alpha/one/three/"));

    // No known ancestor, or a step that leaves the tree: nothing is made.
    for (std::string bad : {std::string("/elsewhere/a/b/"), std::string("relative/a/"), std::string(""),
                            std::string("/"), Path("game/alpha/../../escape/"), Path("game/alpha//x/")}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(mpFs->CreateDir(String(bad)), nullptr) << bad;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(std::filesystem::exists(Path("escape")));
}

TEST_F(FileSysSearch, StreamFunctions)
{
    SetUpTree();
    // Reading looks the file name up alone.
    FileInterface* f = wk_fopen(Path("somewhere/else/gameonly.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[32];
    EXPECT_EQ(wk_fread(buf, 4, 3, f), 9);  // bytes, not items
    EXPECT_EQ(std::string(buf, 9), "game only");
    EXPECT_EQ(wk_ftell(f), 9);
    EXPECT_EQ(wk_fseek(f, 5, 0), 0);
    EXPECT_EQ(wk_ftell(f), 5);
    EXPECT_EQ(wk_fclose(f), 1);

    // Writing keeps the whole name.
    f = wk_fopen(Path("user/out.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(wk_fwrite("abcdef", 2, 3, f), 6);
    EXPECT_EQ(wk_fclose(f), 1);
    EXPECT_EQ(zqtest::ReadAll(Path("user/out.bin")), "abcdef");

    EXPECT_EQ(wk_fopen("gameonly.txt", "x"), nullptr);
    EXPECT_EQ(wk_fopen("gameonly.txt", nullptr), nullptr);
    EXPECT_EQ(wk_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(wk_fopen("missing.txt", "r"), nullptr);
    EXPECT_EQ(wk_fclose(nullptr), 0);
}

TEST_F(FileSysSearch, RemovingDirectories)
{
    SetUpTree();
    FileSys_Directory* deep = mpGame->FindDirectory(Path("game/zeta/Deep/").c_str());
    ASSERT_TRUE(mpFs->ChangeDir(Ptr<FileSys_Directory>(deep)));
    // Deleting a subtree that holds the current directory goes home to the game data.
    FileSys_Directory* zeta = mpGame->FindDirectory(Path("game/zeta/").c_str());
    mpGame->ClearDirectory();
    (void)zeta;
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), mpGame);
    EXPECT_EQ(Open("both.lua"), "<none>");
    // The localized folder was a root too: it left the search list with its parent.
    EXPECT_EQ(mpFs->GetDirectoryCount(), 3);

    // A root deleted while current and home leaves neither pointing at it.
    mpFs->RemoveDirectory(mpUser);
    EXPECT_EQ(mpFs->GetDirectoryCount(), 2);
    mpFs->RemoveDirectory(mpUser);  // not in the list any more: nothing happens
    EXPECT_EQ(mpFs->GetDirectoryCount(), 2);
    ASSERT_TRUE(mpFs->GoHome(FileSysBase::kHomeGameData));
    mOwned.erase(std::find(mOwned.begin(), mOwned.end(), mpGame));
    delete mpGame;
    EXPECT_EQ(mpFs->GetWorkingDirectoryPtr(), nullptr);
    EXPECT_EQ(mpFs->GetHomeDir(FileSysBase::kHomeGameData), nullptr);
    EXPECT_EQ(mpFs->GetDirectoryCount(), 1);
    EXPECT_EQ(mpFs->GetFirstDirectory(), mpProject);
}

}  // namespace
