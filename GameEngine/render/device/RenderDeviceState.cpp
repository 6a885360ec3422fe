// Render state, texture slots, streams, draws and buffer storage of the render device.

#include "core/debug/ConsoleBase.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderResource.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"

#include <algorithm>

namespace {

// Direct3D codes to OpenGL, indexed by the code. Each table covers every value its field can
// hold; codes without a meaning map to 0, which OpenGL refuses without harm.
GLenum kGLZFuncTable[16];
// Static storage starts these tables at zero, so every lookup gives 0 until InitStateTables has
// run.
GLenum kGLAlphaFuncTable[16];
GLenum kGLBlendOpTable[8];
GLenum kGLBlendTable[16];

// Holds the bits that SetRenderStateBlock ignores when it decides whether a block changed. Nothing
// is masked until InitStateTables assigns kEmpty.
ZqRenderStateBlock kExcludedRenderState(0u, 0u, 0u);

typedef ZqRenderStateBlock RS;

// Decodes once the fields that SetRenderStateBlock sends to OpenGL, so the old and new blocks can
// be compared field by field.
struct AppliedStates {
    unsigned mZBias, mZEnable, mZWrite, mZFunc, mCull, mInvertCull, mAlphaTest, mAlphaFunc, mAlphaRef, mBlend, mBlendOp,
        mSrcBlend, mDestBlend, mColorWrite, mBlendFactor;

