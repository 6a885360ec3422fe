#pragma once
// A lock that many readers share and one writer holds alone: lookups of a directory read, a
// change to it writes. The writer may take it again, for reading or writing, from inside its
// change (a change runs into lookups of its own); a reader must not ask to write. Readers may
// take it again while they hold it: a waiting writer does not hold new readers back.

#include <pthread.h>

class ReadWriteLock {
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

private:
    bool IsWriter() const;

    pthread_rwlock_t mLock;
    pthread_t mWriter;  // the writing thread while mWriterDepth is above 0 (atomic accesses)
    int mWriterDepth;   // touched by the writer only
};

// Holds the read side for a scope.
class ReadLock {
public:
    explicit ReadLock(ReadWriteLock& lock) : mLock(lock) { mLock.LockRead(); }
    ~ReadLock() { mLock.UnlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    ReadWriteLock& mLock;
};

// Holds the write side for a scope.
class WriteLock {
public:
    explicit WriteLock(ReadWriteLock& lock) : mLock(lock) { mLock.LockWrite(); }
    ~WriteLock() { mLock.UnlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    ReadWriteLock& mLock;
};
