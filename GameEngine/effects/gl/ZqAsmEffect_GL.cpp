/*
 * Draws an effect with OpenGL ARB assembly programs, one vertex and one fragment program per pass.
 * Create builds the techniques once: per pass it compiles both programs through LoadProgram,
 * records each parameter's register or texture unit, checks them against the shadow buffers and
 * the driver's limits, and derives per-interface register ranges with ComputeRange. At draw time
 * the calls nest as InternalBegin, InternalBeginPass, then InternalBeginInterface and
 * InternalEndInterface around the setters, then InternalEndPass and InternalEnd. The setters only
 * fill the shared shadow buffers and raise the dirty flags; InternalEndInterface uploads the
 * current interface's range, and InternalDrawPrimitives binds state and streams and draws.
 */
#include "effects/gl/ZqAsmEffect_GL.h"

#include "core/debug/ConsoleBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/gl/ZqEffectDraw_GL.h"
#include "effects/instances/ZqRenderInst.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqTexture.h"

#include <algorithm>
#include <cstring>
#include <string>

// Shared by every assembly effect, so values written under one effect stay in place until
// something overwrites them.
float sgVertexRegBuffer[kZqAsmRegisterCount][4];
float sgFragmentRegBuffer[kZqAsmRegisterCount][4];
// Nonzero once a setter has written the side; cleared only by an upload in InternalEndInterface.
uint8_t sgVertexRegDirty = 0;
uint8_t sgFragmentRegDirty = 0;

// Set by InternalBegin and cleared by InternalEnd or by the destructor of the effect it points to.
ZqAsmEffect_GL* ZqAsmEffect_GL::smActiveEffect = nullptr;

namespace {

// Texture parameters form one contiguous run of parameter indexes; their locations are texture
// units, not registers.
constexpr int kFirstTextureParameter = eEffectParameter_sDiffuseMap;
constexpr int kLastTextureParameter = eEffectParameter_sNormalTargetMap;

bool IsTextureParameter(int p) { return p >= kFirstTextureParameter && p <= kLastTextureParameter; }

// Rounds the parameter's size up to whole registers of 16: a size of 64 gives (64 + 15) / 16 = 4
// registers, a size of 4 gives 1.
int RegistersOf(int p) { return (ZqEffectParameters::GetParameterSize(p) + 15) / 16; }

void ClearGLErrors()
{
    // Drains queued errors so the next GetError reflects only the call that follows; the loop
    // stops after 16 reads so it always ends.
    for (int i = 0; i < 16 && zqgl.GetError() != GL_NO_ERROR; ++i) {
    }
}

const char* SideName(bool vertex) { return vertex ? "vertex" : "fragment"; }

// What the running OpenGL allows a pass.
struct ProgramLimits {
    int mVertexRegisters;
    int mFragmentRegisters;
    int mTextureUnits;
};

ProgramLimits QueryLimits()
{
    // Fallbacks kept when a query leaves its value at 0 or below: the shadow buffer size for both
    // register sides and 32 units.
    ProgramLimits limits{kZqAsmRegisterCount, kZqAsmRegisterCount, 32};
    GLint value = 0;
    zqgl.GetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &value);
    if (value > 0)
        limits.mVertexRegisters = value;
    value = 0;
    zqgl.GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &value);
    if (value > 0)
        limits.mFragmentRegisters = value;
    value = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &value);
    if (value > 0)
        limits.mTextureUnits = value;
    // Clears any error the queries raised so it cannot be taken for a later program's compile
    // error.
    ClearGLErrors();
    return limits;
}

// Filled by Create before any LoadProgram runs, and read by LoadProgram's limit checks.
ProgramLimits sLimits;

}  // namespace

// --- passes ---------------------------------------------------------------------------------------

