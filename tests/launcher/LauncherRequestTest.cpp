// The requests a page writes into the bridge property, on the headless view: what each does to
// the launch flag, the page, the platform's URLs and the scripts run in the page.
#include "launcher/LauncherTestHelpers.h"

#include <unistd.h>

#include <fstream>

namespace zqtest {
namespace {

// Runs each bridge request through a headless launcher and checks the launch answer, the scripts
// run in the page, the URLs given to the platform, the pages shown and the console lines. One loop
// feeds a table of RequestCase rows, resetting the fixture's view, platform and console entries
// for each row. The other tests cover closing the window, a nav before launch, Lua results parsed
// back as JSON by python3, the ExecuteLua slot and answers dropped without a frame. Run's callback
// acts on the view while the launcher loop runs, and View(), Scripts() and SawLine read back what
// was recorded.
struct RequestCase {
    const char* mRequest;
    bool mbNetwork;
    bool mbLaunch;                      // what Go answers (the window is closed after the request)
    std::vector<std::string> mScripts;  // run in the page
    std::vector<std::string> mURLs;     // handed to the platform
    int mPages;                         // pages shown
    const char* mpLine;                 // a console line holding this, or null for none of ours
};

// Only the bare "command=launch" row launches: "launch" without its key does nothing, and every
// other row ends with the window closed, so Go answers false. The two is_online rows differ only
// in the platform's network answer, and mPages reaches 2 only when a nav names an existing page.
const RequestCase kRequests[] = {
    {"command=launch", false, true, {}, {}, 1, nullptr},
    {"command=is_online", true, false, {"onlineCheck(1)"}, {}, 1, nullptr},
    {"command=is_online", false, false, {"onlineCheck(0)"}, {}, 1, nullptr},
    {"command=dance", false, false, {}, {}, 1, nullptr},
    {"launch", false, false, {}, {}, 1, nullptr},
    {"unknown=x", false, false, {}, {}, 1, nullptr},
    {"lua=return%201,%202", false, false, {"luaResult(\"1\",\"2\");"}, {}, 1, nullptr},
    {"lua=return 'a=b'", false, false, {"luaResult(\"a=b\");"}, {}, 1, nullptr},
    {"lua=local%20x=3", false, false, {"luaResult();"}, {}, 1, nullptr},
    {"lua=\033Lua\x51", false, false, {}, {}, 1, "refusing a precompiled Lua chunk"},
    {"nav=", false, false, {}, {}, 1, nullptr},
    {"nav=second.html", false, false, {}, {}, 2, nullptr},
    {"nav=missing.html", false, false, {}, {}, 1, nullptr},
    {"nav=../x", false, false, {}, {}, 1, "refusing to show \"../x\""},
    {"nav=http://host/x", false, false, {}, {}, 1, "refusing to show \"http://host/x\""},
    {"nav=sub\\second.html", false, false, {}, {}, 1, "refusing to show"},
    {"browse=", false, false, {}, {}, 1, "refusing to browse \"\""},
    {"browse=file:///etc/passwd", false, false, {}, {}, 1, "refusing to browse \"file:///etc/passwd\""},
    {"browse=javascript:alert(1)", false, false, {}, {}, 1, "refusing to browse"},
    {"browse=https://example.org/", false, false, {}, {"https://example.org/"}, 1, nullptr},
    {"browse=HTTP://example.org/a=b", false, false, {}, {"HTTP://example.org/a=b"}, 1, nullptr},
    {"mailto=mailto:a b@c", false, false, {}, {"mailto:a%20b@c"}, 1, nullptr},
    {"mailto=a@c", false, false, {}, {}, 1, "refusing to mail \"a@c\""},
};

TEST_F(LauncherTest, EachRequestHasItsEffect)
{
    for (const RequestCase& c : kRequests) {
        SCOPED_TRACE(c.mRequest);
        // Each row starts with both pages present and a fresh view, so loads and the closed flag
        // from earlier rows don't count.
        AddPage("success.html", "<p>first</p>");
        AddPage("second.html", "<p>second</p>");
        mFrontEnd.mView = HeadlessLauncherView();
        mPlatform.mbNetwork = c.mbNetwork;
        mPlatform.mURLs.clear();
        mEntries.mEntries.clear();

        std::string request;
        const bool launch = Run([&](HeadlessLauncherView& page) {
            page.WriteRequest(c.mRequest);
            // Reading the property back shows that the request stays there exactly as the page
            // wrote it.
            request = S(page.ReadRequest());
        });

        EXPECT_EQ(launch, c.mbLaunch);
        EXPECT_EQ(request, c.mRequest);
        EXPECT_TRUE(View().mbClosed);
        EXPECT_EQ(Scripts(), c.mScripts);
        EXPECT_EQ(mPlatform.mURLs, c.mURLs);
        EXPECT_EQ(View().mHtmlLoads.mSize, c.mPages);
        // With no expected line, any "Launcher:" entry fails the row, and the first such text is
        // printed.
        if (c.mpLine)
            EXPECT_TRUE(SawLine(c.mpLine));
        else
            EXPECT_TRUE(mEntries.With("Launcher:").empty()) << mEntries.With("Launcher:")[0].mText;
    }
}

TEST_F(LauncherTest, ClosingTheWindowGivesFalseAndLaunchingAfterANavGivesTrue)
{
    AddPage("success.html", "<p>first</p>");
    AddPage("second.html", "<p>second</p>");
    // Closing without a launch request answers false and still opens and closes the front end
    // once.
    EXPECT_FALSE(Run([](HeadlessLauncherView& page) { page.CloseWindow(); }));
    EXPECT_EQ(mFrontEnd.mOpened, 1);
    EXPECT_EQ(mFrontEnd.mClosed, 1);

    // A fresh view makes the second run's loads count from zero; the lua request between nav and
    // launch still answers, and launch after a nav still gives true.
    mFrontEnd.mView = HeadlessLauncherView();
    EXPECT_TRUE(Run([](HeadlessLauncherView& page) {
        page.WriteRequest("nav=second.html");
        page.WriteRequest("lua=return%20'still'");
        page.WriteRequest("command=launch");
    }));
    EXPECT_EQ(Scripts(), std::vector<std::string>{"luaResult(\"still\");"});
    ASSERT_EQ(View().mHtmlLoads.mSize, 2);
    EXPECT_EQ(S(View().mHtmlLoads[1]), "<p>second</p>");
}

// Results go back as JSON strings: every answer, read by Python's JSON parser (strict: a raw
// control character fails it), gives back the exact texts the Lua code returned.
TEST_F(LauncherTest, LuaResultsParseBackAsJson)
{
    struct Case {
        const char* mLua;       // a Lua string literal
        std::string mExpected;  // its text
    };
    // The bell-and-escape case is split into two literals because "\x07esc" would otherwise read
    // the hex escape as "\x07e". The other cases cover line separators and a closing script tag.
    const Case cases[] = {
        {"'say \"hi\"'", "say \"hi\""},
        {"'back\\\\slash'", "back\\slash"},
        {"'line\\nend\\r'", "line\nend\r"},
        {"'tab\\tbell\\7esc\\27'", "tab\tbell\x07"
                                   "esc\x1b"},
        {"'caf\\195\\169 \\226\\128\\168 \\226\\128\\169'", "caf\xc3\xa9 \xe2\x80\xa8 \xe2\x80\xa9"},
        {"'</script>'", "</script>"},
    };
    AddPage("success.html", "<p>first</p>");
    // Each request also returns 'x', so every answer has two arguments, and Python asserts the
    // second one.
    Run([&](HeadlessLauncherView& page) {
        for (const Case& c : cases)
            page.WriteRequest((std::string("lua=return ") + c.mLua + ", 'x'").c_str());
    });
    const std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), std::size(cases));

