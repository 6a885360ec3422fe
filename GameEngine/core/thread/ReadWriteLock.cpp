#include "core/thread/ReadWriteLock.h"

ReadWriteLock::ReadWriteLock() : mWriter(), mWriterDepth(0)
{
    // Readers first, so that a reader taking the lock again never waits for a writer
    // that waits for it.
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_READER_NP);
    pthread_rwlock_init(&mLock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

ReadWriteLock::~ReadWriteLock() { pthread_rwlock_destroy(&mLock); }

// Only the writer itself ever stores its own id here, so a match cannot be stale.
bool ReadWriteLock::IsWriter() const
{
    return pthread_equal(__atomic_load_n(&mWriter, __ATOMIC_RELAXED), pthread_self()) != 0;
}

void ReadWriteLock::LockRead()
{
    if (IsWriter())
        ++mWriterDepth;
    else
        pthread_rwlock_rdlock(&mLock);
}

void ReadWriteLock::UnlockRead()
{
    if (IsWriter())
        --mWriterDepth;
    else
        pthread_rwlock_unlock(&mLock);
}

void ReadWriteLock::LockWrite()
{
    if (IsWriter()) {
        ++mWriterDepth;
        return;
    }
    pthread_rwlock_wrlock(&mLock);
    __atomic_store_n(&mWriter, pthread_self(), __ATOMIC_RELAXED);
    mWriterDepth = 1;
}

void ReadWriteLock::UnlockWrite()
{
    if (--mWriterDepth > 0)
        return;
    __atomic_store_n(&mWriter, pthread_t(), __ATOMIC_RELAXED);
    pthread_rwlock_unlock(&mLock);
}
