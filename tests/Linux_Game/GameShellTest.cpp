// The shell against a recorder in place of the engine: its window on the GL test drivers, events
// pushed into SDL's queue, the frame tick called directly (no test waits).
#include "GameShell.h"
#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/RenderDeviceGL.h"
#include "ShellCapture.h"
#include "ShellPicturePlace.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the engine answered and was asked.
struct Recorder {
    std::vector<std::string> mCalls;
    bool mbStartResult = true;
    float mStartWidth = 0.0f;
    float mStartHeight = 0.0f;
    bool mbStartWindowed = true;
    bool mbWindowed = true;
    bool mbQuit = false;
    float mWindowSize[2] = {800.0f, 450.0f};
    float mFullScreenSize[2] = {1024.0f, 768.0f};
    int mLoops = 0;
    int mQuitAtLoop = 0;  // the engine asks to quit in this frame (0: never)
};
Recorder* spRecorder = nullptr;

void Add(const std::string& call) { spRecorder->mCalls.push_back(call); }

ShellEngineCalls RecorderCalls()
{
    ShellEngineCalls calls;
    calls.mpStart = [](const char*, float* width, float* height, bool* windowed) {
        Add("Start");
        *width = spRecorder->mStartWidth;
        *height = spRecorder->mStartHeight;
        *windowed = spRecorder->mbStartWindowed;
        spRecorder->mbWindowed = spRecorder->mbStartWindowed;
        spRecorder->mWindowSize[0] = spRecorder->mStartWidth > 0 ? spRecorder->mStartWidth : 800.0f;
        spRecorder->mWindowSize[1] = spRecorder->mStartHeight > 0 ? spRecorder->mStartHeight : 450.0f;
        return spRecorder->mbStartResult;
    };
    calls.mpLoop = []() {
        if (++spRecorder->mLoops == spRecorder->mQuitAtLoop)
            spRecorder->mbQuit = true;
        return 0;
    };
    calls.mpEvent = [](unsigned long type, long a, long, long) {
        Add("Event " + std::to_string(type) + " " + std::to_string(a));
    };
    calls.mpStop = []() {
        Add("Stop");
        return 0;
    };
    calls.mpSuspendGameLoop = [](bool suspend) { Add(suspend ? "Suspend" : "Resume"); };
    calls.mpRequestQuit = []() {
        Add("RequestQuit");
        spRecorder->mbQuit = true;
    };
    calls.mpRequestedQuit = []() { return spRecorder->mbQuit; };
    calls.mpGetWindowed = []() { return spRecorder->mbWindowed; };
    calls.mpToggleWindowed = [](bool store) {
        Add(std::string("ToggleWindowed ") + (store ? "store" : "keep"));
        spRecorder->mbWindowed = !spRecorder->mbWindowed;
    };
    calls.mpGetWindowSize = [](float* width, float* height) {
        *width = spRecorder->mWindowSize[0];
        *height = spRecorder->mWindowSize[1];
    };
    calls.mpGetFullScreenSize = [](float* width, float* height) {
        *width = spRecorder->mFullScreenSize[0];
        *height = spRecorder->mFullScreenSize[1];
    };
    calls.mpReInitializeDevice = []() { Add("ReInitializeDevice"); };
    calls.mpSetCursorPosition = [](float x, float y, bool move) {
        Add("Cursor " + std::to_string(int(x)) + " " + std::to_string(int(y)) + (move ? " move" : ""));
    };
    // The game's arrow as the engine draws it by default: 24 pixels square from 1 right of and 1
    // above the pointer.
    calls.mpGetCursorReach = [](float* right, float* down) {
        *right = 25.0f;
        *down = 23.0f;
    };
    return calls;
}

SDL_Event MouseButton(bool down, Uint8 button, Uint8 clicks = 1)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.clicks = clicks;
    return event;
}

SDL_Event Key(bool down, SDL_Keycode key, Uint16 mod = 0, Uint8 repeat = 0)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event WindowEvent(Uint8 what)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

class GLShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        spRecorder = &mRecorder;
        mpShell = std::make_unique<GameShell>(RecorderCalls());
    }
    void TearDown() override
    {
        mpShell.reset();
        spRecorder = nullptr;
    }
    // Starts the shell and forgets what the start recorded and what the window system queued.
    void StartQuiet()
    {
        ASSERT_TRUE(mpShell->Start(""));
        Flush();
    }
    void Flush()
    {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        mRecorder.mCalls.clear();
    }
    // A shell whose engine runs `loop` each frame and asks for full screen at 640 x 360, a size no
    // display has: the full-screen window is larger than the picture. On an X server without a
    // window manager it keeps its windowed size, 800 x 600, where the picture has bands above and
    // below it.
    void UseFittedPicture(int (*loop)())
    {
        mRecorder.mFullScreenSize[0] = 640.0f;
        mRecorder.mFullScreenSize[1] = 360.0f;
        mRecorder.mStartWidth = 800.0f;
        mRecorder.mStartHeight = 600.0f;
        ShellEngineCalls calls = RecorderCalls();
        calls.mpLoop = loop;
        mpShell = std::make_unique<GameShell>(calls);
    }
    void Push(std::initializer_list<SDL_Event> events)
    {
        for (SDL_Event event : events)
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // The calls without the window system's own focus and visibility changes.
    std::vector<std::string> Calls(bool withSuspension = false) const
    {
        std::vector<std::string> calls;
        for (const std::string& call : mRecorder.mCalls) {
            if (withSuspension || (call != "Suspend" && call != "Resume"))
                calls.push_back(call);
        }
        return calls;
    }

    Recorder mRecorder;
    std::unique_ptr<GameShell> mpShell;
};

using Strs = std::vector<std::string>;