ZqAsmEffect_GL::Pass::Pass()
{
    // -1 marks a parameter the side does not use; ComputeRange, the setters and
    // InternalGetNeededParameters all skip it.
    std::fill(std::begin(mVertexLocation), std::end(mVertexLocation), -1);
    std::fill(std::begin(mFragmentLocation), std::end(mFragmentLocation), -1);
    mStateBlock = ZqRenderStateBlock::kDefault;
    mStateMask = ZqRenderStateBlock::kDefault;
}

ZqAsmEffect_GL::Pass::~Pass() { DeletePrograms(); }

// The members start with ids of 0, so the DeletePrograms inside the assignment does nothing here.
ZqAsmEffect_GL::Pass::Pass(Pass&& other) noexcept { *this = std::move(other); }

ZqAsmEffect_GL::Pass& ZqAsmEffect_GL::Pass::operator=(Pass&& other) noexcept
{
    if (this == &other)
        return *this;
    // Releases this pass's own programs first so they are not leaked when the other's are taken
    // over.
    DeletePrograms();
    mVertexProgram = other.mVertexProgram;
    mFragmentProgram = other.mFragmentProgram;
    // Zeroing the source's ids stops its destructor from deleting the programs now owned here.
    other.mVertexProgram = other.mFragmentProgram = 0;
    mVertexDecl = other.mVertexDecl;
    std::memcpy(mVertexLocation, other.mVertexLocation, sizeof(mVertexLocation));
    std::memcpy(mFragmentLocation, other.mFragmentLocation, sizeof(mFragmentLocation));
    std::copy(std::begin(other.mVertexRange), std::end(other.mVertexRange), mVertexRange);
    std::copy(std::begin(other.mFragmentRange), std::end(other.mFragmentRange), mFragmentRange);
    mStateBlock = other.mStateBlock;
    mStateMask = other.mStateMask;
    return *this;
}

void ZqAsmEffect_GL::Pass::DeletePrograms()
{
    // The function pointer is checked because a pass may be destroyed when no OpenGL entry points
    // are loaded.
    if (mVertexProgram && zqgl.DeleteProgramsARB)
        zqgl.DeleteProgramsARB(1, &mVertexProgram);
    if (mFragmentProgram && zqgl.DeleteProgramsARB)
        zqgl.DeleteProgramsARB(1, &mFragmentProgram);
    mVertexProgram = mFragmentProgram = 0;
}

// --- building -------------------------------------------------------------------------------------

ZqAsmEffect_GL::ZqAsmEffect_GL(ZqEffectType type) : ZqEffect(type)
{
    std::fill(std::begin(mTechniqueIndex), std::end(mTechniqueIndex), -1);
}

ZqAsmEffect_GL::~ZqAsmEffect_GL()
{
    // Clears the static pointer so it never refers to a destroyed effect.
    if (smActiveEffect == this)
        smActiveEffect = nullptr;
    // Destroying the passes deletes their program objects, so this has to happen while the context
    // is still usable.
    mTechniques.clear();
}

ZqEffect* ZqEffectFactory::MakeAsmEffect(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary)
{
    // Uses effect type 0 when no binary is given.
    return ZqAsmEffect_GL::Create(data, binary ? binary->GetEffectType() : 0);
}

ZqAsmEffect_GL::RegisterRange ZqAsmEffect_GL::ComputeRange(const int* locations, int k)
{
    // 0xFFFF is a sentinel above any location; when no parameter qualifies, last stays at 0, below
    // first, so the range remains (0, 0).
    int first = 0xFFFF, last = 0;
    const ZqEffectParameters& set = ZqEffectParameters::smParametersForInterface[k];
    for (int p = 0; p < kEffectParameterCount; ++p) {
        if (IsTextureParameter(p) || locations[p] < 0 || !set.Test(p))
            continue;
        first = std::min(first, locations[p]);
        // Parameters at 4 (a matrix, 4 registers) and at 10 (a vector) give first = 4, last =
        // max(7, 10) = 10, and so a count of 7.
        last = std::max(last, locations[p] + RegistersOf(p) - 1);
    }
    RegisterRange range;
    if (last >= first) {
        range.mFirst = first;
        range.mCount = last - first + 1;
    }
    return range;
}

