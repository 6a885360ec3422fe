/*
 * Shared drawing helpers for the OpenGL effects. ApplyRenderState merges a pass's states over the
 * instance's states. ConstantValue and BindAttribute turn one component of a vertex buffer into
 * either an attribute pointer or a fixed attribute value. DrawRecords issues the instance's draw
 * list, indexed or not. A draw normally applies states first, then binds the streams, then calls
 * DrawRecords.
 */
#include "effects/gl/ZqEffectDraw_GL.h"

#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"

#include <cstring>

namespace ZqEffectDraw_GL {

namespace {

// Any mode not listed, like ePrimitiveTriangles, becomes a triangle list.
_D3DPRIMITIVETYPE PrimitiveType(ZqPrimitiveMode mode)
{
    switch (mode) {
    case ePrimitivePoints:
        return D3DPT_POINTLIST;
    case ePrimitiveLines:
        return D3DPT_LINELIST;
    case ePrimitiveLineStrip:
        return D3DPT_LINESTRIP;
    case ePrimitiveTriangleStrip:
        return D3DPT_TRIANGLESTRIP;
    case ePrimitiveTriangleFan:
        return D3DPT_TRIANGLEFAN;
    case ePrimitiveTriangles:
    default:
        return D3DPT_TRIANGLELIST;
    }
}

}  // namespace

void ApplyRenderState(const ZqRenderInst& instance, const ZqRenderStateBlock& block, const ZqRenderStateBlock& mask)
{
    RenderDevice::SetRenderStateBlock(instance.mRenderState.Merge(block, mask));
}

void ConstantValue(const ZqVertexBuffer& buffer, int kind, float out[4])
{
    const ZqVertexBuffer::Component& c = buffer.GetComponent(kind);
    // The constant value is a 16-byte block. An offset of 16 or more reads from the block's start,
    // but the bounds checks below still use the real offset, so no value is read and the defaults
    // stay.
    const uint8_t* bytes = buffer.GetConstantValue() + (c.mOffset < 16 ? c.mOffset : 0);
    // More than four components are clamped to four, the size of out.
    const int count = int(c.mCount > 4 ? 4 : c.mCount);
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    for (int i = 0; i < count; ++i) {
        switch (c.mType) {
        case eVertexComponentFloat:
            // A component is read only if it fits inside the 16 bytes. For example, a float
            // component at offset 8 with count 3 reads floats 0 and 1 (ending at 12 and 16) and
            // skips float 2 (ending at 20), giving (v0, v1, 0, 1).
            if (c.mOffset + 4u * unsigned(i + 1) <= 16u)
                std::memcpy(&out[i], bytes + 4 * i, 4);
            break;
        case eVertexComponentUByte:
            if (c.mOffset + unsigned(i + 1) <= 16u)
                out[i] = float(bytes[i]) / 255.0f;
            break;
        default:
            break;
        }
    }
}

void BindAttribute(unsigned attribute, const ZqVertexBuffer& buffer, int kind)
{
    const ZqVertexBuffer::Component& c = buffer.GetComponent(kind);
    // With the array disabled, the attribute takes the generic value set below. A count outside
    // 1..4 leaves that value as it was.
    if (!buffer.GetGLBuffer() || buffer.IsConstant()) {
        zqgl.DisableVertexAttribArray(attribute);
        float value[4];
        ConstantValue(buffer, kind, value);
        switch (c.mCount) {
        case 1:
            zqgl.VertexAttrib1fv(attribute, value);
            break;
        case 2:
            zqgl.VertexAttrib2fv(attribute, value);
            break;
        case 3:
            zqgl.VertexAttrib3fv(attribute, value);
            break;
        case 4:
            zqgl.VertexAttrib4fv(attribute, value);
            break;
        default:
            break;
        }
        return;
    }
    zqgl.BindBuffer(GL_ARRAY_BUFFER, buffer.GetGLBuffer());
    zqgl.EnableVertexAttribArray(attribute);
    // Non-float components are normalised, so byte colours reach the shader as 0..1. The stride is
    // the vertex size, and the pointer argument is a byte offset into the buffer bound just above.
    zqgl.VertexAttribPointer(attribute, GLint(c.mCount), VTypeToGLenum(c.mType), c.mType != eVertexComponentFloat,
                             GLsizei(buffer.mVertSize), reinterpret_cast<const void*>(uintptr_t(c.mOffset)));
}

void DrawRecords(const ZqRenderInst& instance)
{
    if (instance.mpIndexBuffer) {
        RenderDevice::SetIndexBuffer(instance.mpIndexBuffer);
        // The range of vertices the indices touch. For example, indices from 10 to 25 give 16
        // vertices starting at vertex 10.
        const int vertices = int(instance.mMaxVertIndex) - int(instance.mMinVertIndex) + 1;
        for (const ZqRenderInst::DrawCall* d = instance.mpDrawPrimitives; d; d = d->mpNext) {
            RenderDevice::DrawIndexedPrimitive(PrimitiveType(d->mMode), int(instance.mMinVertIndex), vertices,
                                               int(d->mStart), int(d->mCount));
        }
    } else {
        for (const ZqRenderInst::DrawCall* d = instance.mpDrawPrimitives; d; d = d->mpNext)
            RenderDevice::DrawPrimitive(PrimitiveType(d->mMode), int(d->mStart), int(d->mCount));
    }
}

}  // namespace ZqEffectDraw_GL
