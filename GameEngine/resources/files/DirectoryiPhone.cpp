/*
 * Keeps a disk folder's file list in an intrusive set keyed by the Symbol of each name. Init's
 * scan through FindFirst and FindNext fills the list, and afterwards only this object's own
 * OpenFile writes, FileCopy and DeleteFile change it. Reads look only in that list, while writes,
 * copies, deletes and Chmod first pass CheckName and then go to the path DiskPath gives. One DIR
 * handle serves both the file search and the folder search, so starting either one ends the other.
 * Subfolders become further DirectoryiPhone objects handed to AddSubDirectory.
 */
#include "resources/files/DirectoryiPhone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "resources/files/FileiPhone.h"

DirectoryiPhone::DirectoryiPhone() : mpEnumeration(nullptr) {}

DirectoryiPhone::DirectoryiPhone(const String& path, bool openSubDirectories) : mpEnumeration(nullptr)
{
    Init(path, openSubDirectories, 0);
}

DirectoryiPhone::~DirectoryiPhone()
{
    CloseEnumeration();
    // The set only links its entries, so each FileEntryData made by AddEntry is freed here.
    mEntries.clear_and_delete();
}

// A relative folder is kept by its absolute path: a later change of the process's working
// directory (a script's FileSetCWD) must not move it.
void DirectoryiPhone::Init(const String& name, bool openSubDirectories, FileFlags type)
{
    String path = name;
    // Example: with the working directory /home/app, "./levels/" and "levels/" both become
    // "/home/app/levels/". An empty path or one starting with '/' is kept as given, and so is a
    // relative one when getcwd fails.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            String base(cwd);
            if (base.empty() || base.back() != '/')
                base += '/';
            path = base + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
        }
    }
    FileSys_Directory::Init(path, openSubDirectories, type);
    // Every regular file of the folder becomes a known entry; a mask with no path makes the search
    // read this folder's own name.
    StringMask all("*");
    for (String n = FindFirst(all); !n.empty(); n = FindNext(all))
        AddEntry(n);
}

// The first name made keeps a hash; a later one that differs only in case is not added.
void DirectoryiPhone::AddEntry(const String& name)
{
    FileEntryData* e = new FileEntryData(Symbol(name), mName + name);
    // Insert fails when the Symbol is already present, and the new node, never linked, is freed.
    if (!mEntries.insert(*e).second)
        delete e;
}

// Known files keep the case they have on disk; new ones take the name as given.
String DirectoryiPhone::DiskPath(const String& name)
{
    auto it = mEntries.find(Symbol(name));
    return it != mEntries.end() ? it->mPath : mName + name;
}

bool DirectoryiPhone::CheckName(const String& name)
{
    if (IsPlainName(name))
        return true;
    // Names that IsPlainName rejects are logged to the console and refused by the writing calls
    // below.
    FileSysBase::ConsoleLine(0, "FileSystem", "Refusing file name outside the folder: \"" + name + "\"");
    return false;
}

bool DirectoryiPhone::SetCWD()
{
    // The file system is told only after chdir succeeds, so a failed change leaves both the
    // process's and the engine's working directory as they were.
    if (chdir(mName.c_str()) != 0)
        return false;
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->SetWorkingDirectory(this);
    return true;
}

void DirectoryiPhone::OpenSubDirectories()
{
    SetCWD();
    Map<String, String> found;
    StringMask all("*.*");
    for (String p = FindFirstDir(all); !p.empty(); p = FindNextDir(all))
        found[p.AsLower()] = p;
    for (const auto& entry : found) {
        DirectoryiPhone* sub = new DirectoryiPhone();
        if (!sub)
            return;
        // Each subfolder gets this folder's flags and the full path FindNextDir returned.
        sub->Init(entry.second, true, mFlags);
        AddSubDirectory(sub, false);
    }
}

