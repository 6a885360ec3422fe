/*
 * Draws an effect with linked OpenGL shader programs, one program built from a vertex and a
 * fragment shader per pass. Create compiles, links and validates each pass, then looks up one
 * uniform per parameter under the names UniformName makes and one attribute location per stream.
 * InternalGetNeededParameters collects the parameters in use and then assigns texture units
 * through _InitializeParameters, so it must run before textures are set. Between InternalBeginPass
 * and InternalEndPass the setters write uniforms straight into the bound program.
 * InternalDrawPrimitives binds streams to attribute locations, caching the buffer bound at each
 * slot in sgStreamSource.
 */
#include "effects/gl/ZqCgEffect_GL.h"

#include "core/debug/ConsoleBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/gl/ZqEffectDraw_GL.h"
#include "effects/instances/ZqRenderInst.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Set by InternalBegin when a technique is found, and cleared by InternalEnd or by the destructor
// of the effect it points to.
ZqCgEffect_GL* ZqCgEffect_GL::smActiveEffect = nullptr;
// The buffer last bound at each attribute slot; cleared at each pass start, because attribute
// locations differ per program.
ZqVertexBuffer* ZqCgEffect_GL::sgStreamSource[ZqCgEffect_GL::kAttributeSlots];

namespace {

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    zqgl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so the buffer passed in is never empty; the resize to the written count
    // drops the terminating zero.
    std::string log(size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    zqgl.GetShaderInfoLog(shader, GLsizei(log.size()), &written, log.data());
    log.resize(size_t(std::max(written, 0)));
    return log;
}

// Works like ShaderLog, for a program's link or validate log.
std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    zqgl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    zqgl.GetProgramInfoLog(program, GLsizei(log.size()), &written, log.data());
    log.resize(size_t(std::max(written, 0)));
    return log;
}

// A compiled shader of the text, or 0 after the console lines.
GLuint CompileShader(GLenum kind, const BinaryBuffer& text)
{
    const GLuint shader = zqgl.CreateShader(kind);
    const std::string source(text.mpData, size_t(text.mDataSize));
    const GLchar* sources[1] = {source.c_str()};
    // The explicit length means the text is read exactly as long as the block.
    const GLint lengths[1] = {GLint(source.size())};
    zqgl.ShaderSource(shader, 1, sources, lengths);
    zqgl.CompileShader(shader);
    GLint compiled = 0;
    zqgl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    ConsoleBase::Log(0) << "Shader compile failed\n";
    ConsoleBase::Log(0) << ShaderLog(shader).c_str() << "\n";
    // A failed shader is deleted, and a result of 0 leaves its pass without a program.
    zqgl.DeleteShader(shader);
    return 0;
}

}  // namespace

// --- passes ---------------------------------------------------------------------------------------

ZqCgEffect_GL::Pass::Pass()
{
    // -1 marks a uniform or attribute the program does not use.
    std::fill(std::begin(mUniform), std::end(mUniform), -1);
    std::fill(std::begin(mAttribute), std::end(mAttribute), -1);
    mStateBlock = ZqRenderStateBlock::kDefault;
    mStateMask = ZqRenderStateBlock::kDefault;
}

ZqCgEffect_GL::Pass::~Pass() { _FreeResoruces(); }

ZqCgEffect_GL::Pass::Pass(Pass&& other) noexcept { *this = std::move(other); }

ZqCgEffect_GL::Pass& ZqCgEffect_GL::Pass::operator=(Pass&& other) noexcept
{
    if (this == &other)
        return *this;
    // Releases this pass's own objects before taking over the source's.
    _FreeResoruces();
    mVertexShader = other.mVertexShader;
    mFragmentShader = other.mFragmentShader;
    mProgram = other.mProgram;
    // The source is left with no objects, so its destructor frees nothing.
    other.mVertexShader = other.mFragmentShader = other.mProgram = 0;
    std::memcpy(mUniform, other.mUniform, sizeof(mUniform));
    std::memcpy(mAttribute, other.mAttribute, sizeof(mAttribute));
    mStateBlock = other.mStateBlock;
    mStateMask = other.mStateMask;
    return *this;
}

