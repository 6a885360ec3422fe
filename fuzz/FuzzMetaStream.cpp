// Binary object streams read into a described object: the class the stream's version table names
// first (a writer records the top-level class first), or the container test holder when it names
// none that can be made. The object read is digested, which walks everything it holds. Any
// class of the engine can be named: those holding buffers keep them with OpenGL without a driver
// (NullGL.h).
#include "FuzzSupport.h"
#include "NullGL.h"

#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/DescribedTestClasses.h"

namespace {

const MetaClassDescription* TopClass(const MetaStream& stream)
{
    for (const MetaStream::MetaVersionInfo& entry : stream.mVersionInfo) {
        const MetaClassDescription* c = MetaClassDescription::FindMetaClassDescription(entry.mTypeSymbolCrc);
        if (c && c->mpFunctionTable && c->mpFunctionTable->mpNew)
            return c;
    }
    return MetaClassDescription_Typed<ContainerTestHolder>::GetMetaClassDescription();
}

}  // namespace

ZQ_FUZZ_TARGET(MetaStream, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    static const bool installed = (zqfuzz::nullgl::Install(), true);
    (void)installed;
    zqfuzz::Put("fuzz.ertm", data, size);
    {
        MetaStream stream;
        if (stream.Open("fuzz.ertm", eMetaStream_Read, 0)) {
            const MetaClassDescription* c = TopClass(stream);
            if (void* object = c->New()) {
                PerformMetaOperation(object, c, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
                Meta::ObjectStateInfo state = {0, false};
                PerformMetaOperation(object, c, nullptr, eMetaOpObjectState, Meta::MetaOperation_ObjectState, &state);
                c->Delete(object);
            }
        }
        stream.Close();
    }
    zqfuzz::nullgl::Reset();
    zqfuzz::End();
    return 0;
}
