/*
 * Builds the layout tables of the render and sampler state words and reads and writes single
 * states through them. Initialize turns kRenderFields and kSamplerFields into smEntries (word,
 * shift, mask) and only then writes the defaults into kDefault. Until it runs, every entry has
 * mask 0 and every default-constructed block is all zero. Get and Set go through smEntries. Merge
 * and CalculateStateCrc read the const tables directly, so they give the same results before
 * Initialize. ZqRenderPasses::Initialize fills the named pass sets in the same once-at-start way.
 */
#include "render/device/ZqRenderStateBlock.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

// (word, shift, width, default) of each render state, in state order.
struct FieldSpec {
    uint32_t mWord;
    uint32_t mShift;
    uint32_t mWidth;
    uint32_t mDefault;
};
// These widths agree with smStateBitCount, which CalculateStateCrc hashes, so a change of layout
// belongs in both. The fields of words 0 and 2 cover all 32 bits; word 1 uses bits 0..11 only.
constexpr FieldSpec kRenderFields[ZqRenderStateBlock::eRSCount] = {
    {0, 0, 1, 1},  {0, 1, 5, 0},  {0, 6, 1, 1},  {0, 7, 1, 0},  {0, 8, 4, 4},  {0, 12, 2, 2},
    {0, 14, 1, 0}, {0, 15, 1, 0}, {0, 16, 4, 1}, {0, 20, 8, 0}, {0, 28, 1, 0}, {0, 29, 3, 1},
    {1, 0, 4, 2},  {1, 4, 4, 1},  {1, 8, 4, 15}, {2, 0, 32, 0},
};

// (shift, width, default) of each sampler state.
constexpr FieldSpec kSamplerFields[ZqSamplerStateBlock::eSSCount] = {
    {0, 0, 4, 1},
    {0, 4, 4, 1},
    {0, 8, 1, 1},
    {0, 9, 4, 0},
};

// A width of 32 gives all ones without shifting, since 1u << 32 is undefined. Example: shift 8,
// width 4 gives 0xF00.
constexpr uint32_t FieldMask(uint32_t shift, uint32_t width)
{
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u) << shift;
}

// A table entry that was never filled has mask 0: the field reads 0 and takes nothing.
const ZqRenderStateBlock::Entry* RenderEntry(unsigned state)
{
    return state < ZqRenderStateBlock::eRSCount ? &ZqRenderStateBlock::smEntries[state] : nullptr;
}

}  // namespace

