#pragma once
// ZqAsmEffect_GL: the effect this platform draws with, made of OpenGL ARB assembly vertex and
// fragment programs (ARB_vertex_program, ARB_fragment_program, EXT_gpu_program_parameters).
//
// It is built once from the assembly block of an effect binary (ZqEffectBinaryDataAsm_GL; the
// block is deleted right after, so the effect keeps copies of all it needs and the program objects
// hold the compiled text). Per pass it keeps the two program ids, the vertex streams the pass
// reads, where each of the 143 effect parameters lives on each side (the first environment
// register of a constant, the texture unit of a texture; -1 where unused), and for each of the
// seven parameter interfaces the range of registers its parameters occupy on each side.
//
// Values are not uploaded one by one: the setters write into two shadow copies of the programs'
// environment parameters (sgVertexRegBuffer, sgFragmentRegBuffer, 512 registers each, shared by
// all effects) and mark the side dirty; when an interface has been applied (InternalEndInterface)
// the interface's register range of each dirty side goes to OpenGL in one call. Matrices land as
// four registers holding their rows as stored, so the programs multiply with MUL/MAD, not DP4.
//
// Building checks the block: technique values outside 0..7 and parameter indexes outside 0..142
// are skipped with a console line; a pass whose registers run past the shadow buffers or
// GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, or whose texture unit passes GL_MAX_TEXTURE_IMAGE_UNITS_ARB,
// fails like a program that does not compile ("Shader compile failed" and the limit): its
// technique is left with no passes, so it validates false and draws nothing, while the effect's
// other techniques stay usable.
//
// Main thread only; the game window's context must be current. Only one effect is active at a
// time (smActiveEffect).

#include "core/text/Symbol.h"
#include "effects/ZqEffect.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>
#include <vector>

class ZqEffectBinary;
class ZqEffectBinaryDataAsm_GL;
class ZqEffectBinaryDataCg;

// Registers of each shadow buffer.
constexpr int kZqAsmRegisterCount = 512;
// The shadow copies of the vertex and fragment programs' environment parameters, four floats per
// register, and whether each side was written since its last upload.
extern float sgVertexRegBuffer[kZqAsmRegisterCount][4];
extern float sgFragmentRegBuffer[kZqAsmRegisterCount][4];
extern uint8_t sgVertexRegDirty;
extern uint8_t sgFragmentRegDirty;

class ZqAsmEffect_GL : public ZqEffect {
public:
    struct RegisterRange {
        int mFirst = 0;
        int mCount = 0;
        bool operator==(const RegisterRange& other) const { return mFirst == other.mFirst && mCount == other.mCount; }
    };

    // One pass owns its two program objects: moving hands them over, destroying deletes them.
    struct Pass {
        Pass();
        ~Pass();
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        // Deletes both program objects (ids 0 afterwards).
        void DeletePrograms();

        uint32_t mVertexProgram = 0;
        uint32_t mFragmentProgram = 0;
        uint32_t mVertexDecl = 0;
        int mVertexLocation[kEffectParameterCount];
        int mFragmentLocation[kEffectParameterCount];
        RegisterRange mVertexRange[kEffectInterfaceCount];
        RegisterRange mFragmentRange[kEffectInterfaceCount];
        ZqRenderStateBlock mStateBlock;
        ZqRenderStateBlock mStateMask;
    };

    struct Technique {
        Symbol mName;
        std::vector<Pass> mPasses;
    };

    explicit ZqAsmEffect_GL(ZqEffectType type);
    ~ZqAsmEffect_GL() override;

    // The effect of an assembly block (with its binary's type); what the block's factory seam
    // makes. Console lines for every program that fails and every entry skipped; null (with a
    // line) without an OpenGL context.
    static ZqAsmEffect_GL* Create(const ZqEffectBinaryDataCg& data, int effectType);

    // The registers of a side's parameters in interface k (texture parameters occupy none):
    // (first, last - first + 1) over every used parameter of the interface, or (0, 0).
    static RegisterRange ComputeRange(const int* locations, int k);

    bool InternalSetFXConstScalar(EffectParameters parameter, float value) override;
    bool InternalSetFXConstVector(EffectParameters parameter, const float* values) override;
    bool InternalSetFXConstMatrix(EffectParameters parameter, const float* values) override;
    bool InternalSetFXConstMatrixArray(EffectParameters parameter, unsigned count, const float* values) override;
    bool InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture) override;
    int InternalGetNumPasses(ZqEffectTechnique technique) override;
    void InternalBegin(ZqEffectTechnique technique) override;
    void InternalEnd() override;
    void InternalBeginPass(unsigned pass) override;
    void InternalEndPass() override;
    void InternalBeginInterface(EffectInterfaceType k) override;
    void InternalEndInterface(EffectInterfaceType k) override;
    bool InternalValidateTechnique(ZqEffectTechnique technique) override;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass) override;

    // The technique drawn for a technique value: its own, else the first, else null.
    Technique* FindTechnique(int technique);

    std::vector<Technique> mTechniques;
    Technique* mpActiveTechnique = nullptr;
    Pass* mpActivePass = nullptr;
    const RegisterRange* mpCurrentVertexRange = nullptr;
    const RegisterRange* mpCurrentFragmentRange = nullptr;
    uint32_t mBoundTextureUnits = 0;
    int mTechniqueIndex[kTechniqueCount];

    static ZqAsmEffect_GL* smActiveEffect;

private:
    // Loads one side's program of a pass; false (with the console lines) when it fails.
    bool LoadProgram(Pass& pass, bool vertex, const ZqEffectBinaryDataCg& data, int technique, int passIndex);
    // Writes `registers` registers from `values` at each side's location of the parameter.
    bool WriteRegisters(EffectParameters parameter, const float* values, int registers);
};
