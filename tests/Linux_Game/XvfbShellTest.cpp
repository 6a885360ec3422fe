// The shell end to end on a real X server: this test runs itself again under xvfb-run, where it
// opens the shell's window on SDL's x11 driver with a recorder in place of the engine, runs the
// shell's own frame loop, and has xdotool send real X11 input (clicks of every button, the wheel,
// a double click, keys, Shift, and Control-Q, which quits); while keys are held down, the script
// function InputPCIsVKeyPressed, asked each frame, reads them pressed from the platform's key state
// (the shell's, over SDL's keyboard state), and released once let go. Every step waits for the call it
// causes to reach the recorder (generous timeouts, no fixed sleeps), so a loaded machine only
// makes it slower. It is skipped only when xvfb-run or xdotool is not installed. A second test
// loses its X server under the shell's frame loop.
#include "GameShell.h"
#include "ShellDisplay.h"

#include "Platforms/Linux/Platform_Linux.h"
#include "scripting/LuaFunctionRegistration.h"

#include "lauxlib.h"
#include "lua.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strs = std::vector<std::string>;

constexpr const char* kChildVariable = "ZQ_XVFB_SHELL_CHILD";
constexpr const char* kLosingChildVariable = "ZQ_XVFB_SHELL_LOSING_CHILD";
constexpr const char* kFramedChildVariable = "ZQ_XVFB_SHELL_FRAMED_CHILD";
constexpr auto kStepTimeout = std::chrono::seconds(60);

// What the engine was asked, shared with the thread that drives xdotool.
struct SharedRecorder {
    std::mutex mMutex;
    std::condition_variable mChanged;
    Strs mCalls;
    bool mbQuit = false;

    void Add(const std::string& call)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCalls.push_back(call);
        }
        mChanged.notify_all();
    }
    size_t Count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return size_t(std::count(mCalls.begin(), mCalls.end(), call));
    }
    // Waits until `call` has been seen `times` times; false after the timeout.
    bool WaitFor(const std::string& call, size_t times = 1)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, kStepTimeout,
                                 [&] { return size_t(std::count(mCalls.begin(), mCalls.end(), call)) >= times; });
    }
};
SharedRecorder* spShared = nullptr;

// The script function InputPCIsVKeyPressed on a state of its own, asked at every frame for the
// Windows virtual keys below; each change of an answer is recorded ("Pressed 32", "Released 32").
struct KeyWatch {
    lua_State* mpL = nullptr;
    lua_CFunction mpIsPressed = nullptr;
    std::atomic<bool> mbWatching{false};
    static constexpr int kKeys[] = {32, 65, 16};
    bool mbPressed[3] = {};

    void Sample()
    {
        if (!mpL || !mpIsPressed || !mbWatching)
            return;
        for (int i = 0; i < 3; ++i) {
            lua_pushcfunction(mpL, mpIsPressed);
            lua_pushnumber(mpL, lua_Number(kKeys[i]));
            lua_call(mpL, 1, 1);
            const bool pressed = lua_toboolean(mpL, -1) != 0;
            lua_pop(mpL, 1);
            if (pressed != mbPressed[i])
                spShared->Add((pressed ? "Pressed " : "Released ") + std::to_string(kKeys[i]));
            mbPressed[i] = pressed;
        }
    }
};
KeyWatch* spKeys = nullptr;

lua_CFunction ScriptFunction(const LuaFunctionCollection& collection, const char* name)
{
    for (const LuaFunctionRegObject* reg = collection.mpHead; reg; reg = reg->mpNext) {
        if (std::string(reg->mpName) == name)
            return reg->mpFunction;
    }
    return nullptr;
}

