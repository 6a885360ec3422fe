#pragma once
// Render and sampler state packed into bit fields, described by static field tables. Whoever
// draws fills a ZqRenderStateBlock (sixteen states in three 32-bit words) and the render device
// turns the difference to the block it applied last into OpenGL calls; textures keep their
// sampling in a one-word ZqSamplerStateBlock. Both are stored in files (effect passes, textures),
// so the bit layout below is a file format:
//
//   state                 word shift width  default     state             shift width default
//   0  eRSFlag0             0    0    1      1           0 eSSWrapU          0    4     1
//   1  eRSZBias             0    1    5      0           1 eSSWrapV          4    4     1
//   2  eRSZEnable           0    6    1      1           2 eSSFiltered       8    1     1
//   3  eRSZWriteEnable      0    7    1      0           3 eSSBorderColor    9    4     0
//   4  eRSZFunc             0    8    4      4 (less or equal)
//   5  eRSCullMode          0   12    2      2 (cull clockwise)
//   6  eRSInvertCullMode    0   14    1      0
//   7  eRSAlphaTestEnable   0   15    1      0
//   8  eRSAlphaFunc         0   16    4      1
//   9  eRSAlphaRef          0   20    8      0
//   10 eRSBlendEnable       0   28    1      0
//   11 eRSBlendOp           0   29    3      1 (add)
//   12 eRSSrcBlend          1    0    4      2 (one)
//   13 eRSDestBlend         1    4    4      1 (zero)
//   14 eRSColorWriteEnable  1    8    4     15
//   15 eRSBlendFactor       2    0   32      0 (ARGB)
//
// The codes in the fields are Direct3D's: compare functions 1 never .. 8 always, blend
// operations 1 add, 2 subtract, 3 reverse subtract, blend factors 1 zero .. 10 one minus
// destination colour and 14 the constant blend colour, cull modes 1 none, 2 clockwise, 3
// counter-clockwise. Values are masked to their field when set.
//
// Every block made by its default constructor (or through its class description) copies
// kDefault, which Initialize fills at engine start; kEmpty is all zero, kInvalid all ones.

#include "core/containers/SArray.h"
#include "meta/description/MetaClassNames.h"

#include <cstdint>

class MetaClassDescription;

// Blend modes of meshes, billboards and full-screen draws.
enum ZqBlendMode {
    kBlendNormal = 0,
    kBlendAlpha = 1,
    kBlendAlphaAlphaTest = 2,
    kBlendAlphaTest = 3,
    kBlendInvAlphaTest = 4,
    kBlendAdd = 5,
    kBlendMultiply = 6,
    kBlendInvMultiply = 7,
    kBlendAlphaAdd = 8,
    kBlendAlphaSubtract = 9,
};

class ZqRenderStateBlock {
public:
    enum RenderState : unsigned {
        eRSFlag0 = 0,
        eRSZBias = 1,
        eRSZEnable = 2,
        eRSZWriteEnable = 3,
        eRSZFunc = 4,
        eRSCullMode = 5,
        eRSInvertCullMode = 6,
        eRSAlphaTestEnable = 7,
        eRSAlphaFunc = 8,
        eRSAlphaRef = 9,
        eRSBlendEnable = 10,
        eRSBlendOp = 11,
        eRSSrcBlend = 12,
        eRSDestBlend = 13,
        eRSColorWriteEnable = 14,
        eRSBlendFactor = 15,
        eRSCount = 16,
    };

    struct Entry {
        uint32_t mWord;
        uint32_t mShift;
        uint32_t mMask;
    };

    // A copy of kDefault.
    ZqRenderStateBlock();
    constexpr ZqRenderStateBlock(uint32_t word0, uint32_t word1, uint32_t word2) : mData{{word0, word1, word2}} {}

    // Fills the field table and kDefault; run once at engine start, running again changes nothing.
    static void Initialize();

    // A state outside 0..15 reads 0 and is never written.
    void InternalSetRenderState(unsigned state, unsigned value);
    unsigned InternalGetRenderState(unsigned state) const;
    // Sets every bit of the state's field (building masks from kEmpty).
    void SetStateMask(unsigned state);
    // The states the mask selects from source, the others from this block. A state is selected
    // when its whole field is set in the mask; bits outside every field follow the mask bit by bit.
    ZqRenderStateBlock Merge(const ZqRenderStateBlock& source, const ZqRenderStateBlock& mask) const;
    // Folds the field widths into a running hash: c = c * 16777619 ^ width, state by state.
    static void CalculateStateCrc(uint32_t& crc);
    // The effect variance bits the block adds to a render instance: none.
    uint32_t GetVariance() const { return 0; }
    // The alpha-test and blend states of a ZqBlendMode; translucent makes the alpha-test,
    // additive and normal modes blend by alpha. Modes above 9 change nothing.
    void SetBlendMode(unsigned mode, bool translucent);

