/*
 * Acts as the process-wide root of the virtual file system: the constructor registers the object
 * as pgFileSys. It holds a doubly linked search list of root directories, four home-directory
 * slots, and a current directory per thread kept through TlsPtr. Lookups walk the list from head
 * to tail and ask each root to search its own subtree, so the order of AddDirectory decides which
 * copy of a name wins. File operations find the directory that holds the name and delegate to it.
 * Directories being destroyed call ForgetDirectory and RemoveDirectory so no slot keeps them.
 */
#include "resources/files/FileSysBase.h"

#include <cerrno>

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription.h"
#include "resources/files/FileSys_Directory.h"

// Cleared by the destructor only if it still points at that instance.
FileSysBase* FileSysBase::pgFileSys = nullptr;

namespace {

// Indexed by HomeKind, so the order must match the enum.
const char* const kHomeLines[FileSysBase::kHomeCount] = {
    "User directory is: ",
    "Project directory is: ",
    "Game Data directory is: ",
    "Tool directory is: ",
};

}  // namespace

void FileSysBase::ConsoleLine(int level, const char* category, const String& text)
{
    ConsoleBase::Log(level, category) << text << "\n";
}

// The most recently constructed instance becomes the global one.
FileSysBase::FileSysBase() { pgFileSys = this; }

FileSysBase::~FileSysBase()
{
    if (pgFileSys == this)
        pgFileSys = nullptr;
    for (auto& home : mHomes)
        home = nullptr;
}

// Each thread sees its own ThreadData, so current directories differ per thread.
FileSysBase::ThreadData* FileSysBase::GetThreadData() { return mThreadData.Get(); }

// Search list ------------------------------------------------------------------

void FileSysBase::AddDirectory(Ptr<FileSys_Directory> dir, bool atHead)
{
    FileSys_Directory* d = dir;
    // A null or already listed directory is ignored, so adding twice neither duplicates it nor
    // breaks its links.
    if (!d || IsInSearchList(d))
        return;
    if (atHead) {
        d->mpPrev = nullptr;
        d->mpNext = mDirectories.mpHead;
        if (mDirectories.mpHead)
            mDirectories.mpHead->mpPrev = d;
        mDirectories.mpHead = d;
        if (!mDirectories.mpTail)
            mDirectories.mpTail = d;
    } else {
        d->mpNext = nullptr;
        d->mpPrev = mDirectories.mpTail;
        if (mDirectories.mpTail)
            mDirectories.mpTail->mpNext = d;
        mDirectories.mpTail = d;
        if (!mDirectories.mpHead)
            mDirectories.mpHead = d;
    }
    ++mDirectories.mCount;
}

bool FileSysBase::IsInSearchList(const FileSys_Directory* dir) const
{
    // Checks membership in constant time: the head has no prev, and every other linked node has
    // one.
    return dir && (dir == mDirectories.mpHead || dir->mpPrev != nullptr);
}

void FileSysBase::RemoveDirectory(Ptr<FileSys_Directory> dir)
{
    if (!IsInSearchList(dir))
        return;
    // Logs at level 1 before unlinking the directory.
    ConsoleLine(1, "FileSystem", "RemoveDirectory" + String(": Removing -: ") + dir->GetDirectoryName());
    mDirectories.remove(dir);
}

Ptr<FileSys_Directory> FileSysBase::FindDirectory(const String& path)
{
    // The first root, head first, whose subtree knows the path answers.
    for (FileSys_Directory* d = mDirectories.mpHead; d; d = d->mpNext)
        if (FileSys_Directory* found = d->FindDirectory(path))
            return found;
    return nullptr;
}

Ptr<FileSys_Directory> FileSysBase::FindResourceDirectory(const String& name)
{
    for (FileSys_Directory* d = mDirectories.mpHead; d; d = d->mpNext)
        if (FileSys_Directory* found = d->FindResourceDirectory(name))
            return found;
    return nullptr;
}

// An empty name answers false without searching.
bool FileSysBase::ExistResource(const String& name) { return !name.empty() && FindResourceDirectory(name) != nullptr; }

