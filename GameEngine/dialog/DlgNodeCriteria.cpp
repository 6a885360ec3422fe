#include "dialog/DlgNodeCriteria.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "dialog/DlgNode.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"

namespace {

struct EnumName {
    const char* mpName;
    int mValue;
};
const EnumName kTestNames[] = {{"eRequired", 1}, {"eForbidden", 2}};
const EnumName kThresholdNames[] = {{"eAny", 1}, {"eAll", 2}};
const EnumName kDefaultResultNames[] = {{"eDefaultToPass", 1}, {"eDefaultToNotPass", 2}};

// The text operations of an enumeration wrapper E over its value names.
template <class E, const EnumName* Names, int Count>
struct CriteriaEnumOps {
    static const char* TypeName();

    static MetaOpResult ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                    const MetaMemberDescription* pContextDescription, void* pUserData)
    {
        const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
        if (info && info->mpFrom &&
            info->mpFromObjDescription == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
            static_cast<E*>(pObj)->mVal = *static_cast<const int*>(info->mpFrom);
            return eMetaOp_Succeed;
        }
        return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
    }

    static MetaOpResult FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                   void* pUserData)
    {
        const String& text = *static_cast<const String*>(pUserData);
        for (int i = 0; i < Count; ++i) {
            if (text == Names[i].mpName) {
                static_cast<E*>(pObj)->mVal = Names[i].mValue;
                return eMetaOp_Succeed;
            }
        }
        ConsoleBase::Log(0) << "MetaOperation_FromString: " << TypeName() << " - Enum value \"" << text
                            << "\" not found!\n";
        return eMetaOp_Fail;
    }

    static MetaOpResult ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
    {
        const int value = static_cast<E*>(pObj)->mVal;
        for (int i = 0; i < Count; ++i) {
            if (value == Names[i].mValue) {
                *static_cast<String*>(pUserData) = String(Names[i].mpName);
                return eMetaOp_Succeed;
            }
        }
        ConsoleBase::Log(0) << "MetaOperation_Totring: " << TypeName() << " - Value \"" << value << "\" not found!\n";
        return eMetaOp_Fail;
    }

    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sValue;
        static MetaMemberDescription sBase;
        static MetaEnumValue sNames[Count];
        static MetaOperationDescription sOps[3];
        pDesc->mClassFlags |= 0x8008u;
        MetaDescribeEnumeration<E>(pDesc, &sValue, &sBase);
        for (int i = 0; i < Count; ++i)
            sValue.AddEnumValue(&sNames[i], Names[i].mpName, Names[i].mValue);
        const MetaOperation fns[] = {&ConvertFrom, &FromString, &ToString};
        const int ids[] = {eMetaOpConvertFrom, eMetaOpFromString, eMetaOpToString};
        for (int i = 0; i < 3; ++i) {
            sOps[i].mId = ids[i];
            sOps[i].mpOpFn = fns[i];
            pDesc->InstallSpecializedMetaOperation(&sOps[i]);
        }
    }
};

typedef CriteriaEnumOps<DlgNodeCriteria::EnumTestT, kTestNames, 2> TestOps;
typedef CriteriaEnumOps<DlgNodeCriteria::EnumThresholdT, kThresholdNames, 2> ThresholdOps;
typedef CriteriaEnumOps<DlgNodeCriteria::EnumDefaultResultT, kDefaultResultNames, 2> DefaultResultOps;
template <>
const char* TestOps::TypeName()
{
    return "EnumTestT";
}
template <>
const char* ThresholdOps::TypeName()
{
    return "EnumThresholdT";
}
template <>
const char* DefaultResultOps::TypeName()
{
    return "EnumDefaultResultT";
}

}  // namespace

bool DlgNodeCriteria::Test(Ptr<DlgNode> node) const
{
    if (!node)
        return false;
    int criteria = 0;
    int matches = 0;
    if (!mClassIDs.empty()) {
        criteria = 1;
        if (mClassIDs.find(node->GetClassID()) != mClassIDs.end())
            matches = 1;
    }
    if (mClassFlags.mFlags != 0) {
        ++criteria;
        const int flags = node->GetClassFlags().mFlags;
        if (mFlagsThreshold.mVal == EnumThresholdT::eAny && (flags & mClassFlags.mFlags) != 0)
            ++matches;
        else if (mFlagsThreshold.mVal == EnumThresholdT::eAll && (flags & mClassFlags.mFlags) == mClassFlags.mFlags)
            ++matches;
    }
    const bool any = mCriteriaThreshold.mVal == EnumThresholdT::eAny;
    const bool all = mCriteriaThreshold.mVal == EnumThresholdT::eAll;
    const bool toPass = mDefaultResult.mVal == EnumDefaultResultT::eDefaultToPass;
    if (!toPass && mDefaultResult.mVal != EnumDefaultResultT::eDefaultToNotPass)
        return false;
    if (mTestType.mVal == EnumTestT::eRequired) {
        if (any)
            return (toPass && criteria == 0) || matches > 0;
        if (all)
            return toPass ? (criteria == 0 || matches == criteria) : (criteria > 0 && matches == criteria);
        return toPass;
    }
    if (mTestType.mVal == EnumTestT::eForbidden) {
        if (any)
            return toPass ? matches == 0 : (criteria > 0 && matches == 0);
        if (all)
            return toPass ? (criteria == 0 || matches < criteria) : (criteria > 0 && matches < criteria);
        return toPass;
    }
    return false;
}

void DlgNodeCriteria::AddClassID(DlgConstants::DlgNodeClassID id) { mClassIDs.insert(int(id)); }

void DlgNodeCriteria::Clear()
{
    mClassFlags.mFlags = 0;
    mClassIDs.clear();
}

void DlgNodeCriteria::EnumTestT::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    TestOps::Describe(pDesc);
}

void DlgNodeCriteria::EnumThresholdT::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    ThresholdOps::Describe(pDesc);
}

void DlgNodeCriteria::EnumDefaultResultT::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    DefaultResultOps::Describe(pDesc);
}

void DlgNodeCriteria::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    ZQ_META_MEMBER(pDesc, m[0], DlgNodeCriteria, mTestType, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeCriteria, mFlagsThreshold, 0);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeCriteria, mCriteriaThreshold, 0);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeCriteria, mDefaultResult, 0);
    ZQ_META_MEMBER(pDesc, m[4], DlgNodeCriteria, mClassFlags, 0);
    ZQ_META_MEMBER(pDesc, m[5], DlgNodeCriteria, mClassIDs, 0);
}
