// The global data store: one text file of the configuration folder, replaced whole on every
// write; what another platform object (a later run) reads back; damaged lines.
//
// The expected file texts are written by hand from the store's documented line form.

#include "PlatformTestHelpers.h"
#include "support/ChildProcess.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace zqtest;

namespace {

const char* const kStore = "config/Vexmor Games/launcher_prefs.txt";

}  // namespace

TEST_F(PlatformTest, AnIntegerIsStoredAsTextAndReadByTheNextPlatform)
{
    RecordingPlatform* platform = MakePlatform();
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "answer", 42));
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "initializationInProgress", "true"));
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "initializationInProgress", "false"));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:answer\t42\n"
                            "vyx:initializationInProgress\tfalse\n");
    // Only the store itself: no temporary file is left beside it.
    EXPECT_EQ(CountEntries("config/Vexmor Games"), 1);

    platform = MakePlatform();
    String value = "unchanged";
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "answer", value));
    EXPECT_EQ(value, "42");
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "initializationInProgress", value));
    EXPECT_EQ(value, "false");
    value = "unchanged";
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "missing", value));
    EXPECT_FALSE(platform->GlobalData_Get("other", "answer", value));
    EXPECT_EQ(value, "unchanged");
}

TEST_F(PlatformTest, ValuesKeepTabsLineEndsAndBackslashes)
{
    RecordingPlatform* platform = MakePlatform();
    const char* const text = "a\tb\nc\\d\re";
    EXPECT_TRUE(platform->GlobalData_Set("d:x", "k=1", text));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\nd:x:k=1\ta\\tb\\nc\\\\d\\re\n");
    String value;
    EXPECT_TRUE(platform->GlobalData_Get("d:x", "k=1", value));
    EXPECT_EQ(value, text);
}

TEST_F(PlatformTest, AHandWrittenStoreWithDamagedLines)
{
    Put(kStore, "# my notes\r\n"
                "vyx:a\tone\r\n"
                "a line without a tab\n"
                "vyx:b\ttwo\\tparts\n"
                "vyx:c\tbad escape \\q\n"
                "\tno key\n"
                "vyx:a\tagain\n");
    RecordingPlatform* platform = MakePlatform();
    String value;
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "a", value));
    EXPECT_EQ(value, "again");  // the later line wins
    EXPECT_EQ(mLines.CountOf("Global data: skipping damaged line"), 3);
    EXPECT_TRUE(mLines.Saw("line 3 of"));
    EXPECT_TRUE(mLines.Saw("line 5 of"));
    EXPECT_TRUE(mLines.Saw("line 6 of"));
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "b", value));
    EXPECT_EQ(value, "two\tparts");
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "c", value));

    // Writing keeps every good value and drops the damaged lines.
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "d", "four"));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:a\tagain\n"
                            "vyx:b\ttwo\\tparts\n"
                            "vyx:d\tfour\n");
}

TEST_F(PlatformTest, WithoutAFolderForItTheStoreAnswersFalse)
{
    UnsetEnv("HOME");
    UnsetEnv("XDG_CONFIG_HOME");
    RecordingPlatform* platform = MakePlatform();
    EXPECT_FALSE(platform->GlobalData_Set("vyx", "a", 1));
    EXPECT_TRUE(mLines.Saw("Global data: no HOME or XDG_CONFIG_HOME"));
    String value = "unchanged";
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "a", value));
    EXPECT_EQ(value, "unchanged");

    // A file in the folder's place: the write fails, the file is not touched.
    SetEnv("XDG_CONFIG_HOME", Path("config"));
    Put("config/Vexmor Games", "not a folder");
    EXPECT_FALSE(platform->GlobalData_Set("vyx", "a", 1));
    EXPECT_EQ(Read("config/Vexmor Games"), "not a folder");
}

// A write of the store that fails names the system's reason; one killed mid-write leaves the store
// as it was, and what it left goes with the next write; a FIFO at the temporary's name is not
// waited on. Each write runs in a child process (a file size limit makes it fail or be killed;
// an alarm ends one that blocks).
TEST_F(PlatformTest, AFailedOrKilledWriteKeepsTheStoreAndLeavesNothingPastTheNextOne)
{
    RecordingPlatform* platform = MakePlatform();
    ASSERT_TRUE(platform->GlobalData_Set("vyx", "a", "1"));
    const std::string before = Read(kStore);
    const std::string big(100000, 'x');
    const auto inChild = [&](void (*onSizeLimit)(int), bool limited, const char* key, const std::string& value) {
        const zqtest::ChildOptions options = {
            .mAlarmSeconds = 10, .mFileSizeLimit = limited ? 4096 : RLIM_INFINITY, .mOnFileSizeLimit = onSizeLimit};
        return zqtest::RunInChild(options, [&] {
            const bool ok = platform->GlobalData_Set("vyx", key, value.c_str());
            return ok ? 0 : mLines.Saw(": File too large") ? 2 : 1;
        });
    };

    int status = inChild(SIG_IGN, true, "big", big);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the failure names no reason: " << status;
    EXPECT_EQ(Read(kStore), before);
    status = inChild(
        +[](int) { raise(SIGKILL); }, true, "big", big);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Read(kStore), before);

    const std::string folder = "config/Vexmor Games";
    EXPECT_EQ(CountEntries(folder), 2) << "the store and the killed write's temporary";
    ASSERT_TRUE(platform->GlobalData_Set("vyx", "b", "2"));
    EXPECT_EQ(CountEntries(folder), 1);

    ASSERT_EQ(mkfifo(Path(folder + "/.launcher_prefs.txt.tmp").c_str(), 0600), 0);
    status = inChild(SIG_DFL, false, "c", "3");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:a\t1\n"
                            "vyx:b\t2\n"
                            "vyx:c\t3\n");
    EXPECT_EQ(CountEntries(folder), 2) << "the store and the FIFO";
}