void ZqCgEffect_GL::Pass::_FreeResoruces()
{
    // Nothing is freed when the entry points are not loaded.
    if (!zqgl.DeleteShader)
        return;
    if (mProgram) {
        // Shaders are detached before they and the program are deleted.
        if (mVertexShader)
            zqgl.DetachShader(mProgram, mVertexShader);
        if (mFragmentShader)
            zqgl.DetachShader(mProgram, mFragmentShader);
    }
    if (mVertexShader)
        zqgl.DeleteShader(mVertexShader);
    if (mFragmentShader)
        zqgl.DeleteShader(mFragmentShader);
    if (mProgram)
        zqgl.DeleteProgram(mProgram);
    mVertexShader = mFragmentShader = mProgram = 0;
}

// --- building -------------------------------------------------------------------------------------

ZqCgEffect_GL::ZqCgEffect_GL(ZqEffectType type) : ZqEffect(type)
{
    std::fill(std::begin(mTechniqueIndex), std::end(mTechniqueIndex), -1);
}

ZqCgEffect_GL::~ZqCgEffect_GL()
{
    if (smActiveEffect == this)
        smActiveEffect = nullptr;
    mTechniques.clear();
}

// Hexadecimal index after "p": parameter 26 gives "p1a", parameter 142 gives "p8e", which fits 8
// chars with the terminator.
void ZqCgEffect_GL::UniformName(int parameter, char out[8]) { std::snprintf(out, 8, "p%x", unsigned(parameter)); }

ZqEffect* ZqEffectFactory::MakeCgEffect(ZqEffectBinaryDataCg_GL& data, ZqEffectBinary* binary)
{
    return ZqCgEffect_GL::Create(data, binary ? binary->GetEffectType() : 0);
}

ZqCgEffect_GL* ZqCgEffect_GL::Create(const ZqEffectBinaryDataCg& data, int effectType)
{
    if (!ZqGLLoaded()) {
        ConsoleBase::Log(0) << "Effect " << effectType << ": no OpenGL context to build its shaders in\n";
        return nullptr;
    }
    // Streams 6, 10 and 11 have no name, so they never get an attribute location.
    static const char* const kAttributeNames[kStreamCount] = {"a0",    "a1", "a2", "a3", "a4",    "a5",
                                                              nullptr, "a7", "a8", "a9", nullptr, nullptr};
    ZqCgEffect_GL* effect = new ZqCgEffect_GL(ZqEffectType(effectType));
    effect->mTechniques.reserve(size_t(std::max(0, data.mTechniques.mSize)));
    for (int t = 0; t < data.mTechniques.mSize; ++t) {
        const ZqEffectBinaryDataCg::Technique& source = data.mTechniques[t];
        if (source.mTechnique < 0 || source.mTechnique >= kTechniqueCount) {
            ConsoleBase::Log(0) << "Effect " << effectType << ": skipped technique " << source.mTechnique
                                << " (techniques run 0..7)\n";
            continue;
        }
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
            // An empty side leaves its shader at 0; the pass is then kept with no program, so the
            // technique validates false.
            if (from.mVertexProgram.mDataSize > 0 && from.mVertexProgram.mpData)
                pass.mVertexShader = CompileShader(GL_VERTEX_SHADER, from.mVertexProgram);
            if (from.mFragmentProgram.mDataSize > 0 && from.mFragmentProgram.mpData)
                pass.mFragmentShader = CompileShader(GL_FRAGMENT_SHADER, from.mFragmentProgram);
            if (!pass.mVertexShader || !pass.mFragmentShader)
                continue;
            pass.mProgram = zqgl.CreateProgram();
            zqgl.AttachShader(pass.mProgram, pass.mVertexShader);
            zqgl.AttachShader(pass.mProgram, pass.mFragmentShader);
            zqgl.LinkProgram(pass.mProgram);
            GLint linked = 0, valid = 0;
            zqgl.GetProgramiv(pass.mProgram, GL_LINK_STATUS, &linked);
            // Validation is asked for only after a successful link.
            if (linked) {
                zqgl.ValidateProgram(pass.mProgram);
                zqgl.GetProgramiv(pass.mProgram, GL_VALIDATE_STATUS, &valid);
            }
            if (!linked || !valid) {
                ConsoleBase::Log(0) << (linked ? "Shader validate failed\n" : "Shader link failed\n");
                ConsoleBase::Log(0) << ProgramLog(pass.mProgram).c_str() << "\n";
                // The failed pass stays in the technique with a program of 0.
                pass._FreeResoruces();
                continue;
            }
            zqgl.UseProgram(pass.mProgram);
            char name[8];
            for (int p = 0; p < kEffectParameterCount; ++p) {
                UniformName(p, name);
                // The location is -1 for every parameter the program does not declare or use.
                pass.mUniform[p] = zqgl.GetUniformLocation(pass.mProgram, name);
            }
            for (int s = 0; s < kStreamCount; ++s)
                pass.mAttribute[s] =
                    kAttributeNames[s] ? zqgl.GetAttribLocation(pass.mProgram, kAttributeNames[s]) : -1;
            zqgl.UseProgram(0);
        }
    }
    return effect;
}