// Without the pointer motion a real display reports when the window changes mode.
Strs WithoutCursor(const Strs& calls)
{
    Strs kept;
    for (const std::string& call : calls) {
        if (call.rfind("Cursor", 0) != 0)
            kept.push_back(call);
    }
    return kept;
}

TEST_F(GLShell, StartsWithTheDefaultSizeForSizesNotPositive)
{
    const struct {
        float mWidth;
        float mHeight;
        int mExpectedWidth;
        int mExpectedHeight;
    } cases[] = {{0.0f, 0.0f, 800, 450}, {-5.0f, 600.0f, 800, 600}, {1024.0f, 576.0f, 1024, 576}};
    for (const auto& c : cases) {
        mRecorder = Recorder();
        mRecorder.mStartWidth = c.mWidth;
        mRecorder.mStartHeight = c.mHeight;
        GameShell shell(RecorderCalls());
        ASSERT_TRUE(shell.Start(""));
        EXPECT_EQ(mRecorder.mLoops, GameShell::kWarmUpFrames);
        EXPECT_TRUE(shell.IsInitialized());
        int width = 0, height = 0;
        SDL_GetWindowSize(shell.GetWindow(), &width, &height);
        EXPECT_EQ(width, c.mExpectedWidth);
        EXPECT_EQ(height, c.mExpectedHeight);
        if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
            int x = 0, y = 0;
            SDL_GetWindowPosition(shell.GetWindow(), &x, &y);
            EXPECT_EQ(x, GameShell::kWindowX);
            EXPECT_EQ(y, GameShell::kWindowY);
        }
        // A second start starts nothing.
        ASSERT_TRUE(shell.Start(""));
        EXPECT_EQ(mRecorder.mLoops, GameShell::kWarmUpFrames);
        EXPECT_EQ(std::count(mRecorder.mCalls.begin(), mRecorder.mCalls.end(), "Start"), 1);
    }
}

TEST_F(GLShell, AFailedStartTerminates)
{
    mRecorder.mbStartResult = false;
    EXPECT_FALSE(mpShell->Start(""));
    EXPECT_TRUE(mpShell->IsTerminated());
    EXPECT_EQ(mRecorder.mCalls, (Strs{"Start", "Stop"}));
    EXPECT_EQ(mRecorder.mLoops, 0);
}

TEST_F(GLShell, MouseEventsAndButtons)
{
    StartQuiet();
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 120;
    motion.motion.y = 45;
    Push({MouseButton(true, SDL_BUTTON_LEFT, 1), MouseButton(false, SDL_BUTTON_LEFT),
          MouseButton(true, SDL_BUTTON_LEFT, 2), MouseButton(true, SDL_BUTTON_RIGHT),
          MouseButton(false, SDL_BUTTON_RIGHT), MouseButton(true, SDL_BUTTON_MIDDLE), MouseButton(true, SDL_BUTTON_X1),
          MouseButton(false, SDL_BUTTON_X2), wheel, motion});
    mpShell->PumpEvents();
    EXPECT_EQ(Calls(), (Strs{"Event 3 0", "Event 4 0", "Event 7 0", "Event 3 1", "Event 4 1", "Event 3 2", "Event 6 -2",
                             "Cursor 120 45"}));
    EXPECT_TRUE(Apple_LeftMouseDown());
    EXPECT_FALSE(Apple_RightMouseDown());
    EXPECT_TRUE(Apple_MiddleMouseDown());
    Push({MouseButton(false, SDL_BUTTON_LEFT), MouseButton(false, SDL_BUTTON_MIDDLE)});
    mpShell->PumpEvents();
    EXPECT_FALSE(Apple_LeftMouseDown());
    EXPECT_FALSE(Apple_MiddleMouseDown());
}

TEST_F(GLShell, KeysRepeatsAndModifiers)
{
    StartQuiet();
    Push({Key(true, SDLK_a), Key(true, SDLK_a, 0, 1), Key(false, SDLK_a), Key(true, SDLK_CAPSLOCK),
          Key(true, SDLK_BACKSPACE), Key(true, SDLK_DELETE), Key(true, SDLK_KP_ENTER),
          // Shift, then Control with Shift still held, then both reported at once.
          Key(true, SDLK_LSHIFT, KMOD_LSHIFT), Key(true, SDLK_LCTRL, KMOD_LSHIFT | KMOD_LCTRL),
          Key(false, SDLK_LSHIFT, KMOD_LCTRL), Key(false, SDLK_LCTRL), Key(true, SDLK_RALT, KMOD_LSHIFT | KMOD_RALT)});
    mpShell->PumpEvents();
    EXPECT_EQ(Calls(), (Strs{"Event 1 97", "Event 2 97", "Event 1 8", "Event 1 63272", "Event 1 13", "Event 1 16",
                             "Event 1 17", "Event 2 16", "Event 2 17", "Event 1 16", "Event 1 18"}));
    EXPECT_TRUE(Apple_ShiftKeyDown());
    EXPECT_FALSE(Apple_ControlKeyDown());
    EXPECT_TRUE(Apple_AltKeyDown());
    Push({Key(false, SDLK_RALT, KMOD_LSHIFT), Key(false, SDLK_LSHIFT)});
    mpShell->PumpEvents();
    EXPECT_FALSE(Apple_ShiftKeyDown());
    EXPECT_FALSE(Apple_AltKeyDown());
}

