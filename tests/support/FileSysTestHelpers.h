#pragma once
// Test helpers of the file-system tests: temporary folder trees and a live file-system root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "resources/DirectoryiPhone.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"

// Engine strings against the tests' plain ones. At global scope, beside String, so that
// argument-dependent lookup finds it inside GoogleTest's comparisons.
inline bool operator==(String const& a, std::string const& b) { return std::string(a.data(), a.size()) == b; }

namespace zqtest {

// An engine string as a plain one.
inline std::string S(String const& s) { return std::string(s.data(), s.size()); }

inline std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(std::string const& path, std::string const& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Reads what is left of a file of the file system.
inline std::string ReadRest(FileInterface* file)
{
    std::string out;
    char buf[1000];
    for (int n; (n = file->Read(buf, sizeof(buf))) > 0;)
        out.append(buf, n);
    return out;
}

// A fresh root, a temporary folder, and the process's working folder restored after.
class FileSysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        mOldCwd = cwd;
        char tmpl[] = "/tmp/zqfsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = std::string(tmpl) + "/";
        mpConsole = new ConsoleBase();
        ConsoleBase::pgCon = mpConsole;
        mpFs = new FileSysBase();
    }

    void TearDown() override
    {
        mpFs->Shutdown();
        for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it)
            delete *it;
        delete mpFs;
        delete mpConsole;
        ASSERT_EQ(chdir(mOldCwd.c_str()), 0);
        std::error_code ec;
        std::filesystem::permissions(mRoot, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(mRoot, ec);
    }

    std::string Path(std::string const& rel) const { return mRoot + rel; }
    void Put(std::string const& rel, std::string const& data) { WriteAll(Path(rel), data); }
    void MakeDir(std::string const& rel) { std::filesystem::create_directories(Path(rel)); }

    // A native folder on mRoot + rel (which ends with '/'), owned by the test.
    DirectoryiPhone* Folder(std::string const& rel, bool subFolders, FileFlags type)
    {
        MakeDir(rel);
        DirectoryiPhone* dir = new DirectoryiPhone();
        dir->Init(Path(rel).c_str(), subFolders, type);
        mOwned.push_back(dir);
        return dir;
    }

    std::string Open(String const& name)
    {
        FileInterface* file = mpFs->OpenFile(name, kFileModeRead, kFilePlain);
        if (!file)
            return "<none>";
        std::string data = ReadRest(file);
        mpFs->CloseFile(file);
        return data;
    }

    std::string mOldCwd;
    std::string mRoot;
    ConsoleBase* mpConsole = nullptr;
    FileSysBase* mpFs = nullptr;
    std::vector<FileSys_Directory*> mOwned;
};

} // namespace zqtest