bool ZqAsmEffect_GL::LoadProgram(Pass& pass, bool vertex, const ZqEffectBinaryDataCg& data, int technique,
                                 int passIndex)
{
    const ZqEffectBinaryDataCg::Pass& source = data.mTechniques[technique].mPasses[passIndex];
    const BinaryBuffer& text = vertex ? source.mVertexProgram : source.mFragmentProgram;
    const GLenum target = vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
    uint32_t& id = vertex ? pass.mVertexProgram : pass.mFragmentProgram;
    int* locations = vertex ? pass.mVertexLocation : pass.mFragmentLocation;
    RegisterRange* ranges = vertex ? pass.mVertexRange : pass.mFragmentRange;
    const DCArray<ZqEffectBinaryDataCg::ParameterLocation>& entries =
        vertex ? source.mVertexParameters : source.mFragmentParameters;

    // Logs the reason, deletes the program object and zeroes its id; Create tests the zeroed id to
    // drop the whole technique.
    auto fail = [&](const std::string& reason) {
        ConsoleBase::Log(0) << "Shader compile failed\n";
        ConsoleBase::Log(0) << reason.c_str() << "\n";
        if (id)
            zqgl.DeleteProgramsARB(1, &id);
        id = 0;
        return false;
    };

    // A pass without a program of its side cannot draw: OpenGL refuses a bound name that holds
    // no program.
    if (text.mDataSize <= 0 || !text.mpData)
        return fail(std::string("the ") + SideName(vertex) + " program is empty");

    // Only the errors raised by ProgramStringARB should be left for the GetError check that
    // follows.
    ClearGLErrors();
    // Binds the name made by GenProgramsARB in Create so ProgramStringARB loads into this pass's
    // program.
    zqgl.BindProgramARB(target, id);
    // The library reads the text up to a terminating zero whatever length it is given.
    const std::string terminated(text.mpData, size_t(text.mDataSize));
    zqgl.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.mDataSize), terminated.c_str());
    if (zqgl.GetError() != GL_NO_ERROR) {
        const GLubyte* error = zqgl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
        ClearGLErrors();
        return fail(error ? reinterpret_cast<const char*>(error) : "");
    }

    // Only fragment programs are checked for whether they run within the hardware's native limits.
    if (!vertex) {
        GLint under = 1, instructions = 0, native = 0, value = 0;
        zqgl.GetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &under);
        zqgl.GetProgramivARB(target, GL_PROGRAM_INSTRUCTIONS_ARB, &instructions);
        zqgl.GetProgramivARB(target, GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &native);
        // Read for the record; they decide nothing.
        static const GLenum kInformative[] = {
            GL_PROGRAM_TEMPORARIES_ARB,      GL_PROGRAM_NATIVE_TEMPORARIES_ARB,
            GL_PROGRAM_PARAMETERS_ARB,       GL_PROGRAM_NATIVE_PARAMETERS_ARB,
            GL_PROGRAM_ATTRIBS_ARB,          GL_PROGRAM_NATIVE_ATTRIBS_ARB,
            GL_PROGRAM_ALU_INSTRUCTIONS_ARB, GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB,
            GL_PROGRAM_TEX_INSTRUCTIONS_ARB, GL_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB,
            GL_PROGRAM_TEX_INDIRECTIONS_ARB, GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB,
        };
        for (GLenum query : kInformative)
            zqgl.GetProgramivARB(target, query, &value);
        // Some of the informative queries may be unsupported; their errors are dropped here.
        ClearGLErrors();
        // The program is rejected when it is over the native limits, or when it has instructions
        // yet reports no native ones; this path deletes the program without the "Shader compile
        // failed" lines.
        if (!under || (instructions > 0 && native == 0)) {
            ConsoleBase::Log(0) << "Fragment program not supported in hardware\n";
            zqgl.DeleteProgramsARB(1, &id);
            id = 0;
            return false;
        }
    }

    for (const ZqEffectBinaryDataCg::ParameterLocation& entry : entries) {
        // Out-of-range parameter indexes would write past the location arrays, so they are logged
        // and skipped.
        if (entry.mParameter < 0 || entry.mParameter >= kEffectParameterCount) {
            ConsoleBase::Log(0) << "Effect " << mEffectType << ": skipped " << SideName(vertex) << " parameter "
                                << entry.mParameter << " (parameters run 0..142)\n";
            continue;
        }
        // When a parameter appears twice, the later entry's location wins.
        locations[entry.mParameter] = entry.mLocation;
    }

    // Every location must fit what the setters write and what OpenGL accepts.
    const int registerLimit =
        std::min(kZqAsmRegisterCount, vertex ? sLimits.mVertexRegisters : sLimits.mFragmentRegisters);
    // Units are also capped at 32 because the bound-unit mask holds 32 bits.
    const int unitLimit = std::min(32, sLimits.mTextureUnits);
    for (int p = 0; p < kEffectParameterCount; ++p) {
        const int l = locations[p];
        if (l < 0)
            continue;
        const char* name = ZqEffectParameters::smParameterNames[p] ? ZqEffectParameters::smParameterNames[p] : "";
        if (IsTextureParameter(p)) {
            if (l >= unitLimit) {
                return fail(std::string(name) + " uses texture unit " + std::to_string(l) +
                            ", past GL_MAX_TEXTURE_IMAGE_UNITS_ARB (" + std::to_string(unitLimit) + ")");
            }
        } else if (l + RegistersOf(p) > registerLimit) {
            // Names the driver limit when it is the smaller bound, otherwise the shadow buffer
            // size.
            const std::string limit = registerLimit < kZqAsmRegisterCount
                                          ? "GL_MAX_PROGRAM_ENV_PARAMETERS_ARB (" + std::to_string(registerLimit) + ")"
                                          : "the " + std::to_string(kZqAsmRegisterCount) + " parameter registers";
            return fail(std::string(name) + " at " + SideName(vertex) + " register " + std::to_string(l) +
                        " runs past " + limit);
        }
    }
    // The ranges are computed only after every location has passed the limit checks.
    for (int k = 0; k < kEffectInterfaceCount; ++k)
        ranges[k] = ComputeRange(locations, k);
    return true;
}

