// The global data store: one text file of the configuration folder, replaced whole on every
// write; what another platform object (a later run) reads back; damaged lines; writers in several
// processes at once; a store that cannot be read and a lock that cannot be had; a lock another
// process holds on to, one the user may only read, and a store that is no regular file.
//
// The expected file texts are written by hand from the store's documented line form.

#include "PlatformTestHelpers.h"
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace zqtest;

namespace {

const char* const kFolder = "config/Vexmor Games";
const char* const kStore = "config/Vexmor Games/launcher_prefs.txt";
const char* const kLock = "config/Vexmor Games/launcher_prefs.lock";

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
    // Only the store and its lock file: no temporary file is left beside them.
    EXPECT_EQ(CountEntries(kFolder), 2);
    EXPECT_TRUE(Exists(kLock));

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

    const std::string folder = kFolder;
    EXPECT_EQ(CountEntries(folder), 3) << "the store, its lock file and the killed write's temporary";
    ASSERT_TRUE(platform->GlobalData_Set("vyx", "b", "2"));
    EXPECT_EQ(CountEntries(folder), 2);

    ASSERT_EQ(mkfifo(Path(folder + "/.launcher_prefs.txt.tmp").c_str(), 0600), 0);
    status = inChild(SIG_DFL, false, "c", "3");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:a\t1\n"
                            "vyx:b\t2\n"
                            "vyx:c\t3\n");
    EXPECT_EQ(CountEntries(folder), 3) << "the store, its lock file and the FIFO";
}

// Writers in several processes, started at once, each setting keys of its own: every key is there
// afterwards, with its value, and no temporary is left.
TEST_F(PlatformTest, WritersInSeveralProcessesAtOnceLoseNoKey)
{
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 25;
    RecordingPlatform* platform = MakePlatform();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.push_back(zqtest::StartChild({.mAlarmSeconds = 60}, [&] {
            close(start[1]);
            char byte;
            if (read(start[0], &byte, 1) != 0)  // the end of the pipe: all start together
                return 3;
            for (int key = 0; key < kKeysEach; ++key) {
                const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(key);
                if (!platform->GlobalData_Set("vyx", name.c_str(), writer * 100 + key))
                    return 1;
            }
            return 0;
        }));
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t writer : writers) {
        const int status = zqtest::WaitForChild(writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: a write answered false; " << status;
    }

    platform = MakePlatform();
    std::vector<std::string> lost;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int key = 0; key < kKeysEach; ++key) {
            const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(key);
            String value;
            if (!platform->GlobalData_Get("vyx", name.c_str(), value) || value != String(writer * 100 + key))
                lost.push_back(name);
        }
    }
    EXPECT_TRUE(lost.empty()) << "kept " << kWriters * kKeysEach - int(lost.size()) << " of " << kWriters * kKeysEach
                              << " keys; lost " << ::testing::PrintToString(lost);
    EXPECT_EQ(CountEntries(kFolder), 2) << "the store and its lock file";
}

