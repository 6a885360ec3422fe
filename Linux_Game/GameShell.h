#pragma once
// The application shell: the program's one window (SDL2, an OpenGL compatibility context with
// 24-bit colour and depth), its frame tick, full screen, and the translation of window events
// into the engine's window events. It reaches the engine only through the flat GameEngine_*
// functions (and the cursor keeper's SetCursorPosition and the game's name), called through one
// table that tests replace with a recorder. Main thread only.
//
// Full screen asks the display for a mode of the game's full-screen size, else the closest larger
// one. Where the display has none that large, the window covers the screen at the desktop's size.
// Where the window then differs from the picture, the engine still draws the picture at the game's
// size, into a frame buffer of its own, which each present scales into the window to fit, centred
// between black bands (ShellPicturePlace): the pointer's positions reach the engine in the
// picture's pixels, a pointer in the bands is put back on the picture at its edge (right of or
// below the picture, as far inside as the game's arrow reaches, so the arrow shows whole), and
// the engine placing the pointer puts it where the picture shows that point.
//
// In a window, the window keeps to its display: where the window of the picture's size with the
// frame the window manager adds (as it publishes it, else measured) does not fit the display's
// usable area, it takes the largest size of the picture's shape that does, wholly inside it, and the
// picture is fitted into it as in full screen. The engine's window size (and the stored preference)
// stay the picture's.
//
// Window events sent (GameEngine_Event(type, a, b, c)): 1 key down and 2 key up with the key's
// character (ShellKeyCharacter), 3 button down and 4 button up (0 left, 1 right, 2 middle),
// 6 wheel with the vertical amount, 7 a left double click. Shift, Control and Alt are sent as
// the key codes 16, 17 and 18 when their state changes. Control (or the system key) with Q or W
// asks to quit; with F it leaves full screen, and in a window it enters full screen with the
// preference stored, as a first start does.
//
// A display lost under the game (ShellDisplay.h) ends it as a quit does, without touching the
// display again: the engine asked to quit and stopped, no frame drawn into the lost window.

#include "ShellPicturePlace.h"

#include <cstdint>

struct SDL_Window;
union SDL_Event;
typedef void* SDL_GLContext;

// The schedule of a paced run: one frame per period, each due a period after the one before. A
// frame that starts late moves the schedule to its own start instead of running the frames it
// missed back to back. Times in seconds on any steady clock.
class ShellFramePacer {
public:
    // 0 (or less): no pacing.
    void SetPeriod(double seconds);
    double GetPeriod() const { return mPeriod; }
    // The wait before the frame that would start at `now`; books that frame as starting once the
    // wait is over.
    double NextWait(double now);

private:
    double mPeriod = 0.0;
    double mDue = 0.0;
    bool mbStarted = false;
};

// The engine as the shell sees it.
struct ShellEngineCalls {
    bool (*mpStart)(const char* commandLine, float* width, float* height, bool* windowed);
    int (*mpLoop)();
    void (*mpEvent)(unsigned long type, long a, long b, long c);
    int (*mpStop)();
    void (*mpSuspendGameLoop)(bool suspend);
    void (*mpRequestQuit)();
    bool (*mpRequestedQuit)();
    bool (*mpGetWindowed)();
    void (*mpToggleWindowed)(bool store);
    void (*mpGetWindowSize)(float* width, float* height);
    void (*mpGetFullScreenSize)(float* width, float* height);
    void (*mpReInitializeDevice)();
    void (*mpSetCursorPosition)(float x, float y, bool moveSystemCursor);
    // The game's name for the window's title; null or an empty name: none.
    const char* (*mpGetGameName)() = nullptr;
    // How far right of and below the pointer the game's arrow is drawn, in the picture's pixels;
    // null: nowhere.
    void (*mpGetCursorReach)(float* right, float* down) = nullptr;
};

// The engine's own functions; the game's name is the one the scripts gave it
// (GameEngine::GetFriendlyGameName), else the name of its user folder (the game folder's); the
// arrow's reach is cursor 0's offset and size.
ShellEngineCalls Shell_EngineCalls();