ZqAsmEffect_GL* ZqAsmEffect_GL::Create(const ZqEffectBinaryDataCg& data, int effectType)
{
    if (!ZqGLLoaded()) {
        ConsoleBase::Log(0) << "Effect " << effectType << ": no OpenGL context to build its programs in\n";
        return nullptr;
    }
    ZqAsmEffect_GL* effect = new ZqAsmEffect_GL(ZqEffectType(effectType));
    // Queried at each build, before any program is loaded.
    sLimits = QueryLimits();
    // Both program targets stay enabled for the build and are disabled again at the end.
    zqgl.Enable(GL_VERTEX_PROGRAM_ARB);
    zqgl.Enable(GL_FRAGMENT_PROGRAM_ARB);
    effect->mTechniques.reserve(size_t(std::max(0, data.mTechniques.mSize)));
    for (int t = 0; t < data.mTechniques.mSize; ++t) {
        const ZqEffectBinaryDataCg::Technique& source = data.mTechniques[t];
        if (source.mTechnique < 0 || source.mTechnique >= kTechniqueCount) {
            ConsoleBase::Log(0) << "Effect " << effectType << ": skipped technique " << source.mTechnique
                                << " (techniques run 0..7)\n";
            continue;
        }
        // The index is taken before the append, so it is the new entry's index. A technique value
        // seen twice maps to its last entry.
        effect->mTechniqueIndex[source.mTechnique] = int(effect->mTechniques.size());
        effect->mTechniques.emplace_back();
        Technique& technique = effect->mTechniques.back();
        technique.mPasses.reserve(size_t(std::max(0, source.mPasses.mSize)));
        for (int n = 0; n < source.mPasses.mSize; ++n) {
            const ZqEffectBinaryDataCg::Pass& from = source.mPasses[n];
            technique.mPasses.emplace_back();
            Pass& pass = technique.mPasses.back();
            pass.mStateBlock = from.mStateBlock;
            pass.mStateMask = from.mStateMask;
            pass.mVertexDecl = uint32_t(from.mVertexDecl.mStreamFlags);
            // Both names are generated up front because LoadProgram binds the id before it loads
            // text into it.
            zqgl.GenProgramsARB(1, &pass.mVertexProgram);
            zqgl.GenProgramsARB(1, &pass.mFragmentProgram);
            // Both sides are always loaded, so a failing vertex program does not hide fragment
            // program errors from the console.
            effect->LoadProgram(pass, true, data, t, n);
            effect->LoadProgram(pass, false, data, t, n);
            // One failed pass clears every pass of the technique, deleting the programs already
            // built, and stops. The technique stays indexed, so FindTechnique returns it with no
            // passes instead of falling back to the first technique.
            if (!pass.mVertexProgram || !pass.mFragmentProgram) {
                technique.mPasses.clear();
                break;
            }
        }
    }
    // Leaves no program bound and neither target enabled after the build.
    zqgl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    zqgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    zqgl.Disable(GL_VERTEX_PROGRAM_ARB);
    zqgl.Disable(GL_FRAGMENT_PROGRAM_ARB);
    return effect;
}

