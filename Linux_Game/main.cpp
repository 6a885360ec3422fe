// The game program: the launcher's web view as the front end (unless there is no display), then
// the shell's window and frame loop over the engine. Without a display it runs on SDL2's
// offscreen driver; a display named but not there ends it before its first frame. The program's own options (--frames,
// --shots, --out, --sound, --help...) are the shell's (ShellRunOptions.h); the other arguments go to the engine's
// command line.
#include "GameShell.h"
#include "Platforms/Linux/Platform_Linux.h"
#include "Platforms/Linux/RenderDeviceGL.h"
#include "Platforms/Linux/SoundDeviceAL.h"
#include "ShellCapture.h"
#include "ShellDisplay.h"
#include "ShellRunOptions.h"
#include "audio/SoundSystem.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "launcher/qt/LauncherQt.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct RunState {
    const ShellRunOptions* mpOptions = nullptr;
    const GameShell* mpShell = nullptr;
    int mFrame = 0;
    std::set<int> mShotsTaken;
    std::vector<double> mFrameMs;
    std::chrono::steady_clock::time_point mFrameStart;
    bool mbShotFailed = false;
};

void TakeShot(void* user)
{
    RunState& state = *static_cast<RunState*>(user);
    if (!state.mpOptions->mShots.count(state.mFrame) || state.mShotsTaken.count(state.mFrame))
        return;
    // The picture as the engine drew it, also where the window shows it fitted.
    const unsigned int picture = RenderDeviceGL_GetBackBufferFramebuffer();
    SDL_Window* window = RenderDeviceGL_ObjC_GetCurrentContext();
    int width = 0, height = 0;
    if (picture != 0 && state.mpShell)
        state.mpShell->GetPictureSize(&width, &height);
    else if (window)
        SDL_GL_GetDrawableSize(window, &width, &height);
    std::vector<uint8_t> pixels;
    std::string error;
    const std::string path = ShellShotPath(state.mpOptions->mOutDir, state.mFrame);
    if (!ShellReadBackBuffer(width, height, pixels, picture) || !ShellWritePng(path, width, height, pixels, error)) {
        std::fprintf(stderr, "Unable to write the shot %s: %s\n", path.c_str(), error.c_str());
        state.mbShotFailed = true;
        return;
    }
    state.mShotsTaken.insert(state.mFrame);
}

// Before each present of an unattended run (or one taking shots): the frame's drawing finished, so
// its time counts the drawing itself, then the frame's shot if it has one.
void BeforePresent(void* user)
{
    ShellFinishDrawing();
    TakeShot(user);
}