// The window's size in pixels as the window system has it: on X11 the server's, since SDL takes
// the full-screen mode's size for the window's even where nothing resized the window (an X server
// without a window manager keeps it as it was). Zeros without a window.
void ShellWindowPixels(SDL_Window* window, int* width, int* height);
// The frame a window manager put around the window, for a manager that does not publish it
// (_NET_FRAME_EXTENTS): the window's place inside its top-level ancestor, the window just below the
// root that the manager made the window's parent (top, left, bottom, right, the ancestor's border
// included). False, the frame untouched, where the window has no such ancestor (no window manager,
// or none has framed it yet) and off X11.
bool ShellMeasureWindowFrame(SDL_Window* window, int frame[4]);

// The character a key sends: the function-key characters from 0xF700 (arrows, F1 to F12,
// Insert, forward Delete, Home, End, Page Up and Down, Print Screen, Scroll Lock, Pause), ASCII
// for printable keys, Return, Tab and Escape, 8 for Backspace, keypad keys as the characters
// they type (keypad Enter as Return); 0 for a key without an entry (nothing is sent).
int ShellKeyCharacter(int32_t sdlKeycode);
// The SDL scancode whose state answers an input code of the platform's key table; 0 for none.
int ShellKeyScancode(int inputCode);

// The six flags the platform's key query reads.
bool Apple_LeftMouseDown();
bool Apple_RightMouseDown();
bool Apple_MiddleMouseDown();
bool Apple_ShiftKeyDown();
bool Apple_ControlKeyDown();
bool Apple_AltKeyDown();

class GameShell {
public:
    static constexpr int kFrameTickMs = 17;
    static constexpr int kWarmUpFrames = 200;
    static constexpr int kWindowX = 100;
    static constexpr int kWindowY = 100;

    explicit GameShell(const ShellEngineCalls& calls);
    ~GameShell();
    GameShell(const GameShell&) = delete;
    GameShell& operator=(const GameShell&) = delete;

    // Opens the window (once per process; it is kept), fills the platform's window calls, starts
    // the engine and runs the warm-up frames (and full screen when the engine asks for it); a quit
    // requested in the warm-up ends it after that frame, the shell terminated. False when the
    // engine does not start (the shell has then terminated).
    bool Start(const char* commandLine);
    // Until the shell terminates: events as they come, one frame per tick.
    void Run();
    // One frame tick (the windowed frame); Run calls it every kFrameTickMs.
    void Tick();
    // Drains the window system's queue through HandleEvent.
    void PumpEvents();
    // Before each warm-up frame, which handles no events: asks the engine to quit when the queue
    // holds a quit request (an interrupt or SIGTERM, a close of the window, Control-Q or -W).
    void TakeQuitRequests();
    // One window-system event.
    void HandleEvent(const SDL_Event& event);
    // Shows the cursor, hides the window and stops the engine (once).
    void Terminate();
    // Moves the system pointer to a point of the game's picture (the engine placing the cursor).
    void WarpPointer(int x, int y);

    bool IsTerminated() const { return mbTerminated; }
    // Whether the window and its OpenGL context are open (Start opens them).
    bool IsWindowOpen() const { return spWindow && spContext; }
    bool IsFullScreen() const { return mbFullScreen; }
    // The picture's size: the full-screen size in full screen, else the window's as the engine has it.
    void GetPictureSize(int* width, int* height) const;
    bool IsInitialized() const { return mbInitialized; }
    SDL_Window* GetWindow() const { return spWindow; }
    float mCurWinSize[2];
    float mCurFSSize[2];
    int mOldSwapInterval;
    int mNewSwapInterval;
    // Tests: the full-screen loop ends after this many frames (0: no limit).
    int mFullScreenFrameLimit;

