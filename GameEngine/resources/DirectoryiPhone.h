#pragma once
// DirectoryiPhone: a folder of the machine's disk.  Its files are known by the
// Symbol of their file name (so lookups ignore case on any disk) from a scan made
// when the folder is set up; afterwards only its own writes, copies and deletes
// change what it knows.  Its name is the full path with '/' and a final "/".

#include <dirent.h>

#include "core/IntrusiveSet.h"
#include "resources/FileSys_Directory.h"

class DirectoryiPhone : public FileSys_Directory {
public:
    struct TagFileEntrySet {};

    // One known file: the hash of its name and its full path.
    struct FileEntryData : public IntrusiveSetHook<TagFileEntrySet> {
        FileEntryData(Symbol const& key, String const& path) : mKey(key), mPath(path) {}
        static void* operator new(size_t size) { return MacHeap::Alloc((int)size); }
        static void operator delete(void* p) { MacHeap::Free(p); }
        friend Symbol const& IntrusiveSetKey(FileEntryData const& e, TagFileEntrySet*) { return e.mKey; }
        Symbol mKey;
        String mPath;
    };

    DirectoryiPhone();
    DirectoryiPhone(String const& path, bool openSubDirectories);
    ~DirectoryiPhone() override;

    using FileSys_Directory::OpenFile;

    void Init(String const& name, bool openSubDirectories, FileFlags type) override;
    bool SetCWD() override;
    void OpenSubDirectories() override;
    Ptr<FileSys_Directory> CreateSubDirectory(String const& name) override;
    Ptr<FileSys_Directory> FindDirectory(String const& path) override;
    void ClearDirectory() override;
    bool ExistFile(String const& name) override;
    FileInterface* OpenFile(String const& name, int mode) override;
    bool FileCopy(String const& from, String const& to) override;
    bool DeleteFile(String const& name) override;
    String FindFirstDir(StringMask const& mask) override;
    String FindNextDir(StringMask const& mask) override;
    String FindFirst(StringMask const& mask) override;
    String FindNext(StringMask const& mask) override;
    int GetAccessMode(String const& name) override;
    bool Chmod(String const& name, int mode) override;

private:
    bool OpenEnumeration(StringMask const& mask);
    void CloseEnumeration();
    // The next entry of the open enumeration that is a regular file (or a folder).
    dirent* NextEntry(bool folders);
    void AddEntry(String const& name);
    bool CheckName(String const& name);
    String DiskPath(String const& name);

    DIR* mpEnumeration;
    IntrusiveSet<Symbol, FileEntryData, TagFileEntrySet, std::less<Symbol>> mEntries;
};