    // One JSON array of each answer's arguments a line; Python prints each first argument's
    // bytes in hex, having checked the second.
    char input[] = "/tmp/zqjsonXXXXXX";
    // mkstemp only reserves the name; the descriptor is closed and the file is reopened by name
    // below.
    const int fd = mkstemp(input);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(input, std::ios::binary);
        for (const std::string& script : scripts) {
            ASSERT_EQ(script.rfind("luaResult(", 0), 0u) << script;
            ASSERT_EQ(script.substr(script.size() - 2), ");") << script;
            for (char ch : script)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << "a raw control character in " << script;
            // Offset 10 skips "luaResult(", and size minus 12 also drops the trailing ");",
            // leaving the argument list wrapped as one JSON array.
            out << "[" << script.substr(10, script.size() - 12) << "]\n";
        }
    }
    const std::string command = std::string("/usr/bin/python3 -c 'import json,sys\n"
                                            "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
                                            "  v = json.loads(line); assert v[1] == \"x\"\n"
                                            "  print(v[0].encode(\"utf-8\").hex())' ") +
                                input;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string parsed;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        parsed.append(buffer, n);
    // A zero status means Python exited normally, so every line parsed and every assert held.
    EXPECT_EQ(pclose(pipe), 0);
    unlink(input);

    // The expected bytes are encoded in lowercase hex, one line per case; for example, "é" gives
    // "c3a9".
    std::string expected;
    for (const Case& c : cases) {
        static const char kHex[] = "0123456789abcdef";
        for (unsigned char ch : c.mExpected)
            expected += {kHex[ch >> 4], kHex[ch & 15]};
        expected += "\n";
    }
    EXPECT_EQ(parsed, expected);
}

TEST_F(LauncherTest, TheExecuteLuaSlotAnswersTheFirstResult)
{
    AddPage("success.html", "<p>first</p>");
    std::vector<std::string> answers;
    Run([&](HeadlessLauncherView& page) {
        answers.push_back(S(page.CallExecuteLua("return%20'a b', 2")));
        answers.push_back(S(page.CallExecuteLua("local x = 1")));
        answers.push_back(S(page.CallExecuteLua("return 1 +")));
        answers.push_back(S(page.CallExecuteLua("\033Lua")));
    });
    // The slot percent-decodes the code and answers only the first result. No result gives "", a
    // syntax error gives "FAILED", and the precompiled prefix gives "".
    EXPECT_EQ(answers, (std::vector<std::string>{"a b", "", "FAILED", ""}));
    // These answers go straight back to the caller, not through luaResult scripts.
    EXPECT_TRUE(Scripts().empty());
    // Text mode is off again and the state still answers.
    EXPECT_FALSE(ScriptManager::smbPushValuesAsText);
    EXPECT_NE(ScriptManager::GetState(), nullptr);
}

TEST_F(LauncherTest, AnswersWithoutAFrameAreDropped)
{
    AddPage("success.html", "<p>first</p>");
    // Without a frame, the is_online and lua answers never reach the page, and the bridge is never
    // added, yet launch still answers true.
    View().mbHasFrame = false;
    mPlatform.mbNetwork = true;
    EXPECT_TRUE(Run([](HeadlessLauncherView& page) {
        page.WriteRequest("command=is_online");
        page.WriteRequest("lua=return 1");
        page.WriteRequest("command=launch");
    }));
    EXPECT_TRUE(Scripts().empty());
    EXPECT_EQ(View().mBridgeAdds, 0);
}

}  // namespace
}  // namespace zqtest
