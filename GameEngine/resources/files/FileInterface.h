#pragma once
// FileInterface: every open file of the engine (disk file, memory window, growable
// memory file, zip entry, archive entry, placeholder).  Files made by a directory
// are closed through FileSysBase::CloseFile.

#include <cstdint>

#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/StringMask.h"
#include "core/text/Symbol.h"
#include "core/thread/CriticalSection.h"

class FileSys_Directory;
class SymbolTable;

// Directories are owned by the engine or their parent: pointers count nothing.
inline void PtrModifyRefCount(FileSys_Directory*, int) {}

// One flag word for files and directories.
typedef uint32_t FileFlags;
const FileFlags kFilePlain = 0x1;
const FileFlags kFileROM = 0x2;
const FileFlags kFileFlash = 0x4;
const FileFlags kFileDisabled = 0x8;  // directories only
const FileFlags kFileRead = 0x10;
const FileFlags kFileWrite = 0x20;
const FileFlags kFileCNT = 0x40;
const FileFlags kFileWkArch = 0x100;
const FileFlags kFileZip = 0x200;

// Open modes.
const int kFileModeWrite = 1;  // create or truncate
const int kFileModeRead = 2;
const int kFileModeAppend = 4;

// Seek origins, as the platform's stream calls.
const int kSeekStart = 0;
const int kSeekCurrent = 1;
const int kSeekEnd = 2;

class FileInterface {
public:
    FileInterface();
    virtual ~FileInterface();

    // Files come from the engine heap; a failed allocation gives null.
    static void* operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    virtual bool Open(const String& name, int mode, FileFlags type) = 0;
    // A file written to disk that fails to close leaves errno at the system's reason.
    virtual bool Close() = 0;
    virtual FileInterface* Clone();
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int FileSize() = 0;
    virtual bool PrefetchRegion(int offset, int length, int priority);
    virtual int Read(char* buffer, int count) = 0;
    virtual int Write(const char* data, int count) = 0;
    virtual bool Flush();
    virtual String GetFilename() const;
    virtual void SetFilename(const String& name);
    virtual void SetFileType(FileFlags flags);
    virtual bool IsROMFile() const { return (mFlags & kFileROM) != 0; }
    virtual bool IsFlashFile() const { return (mFlags & kFileFlash) != 0; }
    virtual bool IsCNTFile() const { return (mFlags & kFileCNT) != 0; }
    virtual bool IsWkArchFile() const { return (mFlags & kFileWkArch) != 0; }
    virtual bool IsZipFile() const { return (mFlags & kFileZip) != 0; }
    virtual bool IsRead() const { return (mFlags & kFileRead) != 0; }
    virtual bool IsWrite() const { return (mFlags & kFileWrite) != 0; }
    virtual bool HasDebugStrings() const;
    virtual bool HasBlocking() const;
    virtual SymbolTable* GetSymbolTable() const;
    virtual void Lock();
    virtual void Unlock();
    virtual bool Compare(Ptr<FileInterface> other);
    virtual int Copy(Ptr<FileInterface> dest);
    virtual bool Validate();
    virtual bool DoRetry() const = 0;

    // The directory that opened the file; null for a file made directly.
    FileSys_Directory* GetDirectory() const { return mpDirectory; }
    void SetDirectory(FileSys_Directory* dir) { mpDirectory = dir; }
    FileFlags GetFlags() const { return mFlags; }

protected:
    FileFlags mFlags;
    String mName;
    CRITICAL_SECTION mLock;
    Ptr<FileSys_Directory> mpDirectory;
};

// Files are owned by whoever opened them: pointers count nothing.
inline void PtrModifyRefCount(FileInterface*, int) {}
