#pragma once
// DirectoryZip: a zip file as a read-only directory, its entries known by lower-cased
// file name; FileZip: one entry opened for reading.  The zip file itself is read
// through the file system (found by its file name), so a zip may lie in any
// directory, another zip included.  Each zip keeps its own pool of readers, one per
// entry open at a time.

#include "meta/description/MetaClassNames.h"
#include "resources/files/FileSys_Directory.h"

class DirectoryZip : public FileSys_Directory {
public:
    static const int kReaderCount = 8;
    static const int kMaxNesting = 4;

    // Where an entry sits in the zip's catalogue, and its size.
    struct zipFileInfo {
        uint32_t mPosInZipDirectory = 0;
        uint32_t mNumOfFile = 0;
        uint32_t mUncompressedSize = 0;
    };

    DirectoryZip();
    ~DirectoryZip() override;

    using FileSys_Directory::OpenFile;
    using FileSys_Directory::GetResourceNames;

    // Reads the catalogue of zipName; a zip that cannot be read leaves the directory
    // empty and answers false.
    bool InitZip(const String& zipName);

    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(const String& path) override;
    Set<String> GetSubDirectories() override { return Set<String>(); }
    bool ExistFile(const String&) override { return false; }
    FileInterface* OpenFile(const String& name, int mode) override;
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String&) override { return false; }
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    String FindFirst(const StringMask& mask) override;
    String FindNext(const StringMask& mask) override;
    int GetAccessMode(const String&) override { return 2; }
    bool Chmod(const String&, int) override { return false; }
    void GetResourceNames(Set<String>& names, const StringMask& mask) override;
    void GetResourceNames(Map<String, String>&, const StringMask&) override {}
    Ptr<FileSys_Directory> FindResourceDirectory(const String& name) override;
    bool CompleteFileName(String&) override { return false; }

    int GetEntryCount() const { return int(mEntries.size()); }
    int GetNesting() const { return mNesting; }
    void SetNesting(int nesting) { mNesting = nesting; }

    // The reader pool; FileZip gives its reader back when it closes.
    void ReleaseReader(void* reader);

private:
    String GetZipPath();
    void* AcquireReader();

    Map<String, zipFileInfo> mEntries;
    Map<String, zipFileInfo>::iterator mCursor;
    bool mbCursorValid;
    Set<String> mFolders;
    void* mhReaders[kReaderCount];
    bool mbReaderInUse[kReaderCount];
    int mNesting;
};

// Described so that the entry map can be: zeros when new, copied word for word.
ZQ_META_CLASS_NAME_AS(DirectoryZip::zipFileInfo, "DirectoryZip::zipFileInfo");

class FileZip : public FileInterface {
public:
    FileZip();
    ~FileZip() override;

    // Opens the entry on a reader of zip's pool; on failure the reader goes back.
    bool Init(DirectoryZip* zip, void* reader, const DirectoryZip::zipFileInfo& info);

    bool Open(const String&, int, FileFlags) override { return false; }
    // False for an entry whose checksum differs or whose data ended before its size.
    bool Close() override;
    // Moving back reopens the entry and skips forward: entries are read in sequence.
    int Seek(int offset, int origin) override;
    int Tell() override { return mPos; }
    int FileSize() override { return mSize; }
    int Read(char* buffer, int count) override;
    int Write(const char*, int) override { return 0; }
    bool DoRetry() const override { return false; }

private:
    bool OpenEntry();

    int mSize;
    void* mhReader;
    int mPos;
    DirectoryZip* mpZip;
    DirectoryZip::zipFileInfo mInfo;
    bool mbCutShort;  // a read met the end of the data before the entry's size
};