TEST_F(GLShell, SuspensionAndClosing)
{
    StartQuiet();
    Push({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
          WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_RESTORED),
          WindowEvent(SDL_WINDOWEVENT_HIDDEN), WindowEvent(SDL_WINDOWEVENT_SHOWN), WindowEvent(SDL_WINDOWEVENT_CLOSE)});
    mpShell->PumpEvents();
    EXPECT_EQ(Calls(true), (Strs{"Suspend", "Resume", "Suspend", "Resume", "Suspend", "Resume", "RequestQuit"}));
    // Quitting is honoured by the next frame.
    EXPECT_FALSE(mpShell->IsTerminated());
    mRecorder.mCalls.clear();
    const int loops = mRecorder.mLoops;
    mpShell->Tick();
    EXPECT_EQ(mRecorder.mLoops, loops + 1);
    EXPECT_TRUE(mpShell->IsTerminated());
    EXPECT_EQ(mRecorder.mCalls, (Strs{"Stop"}));
    mpShell->Tick();
    EXPECT_EQ(mRecorder.mLoops, loops + 1);
}

TEST_F(GLShell, ControlQAndWQuitInTheWindow)
{
    for (SDL_Keycode key : {SDLK_q, SDLK_w}) {
        mRecorder = Recorder();
        mpShell = std::make_unique<GameShell>(RecorderCalls());
        StartQuiet();
        Push({Key(true, key, KMOD_LCTRL)});
        mpShell->PumpEvents();
        EXPECT_EQ(Calls(), (Strs{"Event 1 " + std::to_string(key), "RequestQuit"}));
    }
}

