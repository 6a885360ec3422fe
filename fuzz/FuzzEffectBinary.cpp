// Compiled effect binaries ("zqfxb"): the input is an object stream read into an effect binary,
// its blocks found by class hash and dropped once read (no effect is built: the effect factory's
// OpenGL defaults are not linked, and this harness answers for them with no effect).
#include "FuzzSupport.h"

#include "effects/ZqEffectBinary.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

namespace {

// The block classes, so a stream can name them by hash.
void DescribeEffectClasses()
{
    static bool described = false;
    if (described)
        return;
    described = true;
    ZqRenderStateBlock::Initialize();
    MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg_GL>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription();
}

}  // namespace

ZqEffect* ZqEffectFactory::MakeAsmEffect(ZqEffectBinaryDataAsm_GL&, ZqEffectBinary*) { return nullptr; }
ZqEffect* ZqEffectFactory::MakeCgEffect(ZqEffectBinaryDataCg_GL&, ZqEffectBinary*) { return nullptr; }

ZQ_FUZZ_TARGET(EffectBinary, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    DescribeEffectClasses();
    zqfuzz::Put("fuzz.zqfxb", data, size);
    {
        MetaStream stream;
        if (stream.Open("fuzz.zqfxb", eMetaStream_Read, 0)) {
            ZqEffectBinary binary;
            PerformMetaSerialize(&stream, &binary);
        }
        stream.Close();
    }
    zqfuzz::End();
    return 0;
}
