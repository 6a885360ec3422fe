#include "GameShell.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform_Linux.h"
#include "Platforms/Linux/RenderDeviceGL.h"
#include "ShellDisplay.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "input/Cursor.h"
#include "input/MacInput.h"
#include "lifecycle/GameEngineShell.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool sbLeftMouseDown = false;
bool sbRightMouseDown = false;
bool sbMiddleMouseDown = false;
bool sbShiftKeyDown = false;
bool sbControlKeyDown = false;
bool sbAltKeyDown = false;

const float kDefaultWidth = 800.0f;
const float kDefaultHeight = 450.0f;

// A comparison with an unordered value counts as a difference.
bool SizeDiffers(const float a[2], float width, float height) { return !(a[0] == width) || !(a[1] == height); }

struct KeyRow {
    int32_t mKeycode;
    int mCharacter;
};

// Keys whose character is not their keycode.
const KeyRow kKeyRows[] = {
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
    // The other platform sent 127 here; 8 is what the key table names Backspace.
    {SDLK_BACKSPACE, 8},
    {SDLK_KP_0, '0'},
    {SDLK_KP_1, '1'},
    {SDLK_KP_2, '2'},
    {SDLK_KP_3, '3'},
    {SDLK_KP_4, '4'},
    {SDLK_KP_5, '5'},
    {SDLK_KP_6, '6'},
    {SDLK_KP_7, '7'},
    {SDLK_KP_8, '8'},
    {SDLK_KP_9, '9'},
    {SDLK_KP_PERIOD, '.'},
    {SDLK_KP_DIVIDE, '/'},
    {SDLK_KP_MULTIPLY, '*'},
    {SDLK_KP_MINUS, '-'},
    {SDLK_KP_PLUS, '+'},
    {SDLK_KP_EQUALS, '='},
    {SDLK_KP_ENTER, 13},
};

struct ScancodeRow {
    int mInputCode;
    SDL_Scancode mScancode;
};

const ScancodeRow kScancodeRows[] = {
    {8, SDL_SCANCODE_BACKSPACE}, {9, SDL_SCANCODE_TAB},     {12, SDL_SCANCODE_CLEAR},     {13, SDL_SCANCODE_RETURN},
    {20, SDL_SCANCODE_CAPSLOCK}, {27, SDL_SCANCODE_ESCAPE}, {32, SDL_SCANCODE_SPACE},     {33, SDL_SCANCODE_PAGEUP},
    {34, SDL_SCANCODE_PAGEDOWN}, {35, SDL_SCANCODE_END},    {36, SDL_SCANCODE_HOME},      {37, SDL_SCANCODE_LEFT},
    {38, SDL_SCANCODE_UP},       {39, SDL_SCANCODE_RIGHT},  {40, SDL_SCANCODE_DOWN},      {47, SDL_SCANCODE_HELP},
    {161, SDL_SCANCODE_RSHIFT},  {163, SDL_SCANCODE_RCTRL}, {256, SDL_SCANCODE_KP_ENTER},
};

bool ShellIsKeyDown(int inputCode)
{
    switch (inputCode) {
    case 16:
        return sbShiftKeyDown;
    case 17:
        return sbControlKeyDown;
    case 18:
        return sbAltKeyDown;
    case 768:
        return sbLeftMouseDown;
    case 769:
        return sbRightMouseDown;
    case 770:
        return sbMiddleMouseDown;
    default:
        break;
    }
    const int scancode = ShellKeyScancode(inputCode);
    if (scancode == 0)
        return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state && scancode < count && state[scancode] != 0;
}

bool sbQuietAlerts = false;

