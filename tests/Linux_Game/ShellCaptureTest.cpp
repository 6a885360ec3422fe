// The files an unattended run writes: a sound capture's file is readied before the run starts, so
// one that cannot be made is told at once instead of after the whole run has played; a shot goes
// through a temporary of its own.

#include "ShellCapture.h"
#include "support/ChildProcess.h"
#include "support/PlantedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ShellOutputFile : public ::testing::Test {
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

TEST_F(ShellOutputFile, ASoundFileThatCannotBeMadeIsRefusedAtOnce)
{
    const struct {
        const char* mName;
        std::string mPath;
        const char* mReason;  // the system's reason, or null for any
    } cases[] = {
        {"a folder that takes no file", "/proc/zq-sound-capture.wav", nullptr},
        {"below a plain file", mRoot + "/plain.txt/s.wav", "Not a directory"},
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

    // A player (the user "nobody", in a child process) may not write a folder of root's.
    if (!zqtest::CanRunAs("nobody"))
        return;
    ASSERT_EQ(chmod(mRoot.c_str(), 0755), 0);
    ASSERT_EQ(chmod((mRoot + "/folder").c_str(), 0755), 0);
    const int status = zqtest::RunInChild({.mAlarmSeconds = 20, .mpUser = "nobody"}, [&] {
        std::string error;
        return ShellPrepareSoundFile(mRoot + "/folder/s.wav", error) ? 1 : error == "Permission denied" ? 0 : 2;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(fs::is_empty(mRoot + "/folder"));
}

TEST_F(ShellOutputFile, ASoundFileThatCanBeMadeIsLeftToTheCapture)
{
    std::string error;
    // Its folders are made; the file itself is only written by the capture, at the run's end.
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/new/deeper/s.wav", error)) << error;
    EXPECT_TRUE(fs::is_directory(mRoot + "/new/deeper"));
    EXPECT_TRUE(fs::is_empty(mRoot + "/new/deeper"));
    // A file of that name is replaced by the capture, and kept until then.
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/old.wav", error)) << error;
    EXPECT_EQ(Read(mRoot + "/old.wav"), "the last run's capture");
    // A leftover of a capture that was killed does not stand in its way, nor does what lies at an
    // older build's temporary; both are left to the capture.
    Write(mRoot + "/.old.wav.tmp", "half a capture");
    ASSERT_EQ(mkfifo((mRoot + "/old.wav.tmp").c_str(), 0600), 0);
    EXPECT_TRUE(ShellPrepareSoundFile(mRoot + "/old.wav", error)) << error;
    EXPECT_EQ(Read(mRoot + "/.old.wav.tmp"), "half a capture");
    EXPECT_EQ(Tree(), (std::set<std::string>{mRoot + "/plain.txt", mRoot + "/tool.sh", mRoot + "/old.wav",
                                             mRoot + "/.old.wav.tmp", mRoot + "/old.wav.tmp", mRoot + "/folder",
                                             mRoot + "/new", mRoot + "/new/deeper"}));
}

// What lies at "<shot>.tmp" (an older build's temporary, or something planted there) is neither
// written through nor waited on, and stays as it was; the shot is written all the same. Each shot
// is written in a child process, which an alarm ends should it block.
TEST_F(ShellOutputFile, AShotLeavesWhatLiesAtTheOldTemporaryNameAlone)
{
    const std::vector<uint8_t> rgb(2 * 2 * 3, 0x80);
    const std::string shot = mRoot + "/shots/frame_0002.png";
    for (const zqtest::PlantedFile& planted : zqtest::PlantedFiles()) {
        SCOPED_TRACE(planted.mName);
        fs::create_directories(mRoot + "/shots");
        ASSERT_TRUE(planted.mPlace(shot + ".tmp"));
        std::set<std::string> names = Tree();
        names.insert(shot);
        std::string error;
        const int status = zqtest::RunInChild({.mAlarmSeconds = 20}, [&] {
            const bool written = ShellWritePng(shot, 2, 2, rgb, error);
            if (!written)
                fprintf(stderr, "the shot: %s\n", error.c_str());
            return written ? 0 : 1;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_TRUE(planted.mIntact(shot + ".tmp"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shot)));
        EXPECT_EQ(Read(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(Tree(), names);
        fs::remove_all(mRoot + "/shots");
    }
}

}  // namespace
