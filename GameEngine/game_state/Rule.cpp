/*
 * Tests and applies rules against property sets. A logic item is a property set whose own keys
 * hold values for one target set: the game-logic set when the item is named "Game Logic",
 * otherwise the property set of the agent with that name. A logic group combines its items with
 * all/any; only when it has no items does it combine its nested groups the same way. A rule holds
 * a conditions group and two action groups, all bound to the game-logic set, plus a runtime set
 * that records whether it is inactive. Serializing a rule clears group parents, validates the
 * groups, creates the runtime set when reading, and binds the rule to the current game-logic set.
 */
#include "game_state/Rule.h"

#include "core/debug/ConsoleBase.h"
#include "game_state/GameLogic.h"
#include "game_state/SaveLoadManager.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileSysBase.h"
#include "scene/Agent.h"
#include "scripting/ScriptManager.h"

// An item with this name targets the logic set passed in; every other name is looked up as an
// agent.
const String LogicGroup::msGameLogicName("Game Logic");
// A key in a rule's runtime set; a true value stops the rule from testing or performing.
const Symbol Rule::sInactiveKey("Inactive");

namespace {

// Set 0x20 of an item's property set: the set holds the values of a logic item.
constexpr int kLogicItemSet = 0x20;

// Negation of the ordering comparisons: not less is greater or equal, and so on.
int NegatedComparison(int kind)
{
    // For example, a negated eLess becomes eGreaterOrEqual, so "not a < b" is tested as "a >= b".
    // Kinds other than the four orderings are returned unchanged.
    switch (kind) {
    case LogicGroup::eLess:
        return LogicGroup::eGreaterOrEqual;
    case LogicGroup::eGreater:
        return LogicGroup::eLessOrEqual;
    case LogicGroup::eLessOrEqual:
        return LogicGroup::eGreater;
    case LogicGroup::eGreaterOrEqual:
        return LogicGroup::eLess;
    default:
        return kind;
    }
}

bool Equivalent(const MetaClassDescription* c, void* a, const void* b)
{
    // The equivalence operation writes its answer into info.mbEqual, which starts false; a class
    // without the operation therefore compares unequal.
    Meta::EquivalenceInfo info = {false, b};
    PerformMetaOperation(a, c, nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info);
    return info.mbEqual;
}

template <class V>
V ValueOr(const Map<Symbol, V>& list, const Symbol& key, V otherwise)
{
    // Keys missing from the list take the default, so an unlisted key is not negated, is compared
    // for equality and is set by actions.
    auto it = list.find(key);
    return it == list.end() ? otherwise : it->second;
}

}  // namespace

// --- logic items --------------------------------------------------------------------------------

LogicGroup::LogicItem::LogicItem() { mPropertyFlags.Set(kLogicItemSet); }

LogicGroup::LogicItem::LogicItem(const String& name) : mName(name) { mPropertyFlags.Set(kLogicItemSet); }

LogicGroup::LogicItem::LogicItem(const LogicItem& other)
    : PropertySet(), mName(other.mName), mKeyNegateList(other.mKeyNegateList),
      mKeyComparisonList(other.mKeyComparisonList), mKeyActionList(other.mKeyActionList)
{
    mPropertyFlags.Set(kLogicItemSet);
    // The copy takes the other item's keys and values but no parents, so the copy stays unbound
    // until SetProps is called.
    ImportKeysValuesAndParents(other, false, true, Handle<PropertySet>());
}

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& other)
{
    if (this == &other)
        return *this;
    // Qualified because LogicGroup::ClearParents has the same name; the item's own parents and
    // keys are dropped before the import.
    PropertySet::ClearParents();
    ClearKeys(false);
    ImportKeysValuesAndParents(other, false, true, Handle<PropertySet>());
    mName = other.mName;
    mKeyNegateList = other.mKeyNegateList;
    mKeyComparisonList = other.mKeyComparisonList;
    mKeyActionList = other.mKeyActionList;
    return *this;
}

PropertySet* LogicGroup::LogicItem::TargetSet(Handle<PropertySet>& logicProps) const
{
    // Compared with ==, unlike the IsEquivalentTo used elsewhere; GetItem only ever stores the
    // exact name.
    if (mName == msGameLogicName)
        return logicProps.ObjectPointer();
    Agent* agent = Agent::FindAgent(Symbol(mName));
    return agent ? agent->mhProps.ObjectPointer() : nullptr;
}