void ShellAlert(const char* message, const char* title)
{
    if (sbQuietAlerts || ShellDisplayLost() ||
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", message ? message : "", nullptr) != 0)
        ConsoleBase::Log(0) << (title ? title : "") << ": " << (message ? message : "") << "\n";
}

void ShellShowSystemCursor(bool show)
{
    if (!ShellDisplayLost())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

SDL_Window* spShellWindow = nullptr;
GameShell* spShell = nullptr;

void ShellSetCursorPosition(int x, int y)
{
    if (spShell)
        spShell->WarpPointer(x, y);
    else if (spShellWindow)
        SDL_WarpMouseInWindow(spShellWindow, x, y);
}

// The scripts' name for the game, else its user folder's (the game folder's name).
const char* ShellGameName()
{
    static std::string sName;
    sName = GameEngine::GetFriendlyGameName();
    if (sName.empty()) {
        if (Platform_Linux* platform = dynamic_cast<Platform_Linux*>(Platform::smInstance)) {
            std::string folder = platform->GetUserFolderPath().c_str();
            while (!folder.empty() && folder.back() == '/')
                folder.pop_back();
            sName = folder.substr(folder.rfind('/') + 1);
        }
    }
    return sName.c_str();
}

void ShellCursorReach(float* right, float* down)
{
    *right = *down = 0.0f;
    if (const Cursor* cursor = Cursor::GetCursor(0)) {
        float x = 0.0f, y = 0.0f;
        cursor->GetOffset(x, y);
        // Drawn from the offset right of and above the pointer, the size square.
        *right = x + cursor->GetSize();
        *down = cursor->GetSize() - y;
    }
}

void ShellTerminate()
{
    if (spShell)
        spShell->Terminate();
}

bool CommandHeld(const SDL_Event& event) { return (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0; }

// Control-Q or Control-W (Command on a keyboard that has it): the keys that ask the game to quit.
bool QuitKey(const SDL_Event& event)
{
    const int character = ShellKeyCharacter(event.key.keysym.sym);
    return CommandHeld(event) && (character == 'q' || character == 'w');
}

// Control-F: full screen left, or entered from a window.
bool FullScreenKey(const SDL_Event& event)
{
    const int character = ShellKeyCharacter(event.key.keysym.sym);
    return CommandHeld(event) && (character == 'f' || character == 'F');
}

}  // namespace

bool Apple_LeftMouseDown() { return sbLeftMouseDown; }
bool Apple_RightMouseDown() { return sbRightMouseDown; }
bool Apple_MiddleMouseDown() { return sbMiddleMouseDown; }
bool Apple_ShiftKeyDown() { return sbShiftKeyDown; }
bool Apple_ControlKeyDown() { return sbControlKeyDown; }
bool Apple_AltKeyDown() { return sbAltKeyDown; }

ShellEngineCalls Shell_EngineCalls()
{
    ShellEngineCalls calls;
    calls.mpStart = &GameEngine_Start;
    calls.mpLoop = &GameEngine_Loop;
    calls.mpEvent = &GameEngine_Event;
    calls.mpStop = &GameEngine_Stop;
    calls.mpSuspendGameLoop = &GameEngine_SuspendGameLoop;
    calls.mpRequestQuit = &GameEngine_RequestQuit;
    calls.mpRequestedQuit = &GameEngine_RequestedQuit;
    calls.mpGetWindowed = &GameEngine_GetWindowed;
    calls.mpToggleWindowed = &GameEngine_ToggleWindowed;
    calls.mpGetWindowSize = &GameEngine_GetWindowSize;
    calls.mpGetFullScreenSize = &GameEngine_GetFullScreenSize;
    calls.mpReInitializeDevice = &GameEngine_ReInitializeDevice;
    calls.mpSetCursorPosition = &MacInput::SetCursorPosition;
    calls.mpGetGameName = &ShellGameName;
    calls.mpGetCursorReach = &ShellCursorReach;
    return calls;
}

int ShellKeyCharacter(int32_t keycode)
{
    for (const KeyRow& row : kKeyRows) {
        if (row.mKeycode == keycode)
            return row.mCharacter;
    }
    // Printable keys: SDL's keycode is the unshifted character.
    if (keycode >= 32 && keycode <= 126)
        return keycode;
    return 0;
}

int ShellKeyScancode(int inputCode)
{
    if (inputCode >= 'A' && inputCode <= 'Z')
        return SDL_SCANCODE_A + (inputCode - 'A');
    if (inputCode == '0')
        return SDL_SCANCODE_0;
    if (inputCode >= '1' && inputCode <= '9')
        return SDL_SCANCODE_1 + (inputCode - '1');
    if (inputCode == 96)
        return SDL_SCANCODE_KP_0;
    if (inputCode >= 97 && inputCode <= 105)
        return SDL_SCANCODE_KP_1 + (inputCode - 97);
    if (inputCode >= 112 && inputCode <= 123)
        return SDL_SCANCODE_F1 + (inputCode - 112);
    for (const ScancodeRow& row : kScancodeRows) {
        if (row.mInputCode == inputCode)
            return row.mScancode;
    }
    return 0;
}

// --- pacing ----------------------------------------------------------------------------------------

void ShellFramePacer::SetPeriod(double seconds)
{
    mPeriod = seconds > 0.0 ? seconds : 0.0;
    mbStarted = false;
}

double ShellFramePacer::NextWait(double now)
{
    if (!(mPeriod > 0.0))
        return 0.0;
    if (!mbStarted || now > mDue + mPeriod) {
        // The first frame, or one that starts more than a period late: the schedule starts here.
        mbStarted = true;
        mDue = now + mPeriod;
        return 0.0;
    }
    const double wait = mDue > now ? mDue - now : 0.0;
    mDue += mPeriod;
    return wait;
}

// --- the shell -----------------------------------------------------------------------------------

SDL_Window* GameShell::spWindow = nullptr;
SDL_GLContext GameShell::spContext = nullptr;
int GameShell::smOffscreenSurface[2] = {0, 0};

GameShell::GameShell(const ShellEngineCalls& calls)
    : mCurWinSize{0.0f, 0.0f}, mCurFSSize{0.0f, 0.0f}, mOldSwapInterval(0), mNewSwapInterval(1),
      mFullScreenFrameLimit(0), mFrameLimit(0), mbStayWindowed(false), mbPaced(false), mpWait(nullptr), mFramesRun(0),
      mpFrameHook(nullptr), mpFrameHookUser(nullptr), mCalls(calls), mbInitialized(false), mbFullScreen(false),
      mbAppQuitting(false), mbTerminated(false), mbFrameWaited(false),
      mbWindowPlaceDue(false), mFrame{0, 0, 0, 0}, mMeasuredFrame{0, 0, 0, 0}, mMeasuredAt{0, 0, 0, 0},
      mbMeasuredShown(false), mbWindowFitted(false), mbFullScreenAsked(false), mbEngineHasBeenStarted(false)
{
    spShell = this;
}

void GameShell::SetQuietAlerts(bool quiet) { sbQuietAlerts = quiet; }

int GameShell::DisplayRate(SDL_Window* window)
{
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode = {};
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

GameShell::~GameShell()
{
    if (spShell == this)
        spShell = nullptr;
}

bool GameShell::OpenWindow()
{
    if (spWindow)
        return true;
    // The click that focuses the window reaches the game like any other: a player's click is never
    // lost (SDL would drop every click it reads within 10 ms of a focus change, which on a loaded
    // machine catches clicks on a window that already had the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ConsoleBase::Log(0) << "GameShell: no video: " << SDL_GetError() << "\n";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    spWindow = SDL_CreateWindow("", kWindowX, kWindowY, int(kDefaultWidth), int(kDefaultHeight),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!spWindow) {
        ConsoleBase::Log(0) << ShellNoWindowLine(SDL_GetError()) << "\n";
        return false;
    }
    ShellWatchWindowDisplay(spWindow);
    spContext = SDL_GL_CreateContext(spWindow);
    if (!spContext) {
        ConsoleBase::Log(0) << "GameShell: no OpenGL context: " << SDL_GetError() << "\n";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0) {
        smOffscreenSurface[0] = int(kDefaultWidth);
        smOffscreenSurface[1] = int(kDefaultHeight);
    }
    return true;
}

// SDL2's offscreen driver draws into an EGL pbuffer made once with the window: a window resized
// later keeps drawing into a pbuffer of its first size, with the picture at its lower left. The
// pbuffer is kept no larger than the game has asked for, since a software rasteriser fills every
// pixel of it at each clear; when the game asks for more, a window of the larger size takes over
// and the context moves to it (its pbuffer has the same configuration), keeping every GL object.
bool GameShell::CoverOffscreenSize(int width, int height)
{
    if (smOffscreenSurface[0] == 0 || (width <= smOffscreenSurface[0] && height <= smOffscreenSurface[1]))
        return true;
    const int w = std::max(width, smOffscreenSurface[0]);
    const int h = std::max(height, smOffscreenSurface[1]);
    SDL_Window* larger =
        SDL_CreateWindow(SDL_GetWindowTitle(spWindow), kWindowX, kWindowY, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!larger || SDL_GL_MakeCurrent(larger, spContext) != 0) {
        ConsoleBase::Log(0) << "GameShell: no drawing surface of " << w << "x" << h << ": " << SDL_GetError() << "\n";
        if (larger)
            SDL_DestroyWindow(larger);
        SDL_GL_MakeCurrent(spWindow, spContext);
        return false;
    }
    if (SDL_GetWindowFlags(spWindow) & SDL_WINDOW_SHOWN)
        SDL_ShowWindow(larger);
    if (spShellWindow == spWindow)
        spShellWindow = larger;
    SDL_DestroyWindow(spWindow);
    spWindow = larger;
    smOffscreenSurface[0] = w;
    smOffscreenSurface[1] = h;
    return true;
}

bool GameShell::Start(const char* commandLine)
{
    if (!OpenWindow())
        return false;
    spShellWindow = spWindow;
    SDL_ShowCursor(SDL_DISABLE);
    LinuxPlatformCalls platform = Linux_GetPlatformCalls();
    platform.mpIsKeyDown = &ShellIsKeyDown;
    platform.mpAlert = &ShellAlert;
    platform.mpShowSystemCursor = &ShellShowSystemCursor;
    platform.mpSetCursorPosition = &ShellSetCursorPosition;
    platform.mpTerminate = &ShellTerminate;
    Linux_SetPlatformCalls(platform);

    mbInitialized = false;
    mbFullScreen = false;
    mCurFSSize[0] = mCurFSSize[1] = 0.0f;
    if (mbEngineHasBeenStarted)
        return true;
    mbAppQuitting = false;
    mbEngineHasBeenStarted = true;

    float width = 0.0f, height = 0.0f;
    bool windowed = true;
    if (!mCalls.mpStart(commandLine ? commandLine : "", &width, &height, &windowed)) {
        Terminate();
        return false;
    }
    // The launcher's toolkit, which ran in the start, sets Xlib's handlers of its own.
    ShellWatchWindowDisplay(spWindow);
    if (EndIfDisplayLost())
        return true;
    TitleWindow();
    if (!windowed && mbStayWindowed) {
        // The engine made windowed without storing it: the player's choice stays for the next start.
        mCalls.mpToggleWindowed(false);
        windowed = true;
    }
    if (!(width > 0.0f))
        width = kDefaultWidth;
    if (!(height > 0.0f))
        height = kDefaultHeight;
    SetGLWinSize(width, height);
    SDL_SetWindowPosition(spWindow, kWindowX, kWindowY);
    KeepWindowOnDisplay();
    SDL_ShowWindow(spWindow);
    SDL_ShowCursor(SDL_DISABLE);
    PresentAtWindowSize();
    mPacer.SetPeriod(mbPaced ? 1.0 / DisplayRate(spWindow) : 0.0);
    for (int i = 0; i < kWarmUpFrames && !mbTerminated && !FrameLimitReached(); ++i) {
        TakeQuitRequests();
        if (EndIfDisplayLost())
            return true;
        PrepareWindowedFrame();
        EngineUpdate();
        // As a frame tick does: the frame that sees a quit request is the last.
        if (mCalls.mpRequestedQuit()) {
            Terminate();
            return true;
        }
    }
    TitleWindow();  // the boot script may have named the game
    SDL_RaiseWindow(spWindow);
    if (!windowed) {
        mbFullScreen = true;
        mCalls.mpReInitializeDevice();
        DoGLFullScreen();
    }
    mbInitialized = true;
    return true;
}

// The window system applies a new window size when it gets to it, and the driver gives the
// drawable its new size at a present: one black frame presented before the engine's first makes
// that first frame fill the whole window.
void GameShell::PresentAtWindowSize()
{
    SDL_GL_MakeCurrent(spWindow, spContext);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(spWindow);
}

void GameShell::WaitForFrame()
{
    mbFrameWaited = true;
    if (!mbPaced || !(mPacer.GetPeriod() > 0.0))
        return;
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double wait = mPacer.NextWait(now);
    if (wait > 0.0 && mpWait)
        mpWait(wait);
    else if (wait > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void GameShell::EngineUpdate()
{
    if (!mbFrameWaited)
        WaitForFrame();
    mbFrameWaited = false;
    SDL_GL_MakeCurrent(spWindow, spContext);
    RenderDeviceGL_ObjC_SetCurrentContext(spWindow);
    const int frame = ++mFramesRun;
    if (mpFrameHook)
        mpFrameHook(mpFrameHookUser, frame, false);
    mCalls.mpLoop();
    if (mpFrameHook)
        mpFrameHook(mpFrameHookUser, frame, true);
}

void GameShell::TitleWindow()
{
    const char* name = mCalls.mpGetGameName ? mCalls.mpGetGameName() : nullptr;
    if (spWindow && name && *name && std::strcmp(SDL_GetWindowTitle(spWindow), name) != 0)
        SDL_SetWindowTitle(spWindow, name);
}

void GameShell::PlacePicture(int pictureWidth, int pictureHeight)
{
    int width = 0, height = 0;
    ShellWindowPixels(spWindow, &width, &height);
    mPicturePlace = ShellPicturePlace(pictureWidth, pictureHeight, width, height);
    const ShellPicturePlace& place = mPicturePlace;
    const int rectangle[4] = {place.GetLeft(), place.GetBottomUp(), place.GetWidth(), place.GetHeight()};
    SDL_GL_MakeCurrent(spWindow, spContext);
    // Else drawn straight into the window: from its bottom-left corner, OpenGL's origin.
    if (place.IsWholeWindow() || !RenderDeviceGL_FitPicture(pictureWidth, pictureHeight, rectangle))
        UnplacePicture();
}

void GameShell::UnplacePicture()
{
    SDL_GL_MakeCurrent(spWindow, spContext);
    RenderDeviceGL_UnfitPicture();
    mPicturePlace = ShellPicturePlace();
}

void GameShell::WindowToPicture(float& x, float& y)
{
    const bool inBand = mPicturePlace.IsInBand(x, y);
    float reach[2] = {0.0f, 0.0f};
    if (inBand && mCalls.mpGetCursorReach)
        mCalls.mpGetCursorReach(&reach[0], &reach[1]);
    mPicturePlace.WindowToPicture(x, y, reach[0], reach[1]);
    // The pointer goes no further than the picture, where the game's arrow is drawn under it.
    if (inBand)
        WarpPointer(int(x), int(y));
}

void GameShell::GetPictureSize(int* width, int* height) const
{
    const float* size = mbFullScreen ? mCurFSSize : mCurWinSize;
    *width = int(size[0]);
    *height = int(size[1]);
}

void GameShell::WarpPointer(int x, int y)
{
    if (!spShellWindow || ShellDisplayLost())
        return;
    mPicturePlace.PictureToWindow(x, y);
    SDL_WarpMouseInWindow(spShellWindow, x, y);
}

void GameShell::PrepareWindowedFrame()
{
    KeepWindowOnDisplay();
    if (mbWindowFitted)
        PlacePicture(int(mCurWinSize[0]), int(mCurWinSize[1]));
}

void GameShell::KeepWindowOnDisplay()
{
    // SDL2's offscreen driver has no screen to keep to.
    if (!spWindow || smOffscreenSurface[0] != 0 || ShellDisplayLost())
        return;
    int frame[4] = {0, 0, 0, 0};
    ReadWindowFrame(frame);
    if (!mbWindowPlaceDue && std::equal(frame, frame + 4, mFrame))
        return;
    mbWindowPlaceDue = false;
    std::copy(frame, frame + 4, mFrame);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(spWindow), 0), &usable) != 0)
        return;
    const int area[4] = {usable.x, usable.y, usable.w, usable.h};
    const int picture[2] = {int(mCurWinSize[0]), int(mCurWinSize[1])};
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(spWindow, &x, &y);
    SDL_GetWindowSize(spWindow, &width, &height);
    const ShellWindowPlace place = ShellPlaceWindow(picture[0], picture[1], x, y, area, frame);
    if (place.mWidth != width || place.mHeight != height)
        SDL_SetWindowSize(spWindow, place.mWidth, place.mHeight);
    if (place.mX != x || place.mY != y)
        SDL_SetWindowPosition(spWindow, place.mX, place.mY);
    mbWindowFitted = place.mWidth != picture[0] || place.mHeight != picture[1];
    if (!mbWindowFitted)
        UnplacePicture();
}

void GameShell::ReadWindowFrame(int frame[4])
{
    // The window manager tells its frame once it has framed the window, after the window shows.
    if (SDL_GetWindowBordersSize(spWindow, &frame[0], &frame[1], &frame[2], &frame[3]) != 0)
        std::fill(frame, frame + 4, 0);
    if (std::any_of(frame, frame + 4, [](int side) { return side != 0; }))
        return;
    // A manager that tells none (i3) still frames the window: it has framed it by the time the
    // window shows, and moves the window into its frame as it places or sizes the frame. So the
    // frame is measured again once the window has shown, moved or changed size, or the shell sized
    // or showed it.
    const bool shown = (SDL_GetWindowFlags(spWindow) & SDL_WINDOW_SHOWN) != 0;
    int at[4] = {0, 0, 0, 0};
    SDL_GetWindowPosition(spWindow, &at[0], &at[1]);
    SDL_GetWindowSize(spWindow, &at[2], &at[3]);
    if (mbWindowPlaceDue || shown != mbMeasuredShown || !std::equal(at, at + 4, mMeasuredAt)) {
        mbMeasuredShown = shown;
        std::copy(at, at + 4, mMeasuredAt);
        std::fill(mMeasuredFrame, mMeasuredFrame + 4, 0);
        ShellMeasureWindowFrame(spWindow, mMeasuredFrame);
    }
    std::copy(mMeasuredFrame, mMeasuredFrame + 4, frame);
}

bool GameShell::EndIfDisplayLost()
{
    if (!ShellDisplayLost())
        return false;
    if (!mbTerminated) {
        mCalls.mpRequestQuit();
        Terminate();
    }
    return true;
}

void GameShell::SetGLWinSize(float width, float height)
{
    mCurWinSize[0] = width;
    mCurWinSize[1] = height;
    if (spWindow) {
        CoverOffscreenSize(int(width), int(height));
        SDL_SetWindowSize(spWindow, int(width), int(height));
        mbWindowPlaceDue = true;
    }
}

void GameShell::Tick()
{
    if (mbFullScreen || !mbInitialized || mbTerminated || EndIfDisplayLost())
        return;
    SDL_GL_MakeCurrent(spWindow, spContext);
    if (!mCalls.mpRequestedQuit()) {
        float width = 0.0f, height = 0.0f;
        mCalls.mpGetWindowSize(&width, &height);
        if (SizeDiffers(mCurWinSize, width, height)) {
            SetGLWinSize(width, height);
            RenderDeviceGL_ObjC_SetContextReady(true);
        }
    }
    PrepareWindowedFrame();
    EngineUpdate();
    if (EndIfDisplayLost())
        return;
    if (mCalls.mpRequestedQuit()) {
        Terminate();
        return;
    }
    // The engine's windowed flag is the stored choice, which a run that keeps its window leaves be.
    if (!mbStayWindowed && (!mCalls.mpGetWindowed() || mbFullScreenAsked))
        GoFullScreen();
}

void GameShell::GoFullScreen()
{
    mbFullScreenAsked = false;
    if (mbFullScreen)
        return;
    if (mCalls.mpGetWindowed())
        mCalls.mpToggleWindowed(true);
    mCalls.mpReInitializeDevice();
    DoGLFullScreen();
}

void GameShell::DoGLFullScreen()
{
    mbFullScreen = true;
    mCalls.mpGetFullScreenSize(&mCurFSSize[0], &mCurFSSize[1]);
    SwitchFullScreenResolution(mCurFSSize[0], mCurFSSize[1]);
    FullScreenMessageLoop();
    ExitGLFullScreen();
    EndIfDisplayLost();
}

void GameShell::SwitchFullScreenResolution(float width, float height)
{
    SDL_DisplayMode wanted = {};
    wanted.w = int(width > 0.0f ? width : 0.0f);
    wanted.h = int(height > 0.0f ? height : 0.0f);
    wanted.format = SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest = {};
    const int display = std::max(SDL_GetWindowDisplayIndex(spWindow), 0);
    uint32_t flags = SDL_WINDOW_FULLSCREEN;
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest)) {
        CoverOffscreenSize(closest.w, closest.h);
        SDL_SetWindowDisplayMode(spWindow, &closest);
    } else {
        // No mode that large (a laptop's panel, a small screen): the window covers the screen as
        // the desktop has it, and the picture is fitted into it.
        if (SDL_GetDesktopDisplayMode(display, &closest) == 0)
            CoverOffscreenSize(closest.w, closest.h);
        flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    PrepareGLFullScreen(flags);
}

