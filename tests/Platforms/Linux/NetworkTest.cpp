// Reaching out of the process: which URLs are handed to the user's opener, the opener started
// without a shell, and the network check's TCP probe.

#include "PlatformTestHelpers.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

using namespace zqtest;

namespace {

// Each URL that reaches the opener call, in arrival order. The test that reads it clears it first,
// because it is a file-level static shared by all tests.
std::vector<std::string> sOpened;
// Installed as mpOpenURL in place of the real opener. It returns true so the platform treats every
// URL that gets this far as opened.
bool RecordURL(const char* url)
{
    sOpened.push_back(url);
    return true;
}
// The answer ReportNetwork gives. The test flips it between calls to show that IsNetworkAvailable
// passes the call's result through unchanged.
bool sNetwork = false;
bool ReportNetwork() { return sNetwork; }

}  // namespace

TEST_F(PlatformTest, OnlyWebAndMailLinksAreOpened)
{
    // Copying the current call table and changing one entry keeps the other outside calls. The
    // fixture's TearDown puts the saved table back.
    LinuxPlatformCalls calls = Linux_GetPlatformCalls();
    calls.mpOpenURL = &RecordURL;
    Linux_SetPlatformCalls(calls);
    sOpened.clear();
    RecordingPlatform* platform = MakePlatform();
    const char* const opened[] = {"http://example.com/", "HTTPS://example.com/a?b=c", "mailto:help@example.com"};
    // Refused cases: a leading space, a single slash after the scheme, a bare path, an option-like
    // string, an empty string, and schemes other than http, https and mailto. The accepted "HTTPS"
    // shows the scheme's case is not significant.
    const char* const refused[] = {"file:///etc/passwd", "javascript:alert(1)", "--help",      "",
                                   "ftp://example.com",  "/usr/bin/xterm",      "http:/short", " http://lead.example"};
    for (const char* url : opened)
        platform->OpenURL(url);
    for (const char* url : refused)
        platform->OpenURL(url);
    // Only the three accepted URLs reach the opener, in the order they were given.
    ASSERT_EQ(sOpened.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sOpened[i], opened[i]);
    // The count of refusal lines must equal the number of refused URLs, so each refused call logs
    // exactly one.
    EXPECT_EQ(mLines.CountOf("OpenURL: refusing"), int(std::size(refused)));
}

TEST_F(PlatformTest, TheOpenerGetsTheURLAsOneArgument)
{
    // A stand-in "xdg-open" first on the PATH writes what it was given.
    Put("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"$ZQ_TEST_OPENED.tmp\"\n"
                        "mv \"$ZQ_TEST_OPENED.tmp\" \"$ZQ_TEST_OPENED\"\n");
    // The script needs execute permission to be found on the PATH and run.
    std::filesystem::permissions(Path("bin/xdg-open"), std::filesystem::perms::owner_all);
    const char* oldPath = getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // Putting the test's bin folder first makes the xdg-open lookup find the script before any
    // installed opener. The old PATH is put back at the end.
    SetEnv("PATH", Path("bin") + ":" + savedPath);
    SetEnv("ZQ_TEST_OPENED", Path("opened.txt"));
    // If the URL went through a shell, the command substitution in it would create "pwned" in this
    // working folder.
    ASSERT_EQ(chdir(mRoot.c_str()), 0);  // where a shell would have made "pwned"

    // The space, ';' and "$(...)" would split the URL or run commands under a shell. Passed as one
    // argv entry, the script sees it whole and $# is 1.
    const char* const url = "https://example.com/a b;touch $(echo pwned)";
    EXPECT_TRUE(Linux_OpenURL(url));
    // The opener runs on its own, so this polls up to 500 times at 10 ms (5 s). The script writes
    // a .tmp file and then renames it, so once opened.txt exists it is complete.
    for (int i = 0; i < 500 && !Exists("opened.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Read("opened.txt"), std::string(url) + "|1");
    EXPECT_FALSE(Exists("pwned"));

    SetEnv("PATH", savedPath);
    UnsetEnv("ZQ_TEST_OPENED");
}

TEST_F(PlatformTest, TheNetworkCheckConnectsOverTCP)
{
    // A loopback listener on port 0 (sin_port is zeroed by the {} init) lets the kernel pick a
    // free port, which getsockname reads back.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    EXPECT_TRUE(Linux_ProbeTcp("127.0.0.1", port.c_str(), 2000));
    // Once the listener is closed, a connect to the same port is refused, so the probe reports
    // false.
    close(listener);
    EXPECT_FALSE(Linux_ProbeTcp("127.0.0.1", port.c_str(), 2000));

    // IsNetworkAvailable is checked through the installed call, not a real probe.
    LinuxPlatformCalls calls = Linux_GetPlatformCalls();
    calls.mpIsNetworkAvailable = &ReportNetwork;
    Linux_SetPlatformCalls(calls);
    RecordingPlatform* platform = MakePlatform();
    sNetwork = true;
    EXPECT_TRUE(platform->IsNetworkAvailable());
    sNetwork = false;
    EXPECT_FALSE(platform->IsNetworkAvailable());
}
