// vyx_luaL_loadfile: every script file Lua loads (luaL_loadfile, dofile, loadfile, require, the
// host's own loads) is read through the engine's file system.  The name with the extension
// "lenc" is tried first and deciphered over its whole 8-byte blocks; when it cannot be opened,
// the name as given is read plain (a ".lua" source or precompiled chunk).  The chunk is named by
// the bare name, so Lua writes positions in it as [string "name"]:line.
#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"
#include "resources/archive/Blowfish.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptManager.h"

#include "lauxlib.h"
#include "lua.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The whole file in one piece for lua_load.
struct ChunkReader {
    const char* mpData;
    size_t mSize;
};

const char* vyxGetF(lua_State*, void* data, size_t* size)
{
    ChunkReader* reader = static_cast<ChunkReader*>(data);
    if (reader->mSize == 0)
        return nullptr;
    *size = reader->mSize;
    reader->mSize = 0;
    return reader->mpData;
}

// The engine's temporary buffer when it is free and large enough, else an engine-heap block.
class ScriptBuffer {
public:
    explicit ScriptBuffer(int bytes)
    {
        if (!Thread::IsTempBufferLocked() && bytes <= Thread::GetTempBufferSize()) {
            mpData = Thread::LockTempBuffer();
            mbLocked = mpData != nullptr;
        }
        if (!mpData)
            mpData = static_cast<char*>(MacHeap::Alloc(bytes));
    }
    ~ScriptBuffer()
    {
        if (mbLocked)
            Thread::ReleaseTempBuffer();
        else
            MacHeap::Free(mpData);
    }
    ScriptBuffer(const ScriptBuffer&) = delete;
    ScriptBuffer& operator=(const ScriptBuffer&) = delete;

    char* mpData = nullptr;
    bool mbLocked = false;
};

int FileError(lua_State* L, int nameIndex, const char* name, const char* why)
{
    lua_pushfstring(L, "cannot read %s: %s", name, why);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

}  // namespace

int vyx_luaL_loadfile(lua_State* L, const char* filename)
{
    const int nameIndex = lua_gettop(L) + 1;
    const char* name = filename ? filename : "";
    lua_pushfstring(L, "@%s", name);

    const String given(name);
    String enciphered = given;
    enciphered.SetExtention("lenc");
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    errno = 0;
    FileInterface* file = fileSys ? fileSys->OpenFile(enciphered, kFileModeRead, kFilePlain) : nullptr;
    bool decipher = file != nullptr;
    if (!file && fileSys && !given.empty() && given != enciphered) {
        file = fileSys->OpenFile(given, kFileModeRead, kFilePlain);
        decipher = false;
    }
    if (!file)
        return FileError(L, nameIndex, name, std::strerror(errno ? errno : ENOENT));

    ObjCacheMgr::ShowProgress();
    int size = file->FileSize();
    if (size < 0 || size == INT32_MAX)
        size = 0;
    ScriptBuffer buffer(size + 1);
    if (!buffer.mpData) {
        fileSys->CloseFile(file);
        return FileError(L, nameIndex, name, "not enough memory");
    }
    int got = size > 0 ? file->Read(buffer.mpData, size) : 0;
    fileSys->CloseFile(file);
    if (got < 0)
        got = 0;  // a failed read loads nothing: Lua reports the empty chunk's error, if any

    if (decipher) {
        Blowfish cipher;
        cipher.Reset();
        cipher.Decrypt(buffer.mpData, unsigned(got - got % 8));
    }
    buffer.mpData[got] = 0;

    ChunkReader reader = {buffer.mpData, size_t(got)};
    const int status = lua_load(L, vyxGetF, &reader, name);
    lua_remove(L, nameIndex);
    return status;
}
