#pragma once
// ZqCgEffect_GL: an effect made of GLSL vertex and fragment shaders, built from a GLSL block of an
// effect binary (ZqEffectBinaryDataCg_GL). The effect binary only ever asks for the assembly block
// of this platform, so nothing in the engine makes one; it is kept whole for code that selects
// GLSL blocks itself.
//
// Per pass it keeps the shaders and the linked program, the uniform of each effect parameter
// (named "p" and the parameter index in lower-case hexadecimal: p0 .. p8e; -1 where unused) and
// the attribute location of each vertex stream ("a0" .. "a5", "a7" .. "a9" for streams 0..5 and
// 7..9; streams 6, 10 and 11 have none). After building, every texture parameter the effect needs
// gets a texture unit of its own (in parameter order from unit 0), set once as the sampler's value;
// the pass keeps the unit in place of the uniform. Values are uploaded at once by glUniform*.
//
// A shader that does not compile writes "Shader compile failed" and the log; a program that does
// not link or validate writes "Shader link failed" or "Shader validate failed" and the log. Such a
// pass stays in its technique with program 0, so the technique does not validate. Main thread
// only; the game window's context must be current.

#include "effects/ZqEffect.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>
#include <vector>

class ZqEffectBinaryDataCg;
class ZqVertexBuffer;

class ZqCgEffect_GL : public ZqEffect {
public:
    static constexpr int kStreamCount = 12;
    static constexpr int kAttributeSlots = 16;

    // One pass owns its shaders and program: moving hands them over, destroying deletes them.
    struct Pass {
        Pass();
        ~Pass();
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        // Detaches and deletes the shaders, deletes the program (ids 0 afterwards).
        void _FreeResoruces();

        uint32_t mVertexShader = 0;
        uint32_t mFragmentShader = 0;
        uint32_t mProgram = 0;
        int mUniform[kEffectParameterCount];  // texture parameters: the unit, once initialised
        int mAttribute[kStreamCount];
        ZqRenderStateBlock mStateBlock;
        ZqRenderStateBlock mStateMask;
    };

    struct Technique {
        std::vector<Pass> mPasses;
    };

    explicit ZqCgEffect_GL(ZqEffectType type);
    ~ZqCgEffect_GL() override;

    // The effect of a GLSL block, with console lines for every shader or program that fails.
    static ZqCgEffect_GL* Create(const ZqEffectBinaryDataCg& data, int effectType);
    // The uniform name of an effect parameter ("p" and the index in hexadecimal).
    static void UniformName(int parameter, char out[8]);

    bool InternalSetFXConstScalar(EffectParameters parameter, float value) override;
    bool InternalSetFXConstVector(EffectParameters parameter, const float* values) override;
    bool InternalSetFXConstVectorArray(EffectParameters parameter, unsigned count, const float* values) override;
    bool InternalSetFXConstMatrix(EffectParameters parameter, const float* values) override;
    bool InternalSetFXConstMatrixArray(EffectParameters parameter, unsigned count, const float* values) override;
    bool InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture) override;
    int InternalGetNumPasses(ZqEffectTechnique technique) override;
    void InternalBegin(ZqEffectTechnique technique) override;
    void InternalEnd() override;
    void InternalBeginPass(unsigned pass) override;
    void InternalEndPass() override;
    bool InternalValidateTechnique(ZqEffectTechnique technique) override;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass) override;

    Technique* FindTechnique(int technique);

    std::vector<Technique> mTechniques;
    Technique* mpActiveTechnique = nullptr;
    Pass* mpActivePass = nullptr;
    int mTechniqueIndex[kTechniqueCount];
    uint8_t mbUniformChanged = 0;

    static ZqCgEffect_GL* smActiveEffect;
    // The vertex buffer bound to each attribute location during the pass.
    static ZqVertexBuffer* sgStreamSource[kAttributeSlots];

private:
    // Gives each needed texture parameter its unit.
    void _InitializeParameters();
    // The active pass's uniform of a parameter, or -1.
    int UniformOf(EffectParameters parameter) const;
};