bool GameShell::PrepareGLFullScreen(uint32_t flags)
{
    SDL_ShowCursor(SDL_DISABLE);
    // The full-screen window keeps its context: no second context to share objects with.
    SDL_GL_MakeCurrent(spWindow, spContext);
    RenderDeviceGL_ObjC_SetCurrentContext(spWindow);
    if (SDL_SetWindowFullscreen(spWindow, flags) != 0) {
        ConsoleBase::Log(0) << "Failed to create fullScreenContext\n";
        return false;
    }
    mOldSwapInterval = SDL_GL_GetSwapInterval();
    mNewSwapInterval = 1;
    SDL_GL_SetSwapInterval(mNewSwapInterval);
    return true;
}

void GameShell::FullScreenMessageLoop()
{
    for (int frames = 0;; ++frames) {
        // The frame's time first, then its events: what comes while it waits reaches this frame.
        WaitForFrame();
        if (ShellDisplayLost())
            break;
        float width = 0.0f, height = 0.0f;
        mCalls.mpGetFullScreenSize(&width, &height);
        if (SizeDiffers(mCurFSSize, width, height)) {
            mCurFSSize[0] = width;
            mCurFSSize[1] = height;
            SwitchFullScreenResolution(width, height);
            RenderDeviceGL_ObjC_SetContextReady(true);
        }
        // The window system may still be resizing the window: its size is read again each frame.
        PlacePicture(int(mCurFSSize[0]), int(mCurFSSize[1]));
        bool keepGoing = true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            HandleEvent(event);
            if (event.type == SDL_KEYDOWN && FullScreenKey(event))
                keepGoing = false;
        }
        if (ShellDisplayLost())
            break;
        const bool mayContinue = !mCalls.mpGetWindowed() && keepGoing;
        if (mCalls.mpRequestedQuit()) {
            SwitchFullScreenResolution(800.0f, 600.0f);
            mbAppQuitting = true;
            EngineUpdate();
            return;
        }
        EngineUpdate();
        if (!mayContinue || (mFullScreenFrameLimit > 0 && frames + 1 >= mFullScreenFrameLimit) || FrameLimitReached())
            return;
    }
    // The display is gone: no frame is drawn into it, and the engine leaves full screen as when
    // quitting.
    mbAppQuitting = true;
}

