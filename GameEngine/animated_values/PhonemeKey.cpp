/*
 * Parses a phoneme key from text under the C locale, compares two keys field by field, and
 * registers the key's five members and four meta operations. FromString hands the user data, taken
 * as a String, to FromText. Equivalence hands the EquivalenceInfo's other object to
 * IsEquivalentTo. ToString always fails. Serialize passes through to the default member-wise
 * serializer and reports only done or failed.
 */
#include "animated_values/PhonemeKey.h"

#include "core/CoreValueTypesMeta.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

// Built through the tagged constructor, so it never reads another static; its numbers come from
// the member initializers (0, 0, 0, 1.0).
const PhonemeKey PhonemeKey::kNeutralPhoneme{PhonemeKey::NeutralTag{}};

PhonemeKey::PhonemeKey(NeutralTag) : mPhoneme("Neutral") {}

// The neutral key's fields, without reading kNeutralPhoneme, which other statics may precede.
PhonemeKey::PhonemeKey() : mPhoneme("Neutral") {}

bool PhonemeKey::FromText(const char* text)
{
    if (!text)
        return false;
    // The numbers are read with '.' decimals, whatever locale the process has set.
    static const locale_t sC = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // Without a C locale the parse runs in the thread's current locale and nothing needs
    // restoring, so previous only matters when sC was made.
    const locale_t previous = sC ? uselocale(sC) : locale_t(0);
    char name[256] = {};
    float numbers[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Example: "AA 0.1 0.2" converts three fields, giving fade-in 0.1 and hold 0.2; fade-out stays
    // 0 and target stays 1.0 from the defaults. %255s keeps the name plus its terminator within
    // the 256-byte buffer.
    const int read = sscanf(text, "%255s %f %f %f %f", name, &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    // Restored before either return, so a caller's thread never stays switched to the C locale.
    if (sC)
        uselocale(previous);
    // Empty or all-whitespace text gives EOF, so no member is touched unless a name was read.
    if (read < 1)
        return false;
    mPhoneme = Symbol(name);
    mFadeInTime = numbers[0];
    mHoldTime = numbers[1];
    mFadeOutTime = numbers[2];
    mTargetContribution = numbers[3];
    return true;
}

bool PhonemeKey::IsEquivalentTo(const PhonemeKey& other) const
{
    // Exact float comparison: a NaN in either key makes the result false, even against itself.
    return mPhoneme == other.mPhoneme && mFadeInTime == other.mFadeInTime && mHoldTime == other.mHoldTime &&
           mFadeOutTime == other.mFadeOutTime && mTargetContribution == other.mTargetContribution;
}

MetaOpResult PhonemeKey::MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult PhonemeKey::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // Any non-failure result of the default serializer becomes plain success.
    return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

MetaOpResult PhonemeKey::MetaOperation_FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData)
{
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    return static_cast<PhonemeKey*>(pObj)->FromText(static_cast<const String*>(pUserData)->c_str()) ? eMetaOp_Succeed
                                                                                                    : eMetaOp_Fail;
}

MetaOpResult PhonemeKey::MetaOperation_Equivalence(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    if (!pObj || !info || !info->mpOther)
        return eMetaOp_Fail;
    // Success here only means the comparison ran; the answer is in mbEqual.
    info->mbEqual = static_cast<PhonemeKey*>(pObj)->IsEquivalentTo(*static_cast<const PhonemeKey*>(info->mpOther));
    return eMetaOp_Succeed;
}

void PhonemeKey::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The description is handed their addresses, so they are static and outlive this call.
    static MetaMemberDescription sPhoneme, sFadeIn, sHold, sFadeOut, sTarget;
    static MetaOperationDescription sOps[4];
    ZQ_META_MEMBER(pDesc, sPhoneme, PhonemeKey, mPhoneme, 0);
    ZQ_META_MEMBER(pDesc, sFadeIn, PhonemeKey, mFadeInTime, 0);
    ZQ_META_MEMBER(pDesc, sHold, PhonemeKey, mHoldTime, 0);
    ZQ_META_MEMBER(pDesc, sFadeOut, PhonemeKey, mFadeOutTime, 0);
    ZQ_META_MEMBER(pDesc, sTarget, PhonemeKey, mTargetContribution, 0);
    const struct {
        int id;
        MetaOperation fn;
    } ops[4] = {
        {eMetaOpToString, &MetaOperation_ToString},
        {eMetaOpSerialize, &MetaOperation_Serialize},
        {eMetaOpFromString, &MetaOperation_FromString},
        {eMetaOpEquivalence, &MetaOperation_Equivalence},
    };
    // ops and sOps share their index, so each description gets the id and function of the same
    // row.
    for (int i = 0; i < 4; ++i) {
        sOps[i].mId = ops[i].id;
        sOps[i].mpOpFn = ops[i].fn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}