// --- techniques and passes ------------------------------------------------------------------------

ZqAsmEffect_GL::Technique* ZqAsmEffect_GL::FindTechnique(int technique)
{
    // A value outside 0..7, or one never built, falls back to the first technique. For example,
    // mTechniqueIndex[3] == -1 selects index 0.
    int index = technique >= 0 && technique < kTechniqueCount ? mTechniqueIndex[technique] : -1;
    if (index < 0)
        index = mTechniques.empty() ? -1 : 0;
    return index >= 0 ? &mTechniques[size_t(index)] : nullptr;
}

int ZqAsmEffect_GL::InternalGetNumPasses(ZqEffectTechnique technique)
{
    const Technique* t = FindTechnique(technique);
    return t ? int(t->mPasses.size()) : 0;
}

bool ZqAsmEffect_GL::InternalValidateTechnique(ZqEffectTechnique technique)
{
    const Technique* t = FindTechnique(technique);
    if (!t || t->mPasses.empty())
        return false;
    for (const Pass& pass : t->mPasses) {
        if (!pass.mVertexProgram || !pass.mFragmentProgram)
            return false;
    }
    return true;
}

void ZqAsmEffect_GL::InternalBegin(ZqEffectTechnique technique)
{
    Technique* t = FindTechnique(technique);
    if (!t)
        return;
    // The targets are enabled only when a technique is found, and InternalEnd disables them only
    // when one is active, so the two stay paired.
    zqgl.Enable(GL_VERTEX_PROGRAM_ARB);
    zqgl.Enable(GL_FRAGMENT_PROGRAM_ARB);
    mpActiveTechnique = t;
    smActiveEffect = this;
}

void ZqAsmEffect_GL::InternalEnd()
{
    if (!mpActiveTechnique)
        return;
    zqgl.Disable(GL_VERTEX_PROGRAM_ARB);
    zqgl.Disable(GL_FRAGMENT_PROGRAM_ARB);
    mpActiveTechnique = nullptr;
    if (smActiveEffect == this)
        smActiveEffect = nullptr;
}

