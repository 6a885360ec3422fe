/*
 * Implements the hashing helpers the parameter sets use and the non-virtual half of ZqEffect,
 * which forwards each public call to a subclass's Internal hook. A parameter set turns its fields
 * into a list of 32-bit words. ComputeHash folds that list into mHash, and HashedWordsEqual
 * compares two lists word by word. The two SetPrarametersForRendering variants walk an instance's
 * sets kind by kind through TakeInterface, which checks and updates the process-wide
 * smCurrentInterface records. Those records are only reset by EndPass, so each pass must end with
 * EndPass before the next pass draws.
 */
#include "effects/ZqEffect.h"

#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "effects/instances/ZqRenderInst.h"

#include <cstring>

// --- ZqEffectHashWords ----------------------------------------------------------------------------

void ZqEffectHashWords::AddFloat(float value)
{
    // Copying the bits rather than converting the value makes 0.0f and -0.0f different words,
    // while two NaNs with the same bits count as equal.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Add(bits);
}

void ZqEffectHashWords::AddFloats(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        AddFloat(values[i]);
}

void ZqEffectHashWords::AddPointer(const void* pointer)
{
    // Widening through uint64_t always yields two words, so a set hashes the same number of words
    // on 32- and 64-bit builds; on a 32-bit build the high word is 0.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(pointer));
    Add(uint32_t(address));
    Add(uint32_t(address >> 32));
}

uint32_t ZqEffectHashWords::Hash() const
{
    uint32_t h = kHashStart;
    for (int i = 0; i < mCount; ++i)
        h = i + 1 < mCount ? (h ^ mWords[i]) * kHashPrime : h ^ mWords[i];
    return h;
}

bool ZqEffectHashWords::operator==(const ZqEffectHashWords& other) const
{
    // An overflowed list keeps only its first 256 words, so two sets differing beyond them would
    // otherwise compare equal. Refusing equality means such sets are reapplied every time.
    return !mbOverflow && !other.mbOverflow && mCount == other.mCount &&
           std::memcmp(mWords, other.mWords, sizeof(uint32_t) * size_t(mCount)) == 0;
}

// --- ZqEffectParameterInterface ------------------------------------------------------------------

void ZqEffectParameterInterface::ComputeHash()
{
    ZqEffectHashWords words;
    GetHashWords(words);
    mHash = words.Hash();
}

bool ZqEffectParameterInterface::HashedWordsEqual(const ZqEffectParameterInterface& other) const
{
    // A set compared with itself is equal here even if its words overflowed, which operator==
    // alone would reject.
    if (this == &other)
        return true;
    // Each ZqEffectHashWords carries a 256-word array, so this comparison puts two such buffers on
    // the stack.
    ZqEffectHashWords mine, theirs;
    GetHashWords(mine);
    other.GetHashWords(theirs);
    return mine == theirs;
}

// --- ZqEffect --------------------------------------------------------------------------------------

uint32_t ZqEffect::smCurrentInterfaceHash[kEffectInterfaceCount];
const ZqEffectParameterInterface* ZqEffect::smCurrentInterface[kEffectInterfaceCount];

ZqEffect::ZqEffect(ZqEffectType type) : mEffectType(type) {}

void ZqEffect::Initialize()
{
    // The needed set is filled first, so it is already in place when InternalInitialize runs;
    // until then mNeededParameters is default-constructed.
    InternalGetNeededParameters(mNeededParameters);
    InternalInitialize();
}

int ZqEffect::Begin()
{
    // Begin and GetNumPasses each read ZqEffectsManager::mCurrentTechnique at call time, so
    // changing it between them changes the pass count reported.
    InternalBegin(ZqEffectsManager::mCurrentTechnique);
    return InternalGetNumPasses(ZqEffectsManager::mCurrentTechnique);
}

void ZqEffect::End() { InternalEnd(); }

int ZqEffect::GetNumPasses() { return InternalGetNumPasses(ZqEffectsManager::mCurrentTechnique); }

void ZqEffect::BeginPass(unsigned pass) { InternalBeginPass(pass); }

void ZqEffect::EndPass()
{
    // With the records cleared, the next pass finds no current set for any kind, so every needed
    // set is applied again.
    InternalEndPass();
    for (int k = 0; k < kEffectInterfaceCount; ++k) {
        smCurrentInterfaceHash[k] = 0;
        smCurrentInterface[k] = nullptr;
    }
}

bool ZqEffect::ValidateTechnique(ZqEffectTechnique technique) { return InternalValidateTechnique(technique); }

void ZqEffect::DrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass)
{
    InternalDrawPrimitives(instance, pass);
}

bool ZqEffect::SetFXConst(EffectParameters parameter, float value)
{
    return InternalSetFXConstScalar(parameter, value);
}

bool ZqEffect::SetFXConst(EffectParameters parameter, const Vector4& value)
{
    // Packed x, y, z, w into the four-float form every vector setter uses.
    const float v[4] = {value.x, value.y, value.z, value.w};
    return InternalSetFXConstVector(parameter, v);
}

