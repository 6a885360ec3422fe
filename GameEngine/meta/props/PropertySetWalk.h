#pragma once
// Guards of the recursive walks over a set's parents and children. A walk marks each set it
// enters; meeting a marked set again means the links form a loop (possible with parent lists
// read from files), and that branch is not followed. Each kind of walk has its own mark, since
// one kind runs inside another (marking children looks up the children's parents).

#include "core/containers/DCArrayNM.h"
#include "meta/props/PropertySet.h"

#include <cstdint>

class PropertySetWalk {
public:
    enum : uint8_t {
        eParents = 0x1,     // lookups through parents
        eMarking = 0x2,     // MarkKeyModified down the children
        eProcessing = 0x4,  // ProcessModifications down the children
    };

    PropertySetWalk(const PropertySet* set, uint8_t kind);
    ~PropertySetWalk();
    PropertySetWalk(const PropertySetWalk&) = delete;
    PropertySetWalk& operator=(const PropertySetWalk&) = delete;

    bool Entered() const { return mbEntered; }

    // Bumped by every set's destructor, so a copy of a child list can tell when to re-check.
    static uint32_t smDestroyedSets;

private:
    const PropertySet* mpSet;
    uint8_t mKind;
    bool mbEntered;
};

// A copy of a set's children to visit in order while the visits may change the list (or, when
// a load unloads sets, destroy children): a child no longer linked is skipped.
class PropertySetChildren {
public:
    explicit PropertySetChildren(const PropertySet* set);
    int Count() const { return mChildren.mSize; }
    PropertySet* Get(int index);  // null when that child is gone

private:
    const PropertySet* mpSet;
    uint32_t mDestroyedSets;
    DCArrayNM<PropertySet*> mChildren;
};