void ZqAsmEffect_GL::InternalBeginPass(unsigned pass)
{
    // An out-of-range pass index is ignored and leaves no active pass.
    if (!mpActiveTechnique || pass >= mpActiveTechnique->mPasses.size())
        return;
    Pass& p = mpActiveTechnique->mPasses[pass];
    zqgl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, p.mVertexProgram);
    zqgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, p.mFragmentProgram);
    mpActivePass = &p;
    // InternalSetFXConstTexture sets bits in this mask for the pass, and InternalEndPass uses it
    // to unbind those units.
    mBoundTextureUnits = 0;
}

void ZqAsmEffect_GL::InternalEndPass()
{
    if (!mpActivePass)
        return;
    zqgl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    zqgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    if (mBoundTextureUnits) {
        // Unbinds only the units this pass bound, then makes unit 0 active again.
        for (unsigned u = 0; u < 32; ++u) {
            if (mBoundTextureUnits & (1u << u)) {
                zqgl.ActiveTexture(GL_TEXTURE0 + u);
                zqgl.BindTexture(GL_TEXTURE_2D, 0);
            }
        }
        zqgl.ActiveTexture(GL_TEXTURE0);
        mBoundTextureUnits = 0;
    }
    RenderDevice::SetIndexBuffer(nullptr);
    zqgl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Disables the generic attribute arrays whose bits are set among the 12 stream bits of the
    // vertex declaration, matching the indexes InternalDrawPrimitives binds.
    for (GLuint i = 0; i < 12; ++i) {
        if (mpActivePass->mVertexDecl & (1u << i))
            zqgl.DisableVertexAttribArray(i);
    }
    mpActivePass = nullptr;
}

void ZqAsmEffect_GL::InternalBeginInterface(EffectInterfaceType k)
{
    // Each side's range for interface k is selected here and is uploaded by InternalEndInterface.
    if (!mpActivePass || k < 0 || k >= kEffectInterfaceCount)
        return;
    mpCurrentVertexRange = &mpActivePass->mVertexRange[k];
    mpCurrentFragmentRange = &mpActivePass->mFragmentRange[k];
}

void ZqAsmEffect_GL::InternalEndInterface(EffectInterfaceType)
{
    // Uploads the whole range in one call: a range of (4, 7) sends registers 4 through 10.
    // Registers written outside the range stay only in the shadow buffer. With an empty range the
    // dirty flag stays set and carries over to the next interface.
    if (sgVertexRegDirty && mpCurrentVertexRange && mpCurrentVertexRange->mCount > 0) {
        zqgl.ProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, GLuint(mpCurrentVertexRange->mFirst),
                                        GLsizei(mpCurrentVertexRange->mCount),
                                        sgVertexRegBuffer[mpCurrentVertexRange->mFirst]);
        sgVertexRegDirty = 0;
    }
    if (sgFragmentRegDirty && mpCurrentFragmentRange && mpCurrentFragmentRange->mCount > 0) {
        zqgl.ProgramEnvParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, GLuint(mpCurrentFragmentRange->mFirst),
                                        GLsizei(mpCurrentFragmentRange->mCount),
                                        sgFragmentRegBuffer[mpCurrentFragmentRange->mFirst]);
        sgFragmentRegDirty = 0;
    }
    // Cleared so an InternalEndInterface without a matching begin uploads nothing.
    mpCurrentVertexRange = nullptr;
    mpCurrentFragmentRange = nullptr;
}

void ZqAsmEffect_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    for (const Technique& technique : mTechniques) {
        for (const Pass& pass : technique.mPasses) {
            for (int p = 0; p < kEffectParameterCount; ++p) {
                // A parameter is needed when any pass uses it on either side.
                if (pass.mVertexLocation[p] >= 0 || pass.mFragmentLocation[p] >= 0)
                    needed.SetParameter(p);
            }
        }
    }
}

// --- values ---------------------------------------------------------------------------------------