// A store that exists but cannot be read is not taken for an empty one: the write is refused with
// a line and the store keeps its values. Here a store that root left in the user's own folder
// (0600), written by "nobody", who may replace files there but cannot read this one.
TEST_F(PlatformTest, AStoreThatCannotBeReadRefusesTheWriteAndIsKept)
{
    if (!zqtest::CanRunAs("nobody"))
        GTEST_SKIP() << "needs root and a user \"nobody\": the store must be one the writer cannot read, and root "
                        "reads everything";
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    RecordingPlatform* platform = MakePlatform();
    const std::string before = "# global data: <domain>:<key>, a tab, the value\nvyx:a\t1\n";
    Put(kStore, before);
    ASSERT_EQ(chmod(Path(kStore).c_str(), 0600), 0);
    for (const std::string& up : {std::string(), std::string("config")})
        ASSERT_EQ(chmod(Path(up).c_str(), 0755), 0);
    ASSERT_EQ(chown(Path(kFolder).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(Path(kFolder).c_str(), 0700), 0);

    const std::string line = "Global data: unable to read \"" + Path(kStore) + "\": Permission denied";
    const int status = zqtest::RunInChild({.mAlarmSeconds = 10, .mpUser = "nobody"}, [&] {
        if (platform->GlobalData_Set("vyx", "b", "2"))
            return 1;
        return mLines.Saw(line) ? 0 : 2;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "1: the write answered true, 2: no line \"" << line << "\", " << zqtest::kUserRefused
        << ": no change of user; " << status;
    EXPECT_EQ(Read(kStore), before);
    struct stat st;
    ASSERT_EQ(stat(Path(kStore).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What lies at the lock file's name and cannot be locked (a folder; a link, which is not
// followed): the write is refused with a line naming the reason, the store and the link's target
// are left alone.
TEST_F(PlatformTest, ALockThatCannotBeHadRefusesTheWrite)
{
    const struct {
        const char* mpCase;
        void (*mpPlace)(const std::string& lock, const std::string& target);
        const char* mpReason;
    } cases[] = {
        {"a folder", [](const std::string& lock, const std::string&) { std::filesystem::create_directory(lock); },
         "Is a directory"},
        {"a link",
         [](const std::string& lock, const std::string& target) { (void)symlink(target.c_str(), lock.c_str()); },
         "Too many levels of symbolic links"},
    };
    RecordingPlatform* platform = MakePlatform();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mpCase);
        std::filesystem::remove_all(Path("config"));
        const std::string before = "# global data: <domain>:<key>, a tab, the value\nvyx:a\t1\n";
        Put(kStore, before);
        row.mpPlace(Path(kLock), Path("elsewhere"));
        mLines.mLines.clear();
        EXPECT_FALSE(platform->GlobalData_Set("vyx", "b", "2"));
        EXPECT_TRUE(mLines.Saw("Global data: unable to lock \"" + Path(kLock) + "\": " + row.mpReason));
        EXPECT_EQ(Read(kStore), before);
        EXPECT_FALSE(Exists("elsewhere"));
        EXPECT_EQ(CountEntries(kFolder), 2) << "the store and what lies at the lock's name";
    }
}

// A writer that holds the lock and does not let go (stopped in a debugger, say) holds up another
// write only a while: it gives up with a line and answers false, the store keeps its values, and
// reads go on meanwhile. The holder is a child process; the write runs in another, whose alarm
// ends it should it wait on.
TEST_F(PlatformTest, ALockHeldOnToRefusesTheWriteAfterAWhile)
{
    RecordingPlatform* platform = MakePlatform();
    ASSERT_TRUE(platform->GlobalData_Set("vyx", "a", "1"));
    const std::string before = Read(kStore);
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = zqtest::StartChild({.mAlarmSeconds = 120}, [&]() -> int {
        const int fd = open(Path(kLock).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(held[1], "x", 1) != 1)
            return 1;
        for (;;)
            pause();
    });
    close(held[1]);
    char byte = 0;
    const bool taken = read(held[0], &byte, 1) == 1;
    close(held[0]);

    constexpr unsigned kAlarm = 30;
    const std::string line = "Global data: unable to lock \"" + Path(kLock) + "\": ";
    const int status = !taken ? zqtest::kNoChild : zqtest::RunInChild({.mAlarmSeconds = kAlarm}, [&] {
        if (platform->GlobalData_Set("vyx", "b", "2"))
            return 1;
        return mLines.Saw(line) ? 0 : 2;
    });
    String value;
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "a", value) && value == "1") << "a read waits for no writer";
    kill(holder, SIGKILL);
    zqtest::WaitForChild(holder);
    ASSERT_TRUE(taken) << "the holder did not take the lock";
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "still waiting after " << kAlarm << " s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "1: the write answered true, 2: no line \"" << line << "...\"; " << status;
    EXPECT_EQ(Read(kStore), before);
}

// A lock file the user may only read (their own, at 0400) still locks: a lock needs no writing.
// Root may write any file, so as root the writer is "nobody", whose the folder and files are.
TEST_F(PlatformTest, ALockFileTheUserMayOnlyReadStillLocks)
{
    const bool asRoot = geteuid() == 0;
    if (asRoot && !zqtest::CanRunAs("nobody"))
        GTEST_SKIP() << "as root, needs a user \"nobody\": root may write a file of mode 0400";
    RecordingPlatform* platform = MakePlatform();
    ASSERT_TRUE(platform->GlobalData_Set("vyx", "a", "1"));
    ASSERT_EQ(chmod(Path(kLock).c_str(), 0400), 0);
    if (asRoot) {
        const passwd* nobody = getpwnam("nobody");
        for (const std::string& up : {std::string(), std::string("config")})
            ASSERT_EQ(chmod(Path(up).c_str(), 0755), 0);
        for (const char* owned : {kFolder, kStore, kLock})
            ASSERT_EQ(chown(Path(owned).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    const int status = zqtest::RunInChild({.mAlarmSeconds = 10, .mpUser = asRoot ? "nobody" : nullptr},
                                          [&] { return platform->GlobalData_Set("vyx", "b", "2") ? 0 : 1; });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "1: the write was refused (its line above), " << zqtest::kUserRefused << ": no change of user; " << status;
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:a\t1\n"
                            "vyx:b\t2\n");
    struct stat st;
    ASSERT_EQ(stat(Path(kLock).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
}

// What lies at the store's name and is no regular file (a FIFO, whose open would wait for a
// writer; a link, which is not followed) is neither read nor replaced: a read answers no value and
// a write is refused, each with a line, and the thing is left in place, the link's target too.
// Each runs in a child whose alarm ends it should it block.
TEST_F(PlatformTest, AStoreThatIsNoRegularFileIsLeftInPlace)
{
    const struct {
        const char* mpCase;
        int (*mpPlace)(const char* store, const char* target);
        bool (*mpIsIt)(mode_t mode);
    } cases[] = {
        {"a FIFO", [](const char* store, const char*) { return mkfifo(store, 0600); },
         [](mode_t mode) { return S_ISFIFO(mode); }},
        {"a link", [](const char* store, const char* target) { return symlink(target, store); },
         [](mode_t mode) { return S_ISLNK(mode); }},
    };
    RecordingPlatform* platform = MakePlatform();
    const std::string target = "# global data: <domain>:<key>, a tab, the value\nvyx:a\t1\n";
    const std::string line = "Global data: unable to read \"" + Path(kStore) + "\": not a regular file";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mpCase);
        std::filesystem::remove_all(Path("config"));
        std::filesystem::create_directories(Path(kFolder));
        Put("elsewhere", target);
        ASSERT_EQ(row.mpPlace(Path(kStore).c_str(), Path("elsewhere").c_str()), 0);
        mLines.mLines.clear();

        constexpr unsigned kAlarm = 10;
        const int status = zqtest::RunInChild({.mAlarmSeconds = kAlarm}, [&] {
            String value = "unchanged";
            if (platform->GlobalData_Get("vyx", "a", value) || value != "unchanged")
                return 1;
            if (!mLines.Saw(line))
                return 2;
            mLines.mLines.clear();
            if (platform->GlobalData_Set("vyx", "b", "2"))
                return 3;
            return mLines.Saw(line) ? 0 : 4;
        });
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "still waiting after " << kAlarm << " s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "1: the read answered a value, 2: the read wrote no line \"" << line
            << "\", 3: the write answered true, 4: the write wrote no such line; " << status;
        struct stat st;
        ASSERT_EQ(lstat(Path(kStore).c_str(), &st), 0);
        EXPECT_TRUE(row.mpIsIt(st.st_mode)) << "replaced by a file of mode " << std::oct << st.st_mode;
        EXPECT_EQ(Read("elsewhere"), target);
        EXPECT_EQ(CountEntries(kFolder), 2) << "what lies at the store's name and the lock file";
    }
}
