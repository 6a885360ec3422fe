#pragma once
// A filter of nodes by class id and class flags: the criteria a graph search looks for, and the
// element use criteria the sequence and parallel nodes store.
//
// A node is matched against up to two criteria: its class id is one of mClassIDs (when that is not
// empty), and its class flags meet mClassFlags (when not 0: any bit or all bits, by
// mFlagsThreshold). Required criteria pass a node that matches any (or all, by mCriteriaThreshold)
// of them; forbidden criteria pass a node that does not. Without criteria mDefaultResult decides;
// with it set to "not pass", empty criteria pass nothing.
//
// Stored members in order: the test type, the flags threshold, the criteria threshold, the default
// result (each an enumeration streamed as its int), the class flags, the class ids.

#include "core/Flags.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "dialog/DlgConstants.h"
#include "meta/description/MetaClassDescription_Typed.h"

class DlgNode;

class DlgNodeCriteria {
public:
    class EnumTestT : public EnumBase {
    public:
        enum { eRequired = 1, eForbidden = 2 };
        EnumTestT(int value = eRequired) : mVal(value) {}
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mVal;
    };
    class EnumThresholdT : public EnumBase {
    public:
        enum { eAny = 1, eAll = 2 };
        EnumThresholdT(int value = eAny) : mVal(value) {}
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mVal;
    };
    class EnumDefaultResultT : public EnumBase {
    public:
        enum { eDefaultToPass = 1, eDefaultToNotPass = 2 };
        EnumDefaultResultT(int value = eDefaultToNotPass) : mVal(value) {}
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        int mVal;
    };

    DlgNodeCriteria() = default;
    DlgNodeCriteria(const DlgNodeCriteria&) = default;
    DlgNodeCriteria& operator=(const DlgNodeCriteria&) = default;

    // Whether the node passes; no node never does.
    bool Test(Ptr<DlgNode> node) const;
    void AddClassID(DlgConstants::DlgNodeClassID id);
    // Drops the class flags and ids; the enumerations stay.
    void Clear();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    EnumTestT mTestType;
    EnumThresholdT mFlagsThreshold;
    EnumThresholdT mCriteriaThreshold;
    EnumDefaultResultT mDefaultResult;
    Flags mClassFlags;
    Set<int> mClassIDs;
};

ZQ_META_CLASS_NAME(DlgNodeCriteria);
ZQ_META_CLASS_NAME_AS(DlgNodeCriteria::EnumTestT, "DlgNodeCriteria::EnumTestT");
ZQ_META_CLASS_NAME_AS(DlgNodeCriteria::EnumThresholdT, "DlgNodeCriteria::EnumThresholdT");
ZQ_META_CLASS_NAME_AS(DlgNodeCriteria::EnumDefaultResultT, "DlgNodeCriteria::EnumDefaultResultT");
