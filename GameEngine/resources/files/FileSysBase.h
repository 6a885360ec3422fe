#pragma once
// FileSysBase: the one root of the virtual file system (pgFileSys).  It keeps the
// ordered search list of root directories, the four home directories and each
// thread's current directory, and acts on files through whichever directory holds
// them.  Files are found by name, never by path.

#include "core/containers/ContainersFwd.h"
#include "core/containers/LinkedListBase.h"
#include "core/thread/TlsPtr.h"
#include "resources/files/FileInterface.h"

class FileSys_Directory;
class MetaClassDescription;

// Nothing in this system fills these in; they exist for the directory interface.
struct FileAttributes {
    int mSize = 0;
    int mAccessMode = 0;
};

class FileSysBase {
public:
    enum HomeKind { kHomeUser = 0, kHomeProject = 1, kHomeGameData = 2, kHomeTool = 3 };
    static const int kHomeCount = 4;

    struct ResourceInfo {
        String mName;
        int mSize = 0;
    };

    struct ThreadData {
        Ptr<FileSys_Directory> mpCurrentDirectory;
    };

    static FileSysBase* pgFileSys;

    FileSysBase();
    virtual ~FileSysBase();

    // Search list.
    void AddDirectory(Ptr<FileSys_Directory> dir, bool atHead);
    void RemoveDirectory(Ptr<FileSys_Directory> dir);
    bool IsInSearchList(const FileSys_Directory* dir) const;
    FileSys_Directory* GetFirstDirectory() const { return mDirectories.mpHead; }
    int GetDirectoryCount() const { return mDirectories.mCount; }

    Ptr<FileSys_Directory> FindDirectory(const String& path);
    Ptr<FileSys_Directory> FindResourceDirectory(const String& name);
    bool ExistResource(const String& name);

    FileInterface* OpenFile(const String& name, int mode, FileFlags type);
    bool CloseFile(FileInterface* file);
    bool CloseFile(Ptr<FileInterface>& file);

    void GetResourceNames(Set<String>& names, const StringMask& mask);
    // Names of the class's files: the mask "*." and its extension.
    void GetResourceNames(Set<String>& names, const MetaClassDescription* description);
    bool CompleteFileName(String& name);
    bool Chmod(const String& name, int mode);
    int GetAccessMode(const String& name);
    bool FileCopy(const String& from, const String& to);
    bool DeleteFile(const String& name);
    bool PrefetchFile(const String& name, int priority);

    // Homes and the current directory.
    bool SetHomeDirectory(int kind, Ptr<FileSys_Directory> dir);
    Ptr<FileSys_Directory> GetHomeDir(int kind);
    String GetHomeDirName(int kind);
    bool GoHome(int kind);
    bool ChangeDir(Ptr<FileSys_Directory> dir);
    bool ChangeDir(const String& path);
    void SetWorkingDirectory(Ptr<FileSys_Directory> dir);
    String GetWorkingDirectory();
    Ptr<FileSys_Directory> GetWorkingDirectoryPtr();
    String FindFirst(const StringMask& mask);
    String FindNext(const StringMask& mask);

    Ptr<FileSys_Directory> CreateDir(const String& path);

    void Shutdown();
    void HandleCorruptFile() {}
    bool DoROMRetry() const { return false; }
    bool DoFlashRetry() const { return false; }

    // A directory is going away: nothing may keep pointing at it.
    void ForgetDirectory(const FileSys_Directory* dir);

    // One console line of the file system.
    static void ConsoleLine(int level, const char* category, const String& text);

private:
    ThreadData* GetThreadData();

    Ptr<FileSys_Directory> mHomes[kHomeCount];
    LinkedListBase<FileSys_Directory, 0> mDirectories;
    TlsPtr<ThreadData> mThreadData;
};
