#pragma once
// DirectoryiPhone: a folder of the machine's disk.  Its files are known by the
// Symbol of their file name (so lookups ignore case on any disk) from a scan made
// when the folder is set up; afterwards only its own writes, copies and deletes
// change what it knows.  Its name is the full path with '/' and a final "/".

#include <dirent.h>

#include "core/containers/IntrusiveSet.h"
#include "resources/files/FileSys_Directory.h"

class DirectoryiPhone : public FileSys_Directory {
public:
    struct TagFileEntrySet {};

    // One known file: the hash of its name and its full path.
    struct FileEntryData : public IntrusiveSetHook<TagFileEntrySet> {
        FileEntryData(const Symbol& key, const String& path) : mKey(key), mPath(path) {}
        static void* operator new(size_t size) { return MacHeap::Alloc(int(size)); }
        static void operator delete(void* p) { MacHeap::Free(p); }
        friend const Symbol& IntrusiveSetKey(const FileEntryData& e, TagFileEntrySet*) { return e.mKey; }
        Symbol mKey;
        String mPath;
    };

    DirectoryiPhone();
    DirectoryiPhone(const String& path, bool openSubDirectories);
    ~DirectoryiPhone() override;

    using FileSys_Directory::OpenFile;

    void Init(const String& name, bool openSubDirectories, FileFlags type) override;
    bool SetCWD() override;
    void OpenSubDirectories() override;
    Ptr<FileSys_Directory> CreateSubDirectory(const String& name) override;
    Ptr<FileSys_Directory> FindDirectory(const String& path) override;
    void ClearDirectory() override;
    bool ExistFile(const String& name) override;
    FileInterface* OpenFile(const String& name, int mode) override;
    bool FileCopy(const String& from, const String& to) override;
    bool DeleteFile(const String& name) override;
    String FindFirstDir(const StringMask& mask) override;
    String FindNextDir(const StringMask& mask) override;
    String FindFirst(const StringMask& mask) override;
    String FindNext(const StringMask& mask) override;
    int GetAccessMode(const String& name) override;
    bool Chmod(const String& name, int mode) override;

private:
    bool OpenEnumeration(const StringMask& mask);
    void CloseEnumeration();
    // The next entry of the open enumeration that is a regular file (or a folder).
    dirent* NextEntry(bool folders);
    void AddEntry(const String& name);
    bool CheckName(const String& name);
    String DiskPath(const String& name);

    DIR* mpEnumeration;
    IntrusiveSet<Symbol, FileEntryData, TagFileEntrySet, std::less<Symbol>> mEntries;
};
