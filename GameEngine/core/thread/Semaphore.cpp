/*
 * Wraps a process-private POSIX semaphore; construction records whether sem_init succeeded, and
 * Post, Wait and the destructor do nothing or fail when it did not.
 */
#include "core/thread/Semaphore.h"

#include "core/debug/MemConsole.h"

#include <cerrno>

Semaphore::Semaphore(int initialCount)
{
    // A negative count is refused before sem_init, which takes an unsigned value.
    mbValid = initialCount >= 0 && sem_init(&mSemaphore, 0, unsigned(initialCount)) == 0;
    if (!mbValid)
        MemConsoleLine("Semaphore: cannot create a semaphore with count %d", initialCount);
}

Semaphore::~Semaphore()
{
    if (mbValid)
        sem_destroy(&mSemaphore);
}

void Semaphore::Post(int count)
{
    if (!mbValid)
        return;
    for (int i = 0; i < count; ++i)
        sem_post(&mSemaphore);
}

bool Semaphore::Wait()
{
    if (!mbValid)
        return false;
    // A signal interrupting the wait is not a post: wait again.
    while (sem_wait(&mSemaphore) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}
