#pragma once
// Manual-reset event: stays signalled until Reset, so a later Wait returns at once.
// Made for one waiting thread.

#include <pthread.h>

class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Signal();
    void Wait();
    void Reset();
    bool IsSignalled();

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
    bool mbSignalled = false;
};
