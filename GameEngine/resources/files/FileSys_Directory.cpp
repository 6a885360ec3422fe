/*
 * Supplies the shared behaviour of a directory node. A node owns its sub-directories and deletes
 * them when destroyed, and most searches recurse through them in list order, skipping disabled
 * nodes together with their subtrees. Subclasses provide the platform parts as pure virtuals,
 * while the defaults here do nothing or answer false. OpenArchives scans the folder for .wkarch
 * and .zip files, adds each as a sorted sub-directory, and then recurses into every sub-directory.
 * The destructor detaches the node from FileSysBase before deleting its children.
 */
#include "resources/files/FileSys_Directory.h"

#include <cerrno>

#include "resources/archive/WkArchive.h"
#include "resources/files/DirectoryZip.h"

FileSys_Directory::FileSys_Directory() : mFlags(0) {}

FileSys_Directory::~FileSys_Directory()
{
    if (FileSysBase* fs = FileSysBase::pgFileSys) {
        // Leave the subtree first; its directories cannot be asked anything now.
        FileSys_Directory* current = fs->GetWorkingDirectoryPtr();
        // If the thread's current directory lies in this subtree, the thread moves to the
        // game-data home. The current directory is cleared instead when that home is inside this
        // subtree or GoHome fails.
        if (current && Contains(current)) {
            FileSys_Directory* home = fs->GetHomeDir(FileSysBase::kHomeGameData);
            if (!home || Contains(home) || !fs->GoHome(FileSysBase::kHomeGameData))
                fs->SetWorkingDirectory(nullptr);
        }
        fs->ForgetDirectory(this);
        // Removal happens before the children are deleted; each child's destructor then repeats
        // these checks for itself.
        fs->RemoveDirectory(this);
    }
    for (FileSys_Directory* sub : mSubDirectories)
        delete sub;
    mSubDirectories.clear();
}

void FileSys_Directory::Init(const String& name, bool openSubDirectories, FileFlags type)
{
    SetDirectoryName(name);
    // The disabled bit survives Init, so the type can neither set nor clear it.
    mFlags = (type & ~kFileDisabled) | (mFlags & kFileDisabled);
    if (openSubDirectories)
        OpenSubDirectories();
    // Runs after OpenSubDirectories so the type also reaches the new children.
    SetFileType(type);
}

String FileSys_Directory::GetDirectoryName() { return mName; }
void FileSys_Directory::SetDirectoryName(const String& name) { mName = name; }
String FileSys_Directory::GetPath() { return mName; }
void FileSys_Directory::OpenSubDirectories() {}
void FileSys_Directory::ClearDirectory() {}
void FileSys_Directory::ResetFindFile() {}
FileInterface* FileSys_Directory::OpenFile(const Symbol&, int) { return nullptr; }
bool FileSys_Directory::GetFileAttributes(const String&, FileAttributes&) { return false; }
bool FileSys_Directory::PrefetchFile(const String&, int) { return false; }
bool FileSys_Directory::GetResourceInfo(FileSysBase::ResourceInfo&) { return false; }
bool FileSys_Directory::HasAvailableSpace(uint32_t, uint32_t, bool) const { return true; }

void FileSys_Directory::Disable(bool off, bool recursive, String filter)
{
    // The filter is a case-insensitive substring of the name, and an empty filter matches all.
    // Recursion reaches children even when this node did not match.
    if (filter.empty() || GetDirectoryName().HasSubstringCaseInsensitive(filter)) {
        if (off)
            mFlags |= kFileDisabled;
        else
            mFlags &= ~kFileDisabled;
    }
    if (recursive)
        for (FileSys_Directory* sub : mSubDirectories)
            sub->Disable(off, true, filter);
}

void FileSys_Directory::AddSubDirectory(Ptr<FileSys_Directory> dir, bool atFront)
{
    if (!dir)
        return;
    if (atFront)
        mSubDirectories.push_front(dir);
    else
        mSubDirectories.push_back(dir);
}

// Ascending lower-cased names, byte by byte; between equal names the newer first.
void FileSys_Directory::AddSubDirectorySorted(Ptr<FileSys_Directory> dir)
{
    if (!dir)
        return;
    String key = dir->GetDirectoryName().AsLower();
    auto it = mSubDirectories.begin();
    // Stops at the first name not below the key: with "a" and "c" present, "B" goes before "c",
    // and an equal name goes before the older entry.
    while (it != mSubDirectories.end() && (*it)->GetDirectoryName().AsLower() < key)
        ++it;
    mSubDirectories.insert(it, dir);
}

Set<String> FileSys_Directory::GetSubDirectories()
{
    Set<String> names;
    for (FileSys_Directory* sub : mSubDirectories)
        names.insert(sub->GetDirectoryName());
    return names;
}

bool FileSys_Directory::Contains(const FileSys_Directory* dir) const
{
    // Depth-first search of the whole subtree.
    if (dir == this)
        return true;
    for (FileSys_Directory* sub : mSubDirectories)
        if (sub->Contains(dir))
            return true;
    return false;
}

// Whether a zip of this directory's own, named by its file name, is open below it already.
static bool HasZipDirectory(const List<FileSys_Directory*>& subDirectories, const String& zipName)
{
    // Zip directories are named by the file name plus a trailing backslash.
    const String name = zipName + "\\";
    for (FileSys_Directory* sub : subDirectories)
        if (dynamic_cast<DirectoryZip*>(sub) && sub->GetDirectoryName().IsEquivalentTo(name))
            return true;
    return false;
}