TEST_F(GLShell, FrameTicksFollowTheEnginesWindowSize)
{
    StartQuiet();
    const int loops = mRecorder.mLoops;
    mRecorder.mWindowSize[0] = 640.0f;
    mRecorder.mWindowSize[1] = 360.0f;
    mpShell->Tick();
    EXPECT_EQ(mRecorder.mLoops, loops + 1);
    EXPECT_EQ(mpShell->mCurWinSize[0], 640.0f);
    int width = 0, height = 0;
    SDL_GetWindowSize(mpShell->GetWindow(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
}

TEST_F(GLShell, FullScreenRoundTrips)
{
    // Entered from a frame; Control-F leaves after the batch, the engine made windowed with the
    // preference stored.
    StartQuiet();
    mRecorder.mbWindowed = false;
    Push({Key(true, SDLK_f, KMOD_LCTRL)});
    mpShell->Tick();
    EXPECT_FALSE(mpShell->IsFullScreen());
    EXPECT_EQ(WithoutCursor(Calls()),
              (Strs{"ReInitializeDevice", "Event 1 102", "ToggleWindowed store", "ReInitializeDevice"}));
    EXPECT_TRUE(mRecorder.mbWindowed);
    EXPECT_EQ(mpShell->mCurFSSize[0], 1024.0f);
    EXPECT_EQ(mpShell->mNewSwapInterval, 1);
}

// Control-F in a window does what the menu's full-screen item does: the engine made full screen
// with the preference stored, then full screen as at a first start; Control-F there leaves again.
// A repeated key, or a run that keeps its window (--frames), enters nothing.
TEST_F(GLShell, ControlFGoesBothWays)
{
    static GameShell* spInFullScreen = nullptr;
    static int sFullScreenFrames = 0;
    sFullScreenFrames = 0;
    ShellEngineCalls calls = RecorderCalls();
    calls.mpLoop = []() {
        ++spRecorder->mLoops;
        if (spInFullScreen->IsFullScreen() && ++sFullScreenFrames == 2) {
            SDL_Event leave = Key(true, SDLK_f, KMOD_LCTRL);
            SDL_PushEvent(&leave);
        }
        return 0;
    };
    mpShell = std::make_unique<GameShell>(calls);
    spInFullScreen = mpShell.get();
    StartQuiet();
    Push({Key(true, SDLK_f, KMOD_LCTRL, 1)});
    mpShell->PumpEvents();
    mpShell->Tick();
    EXPECT_EQ(sFullScreenFrames, 0);
    EXPECT_EQ(Calls(), Strs{});

    Push({Key(true, SDLK_f, KMOD_LCTRL)});
    mpShell->PumpEvents();
    mpShell->Tick();
    EXPECT_FALSE(mpShell->IsFullScreen());
    EXPECT_GE(sFullScreenFrames, 2);
    EXPECT_EQ(WithoutCursor(Calls()), (Strs{"Event 1 102", "ToggleWindowed store", "ReInitializeDevice", "Event 1 102",
                                            "ToggleWindowed store", "ReInitializeDevice"}));
    EXPECT_TRUE(mRecorder.mbWindowed);

    Flush();
    const int frames = sFullScreenFrames;
    mpShell->mbStayWindowed = true;
    Push({Key(true, SDLK_f, KMOD_LCTRL)});
    mpShell->PumpEvents();
    mpShell->Tick();
    EXPECT_EQ(sFullScreenFrames, frames);
    EXPECT_EQ(WithoutCursor(Calls()), (Strs{"Event 1 102"}));
    spInFullScreen = nullptr;
}

// Each windowed frame reads the events that came before it, also where frames take longer than
// the frame tick and no wait comes between them (a slow machine, a software renderer).
TEST_F(GLShell, EventsReachWindowedFramesSlowerThanTheTick)
{
    static int sSentBefore = -1;
    static int sReachedIn = -1;
    sSentBefore = sReachedIn = -1;
    ShellEngineCalls calls = RecorderCalls();
    calls.mpLoop = []() {
        const int frame = ++spRecorder->mLoops;
        if (frame <= GameShell::kWarmUpFrames)
            return 0;
        SDL_Delay(2 * GameShell::kFrameTickMs);
        if (frame == GameShell::kWarmUpFrames + 3) {
            sSentBefore = frame + 1;
            SDL_Event key = Key(true, SDLK_a);
            SDL_PushEvent(&key);
        }
        if (frame == GameShell::kWarmUpFrames + 30)
            spRecorder->mbQuit = true;  // the run ends, whatever came of the key
        return 0;
    };
    calls.mpEvent = [](unsigned long type, long a, long, long) {
        if (type == 1 && a == 'a' && sReachedIn < 0)
            sReachedIn = spRecorder->mLoops + 1;
    };
    mpShell = std::make_unique<GameShell>(calls);
    StartQuiet();
    mpShell->Run();
    EXPECT_TRUE(mpShell->IsTerminated());
    EXPECT_EQ(sReachedIn, sSentBefore) << "a key pushed before frame " << sSentBefore;
}

void BindFramebuffer(GLenum target, GLuint framebuffer)
{
    static const auto sBind =
        reinterpret_cast<void(APIENTRY*)(GLenum, GLuint)>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    sBind(target, framebuffer);
}

SDL_Event Motion(int x, int y)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

bool Has(const Strs& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// One stay in full screen: at its third frame the pointer moves to points of the window and the
// engine places the pointer; once every expected call came (or 20 s passed) Control-F leaves.
struct PointerRound {
    GameShell* mpShell = nullptr;
    int mFrames = 0;
    int mWindow[2] = {0, 0};
    Strs mExpected;
    bool mbLeft = false;
    int mPointerAfterBand[2] = {-1, -1};  // where the pointer went after the moves into the bands
    std::chrono::steady_clock::time_point mDeadline;
};
PointerRound* spRound = nullptr;

int PointerRoundLoop()
{
    ++spRecorder->mLoops;
    PointerRound& round = *spRound;
    if (!round.mpShell->IsFullScreen())
        return 0;
    const int width = round.mWindow[0], height = round.mWindow[1];
    if (++round.mFrames == 3) {
        ShellWindowPixels(round.mpShell->GetWindow(), &round.mWindow[0], &round.mWindow[1]);
        // The 640 x 360 picture fills the window's width or height, centred: the window's middle
        // shows the picture's, its top-left corner (in a band where the window's shape differs)
        // the picture's.
        const int w = round.mWindow[0], h = round.mWindow[1];
        for (SDL_Event event : {Motion(w / 2, h / 2), Motion(0, 0)})
            SDL_PushEvent(&event);
        // The engine puts the pointer on a point of the picture: the window system's motion to
        // there comes back as that point.
        Linux_SetCursorPosition(200, 100);
        round.mExpected = {"Cursor 320 180", "Cursor 0 0", "Cursor 200 100"};
        round.mDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    } else if (round.mFrames == 4 && height * 640 > width * 360) {
        // Bands above and below: a pointer moved into the top one is put back at the picture's
        // top, one moved into the bottom one where the whole arrow shows above the bottom edge.
        SDL_Event top = Motion(width / 2, 2);
        SDL_PushEvent(&top);
        round.mExpected.push_back("Cursor 320 0");
    } else if (round.mFrames == 5 && height * 640 > width * 360) {
        SDL_Event bottom = Motion(width / 2, height - 2);
        SDL_PushEvent(&bottom);
        round.mExpected.push_back("Cursor 320 337");
    } else if (round.mFrames == 4) {
        SDL_Event corner = Motion(width - 1, height - 1);
        SDL_PushEvent(&corner);
        round.mExpected.push_back("Cursor 639 359");
    } else if (round.mFrames > 5 && !round.mbLeft) {
        bool all = true;
        for (const std::string& call : round.mExpected)
            all = all && Has(spRecorder->mCalls, call);
        if (all || std::chrono::steady_clock::now() > round.mDeadline) {
            round.mbLeft = true;
            SDL_GetMouseState(&round.mPointerAfterBand[0], &round.mPointerAfterBand[1]);
            SDL_Event leave = Key(true, SDLK_f, KMOD_LCTRL);
            SDL_PushEvent(&leave);
        }
    }
    return 0;
}

TEST_F(GLShell, FullScreenPointerPositionsAreThePicturesOnAnyWindowSize)
{
    UseFittedPicture(&PointerRoundLoop);
    PointerRound round;
    round.mpShell = mpShell.get();
    spRound = &round;
    StartQuiet();
    for (int stay = 1; stay <= 2; ++stay) {
        SCOPED_TRACE(stay);
        round = PointerRound();
        round.mpShell = mpShell.get();
        mRecorder.mbWindowed = false;
        mpShell->Tick();
        EXPECT_FALSE(mpShell->IsFullScreen());
        ASSERT_TRUE(round.mbLeft);
        for (const std::string& call : round.mExpected)
            EXPECT_TRUE(Has(mRecorder.mCalls, call))
                << call << " missing in a window of " << round.mWindow[0] << "x" << round.mWindow[1]
                << "; calls: " << ::testing::PrintToString(Calls());
        if (round.mWindow[1] * 640 > round.mWindow[0] * 360) {
            const int height = round.mWindow[0] * 360 / 640, top = (round.mWindow[1] - height) / 2;
            EXPECT_GE(round.mPointerAfterBand[1], top) << "the pointer stayed in a band";
            EXPECT_LT(round.mPointerAfterBand[1], top + height) << "the pointer stayed in a band";
        }
        // In a window again, window pixels are the picture's.
        Flush();
        Push({Motion(10, 20)});
        mpShell->PumpEvents();
        EXPECT_TRUE(Has(mRecorder.mCalls, "Cursor 10 20")) << ::testing::PrintToString(Calls());
        Flush();
    }
    spRound = nullptr;
}

// What a window shows of a picture whose size is not the window's: all of it, as large as the
// window lets it be with its shape kept, centred, black around it; the picture's top-left corner
// at the top left. The engine draws the picture into the device's back buffer and presents it, in
// the third frame in full screen or in a window.
struct PictureShown {
    GameShell* mpShell = nullptr;
    bool mbFullScreen = true;
    int mPicture[2] = {640, 360};
    int mFrames = 0;
    int mWindow[2] = {0, 0};
    std::vector<uint8_t> mPixels;  // the window as presented, RGB, bottom row first
    std::vector<uint8_t> mShot;    // the picture as a shot reads it, RGB, top row first
};
PictureShown* spShown = nullptr;

void ReadWindow(void*)
{
    PictureShown& shown = *spShown;
    ShellReadBackBuffer(shown.mPicture[0], shown.mPicture[1], shown.mShot, RenderDeviceGL_GetBackBufferFramebuffer());
    ShellWindowPixels(shown.mpShell->GetWindow(), &shown.mWindow[0], &shown.mWindow[1]);
    shown.mPixels.assign(size_t(shown.mWindow[0]) * size_t(shown.mWindow[1]) * 3, 0);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, shown.mWindow[0], shown.mWindow[1], GL_RGB, GL_UNSIGNED_BYTE, shown.mPixels.data());
    BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
}

int DrawPictureLoop()
{
    ++spRecorder->mLoops;
    PictureShown& shown = *spShown;
    if (shown.mpShell->IsFullScreen() != shown.mbFullScreen || ++shown.mFrames != 3)
        return 0;
    // As the device draws: into whatever stands for the back buffer, the scissor test on.
    const int width = shown.mPicture[0], height = shown.mPicture[1];
    BindFramebuffer(GL_FRAMEBUFFER, RenderDeviceGL_GetBackBufferFramebuffer());
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, height - height / 10, width / 10, height / 10);  // the picture's top-left tenth, blue
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderDeviceGL_SetPresentHook(&ReadWindow, nullptr);
    RenderDeviceGL_ObjC_Present();
    RenderDeviceGL_SetPresentHook(nullptr, nullptr);
    glDisable(GL_SCISSOR_TEST);
    if (shown.mbFullScreen) {
        SDL_Event leave = Key(true, SDLK_f, KMOD_LCTRL);
        SDL_PushEvent(&leave);
    }
    return 0;
}

// Where the window shows the picture lit, top row first: its rectangle, and the far edges of its
// blue top-left tenth.
struct LitPicture {
    int mLeft = 0, mRight = -1, mTop = 0, mBottom = -1;
    int mBlueRight = -1, mBlueBottom = -1;
    bool mbBlueCorner = false;  // the top-left pixel of the rectangle is blue
    int Width() const { return mRight - mLeft + 1; }
    int Height() const { return mBottom - mTop + 1; }
};

LitPicture FindLit(const PictureShown& shown)
{
    const int w = shown.mWindow[0], h = shown.mWindow[1];
    auto at = [&](int x, int yDown) { return &shown.mPixels[(size_t(h - 1 - yDown) * size_t(w) + size_t(x)) * 3]; };
    LitPicture lit;
    lit.mLeft = w;
    lit.mTop = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* pixel = at(x, y);
            if (pixel[0] > 128 || pixel[2] > 128) {
                lit.mLeft = std::min(lit.mLeft, x);
                lit.mRight = std::max(lit.mRight, x);
                lit.mTop = std::min(lit.mTop, y);
                lit.mBottom = std::max(lit.mBottom, y);
            }
            if (pixel[2] > 128) {
                lit.mBlueRight = std::max(lit.mBlueRight, x);
                lit.mBlueBottom = std::max(lit.mBlueBottom, y);
            }
        }
    }
    if (lit.mRight >= 0) {
        const uint8_t* corner = at(lit.mLeft, lit.mTop);
        lit.mbBlueCorner = corner[2] > 128 && corner[0] < 128;
    }
    return lit;
}

