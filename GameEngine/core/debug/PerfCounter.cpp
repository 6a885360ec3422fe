#include "core/debug/PerfCounter.h"

// Definition order matters: the list and the stack exist before the top counter.
LinkedListBase<PerfCounter, 0> PerfCounter::smPerfCounterList;
DArray<PerfCounter*> PerfCounter::smPerfCounterStack;
TopCounter TopCounter::smTopCounter;

PerfCounter::PerfCounter(const String& name) : mReserved(0), mName(name), mCalls(0), mTime(0)
{
    smPerfCounterList.push_back(this);
}

PerfCounter::~PerfCounter() { smPerfCounterList.remove(this); }

TopCounter::TopCounter() : PerfCounter("top") { smPerfCounterStack.Push_Back(this); }