// Files ------------------------------------------------------------------------

FileInterface* FileSysBase::OpenFile(const String& name, int mode, FileFlags type)
{
    FileSys_Directory* dir = nullptr;
    String entry = name;
    // For writes, a known folder in the path becomes current and only the file name is passed to
    // it, so "save/a.dat" with "save/" known opens "a.dat". Otherwise the game-data home becomes
    // current and receives the full name.
    if (mode == kFileModeWrite) {
        String path = name.PathName();
        if (!path.empty() && ChangeDir(path))
            entry = name.FileName();  // the folder found is the path's own
        else
            GoHome(kHomeGameData);
        dir = GetWorkingDirectoryPtr();
    } else {
        // Reads search every root by name; any folder in the name is not used.
        dir = FindResourceDirectory(name);
        // ROM and flash together: only a packed archive may answer.
        if (dir && type == (kFileROM | kFileFlash) && !dir->GetPath().Extention().IsEquivalentTo("wkarch"))
            dir = nullptr;
    }
    if (!dir)
        return nullptr;
    FileInterface* file = dir->OpenFile(entry, mode);
    if (!file)
        return nullptr;
    // The file records its directory so CloseFile can route it back there.
    file->SetDirectory(dir);
    // As a side effect, the calling thread's current directory becomes the file's directory.
    ChangeDir(dir);
    return file;
}

bool FileSysBase::CloseFile(FileInterface* file)
{
    if (!file)
        return false;
    // A file opened through a directory is closed by that directory; any other file is closed and
    // deleted here.
    if (FileSys_Directory* dir = file->GetDirectory())
        return dir->CloseFile(file);
    bool ok = file->Close();
    const int error = errno;  // a failed Close's reason, for the caller's line
    delete file;
    // Restored because delete runs after Close and could overwrite errno.
    errno = error;
    return ok;
}

bool FileSysBase::CloseFile(Ptr<FileInterface>& file)
{
    FileInterface* f = file;
    // The caller's pointer is cleared before the object is deleted.
    file = nullptr;
    return CloseFile(f);
}

void FileSysBase::GetResourceNames(Set<String>& names, const StringMask& mask)
{
    for (FileSys_Directory* d = mDirectories.mpHead; d; d = d->mpNext)
        d->GetResourceNames(names, mask);
}

void FileSysBase::GetResourceNames(Set<String>& names, const MetaClassDescription* description)
{
    if (!description)
        return;
    // An extension "abc" gives "*.abc"; without an extension the mask stays "*.".
    String mask("*.");
    if (description->mExtension)
        mask += description->mExtension;
    GetResourceNames(names, StringMask(mask));
}

bool FileSysBase::CompleteFileName(String& name)
{
    if (name.empty())
        return false;
    // Only the part before the first ';' is checked for a backslash. A name with a drive letter
    // such as "C:" counts as complete and is left unchanged.
    String cut = name.substr(0, name.find(';'));
    if (cut.find('\\') != String::npos || (name.size() > 2 && name[1] == ':'))
        return true;
    // The first directory that completes the name wins.
    for (FileSys_Directory* d = mDirectories.mpHead; d; d = d->mpNext)
        if (d->CompleteFileName(name))
            return true;
    return false;
}

bool FileSysBase::Chmod(const String& name, int mode)
{
    FileSys_Directory* dir = FindResourceDirectory(name);
    return dir && dir->Chmod(name, mode);
}

int FileSysBase::GetAccessMode(const String& name)
{
    FileSys_Directory* dir = FindResourceDirectory(name);
    return dir ? dir->GetAccessMode(name) : 0;
}

bool FileSysBase::FileCopy(const String& from, const String& to)
{
    FileSys_Directory* dir = FindResourceDirectory(from);
    return dir && dir->FileCopy(from, to);
}

bool FileSysBase::DeleteFile(const String& name)
{
    FileSys_Directory* dir = FindResourceDirectory(name);
    return dir && dir->DeleteFile(name);
}

bool FileSysBase::PrefetchFile(const String& name, int priority)
{
    FileSys_Directory* dir = FindResourceDirectory(name);
    return dir && dir->PrefetchFile(name, priority);
}

