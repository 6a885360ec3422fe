#pragma once
// Runs a body in a forked child process and answers how the child ended, for writes a test wants
// to fail or be killed part way through without touching the test process: a file size limit
// whose signal is ignored (the write then fails with EFBIG) or handled (e.g. raising SIGKILL to
// kill the writer mid-write), an alarm that ends a child that would block, and another user
// (from a test run as root) for writes into folders that other users share. StartChild and
// WaitForChild do the same for several children running at once.
//
//   const int status = zqtest::RunInChild({.mAlarmSeconds = 10, .mFileSizeLimit = 4096},
//                                         [&] { return Save() ? 0 : 1; });
//   ASSERT_NE(status, zqtest::kNoChild);
//   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace zqtest {

// Answered when the fork or the wait failed, or the user is unknown; no wait status a child ends
// with has this value.
constexpr int kNoChild = -1;
// The exit status of a child that could not become the user it was to run as.
constexpr int kUserRefused = 125;

struct ChildOptions {
    unsigned mAlarmSeconds = 0;               // 0: no alarm
    rlim_t mFileSizeLimit = RLIM_INFINITY;    // RLIMIT_FSIZE, soft and hard; infinite: none set
    void (*mOnFileSizeLimit)(int) = SIG_IGN;  // SIGXFSZ's disposition, set with a limit only
    const char* mpUser = nullptr;             // a user the body runs as, e.g. "nobody" (root only)
};

// Whether a test can run bodies as `user`: it runs as root and the user exists.
inline bool CanRunAs(const char* user) { return geteuid() == 0 && getpwnam(user) != nullptr; }

// Starts the body in a forked child and answers the child's pid, or -1 when the fork failed or the
// user is unknown, without waiting: for children that must run at once. The body's int result is
// the child's exit status; the child never returns into the test.
template <class Body>
pid_t StartChild(const ChildOptions& options, Body&& body)
{
    // Looked up before the fork, so that the child need not reach the name service, whose locks
    // another thread may have held at the fork.
    const passwd* user = options.mpUser ? getpwnam(options.mpUser) : nullptr;
    if (options.mpUser && !user)
        return -1;
    const uid_t uid = user ? user->pw_uid : 0;
    const gid_t gid = user ? user->pw_gid : 0;
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (options.mAlarmSeconds)
        alarm(options.mAlarmSeconds);
    if (options.mFileSizeLimit != RLIM_INFINITY) {
        signal(SIGXFSZ, options.mOnFileSizeLimit);
        const rlimit limit = {options.mFileSizeLimit, options.mFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The groups go first, while the process may still change them.
    if (user && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
        _exit(kUserRefused);
    _exit(body());
}

// How a started child ended; kNoChild for no child or a failed wait.
inline int WaitForChild(pid_t child)
{
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child ? status : kNoChild;
}

template <class Body>
int RunInChild(const ChildOptions& options, Body&& body)
{
    return WaitForChild(StartChild(options, body));
}

}  // namespace zqtest