ZqRenderStateBlock::Entry ZqRenderStateBlock::smEntries[eRSCount];
const uint32_t ZqRenderStateBlock::smStateBitCount[eRSCount] = {1, 5, 1, 1, 4, 2, 1, 1, 4, 8, 1, 3, 4, 4, 4, 32};
const ZqRenderStateBlock ZqRenderStateBlock::kEmpty(0u, 0u, 0u);
const ZqRenderStateBlock ZqRenderStateBlock::kInvalid(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
// Not const because Initialize overwrites it; it starts all zero, so a block made before that
// copies zeros.
ZqRenderStateBlock ZqRenderStateBlock::kDefault(0u, 0u, 0u);

ZqRenderStateBlock::ZqRenderStateBlock() : mData(kDefault.mData) {}

void ZqRenderStateBlock::Initialize()
{
    for (unsigned state = 0; state < eRSCount; ++state) {
        const FieldSpec& field = kRenderFields[state];
        // Entries are filled before the loop below because InternalSetRenderState writes nothing
        // through a zero mask.
        smEntries[state] = {field.mWord, field.mShift, FieldMask(field.mShift, field.mWidth)};
    }
    ZqRenderStateBlock block = kDefault;
    for (unsigned state = 0; state < eRSCount; ++state) {
        // Depth write keeps the bit it had (0).
        if (state != eRSZWriteEnable)
            block.InternalSetRenderState(state, kRenderFields[state].mDefault);
    }
    kDefault = block;
}

void ZqRenderStateBlock::InternalSetRenderState(unsigned state, unsigned value)
{
    const Entry* entry = RenderEntry(state);
    if (!entry)
        return;
    ZqULong& word = mData[int(entry->mWord)];
    // Clears the field, then ORs in the value shifted and cut to the field, so out-of-range values
    // wrap. Example: eRSZBias (shift 1, mask 0x3E) set to 40 stores 0x50 & 0x3E = 0x10, which
    // reads back as 8.
    word = (word.mValue & ~entry->mMask) | ((uint32_t(value) << entry->mShift) & entry->mMask);
}

unsigned ZqRenderStateBlock::InternalGetRenderState(unsigned state) const
{
    const Entry* entry = RenderEntry(state);
    if (!entry)
        return 0;
    return (mData[int(entry->mWord)].mValue & entry->mMask) >> entry->mShift;
}

void ZqRenderStateBlock::SetStateMask(unsigned state)
{
    // Only ORs bits in, so several calls on a copy of kEmpty build a mask that selects all of
    // those states for Merge.
    if (const Entry* entry = RenderEntry(state))
        mData[int(entry->mWord)] |= entry->mMask;
}

ZqRenderStateBlock ZqRenderStateBlock::Merge(const ZqRenderStateBlock& source, const ZqRenderStateBlock& mask) const
{
    // A field comes whole from one block: a mask that covers it only in part (a pass's mask left
    // at the default block) selects none of it, as mixed bits make codes no state has.
    uint32_t select[3] = {mask.Word(0), mask.Word(1), mask.Word(2)};
    // Example: a mask word 0 of 0x400 holds only bit 10 of eRSZFunc's field 0xF00. Since 0x400 &
    // 0xF00 != 0xF00, the bit is dropped and the depth function comes from this block.
    for (const FieldSpec& field : kRenderFields) {
        const uint32_t bits = FieldMask(field.mShift, field.mWidth);
        if ((select[field.mWord] & bits) != bits)
            select[field.mWord] &= ~bits;
    }
    ZqRenderStateBlock merged(0u, 0u, 0u);
    for (int i = 0; i < 3; ++i)
        merged.mData[i] = (Word(i) & ~select[i]) | (source.Word(i) & select[i]);
    return merged;
}

void ZqRenderStateBlock::CalculateStateCrc(uint32_t& crc)
{
    // This is the FNV-1 step (multiply by the 32-bit FNV prime, then XOR) over the sixteen widths,
    // starting from the caller's value. From 0 the first step gives 1 and the next gives 16777619
    // ^ 5 = 16777622. The result depends only on the width table.
    for (uint32_t width : smStateBitCount)
        crc = (crc * 16777619u) ^ width;
}

void ZqRenderStateBlock::SetBlendMode(unsigned mode, bool translucent)
{
    // Only the three listed modes change. Example: kBlendNormal with translucent becomes
    // kBlendAlpha, which turns the alpha test off and blending on.
    if (translucent) {
        if (mode == kBlendAlphaTest)
            mode = kBlendAlphaAlphaTest;
        else if (mode == kBlendAdd)
            mode = kBlendAlphaAdd;
        else if (mode == kBlendNormal)
            mode = kBlendAlpha;
    }
    // Operation and factors are the header's Direct3D codes: op 1 is add and factor 2 is one, so
    // kBlendAdd's (1, 2, 2) adds source and destination in full.
    auto blend = [this](unsigned op, unsigned source, unsigned destination) {
        InternalSetRenderState(eRSBlendEnable, 1);
        InternalSetRenderState(eRSBlendOp, op);
        InternalSetRenderState(eRSSrcBlend, source);
        InternalSetRenderState(eRSDestBlend, destination);
    };
    auto alphaTest = [this](unsigned function, unsigned reference) {
        InternalSetRenderState(eRSAlphaTestEnable, 1);
        InternalSetRenderState(eRSAlphaFunc, function);
        InternalSetRenderState(eRSAlphaRef, reference);
    };
    // Modes that switch blending or alpha testing off leave that group's other fields as they
    // were. Only the enable bit tells whether those fields apply.
    switch (mode) {
    case kBlendNormal:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        InternalSetRenderState(eRSBlendEnable, 0);
        break;
    case kBlendAlpha:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(1, 5, 6);
        break;
    case kBlendAlphaAlphaTest:
        alphaTest(5, 127);
        blend(1, 5, 6);
        break;
    case kBlendAlphaTest:
        alphaTest(5, 127);
        InternalSetRenderState(eRSBlendEnable, 0);
        break;
    case kBlendInvAlphaTest:
        alphaTest(2, 128);
        InternalSetRenderState(eRSBlendEnable, 0);
        break;
    case kBlendAdd:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(1, 2, 2);
        break;
    case kBlendMultiply:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(1, 9, 1);
        break;
    case kBlendInvMultiply:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(1, 1, 4);
        break;
    case kBlendAlphaAdd:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(1, 5, 2);
        break;
    // Operation 3 is reverse subtract in the header's codes.
    case kBlendAlphaSubtract:
        InternalSetRenderState(eRSAlphaTestEnable, 0);
        blend(3, 5, 2);
        break;
    default:
        break;
    }
}

void ZqRenderStateBlock::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The record is static so that what the macro fills outlives this call. mData is the one
    // member described, so the three words are what gets stored.
    static MetaMemberDescription sData;
    ZQ_META_MEMBER(pDesc, sData, ZqRenderStateBlock, mData, 0);
}

