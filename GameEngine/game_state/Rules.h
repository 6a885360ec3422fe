#pragma once
// A rule set ("rules"): named rules run together, every rule against the set's logic property set.
//
// The set owns its rules: it deletes each one when it is destroyed or cleared, and a copy holds
// copies of them, so no rule is ever deleted twice. Rules run in byte-wise order of their names,
// so a later rule sees what an earlier one changed.
//
// The stream: the flags and the logic set's handle, then one block holding the rule names (a set
// of strings) and each rule in name order. After every read flag 0x1 is set again. Main thread
// only.

#include "core/Flags.h"
#include "core/containers/Map.h"
#include "core/text/String.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class MetaClassDescription;
class Rule;

class Rules {
public:
    enum { eInactive = 0x1 };

    // An empty set bound to the game-logic set, flag 0x1 set.
    Rules();
    Rules(const Rules& other);
    Rules& operator=(const Rules& other);
    ~Rules();

    // Runs every rule in name order: its actions when its conditions hold, else its else-actions.
    // The set's own flag 0x1 is not consulted.
    void Execute();
    // True clears flag 0x1, false sets it.
    void Activate(bool active);
    // The set and each of its rules take `props` as their logic set.
    void SetLogicProps(const Handle<PropertySet>& props);
    // Deletes every rule.
    void Clear();
    // The rule of that name, or null.
    Rule* GetRule(const String& name) const;
    // Takes `rule` under its name, deleting a rule held under it before.
    void AddRule(Rule* rule);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    Map<String, Rule*> mRuleMap;
};

ZQ_META_CLASS_NAME(Rules);
