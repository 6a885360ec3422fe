/*
 * Keeps every live Periodic on one static list, putting each new or copied object at the head, and
 * walks that list through the static cursor smpWalkNext so that destruction during a walk stays
 * consistent.
 */
#include "core/thread/Periodic.h"

LinkedListBase<Periodic, 0> Periodic::PeriodicList;
Periodic* Periodic::smpWalkNext = nullptr;

Periodic::Periodic()
{
    auto head = PeriodicList.begin();
    PeriodicList.insert(head, this);
}

Periodic::Periodic(const Periodic&) : ListNode<Periodic, 0>()
{
    auto head = PeriodicList.begin();
    PeriodicList.insert(head, this);
}

Periodic::~Periodic()
{
    // Moving the cursor past a dying object keeps a running walk off freed memory.
    if (smpWalkNext == this)
        smpWalkNext = mpNext;
    PeriodicList.remove(this);
}

void Periodic::CallPeriodics()
{
    Periodic* savedWalk = smpWalkNext;  // a PeriodicCall may walk again
    for (Periodic* p = PeriodicList.mpHead; p; p = smpWalkNext) {
        smpWalkNext = p->mpNext;
        p->PeriodicCall();
    }
    smpWalkNext = savedWalk;
}
