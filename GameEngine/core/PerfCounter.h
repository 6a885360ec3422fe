#pragma once
// Named performance counters.  They register themselves and keep their place
// in the tree of child calls; this build records no timings.

#include "core/DArray.h"
#include "core/String.h"
#include "core/TimeStamp.h"

#include <cstdint>
#include <map>

class PerfCounter {
public:
    struct ChildCallInfo {
        TimeStamp mStamp;
        int32_t mCalls = 0;
        int32_t mTime = 0;
    };

    explicit PerfCounter(const String& name);
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;
    virtual ~PerfCounter();

    static void NewFrame() {}
    static void PostTimer(const char*) {}

    static PerfCounter* GetFirst() { return smpFirst; }
    PerfCounter* GetNext() const { return mpNext; }
    const String& GetName() const { return mName; }

    // Every counter, oldest first, and the stack of open counters.
    static DArray<PerfCounter*> smPerfCounterStack;

protected:
    PerfCounter* mpPrev;
    PerfCounter* mpNext;
    int32_t mReserved;
    String mName;
    int32_t mCalls;
    int32_t mTime;
    std::map<PerfCounter*, ChildCallInfo> mChildCalls;

    static PerfCounter* smpFirst;  // the counter list
    static PerfCounter* smpLast;
};

class TopCounter : public PerfCounter {
public:
    TopCounter();
    static TopCounter smTopCounter;
};
