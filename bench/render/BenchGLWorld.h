#pragma once
// What the renderer's benchmarks need once per program: an SDL2 window with an OpenGL context
// and the render device started on it, the main thread's scratch buffers, the intrinsics, a quiet
// console and a file system whose one directory holds its files in memory.
//
// Runs on SDL2's offscreen driver with software rendering unless SDL_VIDEODRIVER says otherwise,
// with llvmpipe working in the calling thread (LP_NUM_THREADS=0) unless told otherwise.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/ConsoleBase.h"
#include "core/Thread.h"
#include "meta/IntrinsicMetaOps.h"
#include "meta/MetaStream.h"
#include "render/RenderDevice.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <map>
#include <string>

class BenchMemoryFile : public FileMemory {
public:
    String mKey;
    bool mbForWrite = false;
};

class BenchMemoryDirectory : public FileSys_Directory {
public:
    BenchMemoryDirectory() { Init("bench/", false, kFilePlain); }
    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(const String& path) override
    {
        return path == mName ? Ptr<FileSys_Directory>(this) : Ptr<FileSys_Directory>();
    }
    bool ExistFile(const String& name) override { return mFiles.count(name) != 0; }
    FileInterface* OpenFile(const String& name, int mode) override
    {
        BenchMemoryFile* file = new BenchMemoryFile();
        file->mKey = name;
        file->mbForWrite = mode == kFileModeWrite;
        if (!file->mbForWrite) {
            auto found = mFiles.find(name);
            if (found == mFiles.end()) {
                delete file;
                return nullptr;
            }
            file->Write(found->second.data(), int(found->second.size()));
            file->Seek(0, kSeekStart);
        }
        return file;
    }
    bool CloseFile(FileInterface* file) override
    {
        BenchMemoryFile* f = static_cast<BenchMemoryFile*>(file);
        if (f->mbForWrite) {
            std::string bytes(size_t(f->FileSize()), '\0');
            f->Seek(0, kSeekStart);
            f->Read(bytes.data(), int(bytes.size()));
            mFiles[f->mKey] = bytes;
        }
        const bool closed = f->Close();
        delete f;
        return closed;
    }
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String&) override { return false; }
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    String FindFirst(const StringMask&) override { return String(); }
    String FindNext(const StringMask&) override { return String(); }
    int GetAccessMode(const String&) override { return 3; }
    bool Chmod(const String&, int) override { return false; }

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

    std::map<String, std::string> mFiles;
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
    BenchMemoryDirectory* mpDirectory = nullptr;

private:
    BenchGLWorld()
    {
        Thread::InitMainThread();
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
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
