// Triangle octrees as mesh streams hold them: the input is an object stream read into an octree
// (which needs no OpenGL: its index buffers live in engine memory).
#include "FuzzSupport.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/Octree_Triangles.h"

ZQ_FUZZ_TARGET(Octree, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.stream", data, size);
    {
        MetaStream stream;
        if (stream.Open("fuzz.stream", eMetaStream_Read, 0)) {
            Octree_Triangles octree;
            PerformMetaSerialize(&stream, &octree);
        }
        stream.Close();
    }
    zqfuzz::End();
    return 0;
}
