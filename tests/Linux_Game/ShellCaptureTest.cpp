// The files an unattended run writes: a sound capture's file is readied before the run starts, so
// one that cannot be made is told at once instead of after the whole run has played.

#include "ShellCapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ShellSoundFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/zqsoundXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mRoot = folder;
        Write(mRoot + "/plain.txt", "a file, where a folder would be needed\n");
        // An executable file passes a folder's access check; nothing can be made below it either.
        Write(mRoot + "/tool.sh", "#!/bin/sh\n");
        ASSERT_EQ(chmod((mRoot + "/tool.sh").c_str(), 0755), 0);
        Write(mRoot + "/old.wav", "the last run's capture");
        fs::create_directories(mRoot + "/folder");
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Every path below the temporary folder.
    std::set<std::string> Tree() const
    {
        std::set<std::string> paths;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mRoot))
            paths.insert(entry.path().string());
        return paths;
    }

    std::string mRoot;
};

TEST_F(ShellSoundFile, AFileThatCannotBeMadeIsRefusedAtOnce)
{
    const struct {
        const char* mName;
        std::string mPath;
        const char* mReason;  // the system's reason, or null for any
    } cases[] = {
        {"a folder that takes no file", "/proc/zq-sound-capture.wav", nullptr},
        {"below a plain file", mRoot + "/plain.txt/s.wav", nullptr},
        {"below an executable file", mRoot + "/tool.sh/s.wav", "Not a directory"},
        {"a folder", mRoot + "/folder", "Is a directory"},
        {"a folder, written with its slash", mRoot + "/folder/", "Is a directory"},
        {"a path ending in a slash", mRoot + "/made/", "Is a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ShellPrepareSoundFile(c.mPath, error)) << c.mName;
        EXPECT_NE(error, "") << c.mName;
        if (c.mReason)
            EXPECT_EQ(error, c.mReason) << c.mName;
    }
    // Nothing was made for the refused files, and what was there is untouched.
    EXPECT_EQ(Tree(),
              (std::set<std::string>{mRoot + "/plain.txt", mRoot + "/tool.sh", mRoot + "/old.wav", mRoot + "/folder"}));
    EXPECT_EQ(Read(mRoot + "/plain.txt"), "a file, where a folder would be needed\n");
}

TEST_F(ShellSoundFile, AFileThatCanBeMadeIsLeftToTheCapture)
{
    std::string error;
    // Its folders are made; the file itself is only written by the capture, at the run's end.
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/new/deeper/s.wav", error)) << error;
    EXPECT_TRUE(fs::is_directory(mRoot + "/new/deeper"));
    EXPECT_TRUE(fs::is_empty(mRoot + "/new/deeper"));
    // A file of that name is replaced by the capture, and kept until then.
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/old.wav", error)) << error;
    EXPECT_EQ(Read(mRoot + "/old.wav"), "the last run's capture");
    // A leftover of a capture that was killed does not stand in its way.
    Write(mRoot + "/old.wav.tmp", "half a capture");
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/old.wav", error)) << error;
    EXPECT_EQ(Tree(), (std::set<std::string>{mRoot + "/plain.txt", mRoot + "/tool.sh", mRoot + "/old.wav",
                                             mRoot + "/old.wav.tmp", mRoot + "/folder", mRoot + "/new",
                                             mRoot + "/new/deeper"}));
}

}  // namespace
