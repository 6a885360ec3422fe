/*
 * Each PerfCounter appends itself to a static doubly linked list when built and unlinks itself
 * when destroyed. The top counter is built at static initialisation and pushes itself onto the
 * open-counter stack.
 */
#include "core/PerfCounter.h"

// Definition order matters: the list and the stack exist before the top counter.
PerfCounter* PerfCounter::smpFirst = nullptr;
PerfCounter* PerfCounter::smpLast = nullptr;
DArray<PerfCounter*> PerfCounter::smPerfCounterStack;
TopCounter TopCounter::smTopCounter;

PerfCounter::PerfCounter(const String& name)
    : mpPrev(smpLast), mpNext(nullptr), mReserved(0), mName(name), mCalls(0), mTime(0)
{
    if (smpLast)
        smpLast->mpNext = this;
    else
        smpFirst = this;
    smpLast = this;
}

// An unlink at either end moves smpFirst or smpLast instead of a neighbour's link.
PerfCounter::~PerfCounter()
{
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else
        smpFirst = mpNext;
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    else
        smpLast = mpPrev;
}

// The stack is defined above, so it already exists when this push runs.
TopCounter::TopCounter() : PerfCounter("top")
{
    smPerfCounterStack.Push_Back(this);
}
