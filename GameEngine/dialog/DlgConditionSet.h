#pragma once
// Condition sets: what a wait node (and, later, a choice) waits for. A set is an ordered list of
// conditions that must all hold: a rule over the game's property sets (DlgConditionRule), a player
// input that scripts satisfy by its id (DlgConditionInput), or a span of game time, or never
// (DlgConditionTime). The runtime side, made fresh each time a set is waited on, is
// runtime/DlgConditionInstance.h.
//
// Stored form of a set: an int32 count, then per condition its class symbol and the condition by
// its class's members. Reading replaces what the set held; a class symbol naming no condition
// class, or a count beyond the bytes left, fails the read with a line. A copy of a set owns copies
// of the conditions, so each set deletes only its own.

#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgObjID.h"
#include "game_state/Rule.h"

class DlgConditionInstance;

class DlgCondition : public WeakPointerID, public DlgObjIDOwner {
public:
    DlgCondition() = default;
    DlgCondition(const DlgCondition& other) = default;
    ~DlgCondition() override = 0;

    // A new runtime of the matching kind, bound to this condition weakly; the caller owns it.
    virtual DlgConditionInstance* CreateInstance() = 0;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgCondition*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

// Conditions belong to their set; pointers count nothing.
inline void PtrModifyRefCount(DlgCondition*, int) {}

class DlgConditionRule : public DlgCondition {
public:
    DlgConditionInstance* CreateInstance() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgConditionRule*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Rule mRule;
};

class DlgConditionInput : public DlgCondition {
public:
    DlgConditionInstance* CreateInstance() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgConditionInput*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class DlgConditionTime : public DlgCondition {
public:
    enum DurationClass {
        eTimed = 1,         // holds once mSeconds game seconds have passed
        eIndefinitely = 2,  // never holds
    };

    DlgConditionInstance* CreateInstance() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgConditionTime*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    float mSeconds = 1.0f;
    int mDurationClass = eTimed;
};

inline void PtrModifyRefCount(DlgConditionRule*, int) {}
inline void PtrModifyRefCount(DlgConditionTime*, int) {}
inline void PtrModifyRefCount(DlgConditionInput*, int) {}

class DlgConditionSet {
public:
    DlgConditionSet() = default;
    DlgConditionSet(const DlgConditionSet& other);
    DlgConditionSet& operator=(const DlgConditionSet& other);
    virtual ~DlgConditionSet();

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<DlgConditionSet*>(this); }

    // Deletes every condition.
    void Clear();

    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_GenerateID(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Ptr<DlgCondition>> mConditions;  // in order; owned
};

ZQ_META_CLASS_NAME(DlgCondition);
ZQ_META_CLASS_NAME(DlgConditionRule);
ZQ_META_CLASS_NAME(DlgConditionInput);
ZQ_META_CLASS_NAME(DlgConditionTime);
ZQ_META_CLASS_NAME(DlgConditionSet);
