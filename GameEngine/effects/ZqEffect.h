#pragma once
// Live effects and the parameter interfaces that feed them.
//
// ZqEffect is the abstract form of a compiled effect: its subclasses (the assembly-program effect
// of this platform, the high-level-language and fixed-function effects) set constants, bind
// textures, run techniques and passes and draw render instances. It keeps the set of effect
// parameters its programs need. The caller brackets drawing as
//
//     int passes = effect->Begin();
//     for (int pass = 0; pass < passes; ++pass) {
//         effect->BeginPass(pass);
//         effect->DrawPrimitives(instance, renderPass);   // for each instance
//         effect->EndPass();
//     }
//     effect->End();
//
// and before an instance is drawn the effect asks each of the instance's parameter interfaces
// whose parameters it needs to apply itself (SetPrarametersForRendering). Within one pass an
// interface equal to the one of its kind applied last is skipped: equal means an equal hash and
// equal hashed words, so a hash that collides never keeps new values out. EndPass forgets the
// interfaces applied, so every pass applies afresh. Main thread only: the records of what was
// applied last are process-wide, so only one pass is drawn at a time.

#include "effects/ZqEffectParameters.h"
#include "effects/ZqEffectsManager.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>

class Color;
class Matrix4;
class Vector3;
class Vector4;
class ZqEffect;
class ZqRenderInst;
class ZqTexture;
class ZqEffectAEScreenSpaceInterface;
class ZqEffectLightsInterface;
class ZqEffectMaterialInterface;
class ZqEffectMatricesInterface;
class ZqEffectShadowsInterface;
class ZqEffectSkinningInterface;
class ZqEffectTexturesInterface;

// The after-effect buffer slots (0..21, and 23 for the temporary texture); their names come with
// the after-effect buffers.
enum ZqAfterEffectBufferType : int;

// The words a parameter interface hashes, in field order: pointers as two 32-bit words (low
// first), floats by their bits, flags as one byte widened to a word.
class ZqEffectHashWords {
public:
    static constexpr int kCapacity = 256;
    static constexpr uint32_t kHashStart = 0x050C5D1Fu;
    static constexpr uint32_t kHashPrime = 16777619u;

    void Add(uint32_t word)
    {
        if (mCount < kCapacity)
            mWords[mCount++] = word;
        else
            mbOverflow = true;
    }
    void AddInt(int32_t value) { Add(uint32_t(value)); }
    void AddFloat(float value);
    void AddFloats(const float* values, int count);
    void AddPointer(const void* pointer);
    void AddFlag(bool flag) { Add(flag ? 1u : 0u); }

    // h := start; every word but the last: h := (h ^ word) * prime; the last is only XORed in.
    uint32_t Hash() const;
    // The same words; never true once either overflowed.
    bool operator==(const ZqEffectHashWords& other) const;

    uint32_t mWords[kCapacity];
    int mCount = 0;
    bool mbOverflow = false;
};

// Base of the seven parameter sets of a render instance (matrices, skinning, material, textures,
// lights, shadows, after-effect screen space); the sets themselves come with their renderers.
class ZqEffectParameterInterface {
public:
    virtual ~ZqEffectParameterInterface() = default;
    // Fixes the hash (ComputeHash) and the variance bits the set asks for.
    virtual void Commit() = 0;
    // Sets the effect's constants and textures for the needed parameters; `previous` is the set
    // of the same kind applied last in the pass, or null.
    virtual void Apply(ZqEffect* effect, const ZqEffectParameters& needed,
                       const ZqEffectParameterInterface* previous) = 0;
    // Hands the set to the effect's InternalApplyInterface overload for its kind.
    virtual void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) = 0;
    // Appends the set's values in field order: what Commit hashes and what equality compares.
    virtual void GetHashWords(ZqEffectHashWords& words) const = 0;

    // mHash := the hash of GetHashWords.
    void ComputeHash();
    // Whether the two sets hash the same words.
    bool HashedWordsEqual(const ZqEffectParameterInterface& other) const;

    uint32_t mHash = 0;
    uint32_t mVariance = 0;
};