void GameShell::ExitGLFullScreen()
{
    UnplacePicture();
    const bool lost = ShellDisplayLost();
    if (!lost) {
        for (int i = 0; i < 2; ++i) {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(spWindow);
        }
        SDL_GL_SetSwapInterval(mOldSwapInterval);
        SDL_SetWindowFullscreen(spWindow, 0);
        mbWindowPlaceDue = true;
    }
    if (mbAppQuitting)
        mCalls.mpToggleWindowed(false);
    else if (!mCalls.mpGetWindowed())
        mCalls.mpToggleWindowed(true);
    mbFullScreen = false;
    if (!lost)
        mCalls.mpReInitializeDevice();
}

void GameShell::FlagsChanged(bool shift, bool control, bool alt)
{
    const bool now[3] = {shift, control, alt};
    bool* stored[3] = {&sbShiftKeyDown, &sbControlKeyDown, &sbAltKeyDown};
    for (int i = 0; i < 3; ++i) {
        if (*stored[i] && !now[i])
            mCalls.mpEvent(2, 16 + i, 0, 0);
        else if (!*stored[i] && now[i])
            mCalls.mpEvent(1, 16 + i, 0, 0);
    }
    for (int i = 0; i < 3; ++i)
        *stored[i] = now[i];
}

void GameShell::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            sbLeftMouseDown = down;
            mCalls.mpEvent(down ? (event.button.clicks < 2 ? 3 : 7) : 4, 0, 0, 0);
            break;
        case SDL_BUTTON_RIGHT:
            sbRightMouseDown = down;
            mCalls.mpEvent(down ? 3 : 4, 1, 0, 0);
            break;
        case SDL_BUTTON_MIDDLE:
            sbMiddleMouseDown = down;
            mCalls.mpEvent(down ? 3 : 4, 2, 0, 0);
            break;
        default:
            break;  // the X buttons send nothing
        }
        return;
    }
    case SDL_MOUSEMOTION: {
        float x = float(event.motion.x), y = float(event.motion.y);
        WindowToPicture(x, y);
        mCalls.mpSetCursorPosition(x, y, false);
        return;
    }
    case SDL_MOUSEWHEEL: {
        const int amount = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        mCalls.mpEvent(6, amount, 0, 0);
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode key = event.key.keysym.sym;
        const Uint16 mod = event.key.keysym.mod;
        bool shift = (mod & KMOD_SHIFT) != 0, control = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
        // The key's own state wins over the modifier mask, which not every source updates.
        if (key == SDLK_LSHIFT || key == SDLK_RSHIFT)
            shift = down || (mod & (key == SDLK_LSHIFT ? KMOD_RSHIFT : KMOD_LSHIFT)) != 0;
        else if (key == SDLK_LCTRL || key == SDLK_RCTRL)
            control = down || (mod & (key == SDLK_LCTRL ? KMOD_RCTRL : KMOD_LCTRL)) != 0;
        else if (key == SDLK_LALT || key == SDLK_RALT)
            alt = down || (mod & (key == SDLK_LALT ? KMOD_RALT : KMOD_LALT)) != 0;
        else {
            const int character = ShellKeyCharacter(key);
            if (character != 0 && !(down && event.key.repeat))
                mCalls.mpEvent(down ? 1 : 2, character, mod, 0);
            if (down && QuitKey(event))
                mCalls.mpRequestQuit();
            else if (down && FullScreenKey(event) && !mbFullScreen && !mbStayWindowed && !event.key.repeat)
                mbFullScreenAsked = true;
            return;
        }
        FlagsChanged(shift, control, alt);
        return;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            mCalls.mpRequestQuit();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            mCalls.mpSuspendGameLoop(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            mCalls.mpSuspendGameLoop(false);
            break;
        case SDL_WINDOWEVENT_ENTER:
            SDL_ShowCursor(SDL_DISABLE);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            SDL_ShowCursor(SDL_ENABLE);
            break;
        default:
            break;
        }
        return;
    case SDL_QUIT:
        mCalls.mpRequestQuit();
        return;
    default:
        return;
    }
}