// The engine as the recorder: windowed with the stored size 640 x 360.
ShellEngineCalls SharedRecorderCalls()
{
    ShellEngineCalls calls;
    calls.mpStart = [](const char*, float* width, float* height, bool* windowed) {
        spShared->Add("Start");
        *width = 640.0f;
        *height = 360.0f;
        *windowed = true;
        return true;
    };
    calls.mpLoop = []() {
        if (spKeys)
            spKeys->Sample();
        return 0;
    };
    calls.mpEvent = [](unsigned long type, long a, long, long) {
        spShared->Add("Event " + std::to_string(type) + " " + std::to_string(a));
    };
    calls.mpStop = []() {
        spShared->Add("Stop");
        return 0;
    };
    calls.mpSuspendGameLoop = [](bool suspend) { spShared->Add(suspend ? "Suspend" : "Resume"); };
    calls.mpRequestQuit = []() {
        spShared->Add("RequestQuit");
        std::lock_guard<std::mutex> lock(spShared->mMutex);
        spShared->mbQuit = true;
    };
    calls.mpRequestedQuit = []() {
        std::lock_guard<std::mutex> lock(spShared->mMutex);
        return spShared->mbQuit;
    };
    calls.mpGetWindowed = []() { return true; };
    calls.mpToggleWindowed = [](bool) { spShared->Add("ToggleWindowed"); };
    calls.mpGetWindowSize = [](float* width, float* height) {
        *width = 640.0f;
        *height = 360.0f;
    };
    calls.mpGetFullScreenSize = [](float* width, float* height) {
        *width = 640.0f;
        *height = 360.0f;
    };
    calls.mpReInitializeDevice = []() { spShared->Add("ReInitializeDevice"); };
    calls.mpSetCursorPosition = [](float x, float y, bool) {
        spShared->Add("Cursor " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    };
    return calls;
}

// A command's standard output, and whether it exited with 0.
bool RunCommand(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OnPath(const char* program) { return RunCommand(std::string("command -v ") + program + " > /dev/null 2>&1"); }

// --- inside the X server ---------------------------------------------------------------------------

void RunUnderX()
{
    // A double click is two presses within this time of each other, measured when the shell reads
    // them: generous, so a descheduled process still sees one. The single clicks before it are
    // made elsewhere in the window, which starts a new count.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "3000");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SharedRecorder shared;
    spShared = &shared;
    GameShell shell(SharedRecorderCalls());
    ASSERT_TRUE(shell.Start(""));
    // The platform the engine would make, its key state the shell's.
    Platform* platformBefore = Platform::smInstance;
    Platform_Linux platform;
    Platform::smInstance = &platform;
    KeyWatch keys;
    keys.mpL = luaL_newstate();
    ASSERT_NE(keys.mpL, nullptr);
    keys.mpIsPressed = ScriptFunction(gLuaCollectionLuaInput, "InputPCIsVKeyPressed");
    ASSERT_NE(keys.mpIsPressed, nullptr);
    spKeys = &keys;

    // Where the X server put the window: no window manager moves it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(shell.GetWindow(), &info)) << SDL_GetError();
    const std::string id = std::to_string(static_cast<unsigned long>(info.info.x11.window));
    std::string geometry;
    ASSERT_TRUE(RunCommand("xdotool windowmap --sync " + id + " getwindowgeometry " + id, &geometry)) << geometry;
    EXPECT_NE(geometry.find("Position: 100,100"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 640x360"), std::string::npos) << geometry;

    // xdotool from a second thread while this one runs the shell's frame loop; each step waits
    // for the last call it causes.
    std::string failure;
    std::thread driver([&] {
        struct Step {
            std::string mCommand;
            std::string mUntil;
            size_t mTimes;
        };
        const Step steps[] = {
            {"windowfocus --sync " + id + " mousemove --window " + id + " --sync 50 60", "Cursor 50 60", 1},
            // The first click follows the focus change at once: the shell takes it like any other
            // (SDL's X11 driver would drop a click read within 10 ms of a focus change, and a slow
            // process reads both in one batch).
            {"click 1", "Event 4 0", 1},
            {"click 3", "Event 4 1", 1},
            {"click 4 click 5", "Event 6 -1", 1},
            // The X buttons (8 and 9) send nothing; the middle button after them shows they passed.
            {"click 8 click 9 click 2", "Event 4 2", 1},
            {"mousemove --window " + id + " --sync 300 200", "Cursor 300 200", 1},
            {"click --repeat 2 --delay 120 1", "Event 4 0", 3},
            {"key a BackSpace keydown shift key b keyup shift key Delete F1 Return", "Event 2 13", 1},
        };
        // Held keys, watched from here on: the space bar, then "A" with it, then Shift alone.
        const Step held[] = {
            {"keydown space", "Pressed 32", 1}, {"keydown a", "Pressed 65", 1},
            {"keyup space", "Released 32", 1},  {"keyup a keydown shift", "Pressed 16", 1},
            {"keyup shift", "Released 16", 1},
        };
        const Step quit[] = {{"key ctrl+q", "Stop", 1}};
        const auto run = [&](const auto& list) {
            for (const Step& step : list) {
                std::string output;
                if (!RunCommand("xdotool " + step.mCommand + " 2>&1", &output)) {
                    failure = "xdotool " + step.mCommand + " failed: " + output;
                    return false;
                }
                if (!shared.WaitFor(step.mUntil, step.mTimes)) {
                    failure = "no \"" + step.mUntil + "\" after xdotool " + step.mCommand;
                    return false;
                }
            }
            return true;
        };
        if (run(steps)) {
            keys.mbWatching = true;
            if (run(held))
                run(quit);
        }
        if (!failure.empty()) {
            SDL_Event quit = {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    shell.Run();
    driver.join();
    spKeys = nullptr;
    lua_close(keys.mpL);
    Platform::smInstance = platformBefore;
    spShared = nullptr;
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(shell.IsTerminated());

    // What a player's input gave, without the pointer motion and the focus changes the window
    // system adds; the key releases after Control-Q may come before the quitting frame or not.
    Strs calls;
    for (const std::string& call : shared.mCalls) {
        if (call.rfind("Cursor", 0) != 0 && call.rfind("Pressed", 0) != 0 && call.rfind("Released", 0) != 0 &&
            call != "Suspend" && call != "Resume")
            calls.push_back(call);
    }
    const auto quit = std::find(calls.begin(), calls.end(), "RequestQuit");
    ASSERT_NE(quit, calls.end());
    const Strs upToQuit(calls.begin(), quit + 1);
    EXPECT_EQ(upToQuit,
              (Strs{"Start",         "Event 3 0",  "Event 4 0",  "Event 3 1",     "Event 4 1",     "Event 6 1",
                    "Event 6 -1",    "Event 3 2",  "Event 4 2",  "Event 3 0",     "Event 4 0",     "Event 7 0",
                    "Event 4 0",     "Event 1 97", "Event 2 97", "Event 1 8",     "Event 2 8",     "Event 1 16",
                    "Event 1 98",    "Event 2 98", "Event 2 16", "Event 1 63272", "Event 2 63272", "Event 1 63236",
                    "Event 2 63236", "Event 1 13", "Event 2 13", "Event 1 32",    "Event 1 97",    "Event 2 32",
                    "Event 2 97",    "Event 1 16", "Event 2 16", "Event 1 17",    "Event 1 113",   "RequestQuit"}));
    Strs after(quit + 1, calls.end());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& c) { return c == "Event 2 113" || c == "Event 2 17"; }),
                after.end());
    EXPECT_EQ(after, (Strs{"Stop"}));
    // Each held key read pressed once and released once, in the order they were held and let go.
    Strs watched;
    for (const std::string& call : shared.mCalls) {
        if (call.rfind("Pressed", 0) == 0 || call.rfind("Released", 0) == 0)
            watched.push_back(call);
    }
    EXPECT_EQ(watched, (Strs{"Pressed 32", "Pressed 65", "Released 32", "Released 65", "Pressed 16", "Released 16"}));
    // The pointer positions arrived as window pixels.
    EXPECT_GE(std::count(shared.mCalls.begin(), shared.mCalls.end(), "Cursor 300 200"), 1);
}

// --- a display lost ------------------------------------------------------------------------------

pid_t sServer = 0;
int sFramesRun = 0;

// Starts Xvfb on a display number it picks itself and points DISPLAY at it; its process in sServer.
bool StartOwnServer()
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    sServer = fork();
    if (sServer == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string number;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (sServer < 0 || number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// The X server dies in the tenth frame after the warm-up: the shell asks the engine to quit and
// stops it, as after a quit, and the program goes on.
void RunAndLoseTheDisplay()
{
    ASSERT_TRUE(StartOwnServer());
    ShellWatchDisplays();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SharedRecorder shared;
    spShared = &shared;
    ShellEngineCalls calls = SharedRecorderCalls();
    calls.mpLoop = []() {
        if (++sFramesRun == GameShell::kWarmUpFrames + 10) {
            kill(sServer, SIGKILL);
            waitpid(sServer, nullptr, 0);
        }
        return 0;
    };
    GameShell shell(calls);
    ASSERT_TRUE(shell.Start(""));
    shell.Run();
    spShared = nullptr;
    EXPECT_TRUE(shell.IsTerminated());
    EXPECT_TRUE(ShellDisplayLost());
    ASSERT_GE(shared.mCalls.size(), 2u);
    EXPECT_EQ(Strs(shared.mCalls.end() - 2, shared.mCalls.end()), (Strs{"RequestQuit", "Stop"}));
    EXPECT_LE(sFramesRun, GameShell::kWarmUpFrames + 11) << "frames ran after the display was lost";
}

// --- a window manager that publishes no frame ----------------------------------------------------

// A window manager of a few lines that frames a window as i3 frames a floating one: the first
// window mapped goes into a frame of its own, the frame at the place the window asked for, with a
// title bar of kTitle pixels above the window and kBorder pixels on its other sides, and
// _NET_FRAME_EXTENTS is never set; a move asked for later puts the frame so that the window lands
// where it asked. It runs on a connection of its own, in a thread of its own.
class FramingManager {
public:
    static constexpr int kTitle = 18;
    static constexpr int kBorder = 2;

    bool Start()
    {
        mpDisplay = XOpenDisplay(nullptr);
        if (!mpDisplay)
            return false;
        const Window root = DefaultRootWindow(mpDisplay);
        XSelectInput(mpDisplay, root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(mpDisplay, False);
        mThread = std::thread([this] { Serve(); });
        return true;
    }
    void Stop()
    {
        mbStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mpDisplay)
            XCloseDisplay(mpDisplay);
        mpDisplay = nullptr;
    }
    Window GetFrame() const { return mFrame; }

private:
    void Serve()
    {
        while (!mbStop) {
            if (!XPending(mpDisplay)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XEvent event;
            XNextEvent(mpDisplay, &event);
            if (event.type == MapRequest)
                Frame(event.xmaprequest.window);
            else if (event.type == ConfigureRequest)
                Configure(event.xconfigurerequest);
        }
    }
    void Frame(Window window)
    {
        XWindowAttributes at;
        if (mFrame != 0 || !XGetWindowAttributes(mpDisplay, window, &at)) {
            XMapWindow(mpDisplay, window);
            return;
        }
        mClient = window;
        mSize[0] = at.width;
        mSize[1] = at.height;
        const Window frame =
            XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), at.x, at.y, unsigned(at.width + 2 * kBorder),
                                unsigned(at.height + kTitle + kBorder), 0, 0, 0);
        XSelectInput(mpDisplay, frame, SubstructureRedirectMask);
        XReparentWindow(mpDisplay, window, frame, kBorder, kTitle);
        XMapWindow(mpDisplay, frame);
        XMapWindow(mpDisplay, window);
        XSync(mpDisplay, False);
        mFrame = frame;
        Told(at.x + kBorder, at.y + kTitle);
    }
    void Configure(const XConfigureRequestEvent& request)
    {
        if (request.window != mClient) {
            XWindowChanges changes = {request.x,     request.y,     request.width, request.height, request.border_width,
                                      request.above, request.detail};
            XConfigureWindow(mpDisplay, request.window, unsigned(request.value_mask), &changes);
            return;
        }
        if (request.value_mask & CWWidth)
            mSize[0] = request.width;
        if (request.value_mask & CWHeight)
            mSize[1] = request.height;
        XWindowAttributes at;
        XGetWindowAttributes(mpDisplay, mFrame, &at);
        const int x = (request.value_mask & CWX) ? request.x - kBorder : at.x;
        const int y = (request.value_mask & CWY) ? request.y - kTitle : at.y;
        XMoveResizeWindow(mpDisplay, mFrame, x, y, unsigned(mSize[0] + 2 * kBorder),
                          unsigned(mSize[1] + kTitle + kBorder));
        XResizeWindow(mpDisplay, mClient, unsigned(mSize[0]), unsigned(mSize[1]));
        Told(x + kBorder, y + kTitle);
    }
    // The window's place on the screen, told as a manager tells it (a synthetic ConfigureNotify).
    void Told(int x, int y)
    {
        XEvent notify = {};
        notify.xconfigure.type = ConfigureNotify;
        notify.xconfigure.event = mClient;
        notify.xconfigure.window = mClient;
        notify.xconfigure.x = x;
        notify.xconfigure.y = y;
        notify.xconfigure.width = mSize[0];
        notify.xconfigure.height = mSize[1];
        XSendEvent(mpDisplay, mClient, False, StructureNotifyMask, &notify);
        XSync(mpDisplay, False);
    }

    Display* mpDisplay = nullptr;
    std::thread mThread;
    std::atomic<bool> mbStop{false};
    std::atomic<Window> mFrame{0};
    Window mClient = 0;
    int mSize[2] = {0, 0};
};

// A geometry on the screen: x, y, width, height (a window's outer edge for the frame).
std::vector<int> Geometry(Display* display, Window window, bool outer)
{
    XWindowAttributes at;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &at) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    const int border = outer ? at.border_width : 0;
    return {x - border, y - border, at.width + 2 * border, at.height + 2 * border};
}

// The shell's 640 x 360 picture on a 640 x 480 screen under the framing manager: the window with
// the frame would run off the screen, so the window takes the largest size of the picture's shape
// that fits with the frame the shell measured, the frame wholly on the screen.
void RunUnderAFramingManager()
{
    ASSERT_TRUE(StartOwnServer());
    FramingManager manager;
    ASSERT_TRUE(manager.Start());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SharedRecorder shared;
    spShared = &shared;
    GameShell shell(SharedRecorderCalls());
    ASSERT_TRUE(shell.Start(""));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(shell.GetWindow(), &info)) << SDL_GetError();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    const int usable[4] = {0, 0, 640, 480};
    const int frame[4] = {FramingManager::kTitle, FramingManager::kBorder, FramingManager::kBorder,
                          FramingManager::kBorder};
    const ShellWindowPlace place = ShellPlaceWindow(640, 360, GameShell::kWindowX, GameShell::kWindowY, usable, frame);
    const std::vector<int> wanted = {place.mX, place.mY, place.mWidth, place.mHeight};
    const std::vector<int> wantedFrame = {place.mX - frame[1], place.mY - frame[0], place.mWidth + frame[1] + frame[3],
                                          place.mHeight + frame[0] + frame[2]};
    ASSERT_EQ(wanted, (std::vector<int>{2, 69, 636, 358}));
    // Frame ticks until the window holds that place, or a minute has passed.
    std::vector<int> window, framed;
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        shell.PumpEvents();
        shell.Tick();
        window = Geometry(display, info.info.x11.window, false);
        framed = manager.GetFrame() ? Geometry(display, manager.GetFrame(), true) : std::vector<int>{};
        if (window == wanted && framed == wantedFrame)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(window, wanted);
    EXPECT_EQ(framed, wantedFrame);
    shell.Terminate();
    XCloseDisplay(display);
    manager.Stop();
    spShared = nullptr;
    kill(sServer, SIGTERM);
    waitpid(sServer, nullptr, 0);
}

// --- the tests -----------------------------------------------------------------------------------

TEST(XvfbShell, RealX11InputReachesTheEngineAsThePushedEventsDo)
{
    if (std::getenv(kChildVariable)) {
        RunUnderX();
        return;
    }
    if (!OnPath("xvfb-run") || !OnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (tools/ci/install-deps.sh installs both)";

    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    const std::string command = std::string("timeout -k 10 300 xvfb-run -a -s '-screen 0 1280x1024x24' env ") +
                                kChildVariable + "=1 SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 " +
                                "LSAN_OPTIONS=suppressions=" + ZQ_LSAN_X11_SUPPRESSIONS + " '" + self +
                                "' --gtest_filter=XvfbShell.RealX11InputReachesTheEngineAsThePushedEventsDo 2>&1";
    // xvfb-run -a can lose a race for a display number with a server starting elsewhere: the
    // child then never ran, and a new try picks another number.
    std::string output;
    bool passed = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        passed = RunCommand(command, &output);
        if (passed || output.find("[ RUN      ]") != std::string::npos)
            break;
    }
    EXPECT_TRUE(passed) << output;
    EXPECT_NE(output.find("[       OK ] XvfbShell."), std::string::npos) << output;
}

// Runs this program again, with `variable` set and only the test `test` selected: a child that
// starts an X server of its own. True when the child ran it and it passed; the child's output in
// `output`.
bool RunChildOnItsOwnServer(const char* variable, const std::string& test, std::string* output)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return false;
    const std::string command = std::string("timeout -k 10 300 env ") + variable +
                                "=1 SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 LSAN_OPTIONS=" +
                                "suppressions=" + ZQ_LSAN_X11_SUPPRESSIONS + " '" + self +
                                "' --gtest_filter=XvfbShell." + test + " 2>&1";
    return RunCommand(command, output) && output->find("[       OK ] XvfbShell." + test) != std::string::npos;
}

// Xlib's own handler of a lost connection calls exit() from inside the frame, and the static
// destructors then run under the live engine: the shell's handler ends the game as a quit does,
// with one line naming the display.
TEST(XvfbShell, ALostDisplayStopsTheEngineAsAQuitDoes)
{
    if (std::getenv(kLosingChildVariable)) {
        RunAndLoseTheDisplay();
        return;
    }
    if (!OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (tools/ci/install-deps.sh installs it)";
    std::string output;
    EXPECT_TRUE(RunChildOnItsOwnServer(kLosingChildVariable, "ALostDisplayStopsTheEngineAsAQuitDoes", &output))
        << output;
    EXPECT_NE(output.find("Lost the display \":"), std::string::npos) << output;
}

// A window manager that frames the window without publishing the frame's size (as i3 does): the
// shell measures it, and the window keeps to the screen with it.
TEST(XvfbShell, TheWindowKeepsToTheScreenUnderAManagerThatPublishesNoFrame)
{
    if (std::getenv(kFramedChildVariable)) {
        RunUnderAFramingManager();
        return;
    }
    if (!OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (tools/ci/install-deps.sh installs it)";
    std::string output;
    EXPECT_TRUE(RunChildOnItsOwnServer(kFramedChildVariable,
                                       "TheWindowKeepsToTheScreenUnderAManagerThatPublishesNoFrame", &output))
        << output;
}

}  // namespace