    // Unattended runs: the shell quits once this many engine frames have run (0: no limit), and
    // Run goes from frame to frame without waiting for the tick.
    int mFrameLimit;
    // Unattended runs keep the window whatever the preferences say (a first start asks for full
    // screen), so that every run draws the same picture size, and store nothing of it.
    bool mbStayWindowed;
    // Runs without a fixed step go at the display's rate (60 Hz where none is known), whatever
    // the driver does at a present: every engine frame, the warm-up and full-screen ones too.
    bool mbPaced;
    // Tests: called in place of sleeping until a paced frame's time (null: the shell sleeps).
    void (*mpWait)(double seconds);
    // The display's rate in frames a second, 60 where the display tells none (after Start).
    static int DisplayRate(SDL_Window* window);
    // Engine frames run so far, the warm-up frames included.
    int mFramesRun;
    // Called before and after each engine frame with its number (from 1); null for none.
    void (*mpFrameHook)(void* user, int frame, bool after);
    void* mpFrameHookUser;
    // Alerts go to the console instead of a message box that would wait for a person.
    static void SetQuietAlerts(bool quiet);

private:
    bool OpenWindow();
    // On SDL2's offscreen driver, makes the window's drawing surface at least this large.
    static bool CoverOffscreenSize(int width, int height);
    // On a paced run, waits until the next frame is due; the frame that follows reads the events
    // that came meanwhile. EngineUpdate waits itself unless this was called since the last frame.
    void WaitForFrame();
    void EngineUpdate();
    // The window's title: the game's name, once the engine can tell it.
    void TitleWindow();
    // In full screen, and in a window smaller than the picture, once a frame: the picture's place in
    // the window as the window system has sized it, and the device told whether to draw it straight
    // into the window or to fit it.
    void PlacePicture(int pictureWidth, int pictureHeight);
    void UnplacePicture();
    // The pointer's window pixels to the picture's. Where the picture fills the window the two
    // agree; where it is fitted a pointer in the bands is clamped to the picture's edge and the
    // system pointer put there.
    void WindowToPicture(float& x, float& y);
    // Before each windowed frame: the window kept to its display (when the shell sized or showed it,
    // or the window manager's frame changed), and the picture placed in a window smaller than it.
    void PrepareWindowedFrame();
    void KeepWindowOnDisplay();
    // The window manager's frame around the window (top, left, bottom, right): the one it publishes,
    // else the one measured (ShellMeasureWindowFrame) when the window has shown, moved or changed
    // size since the last measure, or the shell sized or showed it.
    void ReadWindowFrame(int frame[4]);
    // Once the display is lost: the engine asked to quit and the shell terminated (once). True
    // when the display is lost.
    bool EndIfDisplayLost();
    void PresentAtWindowSize();
    bool FrameLimitReached() const { return mFrameLimit > 0 && mFramesRun >= mFrameLimit; }
    void SetGLWinSize(float width, float height);
    void GoFullScreen();
    void DoGLFullScreen();
    void SwitchFullScreenResolution(float width, float height);
    // `flags`: SDL_WINDOW_FULLSCREEN, or SDL_WINDOW_FULLSCREEN_DESKTOP where no mode is large enough.
    bool PrepareGLFullScreen(uint32_t flags);
    void FullScreenMessageLoop();
    void ExitGLFullScreen();
    void FlagsChanged(bool shift, bool control, bool alt);
    void SendKey(const SDL_Event& event, bool down, int character);

    ShellEngineCalls mCalls;
    bool mbInitialized;
    bool mbFullScreen;
    bool mbAppQuitting;
    bool mbTerminated;
    ShellFramePacer mPacer;
    bool mbFrameWaited;
    ShellPicturePlace mPicturePlace;  // where the picture is fitted; the place of nothing elsewhere
    bool mbWindowPlaceDue;            // the shell sized or showed the window since it was last kept to its display
    int mFrame[4];                    // the window manager's frame it was kept with: top, left, bottom, right
    int mMeasuredFrame[4];            // the frame last measured, and the window's place and size then
    int mMeasuredAt[4];
    bool mbMeasuredShown;    // the window was shown at the last measure
    bool mbWindowFitted;     // the window is smaller than the picture
    bool mbFullScreenAsked;  // Control-F in a window

    static SDL_Window* spWindow;
    static SDL_GLContext spContext;
    // The size of the window's drawing surface on SDL2's offscreen driver; 0 on other drivers.
    static int smOffscreenSurface[2];
    bool mbEngineHasBeenStarted;  // set once the engine has been started; never cleared
};
