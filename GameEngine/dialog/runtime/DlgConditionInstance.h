#pragma once
// The runtime of condition sets (the model: dialog/DlgConditionSet.h): one instance per condition,
// made with its set instance when a wait node starts (or a choice is offered) and gone with it.
//
//   rule   holds while the rule's conditions hold; false once its condition has gone
//   input  holds once a script has satisfied its id (SetSatisfied); each live input instance has
//          an entry in msInputSatisfiedMap, under an id from msUIDGenerator (the choice id scripts
//          see), from construction to destruction
//   time   counts game seconds only while it is evaluated, active and not paused: the span since
//          the last evaluation is added at the next, scaled by the game's time scale and that of
//          the bottom visible scene; an "eIndefinitely" time never holds
//
// A set instance evaluates its conditions in order and stops at the first false, so a time
// condition behind a failing one counts the whole span at its first evaluation after. Pausing a
// time condition counts the time up to the pause; resuming leaves the paused span out.
//
// Main thread only; the class-wide generator and table are not locked.

#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/debug/TimeStamp.h"
#include "core/debug/UID.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgConditionSet.h"

class DlgContext;
void PtrModifyRefCount(DlgContext* context, int delta);

class DlgConditionInstance {
public:
    explicit DlgConditionInstance(WeakPtr<DlgCondition> condition) : mpCondition(condition) {}
    DlgConditionInstance(const DlgConditionInstance&) = delete;
    DlgConditionInstance& operator=(const DlgConditionInstance&) = delete;
    virtual ~DlgConditionInstance();

    virtual bool Evaluate(Ptr<DlgContext> context) = 0;
    virtual void Activate(bool active) { mbActive = active; }
    virtual void Pause() {}
    virtual void Resume() {}

    // The condition as class T; empty when it has gone or is of another class.
    template <class T>
    Ptr<T> GetDlgConditionAs() const
    {
        return Ptr<T>(dynamic_cast<T*>(mpCondition.Get()));
    }

    bool mbActive = true;
    WeakPtr<DlgCondition> mpCondition;
};

class DlgConditionInstanceRule : public DlgConditionInstance {
public:
    using DlgConditionInstance::DlgConditionInstance;
    bool Evaluate(Ptr<DlgContext> context) override;
};

class DlgConditionInstanceInput : public DlgConditionInstance, public UID::Owner {
public:
    static UID::Generator msUIDGenerator;
    static Map<int, bool> msInputSatisfiedMap;

    // Sets the value of a live input's entry; an id no live input has: nothing.
    static void SetSatisfied(int id, bool satisfied);

    explicit DlgConditionInstanceInput(WeakPtr<DlgCondition> condition);
    ~DlgConditionInstanceInput() override;
    bool Evaluate(Ptr<DlgContext> context) override;
};

class DlgConditionInstanceTime : public DlgConditionInstance {
public:
    // Inactive until its set activates it (which restarts the count).
    explicit DlgConditionInstanceTime(WeakPtr<DlgCondition> condition);
    bool Evaluate(Ptr<DlgContext> context) override;
    void Activate(bool active) override;
    void Pause() override;
    void Resume() override;

    TimeStamp mStamp;
    float mElapsedSeconds = 0.0f;
    bool mbPaused = false;
};

class DlgConditionSetInstance {
public:
    // One activated instance per condition of the set, in order; none for a null set.
    explicit DlgConditionSetInstance(DlgConditionSet* set);
    DlgConditionSetInstance(const DlgConditionSetInstance&) = delete;
    DlgConditionSetInstance& operator=(const DlgConditionSetInstance&) = delete;
    virtual ~DlgConditionSetInstance() = 0;

    // Every condition holds (an empty set does); stops at the first that does not.
    bool EvaluateConditions(Ptr<DlgContext> context);
    // Whether the set has an input; `id` gets the last input's id (-1 for none). More than one input
    // writes a warning on each call.
    bool HasConditionInstanceInput(int& id);
    void PauseAllConditions();
    void ResumeAllConditions();
    void Clear();

    DCArray<DlgConditionInstance*> mConditionInstances;  // owned
};