TEST_F(GLShell, FullScreenShowsTheWholePictureFittedAndCentred)
{
    UseFittedPicture(&DrawPictureLoop);
    mpShell->mFullScreenFrameLimit = 10;
    PictureShown shown;
    shown.mpShell = mpShell.get();
    spShown = &shown;
    StartQuiet();
    mRecorder.mbWindowed = false;
    mpShell->Tick();
    spShown = nullptr;
    ASSERT_FALSE(shown.mPixels.empty());
    const int w = shown.mWindow[0], h = shown.mWindow[1];
    const LitPicture lit = FindLit(shown);
    const int left = lit.mLeft, right = lit.mRight, top = lit.mTop, bottom = lit.mBottom;
    const int shownWidth = lit.Width(), shownHeight = lit.Height();
    SCOPED_TRACE("a window of " + std::to_string(w) + "x" + std::to_string(h) + " shows the picture at (" +
                 std::to_string(left) + ", " + std::to_string(top) + "), " + std::to_string(shownWidth) + "x" +
                 std::to_string(shownHeight));
    // It meets two opposite edges of the window and keeps its shape.
    EXPECT_TRUE((left == 0 && right == w - 1) || (top == 0 && bottom == h - 1));
    EXPECT_NEAR(double(shownWidth) / shownHeight, 640.0 / 360.0, 0.01);
    // The bands on either side are as wide as each other.
    EXPECT_LE(std::abs(left - (w - 1 - right)), 1);
    EXPECT_LE(std::abs(top - (h - 1 - bottom)), 1);
    // Its top-left tenth is at its top left, scaled with it.
    EXPECT_TRUE(lit.mbBlueCorner);
    EXPECT_NEAR(lit.mBlueRight - left + 1, shownWidth / 10.0, 2.0);
    EXPECT_NEAR(lit.mBlueBottom - top + 1, shownHeight / 10.0, 2.0);
}

