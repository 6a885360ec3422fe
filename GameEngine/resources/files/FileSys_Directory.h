#pragma once
// FileSys_Directory: one directory of the virtual file system (native folder, packed
// archive or zip file) with its tree of sub-directories, kept in search order.  A
// directory owns its sub-directories; root directories belong to the engine.

#include "core/containers/LinkedListBase.h"
#include "core/containers/List.h"
#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "resources/files/FileInterface.h"
#include "resources/files/FileSysBase.h"

class FileSys_Directory : public ListNode<FileSys_Directory, 0> {
public:
    FileSys_Directory();
    virtual ~FileSys_Directory();

    // Directories come from the engine heap; a failed allocation gives null.
    static void* operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    virtual void Init(const String& name, bool openSubDirectories, FileFlags type);
    virtual String GetDirectoryName();
    virtual void SetDirectoryName(const String& name);
    virtual bool SetCWD() = 0;
    virtual void Disable(bool off, bool recursive, String filter);
    virtual bool IsDisabled() const { return (mFlags & kFileDisabled) != 0; }
    virtual void OpenSubDirectories();
    virtual Ptr<FileSys_Directory> CreateSubDirectory(const String& name) = 0;
    virtual void AddSubDirectory(Ptr<FileSys_Directory> dir, bool atFront);
    virtual void AddSubDirectorySorted(Ptr<FileSys_Directory> dir);
    virtual Ptr<FileSys_Directory> FindDirectory(const String& path) = 0;
    virtual Set<String> GetSubDirectories();
    virtual void ClearDirectory();
    virtual void OpenArchives();
    virtual bool ExistFile(const String& name) = 0;
    virtual FileInterface* OpenFile(const Symbol& name, int mode);
    virtual FileInterface* OpenFile(const String& name, int mode) = 0;
    virtual bool CloseFile(FileInterface* file);
    virtual bool GetFileAttributes(const String& name, FileAttributes& attributes);
    virtual bool PrefetchFile(const String& name, int priority);
    // Copy, delete and chmod answer whether the platform did it.
    virtual bool FileCopy(const String& from, const String& to) = 0;
    virtual bool DeleteFile(const String& name) = 0;
    virtual String FindFirstDir(const StringMask& mask) = 0;
    virtual String FindNextDir(const StringMask& mask) = 0;
    virtual String FindFirst(const StringMask& mask) = 0;
    virtual String FindNext(const StringMask& mask) = 0;
    // 1 writable, 2 readable; an empty name asks about the folder itself.
    virtual int GetAccessMode(const String& name) = 0;
    virtual bool Chmod(const String& name, int mode) = 0;
    virtual void GetResourceNames(Set<String>& names, const StringMask& mask);
    virtual void GetResourceNames(Map<String, String>& names, const StringMask& mask);
    virtual Ptr<FileSys_Directory> FindResourceDirectory(const String& name);
    virtual bool GetResourceInfo(FileSysBase::ResourceInfo& info);
    virtual bool CompleteFileName(String& name);
    virtual bool HasAvailableSpace(uint32_t bytes, uint32_t files, bool user) const;
    virtual void SetFileType(FileFlags type);
    virtual bool IsROMFile() const { return (mFlags & kFileROM) != 0; }
    virtual bool IsFlashFile() const { return (mFlags & kFileFlash) != 0; }
    virtual bool IsCNTFile() const { return (mFlags & kFileCNT) != 0; }
    virtual FileFlags GetFileType() const;
    virtual bool DoRetry();
    virtual String GetPath();
    virtual void ResetFindFile();

    // The directory itself when it holds the name and is enabled.
    Ptr<FileSys_Directory> FindFileDirectory(const String& name);
    // Whether dir is this directory or lies anywhere below it.
    bool Contains(const FileSys_Directory* dir) const;
    const List<FileSys_Directory*>& GetSubDirectoryList() const { return mSubDirectories; }

    // Names handed to writes, copies, deletes, chmods and new folders must be one
    // plain entry of this directory: no separator, no "..", nothing absolute.
    static bool IsPlainName(const String& name);

protected:
    List<FileSys_Directory*> mSubDirectories;
    FileFlags mFlags;
    String mName;
};