bool ZqEffect::SetFXConst(EffectParameters parameter, const Color& value)
{
    // Packed r, g, b, a.
    const float v[4] = {value.r, value.g, value.b, value.a};
    return InternalSetFXConstVector(parameter, v);
}

bool ZqEffect::SetFXConst(EffectParameters parameter, const Vector3& value, float w)
{
    // The caller's w becomes the fourth component.
    const float v[4] = {value.x, value.y, value.z, w};
    return InternalSetFXConstVector(parameter, v);
}

bool ZqEffect::SetFXConst(EffectParameters parameter, const Matrix4& value)
{
    // The matrix's 16 floats are handed over in the order m stores them.
    return InternalSetFXConstMatrix(parameter, &value.m[0][0]);
}

bool ZqEffect::SetFXConstArray(EffectParameters parameter, unsigned long count, const Matrix4* values)
{
    // The assertion guarantees no padding, so the first matrix's first float addresses count * 16
    // contiguous floats. A null array passes null with the count unchanged.
    static_assert(sizeof(Matrix4) == 16 * sizeof(float));
    return InternalSetFXConstMatrixArray(parameter, unsigned(count), values ? &values->m[0][0] : nullptr);
}

bool ZqEffect::SetTexture(EffectParameters parameter, ZqTexture* texture)
{
    return InternalSetFXConstTexture(parameter, texture);
}

bool ZqEffect::SetAfterEffectBuffer(ZqAfterEffectBufferType buffer, ZqTexture* texture)
{
    // Slots 0..8 map to these parameters in order; for example, slot 5 binds sDepthOfFieldMap.
    static const EffectParameters kBufferParameters[9] = {
        eEffectParameter_sRenderTargetMap, eEffectParameter_sGaussX1Map,      eEffectParameter_sGaussX2Map,
        eEffectParameter_sGaussX3Map,      eEffectParameter_sGaussX4Map,      eEffectParameter_sDepthOfFieldMap,
        eEffectParameter_sGlowMap,         eEffectParameter_s2DShadowTexture, eEffectParameter_s2DShadowMaskTexture,
    };
    const int slot = int(buffer);
    if (slot >= 0 && slot < 9)
        return SetTexture(kBufferParameters[slot], texture);
    // Slots 9..22, slot 24 and above, and negative slots return false without touching the effect.
    if (slot == 23)
        return SetTexture(eEffectParameter_sTempTextureMap, texture);
    return false;
}

ZqEffectParameterInterface* ZqEffect::TakeInterface(const ZqRenderInst& instance, int k,
                                                    const ZqEffectParameterInterface*& previous)
{
    // When the effect needs none of kind k's parameters, the set is not looked at and the record
    // for k stays as it was.
    if (!mNeededParameters.Intersects(ZqEffectParameters::smParametersForInterface[k]))
        return nullptr;
    ZqEffectParameterInterface* set = instance.mpParameters[k];
    if (!set)
        return nullptr;
    // After EndPass, current is null, so the first set of each kind in a pass is always applied.
    const ZqEffectParameterInterface* current = smCurrentInterface[k];
    // Equal hashes alone are not equal values: a colliding set must still be applied.
    if (current && set->mHash == smCurrentInterfaceHash[k] && set->HashedWordsEqual(*current))
        return nullptr;
    // The record is updated before the set is applied. `previous` hands Apply the set being
    // replaced, or null at the start of the pass.
    previous = current;
    smCurrentInterfaceHash[k] = set->mHash;
    smCurrentInterface[k] = set;
    return set;
}

bool ZqEffect::SetPrarametersForRendering(const ZqRenderInst& instance)
{
    bool applied = false;
    for (int k = 0; k < kEffectInterfaceCount; ++k) {
        const ZqEffectParameterInterface* previous = nullptr;
        ZqEffectParameterInterface* set = TakeInterface(instance, k, previous);
        if (!set)
            continue;
        // The kind index k is cast straight to EffectInterfaceType, so the interface order must
        // match that enum.
        InternalBeginInterface(EffectInterfaceType(k));
        set->Apply(this, mNeededParameters, previous);
        InternalEndInterface(EffectInterfaceType(k));
        applied = true;
    }
    // False when every kind was skipped, for example when an instance shares all its sets with the
    // one drawn just before it.
    return applied;
}

bool ZqEffect::SetPrarametersForRenderingFixed(const ZqRenderInst& instance)
{
    bool applied = false;
    for (int k = 0; k < kEffectInterfaceCount; ++k) {
        const ZqEffectParameterInterface* previous = nullptr;
        ZqEffectParameterInterface* set = TakeInterface(instance, k, previous);
        if (!set)
            continue;
        // The fixed path has no Begin/EndInterface bracket and gives ApplyFixed no needed set;
        // each set picks its own InternalApplyInterface overload.
        set->ApplyFixed(this, previous);
        applied = true;
    }
    return applied;
}
