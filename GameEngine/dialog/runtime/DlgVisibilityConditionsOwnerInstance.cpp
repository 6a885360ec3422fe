/*
 * Tests an object's visibility conditions against a dialog context and records the one-way
 * died-off flag in the context's instance property set. That flag is stored under a key that Init
 * names on the key owner. IsVisible first refreshes the in-memory flag from the set when the key
 * exists, then combines the rule, died-off, downstream and script results. OnExecute sets and
 * writes the flag only for conditions that die off.
 */
#include "dialog/runtime/DlgVisibilityConditionsOwnerInstance.h"

#include "core/containers/DCArray.h"
#include "core/text/String.h"
#include "dialog/DlgObjID.h"
#include "dialog/DlgObjectProps.h"
#include "game_state/Rule.h"
#include "meta/props/PropertySet.h"
#include "scripting/ScriptManager.h"

namespace {

const char* const kPropKeyVisDiedOff = "vis died off";

// A null context yields no set, and every reader and the writer here treat that as an absent key.
PropertySet* StateOf(const Ptr<DlgContext>& context) { return context ? context->mpInstanceProps.Get() : nullptr; }

}  // namespace

DlgVisibilityConditionsOwnerInstance::DlgVisibilityConditionsOwnerInstance(WeakPtr<DlgVisibilityConditions> conditions)
    : mpVisCond(conditions)
{
}

DlgVisibilityConditionsOwnerInstance::~DlgVisibilityConditionsOwnerInstance() = default;

void DlgVisibilityConditionsOwnerInstance::Init(DlgStatePropKeyOwner& keyOwner, const DlgObjID& id)
{
    keyOwner.AddPropKey(id, DlgStatePropKeyOwner::eKeyVisDiedOff, String(kPropKeyVisDiedOff));
}

bool DlgVisibilityConditionsOwnerInstance::TestDownstreamVisible() { return true; }

bool DlgVisibilityConditionsOwnerInstance::IsVisible(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context)
{
    DlgVisibilityConditions* conditions = mpVisCond.Get();
    if (!conditions)
        return true;
    // Reading only when the key exists leaves the in-memory flag as it was for a set that lacks
    // the key.
    if (VisibilityStateExists(keyOwner, context))
        ReadVisibilityState(keyOwner, context);
    // What the tests need is read first: a rule or a script may unload the graph that owns the
    // conditions.
    const bool diesOff = conditions->mbDiesOff;
    const bool downstream = conditions->mDownstreamVisCond.mNodeTypeFlags.mFlags != 0;
    String script = conditions->mScriptVisCond;
    bool visible = true;
    if (conditions->HasVisRule(false))
        visible = conditions->GetVisRule()->TestConditions();
    if (diesOff)
        visible = visible && !mbDiedOff;
    if (downstream)
        visible = TestDownstreamVisible() && visible;
    script.RemoveSurroundingWhitespace();
    if (!script.empty()) {
        // For example, "x > 1" runs as "return x > 1\n". A script that contains "return " anywhere
        // runs unchanged.
        if (script.find("return ") == String::npos)
            script = String("return ") + script + "\n";
        const DCArray<String> results = ScriptManager::Execute(script);
        // Every result is checked, and a single "false" or "nil" among several hides the object.
        // Other results can never turn visibility back on.
        for (int i = 0; i < results.mSize; ++i) {
            if (results[i].IsEquivalentTo(String("false")) || results[i].IsEquivalentTo(String("nil")))
                visible = false;
        }
    }
    return visible;
}

void DlgVisibilityConditionsOwnerInstance::OnExecute(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context)
{
    DlgVisibilityConditions* conditions = mpVisCond.Get();
    if (!conditions || !conditions->mbDiesOff)
        return;
    // The flag is set in memory even when the context has no set to write it into.
    mbDiedOff = true;
    WriteVisibilityState(keyOwner, context);
}

bool DlgVisibilityConditionsOwnerInstance::VisibilityStateExists(DlgStatePropKeyOwner& keyOwner,
                                                                 Ptr<DlgContext> context)
{
    PropertySet* state = StateOf(context);
    return state && state->ExistKey(keyOwner.GetPropKey(DlgStatePropKeyOwner::eKeyVisDiedOff), true);
}

void DlgVisibilityConditionsOwnerInstance::ReadVisibilityState(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context)
{
    PropertySet* state = StateOf(context);
    const bool* diedOff =
        state ? state->GetKeyValue<bool>(keyOwner.GetPropKey(DlgStatePropKeyOwner::eKeyVisDiedOff), true) : nullptr;
    if (diedOff)
        mbDiedOff = *diedOff;
}

void DlgVisibilityConditionsOwnerInstance::WriteVisibilityState(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context)
{
    if (PropertySet* state = StateOf(context))
        state->SetKeyValue(keyOwner.GetPropKey(DlgStatePropKeyOwner::eKeyVisDiedOff), mbDiedOff);
}