bool LogicGroup::LogicItem::Test(Handle<PropertySet>& logicProps, int op)
{
    bool result = false;
    Set<Symbol> keys;
    // Only the item's own keys are tested; with no keys the loop never runs and the result is
    // false.
    GetKeys(keys, false);
    for (const Symbol& key : keys) {
        PropertySet* target = TargetSet(logicProps);
        // An item whose target agent is missing skips every key and so yields false.
        if (!target)
            continue;
        const MetaClassDescription* targetClass = target->GetKeyMetaClassDescription(key);
        void* targetValue = target->GetBlindKeyValue(key, true);
        // A key that the target set lacks fails the whole item at once, whatever the operator.
        if (!targetClass || !targetValue)
            return false;
        KeyInfo* own = GetKeyInfo(key, false, false);
        void* itemValue = own ? own->mValue.GetData() : nullptr;
        // A comparison can only succeed when the item's value has the same class as the target's
        // value.
        const bool sameClass = own && own->mValue.GetDescription() == targetClass && itemValue;
        const bool negate = ValueOr(mKeyNegateList, key, false);
        int kind = ValueOr(mKeyComparisonList, key, int(eEqual));
        if (kind != eEqual) {
            if (negate)
                kind = NegatedComparison(kind);
            // The target's value is the left operand: with kind eLess, a target of 3 and an item
            // value of 5 give true.
            result = sameClass && PerformMeta_Comparison(targetClass, targetValue, itemValue, kind);
        } else {
            result = sameClass && Equivalent(targetClass, itemValue, targetValue);
            if (negate)
                result = !result;
        }
        // The last key tested decides the result. Under eAny the loop stops at the first true key,
        // and under eAll at the first false one.
        if ((op == eAny && result) || (op == eAll && !result))
            break;
    }
    return result;
}

bool LogicGroup::LogicItem::Perform(Handle<PropertySet>& logicProps)
{
    bool changed = false;
    Set<Symbol> keys;
    GetKeys(keys, false);
    for (const Symbol& key : keys) {
        PropertySet* target = TargetSet(logicProps);
        if (!target)
            continue;
        // A key the target does not have yet is skipped; actions only change existing keys.
        void* current = target->GetBlindKeyValue(key, true);
        KeyInfo* own = GetKeyInfo(key, false, false);
        const MetaClassDescription* itemClass = own ? own->mValue.GetDescription() : nullptr;
        void* itemValue = own ? own->mValue.GetData() : nullptr;
        if (!current || !itemClass || !itemValue)
            continue;
        const MetaClassDescription* currentClass = target->GetKeyMetaClassDescription(key);
        const int kind = ValueOr(mKeyActionList, key, int(eSet));
        void* made = nullptr;
        void* newValue = nullptr;
        if (kind == eSet) {
            newValue = itemValue;
        } else if (kind == eAdd || kind == eSubtract) {
            // Add and subtract need both values of one class, because the result is made with the
            // item's class.
            if (currentClass != itemClass) {
                ConsoleBase::Log(1) << "Logic item \"" << mName << "\": cannot combine a value of class "
                                    << (currentClass ? currentClass->GetToolDescriptionName() : String())
                                    << " with one of class " << itemClass->GetToolDescriptionName()
                                    << "; the key is left alone\n";
                continue;
            }
            made = itemClass->New();
            if (!made)
                continue;
            // The arithmetic result goes into the temporary `made`. For example, with eAdd, a
            // current value of 3 and an item value of 2, made holds 5.
            Meta::ArithmeticInfo info = {kind == eAdd ? Meta::eArithmetic_Add : Meta::eArithmetic_Subtract, itemValue,
                                         made};
            PerformMetaOperation(current, itemClass, nullptr, eMetaOpArithmetic, Meta::MetaOperation_Arithmetic, &info);
            newValue = made;
        } else {
            continue;
        }
        // A value equal to the current one is not written and does not count as a change, so
        // setting 5 on a key that is already 5 reports false.
        if (currentClass != itemClass || !Equivalent(itemClass, newValue, current)) {
            target->SetKeyValue(key, newValue, itemClass);
            changed = true;
        }
        // The temporary is freed after SetKeyValue has taken its value.
        if (made)
            itemClass->Delete(made);
    }
    return changed;
}

