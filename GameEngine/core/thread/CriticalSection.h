#pragma once
// Critical sections under their usual names: every one is a recursive POSIX mutex.

#include <pthread.h>

typedef pthread_mutex_t CRITICAL_SECTION;

void InitializeCriticalSection(CRITICAL_SECTION* section);
// The spin count has no effect on this platform.
bool InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, unsigned spinCount);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION* section) : mpSection(section) { EnterCriticalSection(mpSection); }
    ~CriticalSectionLock() { LeaveCriticalSection(mpSection); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* mpSection;
};