// A window larger than the screen (a size stored on a larger screen, or the game's own on a small
// one) takes the largest size of the picture's shape that fits, wholly on the screen; the picture
// is drawn fitted into it, a shot still reads the picture itself, and the pointer goes both ways
// through the scale. SDL2's offscreen driver has no screen to keep to: there the window keeps the
// picture's size.
TEST_F(GLShell, AWindowLargerThanTheScreenShowsTheWholePictureOnIt)
{
    mRecorder.mStartWidth = 1600.0f;
    mRecorder.mStartHeight = 1200.0f;
    ShellEngineCalls calls = RecorderCalls();
    calls.mpLoop = &DrawPictureLoop;
    mpShell = std::make_unique<GameShell>(calls);
    PictureShown shown;
    shown.mpShell = mpShell.get();
    shown.mbFullScreen = false;
    shown.mPicture[0] = 1600;
    shown.mPicture[1] = 1200;
    spShown = &shown;
    StartQuiet();
    spShown = nullptr;
    ASSERT_EQ(shown.mShot.size(), size_t(1600 * 1200 * 3));
    // The shot is the picture: its top-left tenth blue, the rest red.
    EXPECT_EQ(shown.mShot[2], 255);
    EXPECT_EQ(shown.mShot[(size_t(119) * 1600 + 159) * 3 + 2], 255);
    EXPECT_EQ(shown.mShot[(size_t(120) * 1600 + 160) * 3], 255);
    EXPECT_EQ(shown.mShot.back(), 0);

    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(mpShell->GetWindow(), &x, &y);
    SDL_GetWindowSize(mpShell->GetWindow(), &width, &height);
    EXPECT_EQ(mpShell->mCurWinSize[0], 1600.0f);
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") {
        EXPECT_EQ(width, 1600);
        EXPECT_EQ(height, 1200);
        return;
    }
    // Without a window manager the window has no frame and the whole screen is usable.
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    const int area[4] = {usable.x, usable.y, usable.w, usable.h}, frame[4] = {0, 0, 0, 0};
    const ShellWindowPlace place = ShellPlaceWindow(1600, 1200, GameShell::kWindowX, GameShell::kWindowY, area, frame);
    ASSERT_LT(place.mWidth, 1600);
    EXPECT_EQ(std::vector<int>({x, y, width, height}),
              std::vector<int>({place.mX, place.mY, place.mWidth, place.mHeight}));
    EXPECT_GE(x, usable.x);
    EXPECT_GE(y, usable.y);
    EXPECT_LE(x + width, usable.x + usable.w);
    EXPECT_LE(y + height, usable.y + usable.h);
    // The picture fills the window, its shape kept, its top-left tenth at its top left.
    ASSERT_EQ(shown.mWindow[0], width);
    const LitPicture lit = FindLit(shown);
    EXPECT_LE(lit.mLeft + (width - 1 - lit.mRight) + lit.mTop + (height - 1 - lit.mBottom), 2);
    EXPECT_TRUE(lit.mbBlueCorner);
    EXPECT_NEAR(lit.mBlueRight - lit.mLeft + 1, lit.Width() / 10.0, 2.0);
    EXPECT_NEAR(lit.mBlueBottom - lit.mTop + 1, lit.Height() / 10.0, 2.0);

    // The window's middle is the picture's; the engine placing the pointer puts it where the
    // window shows that point, and the window system's motion to there comes back as that point.
    Push({Motion(width / 2, height / 2)});
    mpShell->PumpEvents();
    EXPECT_TRUE(Has(mRecorder.mCalls, "Cursor 800 600")) << ::testing::PrintToString(Calls());
    Linux_SetCursorPosition(200, 100);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Has(mRecorder.mCalls, "Cursor 200 100") && std::chrono::steady_clock::now() < deadline) {
        SDL_Delay(10);
        mpShell->PumpEvents();
    }
    EXPECT_TRUE(Has(mRecorder.mCalls, "Cursor 200 100")) << ::testing::PrintToString(Calls());
    Flush();
}

// A paced frame waits for its time before it reads the window system's events: a click that comes
// while it waits reaches that frame, not the one after.
TEST_F(GLShell, WhatComesWhileAFullScreenFrameWaitsReachesThatFrame)
{
    static int sPushedBefore = -1;
    static int sHandledBefore = -1;
    static GameShell* spPaced = nullptr;
    sPushedBefore = sHandledBefore = -1;
    mRecorder.mbStartWindowed = false;
    ShellEngineCalls calls = RecorderCalls();
    calls.mpEvent = [](unsigned long type, long a, long, long) {
        if (type == 1 && a == 'a' && sHandledBefore < 0)
            sHandledBefore = spRecorder->mLoops + 1;
    };
    mpShell = std::make_unique<GameShell>(calls);
    spPaced = mpShell.get();
    mpShell->mbPaced = true;
    mpShell->mpWait = [](double) {
        if (sPushedBefore < 0 && spPaced->IsFullScreen()) {
            sPushedBefore = spRecorder->mLoops + 1;
            SDL_Event key = Key(true, SDLK_a);
            SDL_PushEvent(&key);
        }
    };
    mpShell->mFullScreenFrameLimit = 5;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO) ? 0 : SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(mpShell->Start(""));
    ASSERT_GT(sPushedBefore, GameShell::kWarmUpFrames);
    EXPECT_EQ(sHandledBefore, sPushedBefore) << "the key came while frame " << sPushedBefore << " waited";
    spPaced = nullptr;
}

// The window is titled with the game's name, for the window manager's title bar and task lists.
TEST_F(GLShell, TheWindowTakesTheGamesName)
{
    ShellEngineCalls calls = RecorderCalls();
    calls.mpGetGameName = []() { return "Sample Quest"; };
    mpShell = std::make_unique<GameShell>(calls);
    StartQuiet();
    EXPECT_STREQ(SDL_GetWindowTitle(mpShell->GetWindow()), "Sample Quest");
}

