#pragma once
// What the OpenGL effects share when they draw a render instance: the pass's states merged over
// the instance's, the instance's vertex streams walked newest first, a stream bound to a generic
// vertex attribute (or its constant value set), and the instance's draw records issued. Main
// thread only.

#include "effects/instances/ZqRenderInst.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>

namespace ZqEffectDraw_GL {

// The pass's block under its mask over the instance's states, handed to the device.
void ApplyRenderState(const ZqRenderInst& instance, const ZqRenderStateBlock& block, const ZqRenderStateBlock& mask);

// Calls bind(stream, buffer) for each stream 0..11 in `declaration` that a buffer of the instance
// provides (has a component of that kind), newest buffer first; bind answers whether it took the
// stream, and a stream taken is not offered again.
template <class Bind>
void ForEachStream(const ZqRenderInst& instance, uint32_t declaration, Bind bind);

// The buffer's constant value of component `kind` as four floats (missing ones 0, w 1).
void ConstantValue(const ZqVertexBuffer& buffer, int kind, float out[4]);

// Points generic attribute `attribute` at the buffer's component `kind`, or sets the attribute
// to the buffer's constant value (buffers without a buffer object or given a constant).
void BindAttribute(unsigned attribute, const ZqVertexBuffer& buffer, int kind);

// The instance's draw records, newest first, with its index buffer when it has one.
void DrawRecords(const ZqRenderInst& instance);

}  // namespace ZqEffectDraw_GL

template <class Bind>
void ZqEffectDraw_GL::ForEachStream(const ZqRenderInst& instance, uint32_t declaration, Bind bind)
{
    uint32_t taken = 0;
    for (const ZqRenderInst::Stream* s = instance.mpStreams; s; s = s->mpNext) {
        if (!s->mpBuffer)
            continue;
        for (int i = 0; i < 12; ++i) {
            const uint32_t bit = 1u << i;
            if (!(declaration & bit) || (taken & bit) || s->mpBuffer->GetComponent(i).mType == eVertexComponentNone)
                continue;
            if (bind(i, *s->mpBuffer))
                taken |= bit;
        }
    }
}