    explicit AppliedStates(const ZqRenderStateBlock& block)
        : mZBias(block.InternalGetRenderState(RS::eRSZBias)), mZEnable(block.InternalGetRenderState(RS::eRSZEnable)),
          mZWrite(block.InternalGetRenderState(RS::eRSZWriteEnable)),
          mZFunc(block.InternalGetRenderState(RS::eRSZFunc)), mCull(block.InternalGetRenderState(RS::eRSCullMode)),
          mInvertCull(block.InternalGetRenderState(RS::eRSInvertCullMode)),
          mAlphaTest(block.InternalGetRenderState(RS::eRSAlphaTestEnable)),
          mAlphaFunc(block.InternalGetRenderState(RS::eRSAlphaFunc)),
          mAlphaRef(block.InternalGetRenderState(RS::eRSAlphaRef)),
          mBlend(block.InternalGetRenderState(RS::eRSBlendEnable)),
          mBlendOp(block.InternalGetRenderState(RS::eRSBlendOp)),
          mSrcBlend(block.InternalGetRenderState(RS::eRSSrcBlend)),
          mDestBlend(block.InternalGetRenderState(RS::eRSDestBlend)),
          mColorWrite(block.InternalGetRenderState(RS::eRSColorWriteEnable)),
          mBlendFactor(block.InternalGetRenderState(RS::eRSBlendFactor))
    {
    }
};

// Table lookups that stay inside the table whatever the code.
GLenum Lookup(const GLenum* table, size_t size, unsigned code) { return code < size ? table[code] : 0; }
// N is deduced from the array, so every call checks against the table's real size.
template <size_t N>
GLenum Lookup(const GLenum (&table)[N], unsigned code)
{
    return Lookup(table, N, code);
}

// Any nonzero bias enables the same fixed offset (factor 0, units 1); the bias value itself is not
// used.
void ApplyPolygonOffset(unsigned bias)
{
    if (bias) {
        zqgl.Enable(GL_POLYGON_OFFSET_FILL);
        zqgl.PolygonOffset(0.0f, 1.0f);
    } else {
        zqgl.Disable(GL_POLYGON_OFFSET_FILL);
    }
}

// Only modes 2 and 3 cull. Mode 2 gives counter-clockwise front faces and mode 3 clockwise, and a
// nonzero invert swaps them; for example, mode 2 with invert 1 gives GL_CW.
void ApplyCulling(unsigned mode, unsigned invert)
{
    if (mode == 2 || mode == 3) {
        const bool counterClockwise = (mode == 2) != (invert != 0);
        zqgl.FrontFace(counterClockwise ? GL_CCW : GL_CW);
        zqgl.Enable(GL_CULL_FACE);
    } else {
        zqgl.Disable(GL_CULL_FACE);
    }
}

// Unpacks ARGB bytes into OpenGL's RGBA order, scaling each to 0 to 1. For example, 0x80FF0000
// gives (1, 0, 0, about 0.502).
void ApplyBlendColor(uint32_t argb)
{
    const float k = 1.0f / 255.0f;
    zqgl.BlendColor(float((argb >> 16) & 0xFF) * k, float((argb >> 8) & 0xFF) * k, float(argb & 0xFF) * k,
                    float((argb >> 24) & 0xFF) * k);
}

// Bits 0 to 3 enable writes to red, green, blue and alpha. A mask of 7 writes colour but not
// alpha.
void ApplyColorMask(unsigned mask)
{
    zqgl.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// The 0 to 255 reference is scaled to OpenGL's 0 to 1 range, so 127 becomes about 0.498.
void ApplyAlphaFunc(unsigned function, unsigned reference)
{
    zqgl.AlphaFunc(Lookup(kGLAlphaFuncTable, function), float(reference) * (1.0f / 255.0f));
}

// OpenGL keeps one flag per kind of error; a few reads empty them all.
void ClearGLErrors()
{
    // The empty body is intended: each GetError in the condition clears one flag, and the loop
    // stops at the first GL_NO_ERROR or after 8 reads.
    for (int i = 0; i < 8 && zqgl.GetError() != GL_NO_ERROR; ++i) {
    }
}

// A null buffer, or any index size other than 4, draws with 16-bit indices.
GLenum IndexType(const ZqIndexBuffer* buffer)
{
    return buffer && buffer->GetIndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
}

}  // namespace

// Starts with every bit set. SetRenderStateBlock sends every state whenever the current block
// equals kInvalid.
ZqRenderStateBlock RenderDevice::mCurrentRenderState(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
ZqTexture* RenderDevice::mpCurTex[kNumTextureSlots];
ZqVertexBuffer* RenderDevice::mStreamSources[kNumStreamSlots];
ZqIndexBuffer* RenderDevice::mpIndexBuffer = nullptr;
// Only stream 4 asks OpenGL to normalise integer attribute data to 0 to 1.
const uint8_t RenderDevice::kVertexStreamNormalize[kNumStreamSlots] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

// Must run before the first SetRenderStateBlock, or every lookup gives 0.
void RenderDevice::InitStateTables()
{
    std::fill(std::begin(kGLZFuncTable), std::end(kGLZFuncTable), 0);
    std::fill(std::begin(kGLAlphaFuncTable), std::end(kGLAlphaFuncTable), 0);
    std::fill(std::begin(kGLBlendOpTable), std::end(kGLBlendOpTable), 0);
    std::fill(std::begin(kGLBlendTable), std::end(kGLBlendTable), 0);
    // OpenGL's comparison enums are consecutive from GL_NEVER to GL_ALWAYS, so codes 1 to 8 map in
    // order. For example, 2 becomes GL_LESS and 5 becomes GL_GREATER.
    for (unsigned code = 1; code <= 8; ++code) {
        kGLZFuncTable[code] = GL_NEVER + (code - 1);
        kGLAlphaFuncTable[code] = GL_NEVER + (code - 1);
    }
    kGLBlendOpTable[1] = GL_FUNC_ADD;
    kGLBlendOpTable[2] = GL_FUNC_SUBTRACT;
    kGLBlendOpTable[3] = GL_FUNC_REVERSE_SUBTRACT;
    kGLBlendTable[1] = GL_ZERO;
    kGLBlendTable[2] = GL_ONE;
    kGLBlendTable[3] = GL_SRC_COLOR;
    kGLBlendTable[4] = GL_ONE_MINUS_SRC_COLOR;
    kGLBlendTable[5] = GL_SRC_ALPHA;
    kGLBlendTable[6] = GL_ONE_MINUS_SRC_ALPHA;
    kGLBlendTable[7] = GL_DST_ALPHA;
    kGLBlendTable[8] = GL_ONE_MINUS_DST_ALPHA;
    kGLBlendTable[9] = GL_DST_COLOR;
    kGLBlendTable[10] = GL_ONE_MINUS_DST_COLOR;
    kGLBlendTable[14] = GL_CONSTANT_COLOR;
    // Codes left at 0 in the blend table (0, 11 to 13 and 15) reach OpenGL as 0.
    kExcludedRenderState = ZqRenderStateBlock::kEmpty;
}

// Skips all work when the block matches the current one in all three words outside the excluded
// bits; such a block is also not stored. After a full reset every state is sent. Otherwise only
// the fields that changed are sent, except the depth function, which is sent every time.
void RenderDevice::SetRenderStateBlock(const ZqRenderStateBlock& block)
{
    const bool full = mCurrentRenderState == ZqRenderStateBlock::kInvalid;
    if (!full) {
        bool same = true;
        for (int i = 0; i < 3; ++i) {
            const uint32_t excluded = kExcludedRenderState.Word(i);
            same = same && (block.Word(i) & ~excluded) == (mCurrentRenderState.Word(i) & ~excluded);
        }
        if (same)
            return;
    }
    const AppliedStates next(block);
    if (full) {
        zqglSetEnabled(GL_DEPTH_TEST, next.mZEnable != 0);
        zqgl.DepthFunc(Lookup(kGLZFuncTable, next.mZFunc));
        zqgl.DepthMask(next.mZWrite != 0);
        zqglSetEnabled(GL_BLEND, next.mBlend != 0);
        zqgl.BlendEquation(Lookup(kGLBlendOpTable, next.mBlendOp));
        zqgl.BlendFunc(Lookup(kGLBlendTable, next.mSrcBlend), Lookup(kGLBlendTable, next.mDestBlend));
        ApplyColorMask(next.mColorWrite);
        ApplyPolygonOffset(next.mZBias);
        ApplyCulling(next.mCull, next.mInvertCull);
        zqglSetEnabled(GL_ALPHA_TEST, next.mAlphaTest != 0);
        ApplyAlphaFunc(next.mAlphaFunc, next.mAlphaRef);
        ApplyBlendColor(next.mBlendFactor);
    } else {
        const AppliedStates cur(mCurrentRenderState);
        if (next.mZEnable != cur.mZEnable)
            zqglSetEnabled(GL_DEPTH_TEST, next.mZEnable != 0);
        zqgl.DepthFunc(Lookup(kGLZFuncTable, next.mZFunc));
        if (next.mZWrite != cur.mZWrite)
            zqgl.DepthMask(next.mZWrite != 0);
        if (next.mBlend != cur.mBlend)
            zqglSetEnabled(GL_BLEND, next.mBlend != 0);
        if (next.mBlendOp != cur.mBlendOp)
            zqgl.BlendEquation(Lookup(kGLBlendOpTable, next.mBlendOp));
        if (next.mSrcBlend != cur.mSrcBlend || next.mDestBlend != cur.mDestBlend)
            zqgl.BlendFunc(Lookup(kGLBlendTable, next.mSrcBlend), Lookup(kGLBlendTable, next.mDestBlend));
        if (next.mColorWrite != cur.mColorWrite)
            ApplyColorMask(next.mColorWrite);
        if (next.mZBias != cur.mZBias)
            ApplyPolygonOffset(next.mZBias);
        if (next.mCull != cur.mCull || next.mInvertCull != cur.mInvertCull)
            ApplyCulling(next.mCull, next.mInvertCull);
        if (next.mAlphaTest != cur.mAlphaTest)
            zqglSetEnabled(GL_ALPHA_TEST, next.mAlphaTest != 0);
        if (next.mAlphaFunc != cur.mAlphaFunc || next.mAlphaRef != cur.mAlphaRef)
            ApplyAlphaFunc(next.mAlphaFunc, next.mAlphaRef);
        if (next.mBlendFactor != cur.mBlendFactor)
            ApplyBlendColor(next.mBlendFactor);
    }
    // The stored block is updated only after OpenGL has the new values, so the next comparison is
    // against what was actually applied.
    mCurrentRenderState = block;
}

// Each call changes one field of a copy of the current block and applies it at once. A series of
// calls therefore costs one comparison, and possibly GL calls, per field.
void RenderDevice::InternalSetRenderState(int state, int value)
{
    ZqRenderStateBlock block = mCurrentRenderState;
    block.InternalSetRenderState(unsigned(state), unsigned(value));
    SetRenderStateBlock(block);
}

// Each set applies immediately, and states a mode does not mention keep their previous values.
// Through InitStateTables, code 5 with reference 127 passes alpha above 127/255, and code 2 with
// reference 128 passes alpha below 128/255. Blend op 3 is reverse subtract, so kBlendAlphaSubtract
// gives dst - src*srcAlpha. kBlendMultiply gives src*dstColor.
void RenderDevice::SetBlendMode(eBlendMode mode)
{
    auto set = [](unsigned state, unsigned value) { InternalSetRenderState(int(state), int(value)); };
    auto blend = [&](unsigned op, unsigned source, unsigned destination) {
        set(RS::eRSBlendEnable, 1);
        set(RS::eRSBlendOp, op);
        set(RS::eRSSrcBlend, source);
        set(RS::eRSDestBlend, destination);
    };
    switch (mode) {
    case kBlendNormal:
        set(RS::eRSAlphaTestEnable, 0);
        set(RS::eRSBlendEnable, 0);
        break;
    case kBlendAlpha:
        set(RS::eRSAlphaTestEnable, 0);
        blend(1, 5, 6);
        break;
    case kBlendAlphaAlphaTest:
        set(RS::eRSBlendEnable, 1);
        set(RS::eRSAlphaTestEnable, 1);
        set(RS::eRSBlendOp, 1);
        set(RS::eRSSrcBlend, 5);
        set(RS::eRSDestBlend, 6);
        set(RS::eRSAlphaFunc, 5);
        set(RS::eRSAlphaRef, 127);
        break;
    case kBlendAlphaTest:
        set(RS::eRSBlendEnable, 0);
        set(RS::eRSAlphaTestEnable, 1);
        set(RS::eRSAlphaFunc, 5);
        set(RS::eRSAlphaRef, 127);
        break;
    case kBlendInvAlphaTest:
        set(RS::eRSBlendEnable, 0);
        set(RS::eRSAlphaTestEnable, 1);
        set(RS::eRSAlphaFunc, 2);
        set(RS::eRSAlphaRef, 128);
        break;
    case kBlendAdd:
        set(RS::eRSAlphaTestEnable, 0);
        blend(1, 2, 2);
        break;
    case kBlendMultiply:
        set(RS::eRSAlphaTestEnable, 0);
        blend(1, 9, 1);
        break;
    case kBlendInvMultiply:
        set(RS::eRSAlphaTestEnable, 0);
        blend(1, 1, 4);
        break;
    case kBlendAlphaAdd:
        set(RS::eRSAlphaTestEnable, 0);
        blend(1, 5, 2);
        break;
    case kBlendAlphaSubtract:
        set(RS::eRSAlphaTestEnable, 0);
        blend(3, 5, 2);
        break;
    // An unknown mode leaves every state as it was.
    default:
        break;
    }
}

// mZTestType is used directly as a table code; only 1 to 8 map to an OpenGL function.
void RenderDevice::SetDepthMode(const ZTestFunction& function)
{
    InternalSetRenderState(RS::eRSZFunc, function.mZTestType);
}

// Textures are cleared before the slots are nulled, because ClearTexture skips empty slots and
// would otherwise never unbind them. Stream slots are only nulled, with no GL calls, and the index
// buffer is kept.
void RenderDevice::ResetStateInfo()
{
    ClearAllTextures();
    std::fill(std::begin(mStreamSources), std::end(mStreamSources), nullptr);
    std::fill(std::begin(mpCurTex), std::end(mpCurTex), nullptr);
}

// Out-of-range or already-empty units do nothing. After an unbind, the active texture unit is left
// at this unit.
void RenderDevice::ClearTexture(int unit)
{
    if (unit < 0 || unit >= kNumTextureSlots || !mpCurTex[unit])
        return;
    mpCurTex[unit] = nullptr;
    // Units past those OpenGL has hold nothing to unbind.
    if (unit >= mNumFixedTextureUnits)
        return;
    zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    zqgl.Disable(GL_TEXTURE_2D);
}

void RenderDevice::ClearAllTextures()
{
    for (int unit = 0; unit < kNumTextureSlots; ++unit)
        ClearTexture(unit);
}

// A null buffer unbinds the element array.
void RenderDevice::SetIndexBuffer(ZqIndexBuffer* buffer)
{
    mpIndexBuffer = buffer;
    zqgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->GetGLBuffer() : 0);
}

// The slot number is also the generic attribute index. A buffer without a GL name is recorded in
// the slot but takes the unbind path. Slot 0 also feeds the vertex pointer, slots 1, 5 and 9 the
// texture coordinates of units 0, 1 and 2, slot 6 colours and slot 8 normals; other slots use only
// the generic attribute.
void RenderDevice::SetStreamSource(int kind, ZqVertexBuffer* buffer)
{
    if (kind < 0 || kind >= kNumStreamSlots)
        return;
    mStreamSources[kind] = buffer;
    const GLuint attribute = GLuint(kind);
    if (buffer && buffer->GetGLBuffer()) {
        const GLenum type = buffer->GetGLType();
        const GLint size = buffer->GetGLSize();
        const GLsizei stride = buffer->mVertSize;
        zqgl.BindBuffer(GL_ARRAY_BUFFER, buffer->GetGLBuffer());
        // A null pointer is offset 0 into the buffer bound just before.
        zqgl.VertexAttribPointer(attribute, size, type, kVertexStreamNormalize[kind] != 0, stride, nullptr);
        zqgl.EnableVertexAttribArray(attribute);
        switch (kind) {
        case 0:
            zqgl.VertexPointer(size, type, stride, nullptr);
            zqgl.EnableClientState(GL_VERTEX_ARRAY);
            break;
        case 1:
        case 5:
        case 9:
            // This call changes the client texture unit, and the change stays after the method
            // returns.
            zqgl.ClientActiveTexture(GL_TEXTURE0 + (kind == 1 ? 0 : kind == 5 ? 1 : 2));
            zqgl.TexCoordPointer(size, type, stride, nullptr);
            zqgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            break;
        case 6:
            zqgl.ColorPointer(size, type, stride, nullptr);
            zqgl.EnableClientState(GL_COLOR_ARRAY);
            break;
        case 8:
            zqgl.NormalPointer(type, stride, nullptr);
            zqgl.EnableClientState(GL_NORMAL_ARRAY);
            break;
        default:
            break;
        }
    } else {
        zqgl.BindBuffer(GL_ARRAY_BUFFER, 0);
        zqgl.DisableVertexAttribArray(attribute);
        switch (kind) {
        case 0:
            zqgl.DisableClientState(GL_VERTEX_ARRAY);
            break;
        case 1:
        case 5:
        case 9:
            zqgl.ClientActiveTexture(GL_TEXTURE0 + (kind == 1 ? 0 : kind == 5 ? 1 : 2));
            zqgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            break;
        case 6:
            zqgl.DisableClientState(GL_COLOR_ARRAY);
            break;
        case 8:
            zqgl.DisableClientState(GL_NORMAL_ARRAY);
            break;
        default:
            break;
        }
    }
}

// For example, 10 triangle-strip primitives need 12 vertices. Unknown types give 0.
int RenderDevice::GetVertexCount(int type, int primitiveCount)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return primitiveCount;
    case D3DPT_LINELIST:
        return 2 * primitiveCount;
    case D3DPT_LINESTRIP:
        return primitiveCount + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * primitiveCount;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitiveCount + 2;
    case D3DPT_QUADLIST:
        return 4 * primitiveCount;
    case D3DPT_QUADSTRIP:
        return 2 * primitiveCount + 2;
    default:
        return 0;
    }
}

