#pragma once
// Machine clocks: absolute time in timebase ticks (TimeStamp) and the
// millisecond clock that drives the frame metrics.

#include <cstdint>

// The clock sources.  The system's are CLOCK_MONOTONIC in nanoseconds (a
// timebase of 1/1) and in microseconds; tests install their own.
typedef uint64_t (*ZqClockFn)();

struct ZqClockSources {
    ZqClockFn mAbsoluteTime;  // timebase ticks
    ZqClockFn mMicroseconds;  // microseconds since the machine started
};

// Installs new sources and answers the old; a null member selects the
// system's clock.
ZqClockSources ZqSetClockSources(ZqClockSources sources);
uint64_t ZqAbsoluteTime();
uint64_t ZqMicroseconds();

struct ZqTimebaseInfo {
    uint32_t mNumer;
    uint32_t mDenom;
};
extern ZqTimebaseInfo sTimebaseInfo;

class TimeStamp {
public:
    TimeStamp() : mTime(ZqAbsoluteTime()) {}

    void Stamp() { mTime = ZqAbsoluteTime(); }

    // Seconds per timebase tick; reads the timebase on first use.
    static double SecondsPerCycle();
    static void ResetAll();

    double Elapsed() const;
    float GetElapsedAndStamp();

    uint64_t mTime;
};

// Loading-screen stamps, made at program start and restamped on resume.
extern TimeStamp sBootTime;
extern TimeStamp sLastLoadingCBTime;
extern TimeStamp sSetLoadingCBTime;

uint32_t Milliseconds();
void SleepMilliseconds(uint32_t milliseconds);