// --- ZqSamplerStateBlock -----------------------------------------------------------------------

ZqSamplerStateBlock::Entry ZqSamplerStateBlock::smEntries[eSSCount];
const ZqSamplerStateBlock ZqSamplerStateBlock::kEmpty(0u);
const ZqSamplerStateBlock ZqSamplerStateBlock::kInvalid(0xFFFFFFFFu);
ZqSamplerStateBlock ZqSamplerStateBlock::kDefault(0u);

ZqSamplerStateBlock::ZqSamplerStateBlock() : mData(kDefault.mData) {}

void ZqSamplerStateBlock::Initialize()
{
    for (unsigned state = 0; state < eSSCount; ++state)
        smEntries[state] = {kSamplerFields[state].mShift,
                            FieldMask(kSamplerFields[state].mShift, kSamplerFields[state].mWidth)};
    // Clears bits 0..12, which hold the four sampler fields, and sets 0x111: wrap U 1, wrap V 1,
    // filtered 1 and border colour 0, the defaults of kSamplerFields. Bits above 12 keep what
    // kDefault had.
    kDefault.mData = (kDefault.Word() & 0xFFFFE000u) | 0x111u;
}

void ZqSamplerStateBlock::InternalSetSamplerState(unsigned state, unsigned value)
{
    // The index is bounded here. Before Initialize every mask is 0, so Set writes nothing and Get
    // reads 0.
    if (state >= eSSCount)
        return;
    const Entry& entry = smEntries[state];
    mData = (Word() & ~entry.mMask) | ((uint32_t(value) << entry.mShift) & entry.mMask);
}

unsigned ZqSamplerStateBlock::InternalGetSamplerState(unsigned state) const
{
    if (state >= eSSCount)
        return 0;
    const Entry& entry = smEntries[state];
    return (Word() & entry.mMask) >> entry.mShift;
}

void ZqSamplerStateBlock::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sData;
    ZQ_META_MEMBER(pDesc, sData, ZqSamplerStateBlock, mData, 0);
}

// --- ZqRenderPasses ----------------------------------------------------------------------------

ZqRenderPasses ZqRenderPasses::smAllPasses;
ZqRenderPasses ZqRenderPasses::smColorPasses;
ZqRenderPasses ZqRenderPasses::smAfterEffectPasses;
ZqRenderPasses ZqRenderPasses::smGlowPasses;
ZqRenderPasses ZqRenderPasses::smShadowPasses;

void ZqRenderPasses::Initialize()
{
    // All 32 bits are set, so this set also tests true for pass numbers 22 to 31, beyond the named
    // ones.
    smAllPasses.mPasses = 0xFFFFFFFFu;
    for (int pass :
         {eRenderPassMain, eRenderPassGlowMain, eRenderPassMainAlpha, eRenderPassGlowMainAlpha, eRenderPass2DShadow})
        smColorPasses.Set(pass);
    smAfterEffectPasses.Set(eRenderPassShadowMap);
    smAfterEffectPasses.Set(eRenderPassDimSelection);
    smGlowPasses.Set(eRenderPassGlow);
    for (int pass : {eRenderPassShadowBuffer, eRenderPassShadowBufferHQ, eRenderPassShadowBufferAlpha})
        smShadowPasses.Set(pass);
}
