#pragma once
// What the renderer's benchmarks need once per program: an SDL2 window with an OpenGL context
// and the render device started on it, the main thread's scratch buffers, the intrinsics, a quiet
// console and a file system whose one directory holds its files in memory.
//
// Runs on SDL2's offscreen driver with software rendering unless SDL_VIDEODRIVER says otherwise,
// with llvmpipe working in the calling thread (LP_NUM_THREADS=0) unless told otherwise.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/Thread.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/stream/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "support/BenchMemoryDirectory.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <map>
#include <string>

// The in-memory directory, with plain twins of the files the engine wrote.
class BenchGLDirectory : public BenchMemoryDirectory {
public:
    // Files the engine wrote are scrambled; the plain twin ("ERTM") reads without the scrambler.
    void AddPlainTwin(const char* written, const char* plain)
    {
        MetaStream in;
        in.Open(written, eMetaStream_Read, 0);
        in.Seek(4, 0);
        std::string body(mFiles[written].size() - 4, '\0');
        in.ReadData(body.data(), int(body.size()));
        in.Close();
        mFiles[plain] = "ERTM" + body;
    }
};

struct BenchGLWorld {
    // The one world of the program; mbReady false when no OpenGL context could be made.
    static BenchGLWorld& Get()
    {
        static BenchGLWorld world;
        return world;
    }

    bool mbReady = false;
    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchGLDirectory* mpDirectory = nullptr;

private:
    BenchGLWorld()
    {
        Thread::InitMainThread();
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchGLDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::InitializeIntrinsics();

        if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("LP_NUM_THREADS", "0", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !SDL_GL_CreateContext(window))
            return;
        RenderDeviceGL_ObjC_SetCurrentContext(window);
        ZqRenderStateBlock::Initialize();
        ZqSamplerStateBlock::Initialize();
        RenderDevice::mbWindowed = true;
        RenderDevice::mWindowSize = Vector2(256.0f, 256.0f);
        RenderDevice::mFullScreenSize = RenderDevice::mWindowSize;
        mbReady = RenderDevice::Initialize(0);
    }
};
