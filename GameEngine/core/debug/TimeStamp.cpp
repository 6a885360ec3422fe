/*
 * Reads time through two swappable function pointers that default to CLOCK_MONOTONIC, so TimeStamp
 * and Milliseconds share one clock that tests can replace. TimeStamp keeps raw ticks and turns
 * their differences into seconds with a fixed nanosecond timebase.
 */
#include "core/debug/TimeStamp.h"

#include <atomic>
#include <cerrno>
#include <ctime>

static uint64_t SystemAbsoluteTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds; a 64-bit count lasts about 584 years.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

static uint64_t SystemMicroseconds() { return SystemAbsoluteTime() / 1000u; }

// Constant-initialised, so stamps made during static initialisation work.
static ZqClockSources sgClock = {SystemAbsoluteTime, SystemMicroseconds};

ZqClockSources ZqSetClockSources(ZqClockSources sources)
{
    ZqClockSources old = sgClock;
    sgClock.mAbsoluteTime = sources.mAbsoluteTime ? sources.mAbsoluteTime : SystemAbsoluteTime;
    sgClock.mMicroseconds = sources.mMicroseconds ? sources.mMicroseconds : SystemMicroseconds;
    return old;
}

uint64_t ZqAbsoluteTime() { return sgClock.mAbsoluteTime(); }
uint64_t ZqMicroseconds() { return sgClock.mMicroseconds(); }

ZqTimebaseInfo sTimebaseInfo = {0, 0};

TimeStamp sBootTime;
TimeStamp sLastLoadingCBTime;
TimeStamp sSetLoadingCBTime;

double TimeStamp::SecondsPerCycle()
{
    // The clock counts nanoseconds: a timebase of 1/1.  Any thread may get
    // here first; every one writes the same values.
    std::atomic_ref<uint32_t> numer(sTimebaseInfo.mNumer);
    std::atomic_ref<uint32_t> denom(sTimebaseInfo.mDenom);
    if (denom.load(std::memory_order_acquire) == 0) {
        numer.store(1, std::memory_order_relaxed);
        // Numer is stored before the release store of denom, so a thread that sees denom nonzero
        // also sees numer.
        denom.store(1, std::memory_order_release);
    }
    // With a 1/1 timebase this is 1e-9 seconds per tick.
    return double(numer.load(std::memory_order_relaxed)) / double(denom.load(std::memory_order_relaxed)) * 1e-9;
}

void TimeStamp::ResetAll() {}

double TimeStamp::Elapsed() const { return double(ZqAbsoluteTime() - mTime) * SecondsPerCycle(); }

float TimeStamp::GetElapsedAndStamp()
{
    // One clock read serves both the measurement and the new stamp, so no time falls between them.
    const uint64_t now = ZqAbsoluteTime();
    const float elapsed = float(double(now - mTime) * SecondsPerCycle());
    mTime = now;
    return elapsed;
}

// Truncated to 32 bits, the value wraps about every 49.7 days.
uint32_t Milliseconds() { return uint32_t(ZqMicroseconds() / 1000u); }

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec ts;
    ts.tv_sec = time_t(milliseconds / 1000u);
    ts.tv_nsec = long(milliseconds % 1000u) * 1000000L;
    // nanosleep writes the time left into ts, so a retry after a signal sleeps only the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