void ZqCgEffect_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    for (const Technique& technique : mTechniques) {
        for (const Pass& pass : technique.mPasses) {
            for (int p = 0; p < kEffectParameterCount; ++p) {
                if (pass.mUniform[p] >= 0)
                    needed.SetParameter(p);
            }
        }
    }
    // The set stored here is what _InitializeParameters reads.
    mNeededParameters = needed;
    _InitializeParameters();
}

void ZqCgEffect_GL::_InitializeParameters()
{
    // Each needed texture parameter takes the next unit in parameter order, shared by every pass:
    // needed textures 20 and 25 get units 0 and 1.
    int unit = 0;
    for (int p = 0; p < kEffectParameterCount; ++p) {
        if (!mNeededParameters.Test(p) || ZqEffectParameters::smParameterType[p] != ZqEffectParameters::eTypeTexture)
            continue;
        for (Technique& technique : mTechniques) {
            for (Pass& pass : technique.mPasses) {
                if (pass.mUniform[p] < 0 || !pass.mProgram)
                    continue;
                // Uniform1i sets the sampler of the program in use, so each pass's program is
                // bound first.
                zqgl.UseProgram(pass.mProgram);
                zqgl.Uniform1i(pass.mUniform[p], unit);
                // From here on the entry holds the texture unit rather than the uniform location,
                // and InternalSetFXConstTexture reads it as the unit.
                pass.mUniform[p] = unit;
            }
        }
        ++unit;
    }
    zqgl.UseProgram(0);
}

// --- techniques and passes ------------------------------------------------------------------------

ZqCgEffect_GL::Technique* ZqCgEffect_GL::FindTechnique(int technique)
{
    // Same fallback as the assembly effect: an unknown value picks the first technique, and an
    // empty effect gives null.
    int index = technique >= 0 && technique < kTechniqueCount ? mTechniqueIndex[technique] : -1;
    if (index < 0)
        index = mTechniques.empty() ? -1 : 0;
    return index >= 0 ? &mTechniques[size_t(index)] : nullptr;
}

int ZqCgEffect_GL::InternalGetNumPasses(ZqEffectTechnique technique)
{
    const Technique* t = FindTechnique(technique);
    return t ? int(t->mPasses.size()) : 0;
}

bool ZqCgEffect_GL::InternalValidateTechnique(ZqEffectTechnique technique)
{
    const Technique* t = FindTechnique(technique);
    if (!t || t->mPasses.empty())
        return false;
    for (const Pass& pass : t->mPasses) {
        // Every pass must hold a linked and validated program.
        if (!pass.mProgram)
            return false;
    }
    return true;
}

void ZqCgEffect_GL::InternalBegin(ZqEffectTechnique technique)
{
    mpActiveTechnique = FindTechnique(technique);
    if (mpActiveTechnique)
        smActiveEffect = this;
}

void ZqCgEffect_GL::InternalEnd()
{
    mpActiveTechnique = nullptr;
    if (smActiveEffect == this)
        smActiveEffect = nullptr;
}

void ZqCgEffect_GL::InternalBeginPass(unsigned pass)
{
    if (!mpActiveTechnique || pass >= mpActiveTechnique->mPasses.size())
        return;
    Pass& p = mpActiveTechnique->mPasses[pass];
    // A pass that failed to build binds program 0.
    zqgl.UseProgram(p.mProgram);
    std::fill(std::begin(sgStreamSource), std::end(sgStreamSource), nullptr);
    // Reset at each pass start; the setters raise it.
    mbUniformChanged = 0;
    mpActivePass = &p;
}

