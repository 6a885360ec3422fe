// Native folders on temporary folder trees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "support/ChildProcess.h"
#include "support/FileSysTestHelpers.h"

namespace {

using namespace zqtest;

class DirectoryiPhoneTest : public FileSysTest {};

// The names in a folder of the disk, hidden ones too.
std::set<std::string> DiskNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// How a child process ended, for a failure message.
std::string Ending(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

std::vector<std::string> SubNames(FileSys_Directory* dir)
{
    std::vector<std::string> names;
    for (FileSys_Directory* sub : dir->GetSubDirectoryList())
        names.push_back(S(sub->GetDirectoryName()));
    return names;
}

TEST_F(DirectoryiPhoneTest, FilesAreKnownByNameWhateverTheCase)
{
    Put("data/Readme.TXT", "readme");
    DirectoryiPhone* dir = Folder("data/", false, kFileROM);
    for (const char* name : {"readme.txt", "README.TXT", "Readme.TXT"}) {
        EXPECT_TRUE(dir->ExistFile(name)) << name;
        FileInterface* f = dir->OpenFile(String(name), kFileModeRead);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(zqtest::ReadRest(f), "readme");
        EXPECT_TRUE(f->IsRead() && f->IsROMFile() && !f->IsWrite());
        EXPECT_EQ(f->GetDirectory(), dir);
        dir->CloseFile(f);
    }
    // A path part is hashed with the name for ExistFile, but not for opening.
    EXPECT_FALSE(dir->ExistFile("sub/readme.txt"));
    FileInterface* f = dir->OpenFile(String("sub/readme.txt"), kFileModeRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zqtest::ReadRest(f), "readme");
    dir->CloseFile(f);
    EXPECT_EQ(dir->OpenFile(String("missing.txt"), kFileModeRead), nullptr);
}

TEST_F(DirectoryiPhoneTest, SubFoldersInNameOrderWithoutHiddenOnes)
{
    MakeDir("g/Beta/inner");
    MakeDir("g/alpha");
    MakeDir("g/.svn");
    Put("g/alpha/a.txt", "a");
    Put("g/Beta/inner/deep.txt", "deep");
    DirectoryiPhone* g = Folder("g/", true, kFileROM);
    EXPECT_EQ(SubNames(g), (std::vector<std::string>{Path("g/alpha/"), Path("g/Beta/")}));
    FileSys_Directory* beta = g->FindDirectory(Path("g/beta/").c_str());
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(SubNames(beta), (std::vector<std::string>{Path("g/Beta/inner/")}));
    // The subtree shares the root's storage type.
    EXPECT_EQ(beta->GetFileType(), kFileROM);
    EXPECT_TRUE(g->FindDirectory(Path("g/BETA/INNER/").c_str())->ExistFile("deep.txt"));
    EXPECT_EQ(g->FindDirectory(""), nullptr);
    EXPECT_EQ(g->FindDirectory(Path("g/.svn/").c_str()), nullptr);
}

TEST_F(DirectoryiPhoneTest, Enumeration)
{
    Put("e/one.zip", "");
    Put("e/TWO.ZIP", "");
    Put("e/three.zipx", "");
    Put("e/.hidden.zip", "");
    MakeDir("e/folder.zip");
    Put("e/other/four.zip", "");
    DirectoryiPhone* e = Folder("e/", true, kFilePlain);

    auto list = [&](const StringMask& mask, bool dirs) {
        std::set<std::string> names;
        for (String n = dirs ? e->FindFirstDir(mask) : e->FindFirst(mask); !n.empty();
             n = dirs ? e->FindNextDir(mask) : e->FindNext(mask))
            names.insert(S(n));
        return names;
    };
    // Regular files whatever their first character; folders never.
    EXPECT_EQ(list("*.zip", false), (std::set<std::string>{".hidden.zip", "TWO.ZIP", "one.zip"}));
    // A mask with a path lists that folder instead.
    EXPECT_EQ(list(String(Path("e/other/*.zip")), false), (std::set<std::string>{"four.zip"}));
    // Folder listing ignores the mask and names them below this folder.
    EXPECT_EQ(list("nothing", true), (std::set<std::string>{Path("e/folder.zip/"), Path("e/other/")}));
    EXPECT_EQ(e->FindNext("*"), "");
    e->Disable(true, false, String());
    EXPECT_EQ(e->FindFirst("*"), "");
}

TEST_F(DirectoryiPhoneTest, WritesGoThroughATemporaryFile)
{
    Put("w/save.txt", "old");
    DirectoryiPhone* w = Folder("w/", false, kFileFlash);
    auto folderFiles = [&]() {
        std::set<std::string> names;
        for (auto const& e : std::filesystem::directory_iterator(Path("w")))
            names.insert(e.path().filename());
        return names;
    };

    FileInterface* f = w->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsWrite() && f->IsFlashFile() && !f->IsRead());
    EXPECT_EQ(f->Write("new contents", 12), 12);
    EXPECT_EQ(f->FileSize(), 12);
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "old");  // not yet replaced
    EXPECT_TRUE(w->CloseFile(f));
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "new contents");
    EXPECT_EQ(folderFiles(), (std::set<std::string>{"save.txt"}));

    // A file dropped without closing leaves the old contents and no litter.
    f = w->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    f->Write("lost", 4);
    delete f;
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "new contents");
    EXPECT_EQ(folderFiles(), (std::set<std::string>{"save.txt"}));

    // Two writers of one file at once: each gets a temporary of its own, the last closed wins,
    // and neither takes the other's contents with it.
    FileInterface* first = w->OpenFile(String("save.txt"), kFileModeWrite);
    FileInterface* second = w->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Write("first", 5), 5);
    EXPECT_EQ(second->Write("second", 6), 6);
    EXPECT_TRUE(w->CloseFile(second));
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "second");
    FileInterface* third = w->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(w->CloseFile(first));
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "first");
    EXPECT_EQ(third->Write("third", 5), 5);
    EXPECT_TRUE(w->CloseFile(third));
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "third");
    EXPECT_EQ(folderFiles(), (std::set<std::string>{"save.txt"}));
    f = w->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    f->Write("new contents", 12);
    EXPECT_TRUE(w->CloseFile(f));

    // Append writes in place.
    f = w->OpenFile(String("save.txt"), kFileModeAppend);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsWrite() && !f->IsRead());
    f->Write("+", 1);
    w->CloseFile(f);
    EXPECT_EQ(zqtest::ReadAll(Path("w/save.txt")), "new contents+");

    // A new file becomes known; deleting it forgets it.
    EXPECT_FALSE(w->ExistFile("Fresh.dat"));
    f = w->OpenFile(String("Fresh.dat"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    w->CloseFile(f);
    EXPECT_TRUE(w->ExistFile("fresh.dat"));
    EXPECT_TRUE(w->DeleteFile("Fresh.dat"));
    EXPECT_FALSE(w->ExistFile("fresh.dat"));
    EXPECT_FALSE(std::filesystem::exists(Path("w/Fresh.dat")));

    // The temporary file leaves room for the longest names.
    std::string longName(250, 'n');
    f = w->OpenFile(String(longName.c_str()), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    f->Write("long", 4);
    EXPECT_TRUE(w->CloseFile(f));
    EXPECT_EQ(zqtest::ReadAll(Path("w/" + longName)), "long");

    EXPECT_EQ(w->OpenFile(String("bad.txt"), 3), nullptr);  // no such mode
}

// The disk cares about case and the engine does not: known files are reached
// under their own name whatever case the caller uses.
TEST_F(DirectoryiPhoneTest, KnownFilesKeepTheirCaseOnDisk)
{
    Put("k/Save.TXT", "old");
    DirectoryiPhone* k = Folder("k/", false, kFilePlain);
    FileInterface* f = k->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    f->Write("new", 3);
    k->CloseFile(f);
    f = k->OpenFile(String("SAVE.TXT"), kFileModeAppend);
    ASSERT_NE(f, nullptr);
    f->Write("!", 1);
    k->CloseFile(f);
    EXPECT_TRUE(k->FileCopy("save.txt", "SAVE.txt"));
    EXPECT_TRUE(k->Chmod("save.TXT", 2));
    EXPECT_EQ(k->GetAccessMode("sAvE.txt") & 2, 2);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Path("k")))
        files.push_back(e.path().filename());
    EXPECT_EQ(files, (std::vector<std::string>{"Save.TXT"}));
    EXPECT_EQ(zqtest::ReadAll(Path("k/Save.TXT")), "new!");
    EXPECT_TRUE(k->DeleteFile("save.txt"));
    EXPECT_FALSE(std::filesystem::exists(Path("k/Save.TXT")));
}

