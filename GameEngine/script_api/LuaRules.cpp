// The Rules collection of script functions: rule sets ("rules" resources) run and marked active,
// single rules (script objects of class Rule) tested, performed and run.

#include "game_state/Rule.h"
#include "game_state/Rules.h"
#include "script_api/ScriptCall.h"

namespace {

ZQ_SCRIPT_FUNCTION(Rules, RulesSetActive)
{
    Handle<Rules> handle = call.ReadResource<Rules>(1);
    const bool active = call.ReadBoolean(2);
    call.Clear();
    if (Rules* rules = handle.ObjectPointer())
        rules->Activate(active);
    return 0;
}

// Every rule, whatever the set's own active flag says.
ZQ_SCRIPT_FUNCTION(Rules, RulesExecute)
{
    Handle<Rules> handle = call.ReadResource<Rules>(1);
    call.Clear();
    if (Rules* rules = handle.ObjectPointer())
        rules->Execute();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Rules, RuleExecute)
{
    Rule* rule = call.ReadObjectOf<Rule>(1);
    call.Clear();
    if (rule) {
        if (rule->TestConditions())
            rule->PerformActions();
        else
            rule->PerformElse();
    }
    return 0;
}

// A missing rule passes.
ZQ_SCRIPT_FUNCTION(Rules, RuleTestCondition)
{
    Rule* rule = call.ReadObjectOf<Rule>(1);
    call.Clear();
    return call.PushBoolean(!rule || rule->TestConditions());
}

ZQ_SCRIPT_FUNCTION(Rules, RulePerformActions)
{
    Rule* rule = call.ReadObjectOf<Rule>(1);
    call.Clear();
    if (rule)
        rule->PerformActions();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Rules, RulesEdit)
{
    call.ReadText(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Rules, RulesAddAgentSelectionFilter)
{
    call.ReadText(1);
    call.ReadText(2);
    call.Clear();
    return 0;
}

}  // namespace
