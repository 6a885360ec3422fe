/*
 * Names the criteria's three enumerations for the meta system and evaluates a node against the
 * class-id and class-flag criteria. Test counts how many criteria are in use and how many the node
 * meets, then the test type, the criteria threshold and the default result pick the answer.
 */
#include "dialog/DlgNodeCriteria.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "dialog/DlgNode.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/NamedEnumOps.h"

namespace {

// Each table pairs a name with the value of the matching enum in the header. The count 2 passed to
// each NamedEnumOps below must match its table's length.
const MetaEnumName kTestNames[] = {{"eRequired", 1}, {"eForbidden", 2}};
const MetaEnumName kThresholdNames[] = {{"eAny", 1}, {"eAll", 2}};
const MetaEnumName kDefaultResultNames[] = {{"eDefaultToPass", 1}, {"eDefaultToNotPass", 2}};

constexpr char kTestName[] = "EnumTestT";
constexpr char kThresholdName[] = "EnumThresholdT";
constexpr char kDefaultResultName[] = "EnumDefaultResultT";
typedef NamedEnumOps<DlgNodeCriteria::EnumTestT, kTestNames, 2, kTestName> TestOps;
typedef NamedEnumOps<DlgNodeCriteria::EnumThresholdT, kThresholdNames, 2, kThresholdName> ThresholdOps;
typedef NamedEnumOps<DlgNodeCriteria::EnumDefaultResultT, kDefaultResultNames, 2, kDefaultResultName> DefaultResultOps;

}  // namespace

bool DlgNodeCriteria::Test(Ptr<DlgNode> node) const
{
    if (!node)
        return false;
    // criteria counts the criteria in use (0 to 2) and matches counts those the node meets, so
    // matches never exceeds criteria.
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
        // Example with mClassFlags 0b0110 and node flags 0b0100: eAny matches because the AND is
        // nonzero, but eAll does not because 0b0100 is not 0b0110. A threshold that is neither
        // value never matches.
        if (mFlagsThreshold.mVal == EnumThresholdT::eAny && (flags & mClassFlags.mFlags) != 0)
            ++matches;
        else if (mFlagsThreshold.mVal == EnumThresholdT::eAll && (flags & mClassFlags.mFlags) == mClassFlags.mFlags)
            ++matches;
    }
    const bool any = mCriteriaThreshold.mVal == EnumThresholdT::eAny;
    const bool all = mCriteriaThreshold.mVal == EnumThresholdT::eAll;
    const bool toPass = mDefaultResult.mVal == EnumDefaultResultT::eDefaultToPass;
    // A default result other than the two named values fails every node before the test type is
    // looked at.
    if (!toPass && mDefaultResult.mVal != EnumDefaultResultT::eDefaultToNotPass)
        return false;
    if (mTestType.mVal == EnumTestT::eRequired) {
        // Example for required with eAny and no criteria set: default to pass gives true, while
        // default not to pass gives false because matches is then 0.
        if (any)
            return (toPass && criteria == 0) || matches > 0;
        if (all)
            return toPass ? (criteria == 0 || matches == criteria) : (criteria > 0 && matches == criteria);
        // A criteria threshold that is neither eAny nor eAll falls back to the default result.
        return toPass;
    }
    if (mTestType.mVal == EnumTestT::eForbidden) {
        if (any)
            return toPass ? matches == 0 : (criteria > 0 && matches == 0);
        // Forbidden with eAll passes a node that misses at least one criterion: two criteria with
        // one match pass, and two with two matches fail.
        if (all)
            return toPass ? (criteria == 0 || matches < criteria) : (criteria > 0 && matches < criteria);
        return toPass;
    }
    // An unknown test type fails every node.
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