TEST_F(DirectoryiPhoneTest, FailedDeleteKeepsTheEntryAndSaysSo)
{
    Put("d/gone.txt", "x");
    DirectoryiPhone* d = Folder("d/", false, kFilePlain);
    std::filesystem::remove(Path("d/gone.txt"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(d->DeleteFile("gone.txt"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to delete file: " + Path("d/gone.txt")), std::string::npos) << err;
    EXPECT_TRUE(d->ExistFile("gone.txt"));
    // Known but unreadable: opening fails and the entry stays.
    EXPECT_EQ(d->OpenFile(String("gone.txt"), kFileModeRead), nullptr);
    EXPECT_TRUE(d->ExistFile("gone.txt"));
}

TEST_F(DirectoryiPhoneTest, CopyReplacesTheTargetWhole)
{
    Put("c/src.bin", std::string(200000, 's'));
    Put("c/dst.bin", "old");
    DirectoryiPhone* c = Folder("c/", false, kFilePlain);
    EXPECT_TRUE(c->FileCopy("src.bin", "dst.bin"));
    EXPECT_EQ(zqtest::ReadAll(Path("c/dst.bin")), std::string(200000, 's'));
    EXPECT_TRUE(c->FileCopy("src.bin", "New.bin"));
    EXPECT_TRUE(c->ExistFile("new.bin"));
    EXPECT_FALSE(c->FileCopy("nosuch.bin", "other.bin"));
    EXPECT_FALSE(std::filesystem::exists(Path("c/other.bin")));
}

TEST_F(DirectoryiPhoneTest, ChmodSetsOrAddsOwnerBits)
{
    Put("m/f.txt", "x");
    DirectoryiPhone* m = Folder("m/", false, kFilePlain);
    struct Case {
        int mode;
        mode_t bits;
    } cases[] = {// Kind 1 adds owner write to what the file has (a read-only file becomes writeable and
                 // stays readable); the other kinds set the owner bits.
                 {2, 0400}, {1, 0600}, {0, 0}, {1, 0200}, {3, 0600}, {6, 0400}};
    for (const auto& c : cases) {
        EXPECT_TRUE(m->Chmod("f.txt", c.mode));
        struct stat st;
        ASSERT_EQ(stat(Path("m/f.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.bits) << c.mode;
    }
    EXPECT_TRUE(m->Chmod("f.txt", 2));
    // Root may write anything, so only readability is certain.
    EXPECT_TRUE(m->GetAccessMode("f.txt") & 2);
    if (geteuid() != 0) {
        EXPECT_EQ(m->GetAccessMode("f.txt"), 2);
    }
    EXPECT_FALSE(m->Chmod("missing.txt", 3));  // the platform's answer
    EXPECT_EQ(m->GetAccessMode("missing.txt"), 0);
    EXPECT_EQ(m->GetAccessMode(String()), 3);  // the folder itself
}

// Names that would reach outside the folder are refused before the disk is touched.
TEST_F(DirectoryiPhoneTest, NamesOutsideTheFolderAreRefused)
{
    Put("r/inside/victim.txt", "keep");
    Put("r/inside/ok.txt", "ok");
    Put("r/outside.txt", "keep");
    DirectoryiPhone* dir = Folder("r/inside/", false, kFilePlain);
    std::string abs = Path("r/outside.txt");

    std::vector<std::string> bad = {"../outside.txt", "..",         ".", "",
                                    "sub/x.txt",      "sub\\x.txt", abs, std::string("a\0b", 3)};
    for (const auto& name : bad) {
        String n(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dir->OpenFile(n, kFileModeWrite), nullptr) << name;
        EXPECT_EQ(dir->OpenFile(n, kFileModeAppend), nullptr) << name;
        EXPECT_FALSE(dir->DeleteFile(n)) << name;
        EXPECT_FALSE(dir->Chmod(n, 0)) << name;
        EXPECT_FALSE(dir->FileCopy("ok.txt", n)) << name;
        EXPECT_FALSE(dir->FileCopy(n, "copy.txt")) << name;
        EXPECT_EQ(dir->CreateSubDirectory(n), nullptr) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Refusing"), std::string::npos) << name;
    }
    EXPECT_EQ(zqtest::ReadAll(Path("r/outside.txt")), "keep");
    struct stat st;
    ASSERT_EQ(stat(Path("r/outside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(Path("r/inside/copy.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("r/inside/sub")));
    EXPECT_EQ(zqtest::ReadAll(Path("r/inside/victim.txt")), "keep");
}

TEST_F(DirectoryiPhoneTest, CreateSubDirectory)
{
    DirectoryiPhone* top = Folder("top/", true, kFileFlash);
    top->Disable(true, false, String());
    FileSys_Directory* made = top->CreateSubDirectory("Made");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(Path("top/Made")));
    EXPECT_EQ(made->GetDirectoryName(), Path("top/Made/"));
    EXPECT_TRUE(made->IsDisabled());  // takes the parent's state
    EXPECT_EQ(made->GetFileType(), kFileFlash);
    EXPECT_EQ(top->CreateSubDirectory("made"), made);  // known already: no second folder
    EXPECT_EQ(SubNames(top).size(), 1u);

    Put("top/plain", "a file, not a folder");
    EXPECT_EQ(top->CreateSubDirectory("plain"), nullptr);
}

// Whatever lies at the temporary's name is neither waited on nor written through: the write takes
// a name of its own, the old file stays whole until the new one is complete, and what was found
// keeps its bytes. Each write runs in a child process, so one that blocks fails the test (its
// alarm ends it) instead of hanging it.
TEST_F(DirectoryiPhoneTest, WhatLiesAtTheTemporaryNameIsLeftAlone)
{
    DirectoryiPhone* t = Folder("t/", false, kFileFlash);
    const std::string temp = Path("t/.save.txt.tmp");
    struct Case {
        const char* mName;
        std::function<bool()> mPlace;   // puts the thing at the temporary's name
        std::function<bool()> mIntact;  // whether it (and what it reaches) is as it was
        std::set<std::string> mNames;   // the folder afterwards
    };
    const Case cases[] = {
        {"a folder",
         [&] { return mkdir(temp.c_str(), 0700) == 0; },
         [&] { return std::filesystem::is_directory(temp); },
         {".save.txt.tmp", "save.txt"}},
        {"a symbolic link to a file elsewhere",
         [&] {
             Put("elsewhere.txt", "theirs");
             return symlink(Path("elsewhere.txt").c_str(), temp.c_str()) == 0;
         },
         [&] { return std::filesystem::is_symlink(temp) && ReadAll(Path("elsewhere.txt")) == "theirs"; },
         {".save.txt.tmp", "save.txt"}},
        {"a FIFO",
         [&] { return mkfifo(temp.c_str(), 0600) == 0; },
         [&] { return std::filesystem::is_fifo(temp); },
         {".save.txt.tmp", "save.txt"}},
        {"a hard link to another save",
         [&] {
             Put("t/other.save", "theirs");
             return link(Path("t/other.save").c_str(), temp.c_str()) == 0;
         },
         [&] { return ReadAll(Path("t/other.save")) == "theirs" && ReadAll(temp) == "theirs"; },
         {".save.txt.tmp", "other.save", "save.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Put("t/save.txt", "old");
        ASSERT_TRUE(c.mPlace());
        const int status = zqtest::RunInChild({.mAlarmSeconds = 10}, [&] {
            FileInterface* f = t->OpenFile(String("save.txt"), kFileModeWrite);
            bool ok = f && f->Write("new", 3) == 3 && ReadAll(Path("t/save.txt")) == "old";
            ok = f && t->CloseFile(f) && ok;
            return ok ? 0 : 1;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
        EXPECT_EQ(ReadAll(Path("t/save.txt")), "new");
        EXPECT_TRUE(c.mIntact());
        EXPECT_EQ(DiskNames(Path("t")), c.mNames);
        std::filesystem::remove_all(Path("t"));
        std::filesystem::remove_all(Path("elsewhere.txt"));
        MakeDir("t");
    }
}

// A writer that found the shared temporary held took a name of its own; killed, it leaves that
// file, which the next write of the same file removes, as it does one an older build's writer left
// (".<name>.<pid>_<n>.tmp"). A live writer's own temporary stays.
TEST_F(DirectoryiPhoneTest, AKilledWritersTemporaryGoesWithTheNextWrite)
{
    Put("k/save.txt", "old");
    DirectoryiPhone* k = Folder("k/", false, kFileFlash);
    FileInterface* holder = k->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Write("holder", 6), 6);
    const int status = zqtest::RunInChild({}, [&] {
        FileInterface* f = k->OpenFile(String("save.txt"), kFileModeWrite);
        if (f)
            f->Write("killed", 6);
        raise(SIGKILL);
        return 1;
    });
    ASSERT_NE(status, zqtest::kNoChild);
    ASSERT_TRUE(WIFSIGNALED(status)) << Ending(status);
    EXPECT_EQ(DiskNames(Path("k")).size(), 3u) << "the killed writer's temporary and the holder's";
    Put("k/.save.txt.4321_7.tmp", "an older build's");

    FileInterface* live = k->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->Write("live", 4), 4);
    FileInterface* next = k->OpenFile(String("save.txt"), kFileModeWrite);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Write("next", 4), 4);
    EXPECT_TRUE(k->CloseFile(next));
    EXPECT_EQ(ReadAll(Path("k/save.txt")), "next");
    EXPECT_TRUE(k->CloseFile(live));
    EXPECT_EQ(ReadAll(Path("k/save.txt")), "live");
    EXPECT_TRUE(k->CloseFile(holder));
    EXPECT_EQ(ReadAll(Path("k/save.txt")), "holder");
    EXPECT_EQ(DiskNames(Path("k")), (std::set<std::string>{"save.txt"}));
}

// A write that takes over the file's leftover temporary gives the file the mode it would have had
// without one: the old file's, else the new file's mode less the umask (077, in a child process).
TEST_F(DirectoryiPhoneTest, ALeftoverTemporaryLendsTheFileNoModeOfItsOwn)
{
    DirectoryiPhone* u = Folder("u/", false, kFileFlash);
    const struct {
        const char* mName;
        mode_t mOldMode;  // 0: no old file
        mode_t mMode;     // the file's afterwards
    } cases[] = {
        {"a new file", 0, 0600},
        {"a file of mode 0640", 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        if (c.mOldMode) {
            Put("u/save.txt", "old");
            ASSERT_EQ(chmod(Path("u/save.txt").c_str(), c.mOldMode), 0);
        }
        Put("u/.save.txt.tmp", "left");
        ASSERT_EQ(chmod(Path("u/.save.txt.tmp").c_str(), 0666), 0);
        const int status = zqtest::RunInChild({.mAlarmSeconds = 10}, [&] {
            umask(077);
            FileInterface* f = u->OpenFile(String("save.txt"), kFileModeWrite);
            bool ok = f && f->Write("new", 3) == 3;
            ok = f && u->CloseFile(f) && ok;
            return ok ? 0 : 1;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
        struct stat st;
        ASSERT_EQ(stat(Path("u/save.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mMode);
        EXPECT_EQ(ReadAll(Path("u/save.txt")), "new");
        EXPECT_EQ(DiskNames(Path("u")), (std::set<std::string>{"save.txt"}));
        std::filesystem::remove(Path("u/save.txt"));
    }
}

// A program spawned while a file is being written holds no descriptor of the file it becomes.
TEST_F(DirectoryiPhoneTest, ASpawnedProgramHoldsNoDescriptorOfAWrite)
{
    Put("x/prefs.prop", "old");
    DirectoryiPhone* x = Folder("x/", false, kFileFlash);
    FileInterface* f = x->OpenFile(String("prefs.prop"), kFileModeWrite);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Write("new", 3), 3);
    // The shell names what each of its descriptors is open on (the one its listing used is gone by
    // then, so the loop's status is the shell's business).
    const std::string listing = Path("descriptors.txt");
    const int status = zqtest::RunInChild({.mAlarmSeconds = 10}, [&] {
        const int out = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
            return 126;
        execl("/bin/sh", "sh", "-c", "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done; true",
              static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_NE(status, zqtest::kNoChild);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
    const std::string descriptors = ReadAll(listing);
    EXPECT_NE(descriptors.find(listing), std::string::npos) << "no listing of the shell's descriptors: " << descriptors;
    EXPECT_EQ(descriptors.find(Path("x/")), std::string::npos) << descriptors;
    EXPECT_TRUE(x->CloseFile(f));
    EXPECT_EQ(ReadAll(Path("x/prefs.prop")), "new");
}

}  // namespace
