#pragma once
// Test helpers of the packed archive tests: the fixtures of tools/fixtures/make_archive_fixtures.py in a
// live file system.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/thread/JobManager_Async.h"
#include "core/thread/Thread.h"
#include "resources/archive/WkArchive.h"
#include "resources/archive/WkArchive_File.h"
#include "support/ConsoleCapture.h"
#include "support/FileSysTestHelpers.h"

namespace zqtest {

inline std::string FixturePath(const std::string& name) { return std::string(ZQ_TEST_DATA_DIR) + "/archive/" + name; }
inline std::string Fixture(const std::string& name) { return ReadAll(FixturePath(name)); }
// What the generator packed under a name.
inline std::string Content(const std::string& name) { return Fixture("content/" + name); }

// Byte strings compared without printing kilobytes: sizes and the first difference.
inline testing::AssertionResult Same(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << " expected, first difference at " << at << ": \"" << actual.substr(0, 40)
                                       << "\"";
}

class ArchiveTest : public FileSysTest {
protected:
    void SetUp() override
    {
        FileSysTest::SetUp();
        Thread::InitMainThread();
        mpConsole->AddCallback(&mLines);
        // What the platform starts: compressed archives inflate on its workers.
        mpJobs = new JobManager_Async(2);
        WkArchive::spJobManager = mpJobs;
    }

    void TearDown() override
    {
        EXPECT_FALSE(Thread::IsTempBufferLocked());
        WkArchive::Shutdown();
        FileSysTest::TearDown();  // deletes the folders and the archives in them
        WkArchive::spJobManager = nullptr;
        delete mpJobs;
    }

    // mRoot + folder (ending with '/') holding the named fixtures under their own names
    // or, for a pair, under a new name; made the game data home at the head of the search
    // list, its archives opened.
    DirectoryiPhone* DataAs(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files)
    {
        MakeDir(folder);
        for (const auto& f : files)
            std::filesystem::copy_file(FixturePath(f.first), Path(folder + f.second),
                                       std::filesystem::copy_options::overwrite_existing);
        DirectoryiPhone* data = Folder(folder, true, kFileROM);
        mpFs->AddDirectory(data, true);
        mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, data);
        data->OpenArchives();
        return data;
    }
    DirectoryiPhone* Data(const std::string& folder, const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& n : names)
            files.push_back({n, std::filesystem::path(n).filename().string()});
        return DataAs(folder, files);
    }

    WkArchive* Archive(FileSys_Directory* data, const std::string& name)
    {
        for (FileSys_Directory* sub : data->GetSubDirectoryList())
            if (S(sub->GetDirectoryName()) == S(data->GetPath()) + name + "\\")
                return dynamic_cast<WkArchive*>(sub);
        return nullptr;
    }

    static FileInterface* OpenIn(FileSys_Directory* dir, const String& name, int mode = kFileModeRead)
    {
        return dir->OpenFile(name, mode);
    }

    // An entry read whole through the directory, or "<none>".
    std::string ReadEntry(FileSys_Directory* dir, const String& name)
    {
        FileInterface* file = dir->OpenFile(name, kFileModeRead);
        if (!file)
            return "<none>";
        std::string data = ReadRest(file);
        EXPECT_EQ((int)data.size(), file->FileSize()) << S(name);
        mpFs->CloseFile(file);
        return data;
    }

    LineRecorder mLines;
    JobManager_Async* mpJobs = nullptr;
};

}  // namespace zqtest
