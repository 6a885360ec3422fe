#pragma once
// WkArchive_File: one entry of a packed archive opened for reading.  It reads through
// its archive under the archive's lock, so files of one archive may be read in turn.
// Close destroys the object.  Object streams and animations read from it follow the
// archive's header: debug strings, length blocks and the archive's symbol table.

#include "resources/FileInterface.h"

class WkArchive;

class WkArchive_File : public FileInterface {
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

    // Where the entry lies, in the archive's read coordinates.
    void SetEntry(WkArchive* archive, int start, int size);
    WkArchive* GetArchive() const { return mpArchive; }
    int GetStart() const { return mStart; }

private:
    int32_t mStart;
    int32_t mSize;
    int32_t mPos;
    WkArchive* mpArchive;
};