// Homes and the current directory -----------------------------------------------

bool FileSysBase::SetHomeDirectory(int kind, Ptr<FileSys_Directory> dir)
{
    // Kinds out of range are rejected. A null directory clears the slot and is not logged.
    if (kind < 0 || kind >= kHomeCount)
        return false;
    mHomes[kind] = dir;
    if (dir)
        ConsoleLine(1, nullptr, kHomeLines[kind] + dir->GetDirectoryName());
    return true;
}

Ptr<FileSys_Directory> FileSysBase::GetHomeDir(int kind)
{
    // Kinds out of range give null.
    return (kind >= 0 && kind < kHomeCount) ? mHomes[kind] : Ptr<FileSys_Directory>();
}

String FileSysBase::GetHomeDirName(int kind)
{
    FileSys_Directory* dir = GetHomeDir(kind);
    return dir ? dir->GetDirectoryName() : String();
}

bool FileSysBase::GoHome(int kind)
{
    FileSys_Directory* dir = GetHomeDir(kind);
    // Fails when the slot is empty or when SetCWD refuses.
    return dir && ChangeDir(Ptr<FileSys_Directory>(dir));
}

bool FileSysBase::ChangeDir(Ptr<FileSys_Directory> dir)
{
    // The thread's current directory changes only after the directory's own SetCWD succeeds.
    if (!dir || !dir->SetCWD())
        return false;
    SetWorkingDirectory(dir);
    return true;
}

bool FileSysBase::ChangeDir(const String& path)
{
    FileSys_Directory* dir = FindDirectory(path);
    return dir && ChangeDir(Ptr<FileSys_Directory>(dir));
}

void FileSysBase::SetWorkingDirectory(Ptr<FileSys_Directory> dir) { GetThreadData()->mpCurrentDirectory = dir; }

String FileSysBase::GetWorkingDirectory()
{
    FileSys_Directory* dir = GetWorkingDirectoryPtr();
    return dir ? dir->GetDirectoryName() : String();
}

Ptr<FileSys_Directory> FileSysBase::GetWorkingDirectoryPtr() { return GetThreadData()->mpCurrentDirectory; }

String FileSysBase::FindFirst(const StringMask& mask)
{
    FileSys_Directory* dir = GetWorkingDirectoryPtr();
    return dir ? dir->FindFirst(mask) : String();
}

String FileSysBase::FindNext(const StringMask& mask)
{
    FileSys_Directory* dir = GetWorkingDirectoryPtr();
    return dir ? dir->FindNext(mask) : String();
}

// Makes the missing folders of a path (which ends with a separator) and answers the
// deepest one.
Ptr<FileSys_Directory> FileSysBase::CreateDir(const String& path)
{
    List<String> missing;
    String known = path;
    FileSys_Directory* dir = FindDirectory(known);
    // Walks upward, dropping a trailing separator each time and collecting the names of missing
    // folders deepest first, until some ancestor is a known directory.
    while (!dir) {
        if (known.size() > 1 && (known.back() == '/' || known.back() == '\\'))
            known.pop_back();
        String parent = known.PathName();
        // A parent no shorter than the path means no progress, so the walk stops instead of
        // looping.
        if (known.empty() || parent.size() >= known.size())
            return nullptr;  // no ancestor is a directory of the file system
        missing.push_back(known.FileName());
        known = parent;
        dir = FindDirectory(known);
    }
    // Creates the missing folders outermost first and stops if any creation returns null.
    for (auto it = missing.rbegin(); dir && it != missing.rend(); ++it)
        dir = dir->CreateSubDirectory(*it);
    return dir;
}

void FileSysBase::Shutdown()
{
    // Clears the homes and only the calling thread's current directory.
    for (auto& home : mHomes)
        home = nullptr;
    SetWorkingDirectory(nullptr);
}

void FileSysBase::ForgetDirectory(const FileSys_Directory* dir)
{
    // Touches the home slots only; the directory's destructor deals with the current directory.
    for (auto& home : mHomes)
        if (home == dir)
            home = nullptr;
}
