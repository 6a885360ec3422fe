#pragma once
// WkArchive_File: one entry of a packed archive opened for reading.  It reads through
// its archive under the archive's lock, so files of one archive may be read in turn.
// Close destroys the object.  Object streams and animations read from it follow the
// archive's header: debug strings, length blocks and the archive's symbol table.
//
// The archive keeps a list of its open files: when it is rewritten, an open file
// follows its entry to where its bytes now lie; a file whose entry was replaced or
// removed reads nothing more.

#include "core/containers/LinkedListBase.h"
#include "resources/files/FileInterface.h"

class WkArchive;

class WkArchive_File : public FileInterface, public ListNode<WkArchive_File, 0> {
public:
    WkArchive_File();
    ~WkArchive_File() override;

    bool Open(const String& name, int mode, FileFlags type) override;
    bool Close() override;  // deletes this file; do not touch it afterwards
    FileInterface* Clone() override;
    // No clamping: a position outside the file reads nothing.
    int Seek(int offset, int origin) override;
    int Tell() override;
    int FileSize() override;
    bool PrefetchRegion(int offset, int length, int priority) override;
    int Read(char* buffer, int count) override;
    int Write(const char*, int) override { return 0; }
    bool HasDebugStrings() const override;
    bool HasBlocking() const override;
    SymbolTable* GetSymbolTable() const override;
    bool DoRetry() const override;

    // The entry: its offset in the archive's data stream and its size. The archive's lock
    // is held; the file joins the archive's open files.
    void SetEntry(WkArchive* archive, int offset, int size);
    WkArchive* GetArchive() const { return mpArchive; }
    // Where the entry lies, in the archive's read coordinates.
    int GetStart() const;

private:
    friend class WkArchive;

    int32_t mOffset;  // in the data stream; moved by rewrites (under the archive's lock)
    int32_t mSize;
    int32_t mPos;
    bool mbEntryGone;  // the entry was replaced or removed (under the archive's lock)
    WkArchive* mpArchive;
};