Ptr<FileSys_Directory> DirectoryiPhone::CreateSubDirectory(const String& name)
{
    if (!CheckName(name))
        return nullptr;
    String path = mName + name + "/";
    // A folder already in the tree is returned as it is, without touching the disk.
    if (FileSys_Directory* known = FindDirectory(path))
        return known;
    SetCWD();
    // The result of mkdir is not checked: a folder already on disk passes the stat test below, and
    // anything that is not a folder fails it. The new folder is open to its owner only (0700).
    mkdir(path.c_str(), 0700);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    DirectoryiPhone* sub = new DirectoryiPhone(path, true);
    if (!sub)
        return nullptr;
    // The new folder takes this one's disabled state and file type.
    sub->Disable(IsDisabled(), true, String());
    sub->SetFileType(GetFileType());
    AddSubDirectory(sub, false);
    return sub;
}

Ptr<FileSys_Directory> DirectoryiPhone::FindDirectory(const String& path)
{
    if (path.empty())
        return nullptr;
    if (path.IsEquivalentTo(mName))
        return this;
    // The search is depth first: this folder, then each subfolder's whole tree in order; null when
    // no tree holds the path.
    for (FileSys_Directory* sub : mSubDirectories)
        if (FileSys_Directory* found = sub->FindDirectory(path))
            return found;
    return nullptr;
}

void DirectoryiPhone::ClearDirectory()
{
    for (FileSys_Directory* sub : mSubDirectories)
        delete sub;
    mSubDirectories.clear();
}

// Answers from the list alone, so a file made on disk by other means after the scan is not seen.
bool DirectoryiPhone::ExistFile(const String& name) { return mEntries.find(Symbol(name)) != mEntries.end(); }

FileInterface* DirectoryiPhone::OpenFile(const String& name, int mode)
{
    if (IsDisabled())
        return nullptr;
    // Reads match only the file-name part of name, so a path prefix is ignored; writes and appends
    // pass CheckName and use the whole name.
    String fileName = name.FileName();
    String path;
    if (mode == kFileModeRead) {
        auto it = mEntries.find(Symbol(fileName));
        if (it == mEntries.end())
            return nullptr;
        path = it->mPath;
    } else {
        if (!CheckName(name))
            return nullptr;
        path = DiskPath(name);
    }

    FileiPhone* file = new FileiPhone();
    if (!file)
        return nullptr;
    if (!file->Open(path, mode, GetFileType())) {
        // A file that fails to open goes through CloseFile, the release route for files, rather
        // than a direct delete.
        CloseFile(file);
        return nullptr;
    }
    file->SetFilename(name);
    file->SetDirectory(this);
    // A written file joins the list so that later reads and ExistFile find it; if its name was
    // already known in other case, the old entry and its path stay.
    if (mode != kFileModeRead)
        AddEntry(name);
    return file;
}

bool DirectoryiPhone::FileCopy(const String& from, const String& to)
{
    if (!CheckName(from) || !CheckName(to))
        return false;
    FILE* source = fopen(DiskPath(from).c_str(), "rb");
    if (!source)
        return false;

    // The target is replaced only once the whole copy is on disk.
    FileiPhone target;
    bool ok = target.Open(DiskPath(to), kFileModeWrite, GetFileType());
    if (ok) {
        const int kChunk = 65536;
        char* chunk = static_cast<char*>(MacHeap::Alloc(kChunk));
        ok = chunk != nullptr;
        // Example: a 150000-byte source is read as 65536, 65536 and 18928 bytes, and the short
        // third read ends the loop. A source of exactly 131072 bytes ends on a third read of 0,
        // which writes nothing.
        while (ok) {
            size_t n = fread(chunk, 1, kChunk, source);
            if (n > 0 && target.Write(chunk, static_cast<int>(n)) != static_cast<int>(n))
                ok = false;
            if (n < static_cast<size_t>(kChunk)) {
                // A short read means end of file or an error; ferror tells the two apart.
                ok = ok && !ferror(source);
                break;
            }
        }
        MacHeap::Free(chunk);
        ok = ok && target.Close();  // a failed copy is dropped by the destructor
    }
    fclose(source);
    // The list learns the target only when the copy closed successfully.
    if (ok)
        AddEntry(to);
    return ok;
}