// Statistics are counted even when the type is unknown and no vertices are drawn.
void RenderDevice::DrawPrimitive(_D3DPRIMITIVETYPE type, int startVertex, int primitiveCount)
{
    const int vertices = GetVertexCount(type, primitiveCount);
    ++mNumPrimitiveDrawCalls;
    mNumPrimitivesDrawn += primitiveCount;
    mNumVertsDrawn += vertices;
    _BindCurrentFrameBuffer();
    zqgl.DrawArrays(GLenum(type), startVertex, vertices);
}

// The vertex statistic adds the declared vertex range, while the number of indices drawn comes
// from GetVertexCount.
void RenderDevice::DrawIndexedPrimitive(_D3DPRIMITIVETYPE type, int minVertex, int vertexCount, int startIndex,
                                        int primitiveCount)
{
    ++mNumPrimitiveDrawCalls;
    mNumPrimitivesDrawn += primitiveCount;
    mNumVertsDrawn += vertexCount;
    _BindCurrentFrameBuffer();
    const int indices = GetVertexCount(type, primitiveCount);
    // Locking an index buffer binds it: the device's own comes back for the draw.
    zqgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mpIndexBuffer ? mpIndexBuffer->GetGLBuffer() : 0);
    // Without a buffer, 2-byte indices are assumed, matching IndexType's 16-bit fallback.
    const int indexSize = mpIndexBuffer ? mpIndexBuffer->GetIndexSize() : 2;
    // The byte offset into the bound index buffer, with negative starts clamped to 0. For example,
    // startIndex 30 with 2-byte indices gives 60.
    const uintptr_t offset = uintptr_t(startIndex > 0 ? startIndex : 0) * uintptr_t(indexSize);
    zqgl.DrawRangeElements(GLenum(type), GLuint(minVertex), GLuint(minVertex + vertexCount - 1), indices,
                           IndexType(mpIndexBuffer), reinterpret_cast<const void*>(offset));
}