class ZqEffect {
public:
    explicit ZqEffect(ZqEffectType type);
    virtual ~ZqEffect() = default;
    ZqEffect(const ZqEffect&) = delete;
    ZqEffect& operator=(const ZqEffect&) = delete;

    // InternalGetNeededParameters into the needed set, then InternalInitialize.
    void Initialize();
    // InternalBegin with the current technique; the technique's pass count.
    int Begin();
    void End();
    int GetNumPasses();
    void BeginPass(unsigned pass);
    // InternalEndPass, then forgets every interface applied in the pass.
    void EndPass();
    bool ValidateTechnique(ZqEffectTechnique technique);
    void DrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass);

    bool SetFXConst(EffectParameters parameter, float value);
    bool SetFXConst(EffectParameters parameter, const Vector4& value);
    bool SetFXConst(EffectParameters parameter, const Color& value);
    bool SetFXConst(EffectParameters parameter, const Vector3& value, float w);
    bool SetFXConst(EffectParameters parameter, const Matrix4& value);
    bool SetFXConstArray(EffectParameters parameter, unsigned long count, const Matrix4* values);
    bool SetTexture(EffectParameters parameter, ZqTexture* texture);
    // Binds an after-effect buffer to its texture parameter (0..8 and 23); false for any other.
    bool SetAfterEffectBuffer(ZqAfterEffectBufferType buffer, ZqTexture* texture);

    // Applies the instance's parameter sets the effect needs and has not applied in this pass:
    // Apply between InternalBeginInterface and InternalEndInterface, or ApplyFixed. True when
    // any set was applied.
    bool SetPrarametersForRendering(const ZqRenderInst& instance);
    bool SetPrarametersForRenderingFixed(const ZqRenderInst& instance);

    ZqEffectType GetEffectType() const { return ZqEffectType(mEffectType); }
    const ZqEffectParameters& GetNeededParameters() const { return mNeededParameters; }

    virtual bool InternalSetFXConstScalar(EffectParameters, float) { return false; }
    virtual bool InternalSetFXConstVector(EffectParameters, const float*) { return false; }
    virtual bool InternalSetFXConstVectorArray(EffectParameters, unsigned, const float*) { return false; }
    virtual bool InternalSetFXConstMatrix(EffectParameters, const float*) { return false; }
    virtual bool InternalSetFXConstMatrixArray(EffectParameters, unsigned, const float*) { return false; }
    virtual bool InternalSetFXConstTexture(EffectParameters, ZqTexture*) { return false; }
    virtual int InternalGetNumPasses(ZqEffectTechnique technique) = 0;
    virtual void InternalBegin(ZqEffectTechnique technique) = 0;
    virtual void InternalEnd() = 0;
    virtual void InternalBeginPass(unsigned pass) = 0;
    virtual void InternalEndPass() = 0;
    virtual void InternalBeginInterface(EffectInterfaceType) {}
    virtual void InternalEndInterface(EffectInterfaceType) {}
    virtual bool InternalValidateTechnique(ZqEffectTechnique technique) = 0;
    virtual void InternalGetNeededParameters(ZqEffectParameters& needed) = 0;
    virtual void InternalInitialize() {}
    virtual void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass) = 0;
    virtual void InternalApplyInterface(const ZqEffectAEScreenSpaceInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectLightsInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectMaterialInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectMatricesInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectShadowsInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectSkinningInterface*, const ZqEffectParameterInterface*) {}
    virtual void InternalApplyInterface(const ZqEffectTexturesInterface*, const ZqEffectParameterInterface*) {}

    int mEffectType;
    ZqEffectParameters mNeededParameters;

    // Per interface kind, the hash and the set applied last in the current pass.
    static uint32_t smCurrentInterfaceHash[kEffectInterfaceCount];
    static const ZqEffectParameterInterface* smCurrentInterface[kEffectInterfaceCount];

private:
    // The set of kind k the effect needs and has not applied in this pass (recorded as applied
    // now, with the one it replaces in `previous`), or null.
    ZqEffectParameterInterface* TakeInterface(const ZqRenderInst& instance, int k,
                                              const ZqEffectParameterInterface*& previous);
};
