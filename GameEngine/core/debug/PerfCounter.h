/*
 * Each counter links itself into smPerfCounterList on construction and unlinks on destruction. The
 * single TopCounter, named top, also sits at the bottom of smPerfCounterStack.
 */
#pragma once
// Named performance counters.  They register themselves and keep their place
// in the tree of child calls; this build records no timings.

#include "core/containers/DArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/debug/TimeStamp.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

#include <cstdint>

class PerfCounter : public ListNode<PerfCounter, 0> {
public:
    class ChildCallInfo {
    public:
        TimeStamp mStamp;
        int32_t mCalls = 0;
        int32_t mTime = 0;
    };

    explicit PerfCounter(const String& name);
    PerfCounter(const PerfCounter&) = delete;
    // Copying is deleted because the list holds each counter by its address.
    PerfCounter& operator=(const PerfCounter&) = delete;
    virtual ~PerfCounter();

    // Both return at once without touching any counter.
    static void NewFrame() {}
    static void PostTimer(const char*) {}

    const String& GetName() const { return mName; }

    static LinkedListBase<PerfCounter, 0> smPerfCounterList;  // oldest first
    static DArray<PerfCounter*> smPerfCounterStack;           // open counters

protected:
    int32_t mReserved;
    String mName;
    int32_t mCalls;
    int32_t mTime;
    // Per-child call counts and times, keyed by the child counter.
    Map<PerfCounter*, ChildCallInfo> mChildCalls;
};

class TopCounter : public PerfCounter {
public:
    TopCounter();
    static TopCounter smTopCounter;
};

ZQ_META_CLASS_NAME_AS(PerfCounter, "PerfCounter");
ZQ_META_CLASS_NAME_AS(PerfCounter::ChildCallInfo, "PerfCounter::ChildCallInfo");