// Integer division drops an incomplete last primitive; for example, 7 vertices as triangles count
// as 2.
int RenderDevice::GetNumPrimitives(ZqPrimitiveMode mode, int vertexCount)
{
    switch (mode) {
    case ePrimitivePoints:
        return vertexCount;
    case ePrimitiveLines:
        return vertexCount / 2;
    case ePrimitiveLineStrip:
        return vertexCount - 1;
    case ePrimitiveTriangles:
        return vertexCount / 3;
    case ePrimitiveTriangleStrip:
    case ePrimitiveTriangleFan:
        return vertexCount - 2;
    default:
        return 0;
    }
}

// Stale errors are cleared first so that GetError reports only this upload. Errors other than
// out-of-memory return their result without a retry, and the result is true only for GL_NO_ERROR.
bool RenderDevice::AllocateGLBuffer(unsigned target, unsigned size, const void* data, unsigned usage)
{
    ClearGLErrors();
    zqgl.BufferData(target, GLsizeiptr(size), data, usage);
    GLenum error = zqgl.GetError();
    if (error != GL_OUT_OF_MEMORY)
        return error == GL_NO_ERROR;
    ConsoleBase::Log(0) << "*** OpenGL vram allocation of " << size << " bytes failed.  This is NOT a fatal error.\n";
    ConsoleBase::Log(0) << "    Vram usage is currently at " << ZqRenderResource::smTotalEstimatedVramUsage << " / "
                        << mTotalVram << " bytes\n";
    // Asks for twice the request but at least 20971520 bytes (20 MiB), so a 4 MiB buffer reclaims
    // 20 MiB and a 16 MiB buffer 32 MiB. The request is capped to the 32-bit range.
    const uint64_t wanted = std::max<uint64_t>(2ull * size, 20971520ull);
    const uint32_t reclaim = uint32_t(std::min<uint64_t>(wanted, UINT32_MAX));
    // Up to 10 rounds of reclaiming and retrying, stopping at the first result that is not
    // out-of-memory.
    for (int round = 0; round < 10; ++round) {
        ObjCacheMgr::ReclaimVram(reclaim, true);
        ClearGLErrors();
        zqgl.BufferData(target, GLsizeiptr(size), data, usage);
        error = zqgl.GetError();
        if (error != GL_OUT_OF_MEMORY) {
            ConsoleBase::Log(0) << " SUCCESS!!\n";
            break;
        }
    }
    if (error == GL_OUT_OF_MEMORY)
        ConsoleBase::Log(0) << "*** OpenGL vram allocation failed again.  This IS fatal.\n";
    return error == GL_NO_ERROR;
}