void GameShell::TakeQuitRequests()
{
    SDL_PumpEvents();
    // An interrupt or SIGTERM (SDL's quit event) is taken; a close of the window or Control-Q or -W
    // is looked at and left in the queue with the rest, which the frames after the warm-up get.
    SDL_Event events[16];
    if (SDL_PeepEvents(events, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) {
        mCalls.mpRequestQuit();
        return;
    }
    int count = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) {
            mCalls.mpRequestQuit();
            return;
        }
    }
    count = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < count; ++i) {
        if (QuitKey(events[i])) {
            mCalls.mpRequestQuit();
            return;
        }
    }
}

void GameShell::PumpEvents()
{
    SDL_Event event;
    while (!mbTerminated && SDL_PollEvent(&event))
        HandleEvent(event);
}

void GameShell::Run()
{
    if (mFrameLimit > 0) {
        while (!mbTerminated) {
            if (FrameLimitReached()) {
                Terminate();
                return;
            }
            PumpEvents();
            Tick();
        }
        return;
    }
    Uint64 next = SDL_GetTicks64() + kFrameTickMs;
    while (!mbTerminated) {
        const Uint64 now = SDL_GetTicks64();
        SDL_Event event;
        if (now < next && SDL_WaitEventTimeout(&event, int(next - now))) {
            HandleEvent(event);
            PumpEvents();
            EndIfDisplayLost();
            continue;
        }
        if (SDL_GetTicks64() >= next) {
            next += kFrameTickMs;
            if (next < SDL_GetTicks64())
                next = SDL_GetTicks64() + kFrameTickMs;
            // What came since the last frame reaches this one, also where frames take longer than
            // the tick and no wait comes between them.
            PumpEvents();
            Tick();
        }
    }
}

void GameShell::Terminate()
{
    if (mbTerminated)
        return;
    mbTerminated = true;
    if (ShellDisplayLost()) {
        RenderDeviceGL_ObjC_SetCurrentContext(nullptr);  // nothing more is presented
    } else {
        SDL_ShowCursor(SDL_ENABLE);
        if (spWindow)
            SDL_HideWindow(spWindow);
    }
    mCalls.mpStop();
}