void OnFrame(void* user, int frame, bool after)
{
    RunState& state = *static_cast<RunState*>(user);
    if (!after) {
        state.mFrame = frame;
        if (state.mpOptions->mbMarkFrames)
            std::fprintf(stderr, "-- frame %d\n", frame);
        if (state.mpOptions->FixedStep())
            ShellFixedClock::Advance();
        state.mFrameStart = std::chrono::steady_clock::now();
        return;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - state.mFrameStart;
    state.mFrameMs.push_back(spent.count());
}

std::string StartFolder()
{
    char path[4096];
    return getcwd(path, sizeof(path)) ? std::string(path) : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const ShellRunOptions options = ShellParseOptions(args, StartFolder());
    if (options.mbHelp) {
        std::fputs(ShellUsage(), stdout);
        return 0;
    }
    if (!options.mError.empty()) {
        std::fprintf(stderr, "%s\n", options.mError.c_str());
        return 64;
    }
    ConsoleBase::SetDefaultPrintThreshold(options.mConsoleLevel);
    const char* drivers = ShellNamedDisplayDrivers();
    const bool headless = drivers == nullptr;
    if (headless) {
        // The offscreen driver draws into an EGL pbuffer; the launcher's headless view launches by itself.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ZQ_LAUNCHER", "headless", 1);
    } else {
        // The window goes to the display named or nowhere: SDL would otherwise fall back to its
        // offscreen driver, and the game would play unseen (a driver the user chose stands).
        setenv("SDL_VIDEODRIVER", drivers, 0);
        if (!options.FixedStep())
            LauncherQt::Install();
        else
            setenv("ZQ_LAUNCHER", "headless", 1);
    }

    ShellTranscript transcript;
    if (!options.mOutDir.empty()) {
        // The heap wrote its figures while the program loaded, before this copy could begin.
        if (!ShellMakeFolder(options.mOutDir) ||
            !transcript.Start(options.mOutDir + "/console.txt", MacHeap::GetReport())) {
            std::fprintf(stderr, "Unable to write into %s\n", options.mOutDir.c_str());
            return 73;
        }
    }
    std::string soundError;
    if (!options.mSoundFile.empty() && !ShellPrepareSoundFile(options.mSoundFile, soundError)) {
        std::fprintf(stderr, "Unable to write the sound capture %s: %s\n", options.mSoundFile.c_str(),
                     soundError.c_str());
        transcript.Stop();
        return 73;
    }
    // A shell starts a script's background job with interrupts ignored, and SDL leaves a signal it
    // finds ignored alone: the game takes the interrupt's default back first, so SDL turns it into
    // a quit request, as it does SIGTERM, and a run started in the background can be interrupted.
    std::signal(SIGINT, SIG_DFL);
    ShellWatchDisplays();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s\n", ShellNoWindowLine(SDL_GetError()).c_str());
        transcript.Stop();
        return headless ? 1 : kShellNoDisplayStatus;
    }
    // A hang-up (the terminal closed) quits as SIGTERM does, which SDL turns into a quit request; a
    // game started with hang-ups ignored (nohup) keeps ignoring them.
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_DFL)
        std::signal(SIGHUP, [](int) { std::raise(SIGTERM); });

    // Unattended runs play on the loopback device, whose output is the same on every machine.
    if (options.FixedStep() || !options.mSoundFile.empty())
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
    if (!options.mSoundFile.empty())
        SoundSystem::smDeviceConfig.mpCapturePath = options.mSoundFile.c_str();

    RunState state;
    state.mpOptions = &options;
    if (options.FixedStep()) {
        ShellFixedClock::Install();
        GameShell::SetQuietAlerts(true);
    }
    if (options.FixedStep() || !options.mShots.empty())
        RenderDeviceGL_SetPresentHook(&BeforePresent, &state);

    int status = 0;
    {
        GameShell shell(Shell_EngineCalls());
        state.mpShell = &shell;
        shell.mFrameLimit = options.mFrames;
        shell.mbStayWindowed = options.FixedStep();
        shell.mbPaced = !options.FixedStep();
        shell.mpFrameHook = &OnFrame;
        shell.mpFrameHookUser = &state;
        if (shell.Start(options.mCommandLine.c_str()))
            shell.Run();
        else if (!shell.IsWindowOpen() && !headless)
            status = kShellNoDisplayStatus;
        else
            status = Platform_Linux::smLastError != 0 ? Platform_Linux::smLastError : 1;
        shell.Terminate();
    }
    if (ShellDisplayLost())
        status = kShellNoDisplayStatus;
    RenderDeviceGL_SetPresentHook(nullptr, nullptr);
    state.mpShell = nullptr;
    if (options.FixedStep())
        ShellFixedClock::Remove();

    if (!state.mFrameMs.empty()) {
        const ShellFrameTimes times = ShellSummarizeFrameTimes(state.mFrameMs);
        std::fprintf(stderr, "Frame time over %zu frames: mean %.2f ms, 95th percentile %.2f ms\n",
                     state.mFrameMs.size(), times.mMeanMs, times.mP95Ms);
    }
    for (int frame : options.mShots) {
        if (state.mShotsTaken.count(frame))
            continue;
        if (frame <= state.mFrame)
            std::fprintf(stderr, "No shot of frame %d: it presented nothing\n", frame);
        else
            std::fprintf(stderr, "No shot of frame %d: the run ended at frame %d\n", frame, state.mFrame);
        state.mbShotFailed = true;
    }
    bool soundFailed = false;
    if (!options.mSoundFile.empty() &&
        (SoundDeviceAL::CaptureFailed() || access(options.mSoundFile.c_str(), F_OK) != 0)) {
        std::fprintf(stderr, "No sound capture was written to %s\n", options.mSoundFile.c_str());
        soundFailed = true;
    }
    transcript.Stop();
    if (status == 0 && state.mbShotFailed)
        status = 2;
    if (status == 0 && soundFailed)
        status = 73;
    return status;
}