void ZqCgEffect_GL::InternalEndPass()
{
    if (!mpActivePass)
        return;
    zqgl.UseProgram(0);
    // Disables the attribute arrays at this pass's locations.
    for (int location : mpActivePass->mAttribute) {
        if (location >= 0)
            zqgl.DisableVertexAttribArray(GLuint(location));
    }
    mpActivePass = nullptr;
}

// --- values ---------------------------------------------------------------------------------------

int ZqCgEffect_GL::UniformOf(EffectParameters parameter) const
{
    // Gives -1 when no pass is active, the index is out of range, or the pass has no program.
    if (!mpActivePass || parameter < 0 || parameter >= kEffectParameterCount || !mpActivePass->mProgram)
        return -1;
    return mpActivePass->mUniform[parameter];
}

bool ZqCgEffect_GL::InternalSetFXConstScalar(EffectParameters parameter, float value)
{
    const int location = UniformOf(parameter);
    if (location < 0)
        return false;
    zqgl.Uniform1f(location, value);
    mbUniformChanged = 1;
    return true;
}

bool ZqCgEffect_GL::InternalSetFXConstVector(EffectParameters parameter, const float* values)
{
    const int location = UniformOf(parameter);
    if (location < 0 || !values)
        return false;
    // One vec4 taken from four floats.
    zqgl.Uniform4fv(location, 1, values);
    mbUniformChanged = 1;
    return true;
}

bool ZqCgEffect_GL::InternalSetFXConstVectorArray(EffectParameters parameter, unsigned count, const float* values)
{
    const int location = UniformOf(parameter);
    if (location < 0 || !values)
        return false;
    zqgl.Uniform4fv(location, GLsizei(count), values);
    mbUniformChanged = 1;
    return true;
}

bool ZqCgEffect_GL::InternalSetFXConstMatrix(EffectParameters parameter, const float* values)
{
    // A matrix goes as four vec4 rows, as stored.
    return InternalSetFXConstVectorArray(parameter, 4, values);
}

bool ZqCgEffect_GL::InternalSetFXConstMatrixArray(EffectParameters parameter, unsigned count, const float* values)
{
    // Each matrix counts as four vec4s: a count of 3 sends 12.
    return InternalSetFXConstVectorArray(parameter, 4 * count, values);
}

bool ZqCgEffect_GL::InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture)
{
    const int unit = UniformOf(parameter);
    if (unit < 0 || !texture)
        return false;
    zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    zqgl.BindTexture(GL_TEXTURE_2D, texture->GetGLTexture());
    // Unit 0 is made active again after binding.
    zqgl.ActiveTexture(GL_TEXTURE0);
    return false;
}

// --- drawing --------------------------------------------------------------------------------------

void ZqCgEffect_GL::InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass)
{
    if (!mpActivePass)
        return;
    SetPrarametersForRendering(instance);
    ZqEffectDraw_GL::ApplyRenderState(instance, mpActivePass->mStateBlock, mpActivePass->mStateMask);
    bool supplied[kAttributeSlots] = {};
    // All 12 stream bits are offered; each stream maps to the pass's attribute location, and only
    // the first stream that reaches a slot supplies it.
    ZqEffectDraw_GL::ForEachStream(instance, 0xFFFu, [&](int stream, ZqVertexBuffer& buffer) {
        const int location = mpActivePass->mAttribute[stream];
        if (location < 0 || location >= kAttributeSlots || supplied[location])
            return false;
        supplied[location] = true;
        // The attribute is rebound only when the slot's cached buffer differs.
        if (sgStreamSource[location] != &buffer) {
            ZqEffectDraw_GL::BindAttribute(GLuint(location), buffer, stream);
            sgStreamSource[location] = &buffer;
        }
        return true;
    });
    for (int stream = 0; stream < kStreamCount; ++stream) {
        const int location = mpActivePass->mAttribute[stream];
        // Every attribute the program reads that got no stream has its array disabled and takes
        // the constant (0, 0, 1, 0). Its cache entry is cleared, so the next stream that supplies
        // it is bound again.
        if (location >= 0 && location < kAttributeSlots && !supplied[location]) {
            zqgl.DisableVertexAttribArray(GLuint(location));
            const float constant[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            zqgl.VertexAttrib4fv(GLuint(location), constant);
            sgStreamSource[location] = nullptr;
        }
    }
    ZqEffectDraw_GL::DrawRecords(instance);
}
