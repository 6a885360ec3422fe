/*
 * Implements the condition instances and the set instance that owns and drives them. An input
 * instance keeps its id's entry in the class-wide table exactly as long as it lives, so
 * SetSatisfied only reaches live inputs. A time instance restamps at each evaluation and adds the
 * scaled span to its sum. The set instance makes and activates its instances, evaluates, pauses
 * and resumes them in order, and deletes them in Clear.
 */
#include "dialog/runtime/DlgConditionInstance.h"

#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "dialog/runtime/DlgContext.h"
#include "scene/Scene.h"

UID::Generator DlgConditionInstanceInput::msUIDGenerator;
Map<int, bool> DlgConditionInstanceInput::msInputSatisfiedMap;

DlgConditionInstance::~DlgConditionInstance() = default;

// --- rule ----------------------------------------------------------------------------------------

bool DlgConditionInstanceRule::Evaluate(Ptr<DlgContext>)
{
    Ptr<DlgConditionRule> condition = GetDlgConditionAs<DlgConditionRule>();
    return condition && condition->mRule.TestConditions();
}

// --- input ---------------------------------------------------------------------------------------

DlgConditionInstanceInput::DlgConditionInstanceInput(WeakPtr<DlgCondition> condition)
    : DlgConditionInstance(condition), UID::Owner(msUIDGenerator)
{
    // The UID::Owner base has drawn the id before this body runs; the entry starts false, so an
    // input no script has satisfied evaluates false.
    msInputSatisfiedMap[miUniqueID] = false;
}

DlgConditionInstanceInput::~DlgConditionInstanceInput() { msInputSatisfiedMap.erase(miUniqueID); }

void DlgConditionInstanceInput::SetSatisfied(int id, bool satisfied)
{
    if (bool* value = msInputSatisfiedMap.ValueAtKey(id))
        *value = satisfied;
}

bool DlgConditionInstanceInput::Evaluate(Ptr<DlgContext>)
{
    // A deactivated input answers false even when satisfied; its table entry keeps the value.
    if (!mbActive)
        return false;
    const bool* value = msInputSatisfiedMap.ValueAtKey(miUniqueID);
    return value && *value;
}

// --- time ----------------------------------------------------------------------------------------

DlgConditionInstanceTime::DlgConditionInstanceTime(WeakPtr<DlgCondition> condition) : DlgConditionInstance(condition)
{
    mbActive = false;
}

bool DlgConditionInstanceTime::Evaluate(Ptr<DlgContext>)
{
    if (!mbActive || mbPaused)
        return false;
    Ptr<DlgConditionTime> condition = GetDlgConditionAs<DlgConditionTime>();
    if (!condition || condition->mDurationClass == DlgConditionTime::eIndefinitely)
        return false;
    // GetElapsedAndStamp also restamps, so each call adds only the span since the previous call,
    // Activate(true) or Resume. With Metrics::mScale 2 and a bottom scene time scale of 0.5, one
    // real second adds 1.0.
    float dt = mStamp.GetElapsedAndStamp() * Metrics::mScale;
    if (Scene* bottom = Scene::GetBottomScene())
        dt *= bottom->mTimeScale;
    mElapsedSeconds += dt;
    // The sum is reset only by Activate(true); Activate(false) keeps both it and the stamp.
    return mElapsedSeconds >= condition->mSeconds;
}

void DlgConditionInstanceTime::Activate(bool active)
{
    mbActive = active;
    if (active) {
        mStamp.Stamp();
        mElapsedSeconds = 0.0f;
    }
}

void DlgConditionInstanceTime::Pause()
{
    // The time up to the pause counts.
    Evaluate(Ptr<DlgContext>());
    // Set after the evaluation above, which a paused instance would skip; that call's null context
    // is not used by a time evaluation.
    mbPaused = true;
}

void DlgConditionInstanceTime::Resume()
{
    mbPaused = false;
    mStamp.Stamp();
}

// --- sets ----------------------------------------------------------------------------------------

DlgConditionSetInstance::DlgConditionSetInstance(DlgConditionSet* set)
{
    if (!set)
        return;
    for (Ptr<DlgCondition>& condition : set->mConditions) {
        // Null conditions and conditions that make no instance are skipped; the rest keep their
        // set order.
        DlgConditionInstance* instance = condition ? condition->CreateInstance() : nullptr;
        if (!instance)
            continue;
        // Activated here, so a time condition starts counting from the set instance's
        // construction.
        instance->Activate(true);
        mConditionInstances.Push_Back(instance);
    }
}

DlgConditionSetInstance::~DlgConditionSetInstance() { Clear(); }

void DlgConditionSetInstance::Clear()
{
    for (DlgConditionInstance* instance : mConditionInstances)
        delete instance;
    mConditionInstances.Clear();
}

bool DlgConditionSetInstance::EvaluateConditions(Ptr<DlgContext> context)
{
    for (DlgConditionInstance* instance : mConditionInstances) {
        if (!instance->Evaluate(context))
            return false;
    }
    return true;
}

bool DlgConditionSetInstance::HasConditionInstanceInput(int& id)
{
    id = UID::msUninitUID;
    bool found = false;
    for (DlgConditionInstance* instance : mConditionInstances) {
        auto* input = dynamic_cast<DlgConditionInstanceInput*>(instance);
        if (!input)
            continue;
        if (id != UID::msUninitUID)
            ConsoleBase::Log(0) << "Warning, DlgConditionSetInstance has > 1 input instances...\n";
        id = input->miUniqueID;
        found = true;
    }
    return found;
}

void DlgConditionSetInstance::PauseAllConditions()
{
    for (DlgConditionInstance* instance : mConditionInstances)
        instance->Pause();
}

void DlgConditionSetInstance::ResumeAllConditions()
{
    for (DlgConditionInstance* instance : mConditionInstances)
        instance->Resume();
}
