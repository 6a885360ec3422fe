/*
 * Holds a dialog object's visibility conditions: a dies-off flag, downstream node-type conditions,
 * a script condition and an optional owned rule flagged by eHasVisRule. The rule is made on
 * demand, deep-copied with the conditions and deleted with them. Serialization and object-state
 * digests walk the declared members and then the rule when its bit is set. An empty rule is hidden
 * during writing and digesting, so it leaves no trace. Initialize fills the table that maps node
 * class ids to downstream flag bits.
 */
#include "dialog/DlgVisibilityConditions.h"

#include "dialog/DlgConstants.h"
#include "dialog/DlgObjID.h"
#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

int DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[32];

void DlgDownstreamVisibilityConditions::Initialize()
{
    // The table has 32 entries, one per possible node type id.
    static_assert(DlgConstants::kMaxNodeTypes == 32);
    // Ids 1 to 16 map to bit id-1, for example id 3 to 4 and id 16 to 32768; id 0 and ids 17 to 31
    // map to 0.
    for (int id = 0; id < DlgConstants::kMaxNodeTypes; ++id)
        msNodeIDToFlagMap[id] = id >= 1 && id <= 16 ? 1 << (id - 1) : 0;
}

DlgVisibilityConditions::DlgVisibilityConditions(const DlgVisibilityConditions& other)
    : WeakPointerID(other), mFlags(other.mFlags), mDownstreamVisCond(other.mDownstreamVisCond),
      mbDiesOff(other.mbDiesOff), mScriptVisCond(other.mScriptVisCond)
{
    // The copy gets its own rule rather than sharing the source's.
    if (other.mpVisRule)
        mpVisRule = new Rule(*other.mpVisRule);
}

DlgVisibilityConditions& DlgVisibilityConditions::operator=(const DlgVisibilityConditions& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the old rule is deleted.
    Rule* copy = other.mpVisRule ? new Rule(*other.mpVisRule) : nullptr;
    mpVisRule.DeleteObject();
    mpVisRule = copy;
    mFlags = other.mFlags;
    mDownstreamVisCond = other.mDownstreamVisCond;
    mbDiesOff = other.mbDiesOff;
    mScriptVisCond = other.mScriptVisCond;
    return *this;
}

DlgVisibilityConditions::~DlgVisibilityConditions() { mpVisRule.DeleteObject(); }

bool DlgVisibilityConditions::HasVisRule(bool testContent) const
{
    if (!mFlags.Test(eHasVisRule))
        return false;
    // With testContent false only the bit counts; with true, a present, non-empty rule is needed
    // too.
    return !testContent || (mpVisRule && !mpVisRule->IsEmpty());
}

Ptr<Rule> DlgVisibilityConditions::GetVisRule()
{
    if (!mpVisRule) {
        Rule* rule = new Rule();
        // A new rule is bound to the game logic properties and marked as owned by a dialog; the
        // bit is set only on this path.
        rule->SetLogicProps(GameLogic::GetProperties());
        rule->mFlags.Clear(Rule::eFlagDefault2);
        rule->mFlags.Set(Rule::eFlagOwnedByDialog);
        mpVisRule = rule;
        mFlags.Set(eHasVisRule);
    }
    return mpVisRule;
}

namespace {

MetaClassDescription* RuleClass() { return MetaClassDescription_Typed<Rule>::GetMetaClassDescription(); }

// The members, then the rule when the conditions say they have one. An empty rule is left out while
// the conditions are written: its bit is cleared and the rule detached, then both are put back.
template <MetaOperationId Id, MetaOperation Default>
MetaOpResult MembersThenRule(void* pObj, const MetaClassDescription* pClassDescription,
                             const MetaMemberDescription* pContextDescription, void* pUserData, bool reading)
{
    DlgVisibilityConditions* conditions = static_cast<DlgVisibilityConditions*>(pObj);
    // Only a write or digest of a flagged rule that is missing or empty hides it; reading never
    // does.
    const bool leaveOut = !reading && conditions->mFlags.Test(DlgVisibilityConditions::eHasVisRule) &&
                          (!conditions->mpVisRule || conditions->mpVisRule->IsEmpty());
    Rule* detached = nullptr;
    if (leaveOut) {
        detached = conditions->mpVisRule.Get();
        conditions->mpVisRule = nullptr;
        conditions->mFlags.Clear(DlgVisibilityConditions::eHasVisRule);
    }
    // The default walk streams mFlags, so a hidden rule's cleared bit is what reaches the stream.
    bool ok = Default(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    if (ok && conditions->mFlags.Test(DlgVisibilityConditions::eHasVisRule)) {
        // On reading, a bit set by the stream makes GetVisRule create the rule to read into; on
        // writing the rule is non-null here, since a null one was hidden.
        Ptr<Rule> rule = reading ? conditions->GetVisRule() : conditions->mpVisRule;
        ok = PerformMetaOperation(rule.Get(), RuleClass(), nullptr, Id, Default, pUserData) != eMetaOp_Fail;
    }
    // Restores the rule and its bit whether or not the operation failed.
    if (leaveOut) {
        conditions->mpVisRule = detached;
        conditions->mFlags.Set(DlgVisibilityConditions::eHasVisRule);
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult SerializeConditions(void* pObj, const MetaClassDescription* pClassDescription,
                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    const bool reading = static_cast<MetaStream*>(pUserData)->IsRead();
    return MembersThenRule<eMetaOpSerialize, Meta::MetaOperation_Serialize>(pObj, pClassDescription,
                                                                            pContextDescription, pUserData, reading);
}

MetaOpResult ConditionsObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                                   const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // Digests always pass false, so they hide an empty rule and never create one.
    return MembersThenRule<eMetaOpObjectState, Meta::MetaOperation_ObjectState>(pObj, pClassDescription,
                                                                                pContextDescription, pUserData, false);
}

}  // namespace

void DlgDownstreamVisibilityConditions::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], DlgDownstreamVisibilityConditions, mNodeTypeFlags, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgDownstreamVisibilityConditions, mMaxNumNodeEvals, 0);
}

void DlgVisibilityConditions::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeConditions, nullptr};
    static MetaOperationDescription sState = {eMetaOpObjectState, &ConditionsObjectState, nullptr};
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &DlgMetaOperation_Nothing, nullptr};
    // Member order on the stream is dies-off, flags, downstream conditions, then script
    // conditions; the rule follows them.
    ZQ_META_MEMBER(pDesc, m[0], DlgVisibilityConditions, mbDiesOff, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgVisibilityConditions, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[2], DlgVisibilityConditions, mDownstreamVisCond, 0);
    ZQ_META_MEMBER(pDesc, m[3], DlgVisibilityConditions, mScriptVisCond, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sState);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
}

void DlgVisibilityConditionsOwner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    // The owner streams its conditions as its only member.
    ZQ_META_MEMBER(pDesc, m[0], DlgVisibilityConditionsOwner, mVisCond, 0);
}