void FileSys_Directory::OpenArchives()
{
    SetCWD();

    Set<String> archives;
    StringMask archiveMask("*.wkarch");
    // An archive already opened under mName + name + "\\" is skipped, so repeated calls add no
    // duplicates. Names are gathered into a Set first, and directories are created only after the
    // scan ends.
    for (String n = FindFirst(archiveMask); !n.empty(); n = FindNext(archiveMask))
        if (!FindDirectory(mName + n + "\\"))
            archives.insert(n);
    for (const String& n : archives) {
        WkArchive* archive = new WkArchive();
        archive->SetFileType(GetFileType());
        archive->InitAchive(mName + n);
        AddSubDirectorySorted(archive);
    }

    // A zip directory is named by the bare file name, so only this directory's own zips can
    // be the same file.
    Set<String> zips;
    StringMask zipMask("*.zip");
    for (String n = FindFirst(zipMask); !n.empty(); n = FindNext(zipMask))
        if (!HasZipDirectory(mSubDirectories, n))
            zips.insert(n);
    if (!zips.empty()) {
        // A zip inside a zip that names an outer one would open itself forever.
        DirectoryZip* self = dynamic_cast<DirectoryZip*>(this);
        // Zips in an ordinary folder get nesting 0, and a zip found inside a zip gets one more
        // than its container.
        int nesting = self ? self->GetNesting() + 1 : 0;
        for (const String& n : zips) {
            // A zip nested too deep is logged at level 0 and skipped, and the loop goes on to the
            // remaining names.
            if (nesting > DirectoryZip::kMaxNesting) {
                FileSysBase::ConsoleLine(0, "FileSystem", "Zip files nested too deep: \"" + n + "\"");
                continue;
            }
            DirectoryZip* zip = new DirectoryZip();
            // operator new returns null on failure, and adding stops there.
            if (!zip)
                break;
            zip->SetNesting(nesting);
            zip->SetFileType(GetFileType());
            zip->InitZip(n);
            AddSubDirectorySorted(zip);
        }
    }

    // Also reaches the archives just added, so archives inside them open too.
    for (FileSys_Directory* sub : mSubDirectories)
        sub->OpenArchives();
}

bool FileSys_Directory::CloseFile(FileInterface* file)
{
    if (!file)
        return false;
    bool ok = file->Close();
    const int error = errno;  // a failed Close's reason, for the caller's line
    // errno is saved before delete and restored afterwards, so the caller still sees Close's
    // reason.
    delete file;
    errno = error;
    return ok;
}

void FileSys_Directory::GetResourceNames(Set<String>& names, const StringMask& mask)
{
    if (IsDisabled())
        return;
    for (String n = FindFirst(mask); !n.empty(); n = FindNext(mask))
        names.insert(n.AsLower().FileName());
    for (FileSys_Directory* sub : mSubDirectories)
        sub->GetResourceNames(names, mask);
}

void FileSys_Directory::GetResourceNames(Map<String, String>& names, const StringMask& mask)
{
    if (IsDisabled())
        return;
    for (String n = FindFirst(mask); !n.empty(); n = FindNext(mask)) {
        String lower = n.AsLower();
        String key = lower.FileName();
        // The first directory reached, this one before its children and depth first, keeps the
        // entry, mapped to its name plus the lowercased path.
        if (names.find(key) == names.end())
            names[key] = GetDirectoryName() + lower;
    }
    for (FileSys_Directory* sub : mSubDirectories)
        sub->GetResourceNames(names, mask);
}

Ptr<FileSys_Directory> FileSys_Directory::FindFileDirectory(const String& name)
{
    if (IsDisabled() || !ExistFile(name))
        return nullptr;
    return this;
}

// A disabled directory hides its whole subtree.
Ptr<FileSys_Directory> FileSys_Directory::FindResourceDirectory(const String& name)
{
    if (IsDisabled())
        return nullptr;
    // A directory's own files win over those of its sub-directories.
    if (FileSys_Directory* own = FindFileDirectory(name))
        return own;
    for (FileSys_Directory* sub : mSubDirectories) {
        if (FileSys_Directory* found = sub->FindResourceDirectory(name)) {
            // A match in a sub-directory makes it the calling thread's current directory; a match
            // in this directory does not.
            if (FileSysBase::pgFileSys)
                FileSysBase::pgFileSys->ChangeDir(Ptr<FileSys_Directory>(found));
            return found;
        }
    }
    return nullptr;
}

bool FileSys_Directory::CompleteFileName(String& name)
{
    FileSys_Directory* dir = FindResourceDirectory(name);
    if (!dir)
        return false;
    // Prefixes the holding directory's name: "data\\" and "x.txt" give "data\\x.txt".
    name = dir->GetDirectoryName() + name;
    return true;
}

void FileSys_Directory::SetFileType(FileFlags type)
{
    // Spreads the type over the whole subtree while keeping each node's own disabled bit.
    mFlags = (type & ~kFileDisabled) | (mFlags & kFileDisabled);
    for (FileSys_Directory* sub : mSubDirectories)
        sub->SetFileType(type);
}

FileFlags FileSys_Directory::GetFileType() const
{
    // When several bits are set, ROM takes precedence over flash, and flash over CNT.
    if (IsROMFile())
        return kFileROM;
    if (IsFlashFile())
        return kFileFlash;
    if (IsCNTFile())
        return kFileCNT;
    return kFilePlain;
}

bool FileSys_Directory::DoRetry()
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    // Plain and CNT directories, or a missing root, never retry.
    if (!fs)
        return false;
    if (IsROMFile())
        return fs->DoROMRetry();
    if (IsFlashFile())
        return fs->DoFlashRetry();
    return false;
}

bool FileSys_Directory::IsPlainName(const String& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 3 puts NUL in the set, so any '/', '\\' or embedded NUL makes the name
    // not plain.
    return name.find_first_of(String("/\\\0", 3)) == String::npos;
}
