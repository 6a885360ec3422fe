#pragma once
// WkArchive: a packed resource archive (".wkarch") as a read-only directory of the file
// system.  One file holds a header, a table of contents (folders, then files with their
// offset in the data stream and size) and the data stream, stored plain or, in
// compression mode 2, cut into blocks that are stored raw or as raw deflate.  The table
// and the stored blocks may be enciphered.  Files opened in an archive are
// WkArchive_File objects reading through the archive's Seek and Read.
//
// Global archives ("global*.wkarch") are opened first; an archive whose file name
// contains a global archive's name less "global" takes it as its parent, and every
// lookup that fails in an archive goes on in its parent.
//
// Everything read from the file is checked against what is really there: a damaged
// archive gives one console line and stays an empty directory.
//
// Threads: lookups (open, find, names, prefetch) share the archive's rewrite lock; a change
// (opening, rewriting, composing) holds it alone, so no lookup sees the table, the flags or
// the archive file half changed, and reads of its files wait on the archive's lock, which a
// change holds too. Changes of all archives take one change lock first, one at a time: a
// change looks up other archives on its way.

#include <cstdint>
#include <cstring>

#include "core/containers/DArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/MultiMap.h"
#include "core/thread/ReadWriteLock.h"
#include "resources/archive/Blowfish.h"
#include "resources/archive/WkArchiveBlockReader.h"
#include "resources/files/FileSys_Directory.h"

class DirectoryiPhone;
class JobManager;
class WkArchive_File;
class SymbolTable;

class WkArchive : public FileSys_Directory, public ListNode<WkArchive, 0> {
public:
    static const int kVersion = 8;         // the version the writer writes
    static const int kCompressedMode = 2;  // data stream in compressed blocks
    static const int kDefaultBlockSizeKiB = 64;
    static const int kMaxBlockSizeKiB = WkArchiveBlockReader::kCompressedBufferSize / 1024;

    // An entry of the table: where its bytes lie in the data stream.
    struct FileInfo {
        int32_t mOffset = 0;
        int32_t mSize = 0;
    };
    struct FileInfoCompare {
        bool operator()(const FileInfo& a, const FileInfo& b) const { return a.mOffset < b.mOffset; }
    };
    struct FileMapCompare {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };
    // Names point into the name pool or the added names; equal names keep insertion order.
    typedef MultiMap<const char*, FileInfo, FileMapCompare> FileMap;

    // One block of the data stream held inflated by the block reader.
    typedef WkArchiveBlockReader::CacheEntry CacheEntry;

    WkArchive();
    ~WkArchive() override;

    using FileSys_Directory::OpenFile;
    using FileSys_Directory::GetResourceNames;

    // Opens the archive file (found by its file name through the search list) and
    // loads its header and table.  An archive that cannot be opened or read stays an
    // empty directory.
    void InitAchive(const String& path);
    // Opens every "global*.wkarch" in folder + "global\\" (folder ends with a separator).
    static void InitGlobalArchives(const String& folder);
    // Drops every parent link and deletes the global archives.
    static void Shutdown();

    // The data stream, in archive-file coordinates (data start + offset), through the
    // block reader.
    int Seek(int position, int origin, const char* unused = nullptr);
    int Read(char* buffer, int count);
    bool PrefetchRegion(int position, int length, int priority);

    // Writing a plain archive in place (WkArchiveWriter.cpp).  Each change assembles the
    // new data stream in "temp.data" of the tool home folder and composes the archive
    // anew; a change that fails leaves the archive as it was and answers false.
    bool WriteTOC(Ptr<FileInterface> out);
    bool ComposeArchive(Ptr<FileInterface> data, void (*progress)(float));
    bool ReplaceFiles(Map<String, String> files);
    bool RemoveFile(const String& name);

    // FileSys_Directory
    String GetDirectoryName() override;
    bool SetCWD() override { return true; }
    void OpenSubDirectories() override {}
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    void AddSubDirectory(Ptr<FileSys_Directory>, bool) override {}
    void AddSubDirectorySorted(Ptr<FileSys_Directory>) override {}
    // An archive holds no sub-directories, so nothing found inside it could be kept.
    void OpenArchives() override {}
    Ptr<FileSys_Directory> FindDirectory(const String& path) override;
    Set<String> GetSubDirectories() override { return Set<String>(); }
    bool ExistFile(const String& name) override;
    FileInterface* OpenFile(const String& name, int mode) override;
    bool CloseFile(FileInterface* file) override;
    bool PrefetchFile(const String& name, int priority) override;
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String& name) override;
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    String FindFirst(const StringMask& mask) override;
    String FindNext(const StringMask& mask) override;
    int GetAccessMode(const String& name) override;
    bool Chmod(const String&, int) override { return false; }
    void GetResourceNames(Set<String>& names, const StringMask& mask) override;
    void GetResourceNames(Map<String, String>& names, const StringMask& mask) override;
    Ptr<FileSys_Directory> FindResourceDirectory(const String& name) override;
    bool CompleteFileName(String& name) override;
    void ResetFindFile() override;

    // Header values, for the archive's files and for inspection.
    bool HasDebugStrings() const { return !mbNoDebugStrings; }
    bool HasBlocking() const { return !mbNoBlocking; }
    SymbolTable* GetSymbolTable() const { return mpSymbolTable; }
    bool IsEnciphered() const { return mbCipher; }
    bool IsCompressed() const { return mCompressionMode == kCompressedMode; }
    bool IsGlobal() const { return mbGlobal; }
    bool IsOpen() const { return mpArchiveFile != nullptr; }
    WkArchive* GetParent() const { return mpParent; }
    int GetDataStart() const { return mDataStart; }
    int GetDataSize() const { return mDataSize; }
    int GetBlockSizeKiB() const { return mBlockSizeKiB; }
    int GetBlockCount() const { return mBlockSizes.mSize; }
    const FileMap& GetEntries() const { return mEntries; }
    const Set<String>& GetFolders() const { return mFolders; }
    void Lock() { EnterCriticalSection(&mLock); }
    void Unlock() { LeaveCriticalSection(&mLock); }

    static LinkedListBase<WkArchive, 0> sWkArchliveList;
    // The decompression window all archives share, and the lock over it and over every
    // compressed read (taken after an archive's own lock).
    static char*& smpCompressedBuffer;
    static CRITICAL_SECTION& smCompressedBufferLock;
    // The platform's job manager: compressed archives take their job sets from it.
    static JobManager* spJobManager;
    // The size the user archive is filled to: the platform's "Save Game Size".
    static int32_t smSaveGameSize;