void LogicGroup::LogicItem::SetProps(Handle<PropertySet>& props)
{
    PropertySet::ClearParents();
    // The logic set becomes the item's only parent.
    AddParent(props, false);
}

// --- logic groups -------------------------------------------------------------------------------

LogicGroup::LogicGroup() : mOperator(eAll), mGroupOperator(eAll), mType(eConditions), mName("0") {}

// The one operator is used both between items and between nested groups.
LogicGroup::LogicGroup(int op, int type) : mOperator(op), mGroupOperator(op), mType(type), mName("0") {}

bool LogicGroup::Test(Handle<PropertySet>& logicProps)
{
    bool result = false;
    // Items take precedence: when a group has any, its nested groups are not tested.
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) {
            result = item.Test(logicProps, mOperator);
            if ((mOperator == eAll && !result) || (mOperator == eAny && result))
                break;
        }
        // A group with neither items nor groups returns false here; TestConditions checks IsEmpty
        // first so that an empty group passes.
        return result;
    }
    for (int i = 0; i < mLogicGroups.mSize; ++i) {
        result = mLogicGroups[i].Test(logicProps);
        if ((mGroupOperator == eAll && !result) || (mGroupOperator == eAny && result))
            break;
    }
    return result;
}

bool LogicGroup::TestConditions(Handle<PropertySet>& logicProps)
{
    // A handle with no object record cannot be tested.
    HandleObjectInfo* record = logicProps.GetHandleObjectInfo();
    if (!record)
        return false;
    // A set that is neither in memory nor loaded must exist as a resource and must not have failed
    // to load; otherwise the conditions fail.
    if (!record->mpHandleObject && !logicProps.Loaded() && !logicProps.HasObject()) {
        const bool exists = FileSysBase::pgFileSys && FileSysBase::pgFileSys->ExistResource(logicProps.GetObjectName());
        if (logicProps.LoadFailed() || !exists)
            return false;
    }
    if (IsEmpty())
        return true;
    return Test(logicProps);
}

bool LogicGroup::PerformActions(Handle<PropertySet>& logicProps)
{
    bool changed = false;
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems)
            changed = item.Perform(logicProps) || changed;
        return changed;
    }
    for (int i = 0; i < mLogicGroups.mSize; ++i)
        changed = mLogicGroups[i].PerformActions(logicProps) || changed;
    return changed;
}

bool LogicGroup::IsEmpty() const
{
    if (!mItems.empty())
        return false;
    for (int i = 0; i < mLogicGroups.mSize; ++i) {
        if (!mLogicGroups[i].IsEmpty())
            return false;
    }
    return true;
}

void LogicGroup::Validate(bool& fixed)
{
    for (int i = 0; i < mLogicGroups.mSize; ++i)
        mLogicGroups[i].Validate(fixed);
    // This matches the precedence in Test: nested groups beside items would never be tested or
    // performed, so they are dropped and `fixed` is set for the caller.
    if (!mItems.empty() && mLogicGroups.mSize > 0) {
        mLogicGroups.Clear();
        fixed = true;
    }
}

void LogicGroup::Clear()
{
    mOperator = eAll;
    mGroupOperator = eAll;
    mType = eConditions;
    mItems.clear();
    mLogicGroups.Clear();
}

LogicGroup::LogicItem* LogicGroup::GetItem(const String& name, bool create)
{
    // An empty name means the game-logic item.
    const String& key = name.empty() ? msGameLogicName : name;
    auto it = mItems.find(key);
    if (it != mItems.end())
        return &it->second;
    if (!create)
        return nullptr;
    // The key is passed as the LogicItem constructor argument, so the new item carries its own
    // name.
    return &mItems.try_emplace(key, key).first->second;
}

void LogicGroup::SetLogicProps(Handle<PropertySet>& props)
{
    // Only the game-logic item is bound. When a group has that item, its nested groups are not
    // visited.
    if (LogicItem* item = GetItem(msGameLogicName, false)) {
        item->SetProps(props);
        return;
    }
    for (int i = 0; i < mLogicGroups.mSize; ++i)
        mLogicGroups[i].SetLogicProps(props);
}

