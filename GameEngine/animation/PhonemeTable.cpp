/*
 * Looks phonemes up in the table's map and turns a phoneme's reference into something that can
 * play. That is the reference's animation, locked on the caller's controller, or else a new chore
 * instance attached to that controller and built for the agent. The other methods read lengths and
 * names or list phonemes. The meta description ties the class to "ptable" files, with a serialize
 * step that folds every non-failing result into success.
 */
#include "animation/PhonemeTable.h"

#include "animation/AnimationRegistrationSteps.h"
#include "animation/ChoreInst.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"

// Twelve names, matching the array size fixed by kNumDefaultPhonemes, so adding a name means
// raising that count too.
const char* const PhonemeTable::kDefaultPhonemes[kNumDefaultPhonemes] = {"AA", "EE", "I",  "O",  "U",  "MM",
                                                                         "FV", "TH", "LL", "NN", "SH", "Default"};

PhonemeTable::PhonemeTable()
{
    // operator[] default-inserts each name with an empty reference. A fresh table already has
    // these keys, yet GetPhonemes leaves them out until a reference tests true.
    for (const char* name : kDefaultPhonemes)
        mAnimations[Symbol(name)];
}

float PhonemeTable::GetPhonemeLength(const Symbol& phoneme) const
{
    auto found = mAnimations.find(phoneme);
    return found == mAnimations.end() ? 0.0f : found->second.mAnimation.GetLength();
}

void PhonemeTable::GetPhonemes(Set<Symbol>& out) const
{
    // Only entries whose reference tests true are added; out is not cleared first, so repeated
    // calls gather into the same set.
    for (const auto& [phoneme, entry] : mAnimations)
        if (entry.mAnimation)
            out.insert(phoneme);
}

String PhonemeTable::GetPhonemeName(const Symbol& phoneme) const
{
    auto found = mAnimations.find(phoneme);
    return found == mAnimations.end() ? String() : found->second.mAnimation.GetName();
}

Animation* PhonemeTable::GetPhonemeAnimation(const Symbol& phoneme, Agent* agent, PlaybackController* controller) const
{
    auto found = mAnimations.find(phoneme);
    // A missing phoneme and a null controller both give null before anything is locked or created.
    if (found == mAnimations.end() || !controller)
        return nullptr;
    const AnimOrChore& ref = found->second.mAnimation;
    // An animation that resolves is used ahead of any chore; its resource is locked on the
    // controller before the pointer is returned.
    if (Animation* animation = ref.mhAnim.ObjectPointer()) {
        controller->LockResource(ref.mhAnim.mpHandleObjectInfo);
        return animation;
    }
    // A chore: an instance of it lives on the controller; the agent plays its chore agent of the
    // agent's name, or the one named "default".
    Chore* chore = ref.mhChore.ObjectPointer();
    if (!chore || !agent)
        return nullptr;
    auto* instance = new ChoreInst();
    // The instance is attached to the controller before its chore is set, and it stays attached
    // even when the agent lookup below then fails.
    controller->AddObjData(instance, Symbol::EmptySymbol);
    instance->SetChore(ref.mhChore);
    instance->SetController(Ptr<PlaybackController>(controller));
    int index = chore->FindAgent(agent->GetName());
    if (index < 0)
        index = chore->FindAgent(String("default"));
    if (index < 0)
        return nullptr;
    instance->BuildAgentInst(chore->GetAgent(index), Ptr<Agent>(agent));
    return instance->GetChoreAgentInst(Ptr<Agent>(agent)).Get();
}

void PhonemeTable::PhonemeEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], PhonemeEntry, mAnimation, 0);
    ZQ_META_MEMBER(pDesc, m[1], PhonemeEntry, mRelativePriority, 0);
}

MetaOpResult PhonemeTable::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClass,
                                                   const MetaMemberDescription* pContext, void* pUserData)
{
    // Any result other than eMetaOp_Fail becomes eMetaOp_Succeed.
    return Meta::MetaOperation_Serialize(pObj, pClass, pContext, pUserData) == eMetaOp_Fail ? eMetaOp_Fail
                                                                                            : eMetaOp_Succeed;
}

MetaOpResult PhonemeTable::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                       const MetaMemberDescription*, void* pUserData)
{
    // The user data must point to a String, which becomes the table's name.
    static_cast<PhonemeTable*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

void PhonemeTable::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSerialize, sSetObjectName;
    pDesc->mExtension = "ptable";
    ZQ_META_MEMBER(pDesc, m[0], PhonemeTable, mName, kMetaMember_EditorHide);
    ZQ_META_MEMBER(pDesc, m[1], PhonemeTable, mAnimations, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &PhonemeTable::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, &PhonemeTable::MetaOperation_SetObjectName);
}
