/*
 * Maps the critical-section calls onto pthread mutexes of the recursive type, so a thread holding
 * a section can enter it again and must leave it once per entry.
 */
#include "core/thread/CriticalSection.h"

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(section, &attr);
    pthread_mutexattr_destroy(&attr);
}

// The spin count is ignored, and true is returned whatever pthread_mutex_init does.
bool InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, unsigned)
{
    InitializeCriticalSection(section);
    return true;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(section); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(section); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(section); }
