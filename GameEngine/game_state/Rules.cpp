/*
 * Implements the rule set. A new set is bound to the game-logic set and starts with flag 0x1 set;
 * a copy clones every rule, and Clear deletes them. Execute walks the map in name order, and each
 * rule runs either its actions or its else-actions. Serialization first writes the flags and the
 * logic handle by default, then writes a block holding the names of the non-null rules followed by
 * each rule. Reading replaces all rules with new ones.
 */
#include "game_state/Rules.h"

#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

Rules::Rules()
{
    SetLogicProps(GameLogic::GetProperties());
    mFlags.Set(eInactive);
}

Rules::Rules(const Rules& other) : mFlags(other.mFlags), mhLogicProps(other.mhLogicProps)
{
    // Each rule is cloned so the two sets never delete the same rule; a null entry stays null.
    for (const auto& [name, rule] : other.mRuleMap)
        mRuleMap[name] = rule ? new Rule(*rule) : nullptr;
}

Rules& Rules::operator=(const Rules& other)
{
    // Without this guard, Clear would delete the very rules that are about to be copied.
    if (this == &other)
        return *this;
    Clear();
    mFlags = other.mFlags;
    mhLogicProps = other.mhLogicProps;
    for (const auto& [name, rule] : other.mRuleMap)
        mRuleMap[name] = rule ? new Rule(*rule) : nullptr;
    return *this;
}

Rules::~Rules() { Clear(); }

void Rules::Execute()
{
    for (auto& [name, rule] : mRuleMap) {
        if (!rule)
            continue;
        // An earlier rule may change keys that a later rule tests in the same pass.
        if (rule->TestConditions())
            rule->PerformActions();
        else
            rule->PerformElse();
    }
}

void Rules::Activate(bool active)
{
    if (active)
        mFlags.Clear(eInactive);
    else
        mFlags.Set(eInactive);
}

void Rules::SetLogicProps(const Handle<PropertySet>& props)
{
    mhLogicProps = props;
    for (auto& [name, rule] : mRuleMap) {
        if (rule)
            rule->SetLogicProps(mhLogicProps);
    }
}

void Rules::Clear()
{
    for (auto& [name, rule] : mRuleMap)
        delete rule;
    mRuleMap.clear();
}

Rule* Rules::GetRule(const String& name) const
{
    auto it = mRuleMap.find(name);
    return it == mRuleMap.end() ? nullptr : it->second;
}

void Rules::AddRule(Rule* rule)
{
    if (!rule)
        return;
    // A new name creates a null slot here; adding the same pointer again keeps it, while a
    // different rule under the same name deletes the old one.
    Rule*& slot = mRuleMap[rule->mName];
    if (slot != rule)
        delete slot;
    slot = rule;
}

namespace {

MetaOpResult SerializeRules(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Rules* rules = static_cast<Rules*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // The default operation handles the two registered members, the flags and the logic handle,
    // before the block.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    MetaClassDescription* namesClass = MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription();
    MetaClassDescription* ruleClass = MetaClassDescription_Typed<Rule>::GetMetaClassDescription();
    stream->BeginBlock();
    Set<String> names;
    if (stream->IsWrite()) {
        // Null rules are left out, so every name written is followed by exactly one rule, in the
        // same set order the reader uses.
        for (const auto& [name, rule] : rules->mRuleMap) {
            if (rule)
                names.insert(name);
        }
        if (PerformMetaOperation(&names, namesClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                 stream) == eMetaOp_Fail)
            ok = false;
        for (const String& name : names) {
            if (PerformMetaOperation(rules->mRuleMap[name], ruleClass, nullptr, eMetaOpSerialize,
                                     Meta::MetaOperation_Serialize, stream) == eMetaOp_Fail)
                ok = false;
        }
    } else {
        // Reading replaces the set, so the old rules are deleted first.
        rules->Clear();
        if (PerformMetaOperation(&names, namesClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                 stream) == eMetaOp_Fail)
            ok = false;
        // Each name must still be followed by at least a rule's name and flags.
        if (!stream->IsBad() && stream->CheckElementCount(int(names.size()), 8)) {
            for (const String& name : names) {
                if (stream->IsBad())
                    break;
                Rule* rule = new Rule();
                // The rule enters the map before it is read, so a failed read still leaves it
                // owned and later deleted.
                Rule*& slot = rules->mRuleMap[name];
                delete slot;
                slot = rule;
                if (PerformMetaOperation(rule, ruleClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                         stream) == eMetaOp_Fail)
                    ok = false;
            }
        }
    }
    stream->EndBlock();
    // Both reading and writing leave flag 0x1 set.
    rules->mFlags.Set(Rules::eInactive);
    return ok && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Giving a rule set an object name changes nothing.
MetaOpResult NameNothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

void Rules::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeRules, nullptr};
    static MetaOperationDescription sName = {eMetaOpSetObjectName, &NameNothing, nullptr};
    pDesc->mExtension = "rules";
    ZQ_META_MEMBER(pDesc, m[0], Rules, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[1], Rules, mhLogicProps, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sName);
}
