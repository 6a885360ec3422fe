/*
 * Objects join a global list at its head when built and get PeriodicCall from CallPeriodics.
 * smpWalkNext lets an object be destroyed during a walk without breaking it.
 */
#include "core/Periodic.h"

Periodic* Periodic::smpHead = nullptr;
Periodic* Periodic::smpWalkNext = nullptr;

Periodic::Periodic() { Link(); }

// A copy links itself as a new entry instead of copying the source's list pointers.
Periodic::Periodic(const Periodic&) { Link(); }

void Periodic::Link()
{
    mpPrev = nullptr;
    mpNext = smpHead;
    if (smpHead)
        smpHead->mpPrev = this;
    smpHead = this;
}

Periodic::~Periodic()
{
    // An object destroyed while it is the walk's next entry moves the walk past itself.
    if (smpWalkNext == this)
        smpWalkNext = mpNext;
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else
        smpHead = mpNext;
    if (mpNext)
        mpNext->mpPrev = mpPrev;
}

void Periodic::CallPeriodics()
{
    // The outer position is saved and restored, so a nested CallPeriodics cannot lose it.
    Periodic* savedWalk = smpWalkNext;  // a PeriodicCall may walk again
    for (Periodic* p = smpHead; p; p = smpWalkNext) {
        smpWalkNext = p->mpNext;
        p->PeriodicCall();
    }
    smpWalkNext = savedWalk;
}