// The warm-up frames handle no events, but they take quit requests: an interrupt or SIGTERM
// (SDL's quit event), a close of the window, Control-Q or -W, or the engine's own request ends the
// shell after the frame that sees it, not after the warm-up.
TEST_F(GLShell, TheWarmUpTakesQuitRequests)
{
    SDL_Event signalled = {};
    signalled.type = SDL_QUIT;
    const struct {
        const char* mName;
        std::vector<SDL_Event> mEvents;
        int mEngineQuitsAt;
        int mFrames;
    } cases[] = {
        {"an interrupt", {signalled}, 0, 1},
        {"a close", {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_CLOSE)}, 0, 1},
        {"Control-Q", {Key(true, SDLK_q, KMOD_LCTRL)}, 0, 1},
        {"Control-W after a key", {Key(true, SDLK_a), Key(true, SDLK_w, KMOD_RCTRL)}, 0, 1},
        {"the engine's own", {Key(true, SDLK_q)}, 5, 5},
    };
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO) ? 0 : SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mRecorder = Recorder();
        mRecorder.mQuitAtLoop = c.mEngineQuitsAt;
        GameShell shell(RecorderCalls());
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event event : c.mEvents)
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        EXPECT_TRUE(shell.Start(""));
        EXPECT_EQ(mRecorder.mLoops, c.mFrames);
        EXPECT_TRUE(shell.IsTerminated());
        // No event reached the engine.
        EXPECT_EQ(Calls(true), c.mEngineQuitsAt ? Strs({"Start", "Stop"}) : Strs({"Start", "RequestQuit", "Stop"}));
    }
    Flush();
}

TEST_F(GLShell, QuittingFromFullScreenKeepsThePreference)
{
    mRecorder.mbStartWindowed = false;
    // A repeated Control-Q still quits (and sends no key); it comes in the warm-up's last frame.
    ShellEngineCalls calls = RecorderCalls();
    calls.mpLoop = []() {
        if (++spRecorder->mLoops == GameShell::kWarmUpFrames) {
            SDL_Event quit = Key(true, SDLK_q, KMOD_LCTRL, 1);
            SDL_PushEvent(&quit);
        }
        return 0;
    };
    mpShell = std::make_unique<GameShell>(calls);
    mpShell->mFullScreenFrameLimit = 50;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO) ? 0 : SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(mpShell->Start(""));
    EXPECT_FALSE(mpShell->IsFullScreen());
    EXPECT_EQ(WithoutCursor(Calls()),
              (Strs{"Start", "ReInitializeDevice", "RequestQuit", "ToggleWindowed keep", "ReInitializeDevice"}));
    EXPECT_EQ(mRecorder.mLoops, GameShell::kWarmUpFrames + 1);
    EXPECT_TRUE(mRecorder.mbWindowed);
}

// An unattended run (--frames) keeps its window where the stored choice is full screen, and stores
// nothing of it: the engine's own flag made windowed without storing it, and the windowed flag the
// shell reads, which is the stored choice, still full screen at the end, never acted on.
TEST_F(GLShell, AnUnattendedRunKeepsItsWindowWithoutStoringIt)
{
    // The engine as it answers: the windowed flag is the stored choice, which only a toggle that
    // stores changes.
    static bool sStored = false;
    static bool sInEngine = false;
    sStored = sInEngine = false;
    mRecorder.mbStartWindowed = false;
    ShellEngineCalls calls = RecorderCalls();
    calls.mpGetWindowed = []() { return sStored; };
    calls.mpToggleWindowed = [](bool store) {
        Add(std::string("ToggleWindowed ") + (store ? "store" : "keep"));
        sInEngine = !sInEngine;
        if (store)
            sStored = sInEngine;
    };
    mpShell = std::make_unique<GameShell>(calls);
    mpShell->mbStayWindowed = true;
    mpShell->mFrameLimit = GameShell::kWarmUpFrames + 5;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO) ? 0 : SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(mpShell->Start(""));
    EXPECT_FALSE(mpShell->IsFullScreen());
    mpShell->Run();
    EXPECT_EQ(mRecorder.mLoops, GameShell::kWarmUpFrames + 5);
    EXPECT_EQ(WithoutCursor(Calls()), (Strs{"Start", "ToggleWindowed keep", "Stop"}));
    EXPECT_TRUE(sInEngine);
    EXPECT_FALSE(sStored);
}

// The engine's first frame draws into a drawable of the window's real size, though the window
// took that size just before (from the stored preferences): a colour cleared in the first frame
// reaches the far corner of a window larger than the one before.
TEST_F(GLShell, TheFirstFrameFillsTheWindowAtItsNewSize)
{
    static std::vector<uint8_t> sCorner;
    const int sizes[][2] = {{640, 360}, {1024, 768}, {720, 540}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        mRecorder = Recorder();
        mRecorder.mStartWidth = float(size[0]);
        mRecorder.mStartHeight = float(size[1]);
        ShellEngineCalls calls = RecorderCalls();
        calls.mpLoop = []() {
            if (spRecorder->mLoops++ == 0) {
                glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                sCorner.assign(4, 7);
                glReadPixels(int(spRecorder->mStartWidth) - 2, int(spRecorder->mStartHeight) - 2, 1, 1, GL_RGBA,
                             GL_UNSIGNED_BYTE, sCorner.data());
            }
            return 0;
        };
        GameShell shell(calls);
        ASSERT_TRUE(shell.Start(""));
        EXPECT_EQ(sCorner, (std::vector<uint8_t>{255, 0, 255, 255}));
        shell.Terminate();
    }
}

// The schedule of paced runs, on a clock handed in: frames wait for their time, a late frame
// moves the schedule instead of starting a burst, and a pacer without a period never waits.
TEST(ShellFramePacer, PacesToItsPeriod)
{
    ShellFramePacer pacer;
    EXPECT_DOUBLE_EQ(pacer.NextWait(5.0), 0.0);
    pacer.SetPeriod(0.02);
    const struct {
        double mNow;
        double mWait;
    } steps[] = {
        {1.000, 0.0},    // the first frame starts at once: due next at 1.02
        {1.005, 0.015},  // early: waits for 1.02; next due 1.04
        {1.041, 0.0},    // a little late: no wait, the schedule holds (next due 1.06)
        {1.050, 0.010},  // waits for 1.06
        {1.200, 0.0},    // far behind: the schedule starts again here (due 1.22)
        {1.201, 0.019},  // no burst of the missed frames
    };
    for (const auto& step : steps)
        EXPECT_NEAR(pacer.NextWait(step.mNow), step.mWait, 1e-9) << step.mNow;
    pacer.SetPeriod(0.0);
    EXPECT_DOUBLE_EQ(pacer.NextWait(1.202), 0.0);
}

