#pragma once
// Periodic: base of objects that want a call every updated frame.  Every live
// object is on one list, newest first.  Main thread only.

#include "core/containers/LinkedListBase.h"

class Periodic : public ListNode<Periodic, 0> {
public:
    Periodic();
    Periodic(const Periodic&);
    Periodic& operator=(const Periodic&) { return *this; }  // links stay put
    virtual ~Periodic();

    virtual void PeriodicCall() = 0;

    // Calls every object from the newest to the oldest.  An object made
    // during the walk is first called next time; objects destroyed during
    // the walk, the caller included, are skipped safely.
    static void CallPeriodics();

    static LinkedListBase<Periodic, 0> PeriodicList;

private:
    static Periodic* smpWalkNext;  // next object of a running CallPeriodics
};
