/*
 * Wraps a flag in a pthread mutex and condition variable: Signal sets it and wakes a waiter, Wait
 * blocks until it is set, and only Reset clears it.
 */
#include "core/thread/Event.h"

Event::Event()
{
    pthread_mutex_init(&mMutex, nullptr);
    pthread_cond_init(&mCondition, nullptr);
}

Event::~Event()
{
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

void Event::Signal()
{
    pthread_mutex_lock(&mMutex);
    mbSignalled = true;
    // pthread_cond_signal wakes at most one waiter, so any other thread already blocked in Wait
    // stays blocked until a later signal.
    pthread_cond_signal(&mCondition);
    pthread_mutex_unlock(&mMutex);
}

void Event::Wait()
{
    pthread_mutex_lock(&mMutex);
    while (!mbSignalled)  // wake-ups without a signal happen
        pthread_cond_wait(&mCondition, &mMutex);
    pthread_mutex_unlock(&mMutex);
}

void Event::Reset()
{
    pthread_mutex_lock(&mMutex);
    mbSignalled = false;
    pthread_mutex_unlock(&mMutex);
}

bool Event::IsSignalled()
{
    pthread_mutex_lock(&mMutex);
    const bool signalled = mbSignalled;
    pthread_mutex_unlock(&mMutex);
    return signalled;
}