void LogicGroup::ClearParents()
{
    if (LogicItem* item = GetItem(msGameLogicName, false)) {
        item->PropertySet::ClearParents();
        return;
    }
    for (int i = 0; i < mLogicGroups.mSize; ++i)
        mLogicGroups[i].ClearParents();
}

// --- rules --------------------------------------------------------------------------------------

Rule::Rule()
    : mFlags(eFlagDefault1 | eFlagDefault2), mScriptLockCount(0),
      mConditions(LogicGroup::eAll, LogicGroup::eConditions), mActions(LogicGroup::eAll, LogicGroup::eActions),
      mElse(LogicGroup::eAll, LogicGroup::eActions)
{
    // A new rule binds to whatever game-logic set exists when it is made.
    SetLogicProps(GameLogic::GetProperties());
}

// The copy takes the binding, name, flags, conditions and actions; its else group starts empty and
// its lock count starts at zero.
Rule::Rule(const Rule& other)
    : mhLogicProps(other.mhLogicProps), mName(other.mName), mFlags(other.mFlags), mScriptLockCount(0),
      mConditions(other.mConditions), mActions(other.mActions), mElse(LogicGroup::eAll, LogicGroup::eActions)
{
}

Rule::~Rule()
{
    // Script objects that refer to this rule are destroyed only while scripts hold locks on it.
    if (mScriptLockCount > 0)
        ScriptManager::DestroyScriptObjectsOf(this);
}

Rule& Rule::operator=(const Rule& other)
{
    if (this == &other)
        return *this;
    mhLogicProps = other.mhLogicProps;
    mName = other.mName;
    mFlags = other.mFlags;
    mConditions = other.mConditions;
    mActions = other.mActions;
    mElse = LogicGroup(LogicGroup::eAll, LogicGroup::eActions);
    mAgentCategory = String();
    return *this;
}

bool Rule::IsActive()
{
    PropertySet* runtime = mhRuntimeProps.ObjectPointer();
    // A rule with no runtime set, or no Inactive key, is active.
    const bool* inactive = runtime ? runtime->GetKeyValue<bool>(sInactiveKey, true) : nullptr;
    return !(inactive && *inactive);
}

void Rule::SetInactive()
{
    if (PropertySet* runtime = mhRuntimeProps.ObjectPointer())
        runtime->SetKeyValue<bool>(sInactiveKey, true);
}

bool Rule::TestConditions() { return IsActive() && mConditions.TestConditions(mhLogicProps); }

bool Rule::Perform(LogicGroup& group)
{
    // False when the rule is inactive or when the group changed nothing; only a change is logged.
    if (!IsActive() || !group.PerformActions(mhLogicProps))
        return false;
    ConsoleBase::Log(1) << "Executed Rule: \"" << mName << "\"\n";
    // A rule with this flag is made inactive only after a performance that changed something.
    if (mFlags.Test(eFlagInactivateWhenPerformed)) {
        SetInactive();
        ConsoleBase::Log(1) << "Setting Rule to Inactive: \"" << mName << "\"\n";
    }
    return true;
}

bool Rule::PerformActions() { return Perform(mActions); }

bool Rule::PerformElse() { return Perform(mElse); }

void Rule::SetLogicProps(const Handle<PropertySet>& props)
{
    mhLogicProps = props;
    // mElse is not bound here.
    mConditions.SetLogicProps(mhLogicProps);
    mActions.SetLogicProps(mhLogicProps);
}

bool Rule::IsEmpty() const { return mConditions.IsEmpty() && mActions.IsEmpty(); }

void Rule::Clear()
{
    mConditions.Clear();
    mActions.Clear();
}

// --- descriptions -------------------------------------------------------------------------------

