#pragma once
// Declarative game logic over property sets.
//
// A logic item names a property set (the logic set handed to a test, when its name is "Game
// Logic", else the runtime set of the agent of that name) and holds, as keys of its own, the values
// to compare with or to write into that set. A logic group combines its items, or when it has none
// its nested groups, with an all-of (1) or any-of (2) operator. A rule is a named triple of groups
// (conditions, actions, else-actions) whose activity lives in a runtime property set, so a rule that
// made itself inactive stays so in saved games and becomes active again when runtime sets are
// cleared.
//
// Values of two different classes are never compared or combined: such a test counts as unequal
// (an ordering test fails), and adding or subtracting such a value skips its key with a line.
// Performing never creates a key the target set and its parents lack.
//
// Rules and items do not count references: a rule belongs to whoever made it (a dialog, a rule set).
// Main thread only.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class MetaClassDescription;

class LogicGroup {
public:
    // Operators of mOperator and mGroupOperator; any other value tests every entry and keeps the last
    // result.
    enum { eAll = 1, eAny = 2 };
    // mType
    enum { eConditions = 1, eActions = 2 };
    // Comparison kinds of an item's keys (mKeyComparisonList).
    enum { eEqual = 0, eLess = 1, eGreater = 2, eLessOrEqual = 3, eGreaterOrEqual = 4 };
    // Action kinds of an item's keys (mKeyActionList).
    enum { eSet = 0, eAdd = 1, eSubtract = 2 };

    // The item name of the logic set handed to a test ("Game Logic", exact).
    static const String msGameLogicName;

    class LogicItem : public PropertySet {
    public:
        LogicItem();
        explicit LogicItem(const String& name);
        // Copies the keys, their values and the parents, the name and the three lists.
        LogicItem(const LogicItem& other);
        LogicItem& operator=(const LogicItem& other);

        // The item's own keys, in ascending symbol order, against the target set; `op` stops at the
        // first false key (1) or the first true key (2). The result of the last key examined; false
        // when no key was examined, and false at once for a key the target lacks.
        bool Test(Handle<PropertySet>& logicProps, int op);
        // Writes each own key's new value into the target set where it differs; true when a key
        // changed.
        bool Perform(Handle<PropertySet>& logicProps);
        // The given set becomes the item's only parent.
        void SetProps(Handle<PropertySet>& props);

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        String mName;
        Map<Symbol, bool> mKeyNegateList;
        Map<Symbol, int> mKeyComparisonList;
        Map<Symbol, int> mKeyActionList;

    private:
        PropertySet* TargetSet(Handle<PropertySet>& logicProps) const;
    };

    LogicGroup();
    LogicGroup(int op, int type);

    bool Test(Handle<PropertySet>& logicProps);
    // False for an unusable logic set; true for an empty group; else Test.
    bool TestConditions(Handle<PropertySet>& logicProps);
    bool PerformActions(Handle<PropertySet>& logicProps);
    bool IsEmpty() const;
    // A group with items and nested groups loses the nested groups; `fixed` is set when anything was
    // dropped here or below.
    void Validate(bool& fixed);
    void Clear();
    // The item of that name (empty: "Game Logic"), made when missing and `create` is set; else null.
    LogicItem* GetItem(const String& name, bool create);
    void SetLogicProps(Handle<PropertySet>& props);
    void ClearParents();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int mOperator;
    Map<String, LogicItem> mItems;
    DCArray<LogicGroup> mLogicGroups;
    int mGroupOperator;
    int mType;
    String mName;
};

class Rule {
public:
    enum {
        eFlagDefault1 = 0x1,
        eFlagDefault2 = 0x2,
        eFlagOwnedByDialog = 0x4,  // set by classic-dialog elements on the rules they own
        eFlagInactivateWhenPerformed = 0x20,
    };

    // The bool key of the runtime set that says the rule is inactive.
    static const Symbol sInactiveKey;

    // Flags 0x1 and 0x2, default groups, bound to the game-logic set.
    Rule();
    // Copies the logic set, the flags, the name, the conditions and the actions; the else-actions
    // and the agent category of a copy are empty, and it has no runtime set.
    Rule(const Rule& other);
    Rule& operator=(const Rule& other);
    // The script objects of a rule that goes (its key removed, its set unloaded) let go of it.
    ~Rule();

    bool TestConditions();
    bool PerformActions();
    bool PerformElse();
    bool IsActive();
    void SetInactive();
    void SetLogicProps(const Handle<PropertySet>& props);
    // No conditions and no actions (the else-actions are not consulted).
    bool IsEmpty() const;
    // Empties the conditions and the actions.
    void Clear();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Handle<PropertySet> mhLogicProps;
    String mName;
    String mAgentCategory;
    Flags mFlags;
    int mScriptLockCount;
    Handle<PropertySet> mhRuntimeProps;
    LogicGroup mConditions;
    LogicGroup mActions;
    LogicGroup mElse;

private:
    bool Perform(LogicGroup& group);
};

// Rules belong to their owners; pointers count nothing.
inline void PtrModifyRefCount(Rule*, int) {}

ZQ_META_CLASS_NAME_AS(LogicGroup::LogicItem, "LogicGroup::LogicItem");
ZQ_META_CLASS_NAME(LogicGroup);
ZQ_META_CLASS_NAME(Rule);