protected:
    friend class WkArchive_File;

    // Loading (WkArchive.cpp).
    bool LoadHeaderAndTable();
    bool LoadTable(const char* table, int size);
    bool InflateTable(char* out, int size, const char* stored, int storedSize);
    bool CheckLayout();
    void LinkToGlobalArchive();
    bool SetUpBlockReader();
    void ClearContents();
    void EndEnumerationsHere();
    void CloseArchiveFile();

    // The entry a name opens: among equal names the one nearest the file position.
    FileMap::iterator FindNearestEntry(const String& lowerName);
    // The archive of the chain (this, then parents) holding the lower-cased name.
    WkArchive* FindHolder(const String& lowerName);
    // Held for the whole of a change: the one change lock, this archive's rewrite lock for
    // writing, then its lock.
    class ChangeScope {
    public:
        explicit ChangeScope(WkArchive* archive);

    private:
        CriticalSectionLock mChange;
        WriteLock mRewrite;
        CriticalSectionLock mArchive;
    };
    static CRITICAL_SECTION* ChangeLock();

    // Writing (WkArchiveWriter.cpp).
    struct RewriteSpan;
    struct AddedFile;
    bool WriteTOCBody(FileInterface* out, bool plain);
    char* DeflateTable(const char* table, int size, int& storedSize);
    bool CanRewrite(const char* operation);
    const char* AddName(const String& name);
    bool Rewrite(RewriteSpan* spans, int spanCount, const AddedFile* added, int addedCount);

    bool mbCipher;
    bool mbGlobal;
    WkArchive* mpParent;
    char* mpNamePool;
    Set<const char*, std::less<const char*>> mAddedNames;
    int32_t mDataStart;
    int32_t mDataSize;
    int32_t mHeldWord1;
    int32_t mCompressionMode;
    int32_t mBuildNumber;
    int32_t mHeldWord2;
    bool mbNoBlocking;
    bool mbNoDebugStrings;
    int32_t mBlockSizeKiB;
    DArray<int> mBlockSizes;
    SymbolTable* mpSymbolTable;
    Set<String> mFolders;
    String mFolderPrefix;  // the game data home name the folders were given when read
    FileMap mEntries;
    WkArchive* mpCursorArchive;
    FileMap::iterator mCursor;
    Ptr<FileInterface> mpArchiveFile;
    Blowfish mCipher;
    CRITICAL_SECTION mLock;
    ReadWriteLock mRewriteLock;                    // lookups read, changes write; taken before mLock
    LinkedListBase<WkArchive_File, 0> mOpenFiles;  // under mLock
    WkArchiveBlockReader mBlockReader;

    static DirectoryiPhone* spGlobalFolder;

private:
    // Rewrite's steps (WkArchiveWriter.cpp), in the order it takes them.
    class CopyBuffer;
    static int SortRewriteSpans(RewriteSpan* spans, int spanCount);
    bool CheckRewriteSpans(RewriteSpan* spans, int spanCount, int64_t& streamEnd);
    bool AssembleDataStream(FileInterface* temp, CopyBuffer& buffer, RewriteSpan* spans, int spanCount,
                            int64_t streamEnd);
    bool MoveEntries(RewriteSpan* spans, int spanCount);
    void MoveOpenFiles(const RewriteSpan* spans, int spanCount);
    bool AppendAddedFiles(FileInterface* temp, CopyBuffer& buffer, const AddedFile* added, int addedCount);
    bool ComposeFromTempData(FileSys_Directory* tool);
    static RewriteSpan* FindRewriteSpan(RewriteSpan* spans, int spanCount, const char* name, const FileInfo& info);
};

// The file an archive path names, opened in the archive's folder; null when the folder
// is not a directory of the file system.
Ptr<FileInterface> OpenArchiveFile(const String& path, int mode, FileFlags type);