namespace {

MetaOpResult SerializeRule(void* pObj, const MetaClassDescription* pClassDescription,
                           const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Rule* rule = static_cast<Rule*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // Parents are a binding of the moment, never stored with an item.
    rule->mConditions.ClearParents();
    rule->mActions.ClearParents();
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    bool fixed = false;
    // Validation runs for both directions; a fix asks for the file to be written back.
    rule->mConditions.Validate(fixed);
    if (fixed) {
        MetaStream::SetWriteback();
        ConsoleBase::Log(0) << "Fixing conditions for rule named " << rule->mName << "\n";
    }
    fixed = false;
    rule->mActions.Validate(fixed);
    if (fixed) {
        MetaStream::SetWriteback();
        ConsoleBase::Log(0) << "Fixing actions for rule named " << rule->mName << "\n";
    }
    if (stream->IsRead()) {
        // The runtime set's name joins the file's base name and the rule name. For example, file
        // "town.rules" and rule "opened" give "town:  opened".
        String name = stream->mFileName.FileName();
        name.RemoveExtention();
        String ruleName = rule->mName;
        ruleName.RemoveAllOccurrences(".\\/");
        name += ":  ";
        name += ruleName;
        rule->mhRuntimeProps = SaveLoadManager::GetRuntimeProperties(name);
        if (PropertySet* runtime = rule->mhRuntimeProps.ObjectPointer()) {
            // The default of false is written only when the key is absent, so a value restored
            // from a saved game stands.
            if (!runtime->ExistKey(Rule::sInactiveKey, false))
                runtime->SetKeyValue<bool>(Rule::sInactiveKey, false);
        }
    }
    rule->SetLogicProps(GameLogic::GetProperties());
    // Any result other than failure from the default serializer is reported as success.
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

// Groups nest in files as deep as their authors liked; a file that nests them deeper than any rule
// needs is damaged, and would otherwise take the stack with it.
constexpr int kMaxGroupDepth = 32;

MetaOpResult SerializeGroup(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // A single static counter shared by all streams; each entry raises it and each return lowers
    // it again.
    static int sDepth = 0;
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (sDepth >= kMaxGroupDepth) {
        // Marking the stream bad makes the enclosing loops and serializers stop reading.
        stream->MarkBad("logic groups nested too deep");
        return eMetaOp_Fail;
    }
    ++sDepth;
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    --sDepth;
    return result;
}

MetaOpResult ScriptLockRule(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    // Lock and unlock adjust the count that the destructor checks.
    ++static_cast<Rule*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

MetaOpResult ScriptUnlockRule(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    --static_cast<Rule*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

}  // namespace

void LogicGroup::LogicItem::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    MetaAddBaseClass<LogicItem, PropertySet>(pDesc, &m[0], "Baseclass_PropertySet");
    ZQ_META_MEMBER(pDesc, m[1], LogicItem, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], LogicItem, mKeyNegateList, 0);
    ZQ_META_MEMBER(pDesc, m[3], LogicItem, mKeyComparisonList, 0);
    ZQ_META_MEMBER(pDesc, m[4], LogicItem, mKeyActionList, 0);
}

void LogicGroup::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeGroup, nullptr};
    // Installed before the members are registered; SerializeGroup still runs the default
    // serializer for them.
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    ZQ_META_MEMBER(pDesc, m[0], LogicGroup, mOperator, 0);
    ZQ_META_MEMBER(pDesc, m[1], LogicGroup, mItems, 0);
    ZQ_META_MEMBER(pDesc, m[2], LogicGroup, mLogicGroups, 0);
    ZQ_META_MEMBER(pDesc, m[3], LogicGroup, mGroupOperator, 0);
    ZQ_META_MEMBER(pDesc, m[4], LogicGroup, mType, 0);
    ZQ_META_MEMBER(pDesc, m[5], LogicGroup, mName, 0);
}

void Rule::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeRule, nullptr};
    static MetaOperationDescription sLock = {eMetaOpScriptLock, &ScriptLockRule, nullptr};
    static MetaOperationDescription sUnlock = {eMetaOpScriptUnlock, &ScriptUnlockRule, nullptr};
    // The class is flagged as a rule and as intrinsic.
    pDesc->mClassFlags |= kMetaClass_Rule | kMetaClass_Intrinsic;
    ZQ_META_MEMBER(pDesc, m[0], Rule, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], Rule, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[2], Rule, mConditions, 0);
    ZQ_META_MEMBER(pDesc, m[3], Rule, mActions, 0);
    ZQ_META_MEMBER(pDesc, m[4], Rule, mElse, 0);
    ZQ_META_MEMBER(pDesc, m[5], Rule, mAgentCategory, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sLock);
    pDesc->InstallSpecializedMetaOperation(&sUnlock);
}