TEST(ShellKeyTable, EveryRow)
{
    // Characters the other platform's key events carried for these keys (function keys from
    // 0xF700), ASCII for the rest; Backspace is 8 here.
    const struct {
        SDL_Keycode mKey;
        int mCharacter;
    } rows[] = {
        {SDLK_UP, 0xF700},
        {SDLK_DOWN, 0xF701},
        {SDLK_LEFT, 0xF702},
        {SDLK_RIGHT, 0xF703},
        {SDLK_F1, 0xF704},
        {SDLK_F2, 0xF705},
        {SDLK_F3, 0xF706},
        {SDLK_F4, 0xF707},
        {SDLK_F5, 0xF708},
        {SDLK_F6, 0xF709},
        {SDLK_F7, 0xF70A},
        {SDLK_F8, 0xF70B},
        {SDLK_F9, 0xF70C},
        {SDLK_F10, 0xF70D},
        {SDLK_F11, 0xF70E},
        {SDLK_F12, 0xF70F},
        {SDLK_INSERT, 0xF727},
        {SDLK_DELETE, 0xF728},
        {SDLK_HOME, 0xF729},
        {SDLK_END, 0xF72B},
        {SDLK_PAGEUP, 0xF72C},
        {SDLK_PAGEDOWN, 0xF72D},
        {SDLK_PRINTSCREEN, 0xF72E},
        {SDLK_SCROLLLOCK, 0xF72F},
        {SDLK_PAUSE, 0xF730},
        {SDLK_RETURN, 13},
        {SDLK_TAB, 9},
        {SDLK_ESCAPE, 27},
        {SDLK_BACKSPACE, 8},
        {SDLK_SPACE, 32},
        {SDLK_a, 'a'},
        {SDLK_z, 'z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_MINUS, '-'},
        {SDLK_EQUALS, '='},
        {SDLK_LEFTBRACKET, '['},
        {SDLK_BACKSLASH, '\\'},
        {SDLK_SEMICOLON, ';'},
        {SDLK_QUOTE, '\''},
        {SDLK_BACKQUOTE, '`'},
        {SDLK_COMMA, ','},
        {SDLK_PERIOD, '.'},
        {SDLK_SLASH, '/'},
        {SDLK_KP_0, '0'},
        {SDLK_KP_1, '1'},
        {SDLK_KP_5, '5'},
        {SDLK_KP_9, '9'},
        {SDLK_KP_PERIOD, '.'},
        {SDLK_KP_DIVIDE, '/'},
        {SDLK_KP_MULTIPLY, '*'},
        {SDLK_KP_MINUS, '-'},
        {SDLK_KP_PLUS, '+'},
        {SDLK_KP_EQUALS, '='},
        {SDLK_KP_ENTER, 13},
        {SDLK_CAPSLOCK, 0},
        {SDLK_LSHIFT, 0},
        {SDLK_LCTRL, 0},
        {SDLK_LGUI, 0},
        {SDLK_F13, 0},
        {SDLK_NUMLOCKCLEAR, 0},
        {SDLK_MENU, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShellKeyCharacter(row.mKey), row.mCharacter) << SDL_GetKeyName(row.mKey);

    // The key-state table: every input code of the platform's key table has a scancode.
    const struct {
        int mCode;
        SDL_Scancode mScancode;
    } states[] = {
        {8, SDL_SCANCODE_BACKSPACE}, {9, SDL_SCANCODE_TAB},       {12, SDL_SCANCODE_CLEAR},
        {13, SDL_SCANCODE_RETURN},   {20, SDL_SCANCODE_CAPSLOCK}, {27, SDL_SCANCODE_ESCAPE},
        {32, SDL_SCANCODE_SPACE},    {33, SDL_SCANCODE_PAGEUP},   {34, SDL_SCANCODE_PAGEDOWN},
        {35, SDL_SCANCODE_END},      {36, SDL_SCANCODE_HOME},     {37, SDL_SCANCODE_LEFT},
        {38, SDL_SCANCODE_UP},       {39, SDL_SCANCODE_RIGHT},    {40, SDL_SCANCODE_DOWN},
        {47, SDL_SCANCODE_HELP},     {48, SDL_SCANCODE_0},        {49, SDL_SCANCODE_1},
        {57, SDL_SCANCODE_9},        {65, SDL_SCANCODE_A},        {81, SDL_SCANCODE_Q},
        {90, SDL_SCANCODE_Z},        {96, SDL_SCANCODE_KP_0},     {97, SDL_SCANCODE_KP_1},
        {105, SDL_SCANCODE_KP_9},    {112, SDL_SCANCODE_F1},      {123, SDL_SCANCODE_F12},
        {161, SDL_SCANCODE_RSHIFT},  {163, SDL_SCANCODE_RCTRL},   {256, SDL_SCANCODE_KP_ENTER},
        {16, SDL_SCANCODE_UNKNOWN},  {160, SDL_SCANCODE_UNKNOWN}, {124, SDL_SCANCODE_UNKNOWN},
        {769, SDL_SCANCODE_UNKNOWN},
    };
    for (const auto& state : states)
        EXPECT_EQ(ShellKeyScancode(state.mCode), int(state.mScancode)) << state.mCode;
}

}  // namespace