    uint32_t Word(int index) const { return mData[index].mValue; }
    bool operator==(const ZqRenderStateBlock& other) const
    {
        return Word(0) == other.Word(0) && Word(1) == other.Word(1) && Word(2) == other.Word(2);
    }
    bool operator!=(const ZqRenderStateBlock& other) const { return !(*this == other); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    SArray<ZqULong, 3> mData;

    static Entry smEntries[eRSCount];
    static const uint32_t smStateBitCount[eRSCount];
    static const ZqRenderStateBlock kEmpty;
    static const ZqRenderStateBlock kInvalid;
    static ZqRenderStateBlock kDefault;
};

class ZqSamplerStateBlock {
public:
    enum SamplerState : unsigned {
        eSSWrapU = 0,
        eSSWrapV = 1,
        eSSFiltered = 2,
        eSSBorderColor = 3,
        eSSCount = 4,
    };

    struct Entry {
        uint32_t mShift;
        uint32_t mMask;
    };

    // A copy of kDefault.
    ZqSamplerStateBlock();
    constexpr explicit ZqSamplerStateBlock(uint32_t word) : mData{word} {}

    // Fills the field table and makes kDefault (old word AND 0xFFFFE000) OR 0x111.
    static void Initialize();

    void InternalSetSamplerState(unsigned state, unsigned value);
    unsigned InternalGetSamplerState(unsigned state) const;

    uint32_t Word() const { return mData.mValue; }
    bool operator==(const ZqSamplerStateBlock& other) const { return Word() == other.Word(); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ZqULong mData;

    static Entry smEntries[eSSCount];
    static const ZqSamplerStateBlock kEmpty;
    static const ZqSamplerStateBlock kInvalid;
    static ZqSamplerStateBlock kDefault;
};

// Bit sets of the 22 render passes (bit n for pass n). The named sets are empty until the effect
// system starts and fills them with Initialize, which only adds bits, so a second start changes
// nothing.
class ZqRenderPasses {
public:
    // Any int is a value of it (the managers refuse numbers that name no pass).
    enum RenderPass : int {
        eRenderPassPreZ = 0,
        eRenderPassMain = 1,
        eRenderPassGlowMain = 2,
        eRenderPassDepthOfField = 3,
        eRenderPassShadowMap = 4,
        eRenderPassShadowBuffer = 5,
        eRenderPassShadowBufferHQ = 6,
        eRenderPassPreZAlpha = 7,
        eRenderPassMainAlpha = 8,
        eRenderPassShadowBufferAlpha = 9,
        eRenderPassGlowMainAlpha = 10,
        eRenderPassDepthOfFieldAlpha = 11,
        eRenderPassGlow = 12,
        eRenderPassDimSelection = 13,
        eRenderPass2DShadow = 14,
        eRenderPassNormal = 15,
        eRenderPassCartoonDepth = 16,
        eRenderPassCartoonVisibility = 17,
        eRenderPassCartoonFlatColor = 18,
        eRenderPassEnvLighting = 19,
        eRenderPassCartoonFlatColorNoAlpha = 20,
        eRenderPassCartoonAlphaClear = 21,
        eRenderPassCount = 22,
    };

    constexpr ZqRenderPasses() : mPasses(0) {}
    constexpr explicit ZqRenderPasses(uint32_t passes) : mPasses(passes) {}

    bool Test(int pass) const { return pass >= 0 && pass < 32 && (mPasses >> pass) & 1u; }
    void Set(int pass)
    {
        if (pass >= 0 && pass < 32)
            mPasses |= 1u << pass;
    }
    bool Intersects(const ZqRenderPasses& other) const { return (mPasses & other.mPasses) != 0; }

    static void Initialize();

    uint32_t mPasses;

    static ZqRenderPasses smAllPasses;
    static ZqRenderPasses smColorPasses;
    static ZqRenderPasses smAfterEffectPasses;
    static ZqRenderPasses smGlowPasses;
    static ZqRenderPasses smShadowPasses;
};

ZQ_META_CLASS_NAME(ZqRenderStateBlock);
ZQ_META_CLASS_NAME(ZqSamplerStateBlock);
