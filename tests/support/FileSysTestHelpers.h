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

#include "core/debug/ConsoleBase.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

// Engine strings against the tests' plain ones. At global scope, beside String, so that
// argument-dependent lookup finds it inside GoogleTest's comparisons.
inline bool operator==(const String& a, const std::string& b) { return std::string(a.data(), a.size()) == b; }

namespace zqtest {

// An engine string as a plain one.
inline std::string S(const String& s) { return std::string(s.data(), s.size()); }

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& data)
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

    std::string Path(const std::string& rel) const { return mRoot + rel; }
    void Put(const std::string& rel, const std::string& data) { WriteAll(Path(rel), data); }
    void MakeDir(const std::string& rel) { std::filesystem::create_directories(Path(rel)); }

    // A native folder on mRoot + rel (which ends with '/'), owned by the test.
    DirectoryiPhone* Folder(const std::string& rel, bool subFolders, FileFlags type)
    {
        MakeDir(rel);
        DirectoryiPhone* dir = new DirectoryiPhone();
        dir->Init(Path(rel).c_str(), subFolders, type);
        mOwned.push_back(dir);
        return dir;
    }

    std::string Open(const String& name)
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

}  // namespace zqtest