bool ZqAsmEffect_GL::WriteRegisters(EffectParameters parameter, const float* values, int registers)
{
    // A false return writes nothing.
    if (!mpActivePass || parameter < 0 || parameter >= kEffectParameterCount || !values)
        return false;
    const int v = mpActivePass->mVertexLocation[parameter];
    const int f = mpActivePass->mFragmentLocation[parameter];
    // Locations were checked against the buffers when the effect was made; a longer array than
    // the parameter holds stops at the buffer's end.
    if (v >= 0) {
        // Clamps to the buffer's end; a location of 510 with 4 registers copies n = 2.
        const int n = std::min(registers, kZqAsmRegisterCount - v);
        if (n > 0)
            std::memcpy(sgVertexRegBuffer[v], values, sizeof(float) * 4 * size_t(n));
        sgVertexRegDirty = 1;
    }
    if (f >= 0) {
        const int n = std::min(registers, kZqAsmRegisterCount - f);
        if (n > 0)
            std::memcpy(sgFragmentRegBuffer[f], values, sizeof(float) * 4 * size_t(n));
        sgFragmentRegDirty = 1;
    }
    // True when the active pass uses the parameter on either side, even if the copy was clamped.
    return v >= 0 || f >= 0;
}

bool ZqAsmEffect_GL::InternalSetFXConstScalar(EffectParameters parameter, float value)
{
    // The scalar is spread over all four components, so a program reads the same value whatever
    // component it takes.
    const float v[4] = {value, value, value, value};
    return WriteRegisters(parameter, v, 1);
}

bool ZqAsmEffect_GL::InternalSetFXConstVector(EffectParameters parameter, const float* values)
{
    return WriteRegisters(parameter, values, 1);
}

bool ZqAsmEffect_GL::InternalSetFXConstMatrix(EffectParameters parameter, const float* values)
{
    // A matrix fills 4 registers, 16 floats.
    return WriteRegisters(parameter, values, 4);
}

bool ZqAsmEffect_GL::InternalSetFXConstMatrixArray(EffectParameters parameter, unsigned count, const float* values)
{
    // Clamps to 512 / 4 = 128 matrices; a count of 3 gives 12 registers.
    const int registers = int(std::min<unsigned>(count, kZqAsmRegisterCount / 4)) * 4;
    return WriteRegisters(parameter, values, registers);
}

bool ZqAsmEffect_GL::InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture)
{
    if (!mpActivePass || parameter < 0 || parameter >= kEffectParameterCount)
        return false;
    const int units[2] = {mpActivePass->mVertexLocation[parameter], mpActivePass->mFragmentLocation[parameter]};
    if (texture) {
        for (int u : units) {
            // Units at 32 or above are skipped because they do not fit in the 32-bit mask.
            if (u < 0 || u >= 32)
                continue;
            // The active unit is left on the last unit bound; InternalEndPass makes unit 0 active
            // again.
            zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(u));
            zqgl.BindTexture(GL_TEXTURE_2D, texture->GetGLTexture());
            mBoundTextureUnits |= 1u << u;
        }
    }
    // With a null texture nothing is bound, but the result still reports whether the pass uses the
    // parameter.
    return units[0] >= 0 || units[1] >= 0;
}

// --- drawing --------------------------------------------------------------------------------------

void ZqAsmEffect_GL::InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass)
{
    if (!mpActivePass)
        return;
    SetPrarametersForRendering(instance);
    ZqEffectDraw_GL::ApplyRenderState(instance, mpActivePass->mStateBlock, mpActivePass->mStateMask);
    // Binds each stream of the pass's vertex declaration at the generic attribute index equal to
    // its stream number.
    ZqEffectDraw_GL::ForEachStream(instance, mpActivePass->mVertexDecl, [](int stream, ZqVertexBuffer& buffer) {
        ZqEffectDraw_GL::BindAttribute(GLuint(stream), buffer, stream);
        return true;
    });
    ZqEffectDraw_GL::DrawRecords(instance);
}