bool DirectoryiPhone::DeleteFile(const String& name)
{
    if (!CheckName(name))
        return false;
    String path = DiskPath(name);
    if (unlink(path.c_str()) != 0) {
        FileSysBase::ConsoleLine(0, "FileSystem", "Unable to delete file: " + path);
        return false;
    }
    auto it = mEntries.find(Symbol(name));
    // The node leaves the intrusive set before it is freed, so the set never links freed memory; a
    // deleted file that was never known needs no change.
    if (it != mEntries.end()) {
        FileEntryData* e = &*it;
        mEntries.erase(it);
        delete e;
    }
    return true;
}

// Enumeration ------------------------------------------------------------------

bool DirectoryiPhone::OpenEnumeration(const StringMask& mask)
{
    // The folder is the mask's path when it has one, else this folder; backslashes become forward
    // slashes for opendir.
    CloseEnumeration();
    String folder = mask.HasFilePath() ? mask.PathName() : mName;
    folder.BackSlashesToForward();
    mpEnumeration = opendir(folder.c_str());
    return mpEnumeration != nullptr;
}

void DirectoryiPhone::CloseEnumeration()
{
    if (mpEnumeration) {
        closedir(mpEnumeration);
        mpEnumeration = nullptr;
    }
}

dirent* DirectoryiPhone::NextEntry(bool folders)
{
    // At the end of the folder the handle is closed, so FindNext or FindNextDir then return empty
    // until a new search starts.
    while (dirent* e = readdir(mpEnumeration)) {
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not report types: ask for this entry itself.
            struct stat st;
            // With AT_SYMLINK_NOFOLLOW a link is typed as a link, not by its target, so like a
            // DT_LNK entry it is never returned.
            if (fstatat(dirfd(mpEnumeration), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == (folders ? DT_DIR : DT_REG))
            return e;
    }
    CloseEnumeration();
    return nullptr;
}

String DirectoryiPhone::FindFirst(const StringMask& mask)
{
    if (IsDisabled() || !OpenEnumeration(mask))
        return String();
    return FindNext(mask);
}

String DirectoryiPhone::FindNext(const StringMask& mask)
{
    if (IsDisabled() || !mpEnumeration)
        return String();
    // Only the file-name part of mask is matched; its path already chose the folder in
    // OpenEnumeration.
    StringMask pattern(mask.FileName());
    while (dirent* e = NextEntry(false))
        if (pattern == e->d_name)
            return String(e->d_name);
    return String();
}

String DirectoryiPhone::FindFirstDir(const StringMask& mask)
{
    if (IsDisabled() || !OpenEnumeration(mask))
        return String();
    return FindNextDir(mask);
}

String DirectoryiPhone::FindNextDir(const StringMask&)
{
    if (IsDisabled() || !mpEnumeration)
        return String();
    while (dirent* e = NextEntry(true))
        if (e->d_name[0] != '.')
            return GetPath() + e->d_name + "/";
    return String();
}

int DirectoryiPhone::GetAccessMode(const String& name)
{
    String path = DiskPath(name);
    // Bit 1 means writeable and bit 2 readable, the same coding Chmod takes; a missing file gives
    // 0.
    int mode = 0;
    if (access(path.c_str(), W_OK) == 0)
        mode |= 1;
    if (access(path.c_str(), R_OK) == 0)
        mode |= 2;
    return mode;
}

bool DirectoryiPhone::Chmod(const String& name, int mode)
{
    if (!CheckName(name))
        return false;
    const String path = DiskPath(name);
    if ((mode & 3) == 1) {
        // Writeable: owner write added to what the file has, so it stays readable.
        struct stat info;
        return stat(path.c_str(), &info) == 0 && chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
    }
    // Other modes set exactly the owner bits: (mode & 3) * 128 turns 2 into 0400 (read only), 3
    // into 0600 and 0 into no permission at all.
    return chmod(path.c_str(), static_cast<mode_t>((mode & 3) * 128)) == 0;
}
