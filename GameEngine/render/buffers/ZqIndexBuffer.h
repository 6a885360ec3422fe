#pragma once
// ZqIndexBuffer: triangle indices in an OpenGL element buffer, 16-bit (format 101) or 32-bit
// (format 102). Copies share one buffer object, deleted by the last holder. Locking maps the
// storage; a dynamic buffer gets fresh storage at every lock. Main thread only, with the game
// window's context current.
//
// Files: the members (mbLocked, mFormat, mNumIndicies, mFlags) stream member-wise; the indices
// follow under the mesh's control, raw (count x size bytes) or, with bit 0 of mFlags, packed as
// runs of signed deltas (ZqPackedStreams.h). Packed indices are read only.

#include "core/Flags.h"
#include "meta/description/MetaClassNames.h"
#include "render/device/ZqRenderResource.h"

#include <cstdint>

class MetaClassDescription;
class MetaStream;
class ZqMeshStreamHost;

class ZqIndexBuffer : public ZqRenderResource {
public:
    enum : int { kFormatIndex16 = 101, kFormatIndex32 = 102 };
    // System memory: the indices live in an engine-memory block and no OpenGL call is made (tools
    // that build meshes without a window).
    enum IBUsage { eIBUsageStatic = 0, eIBUsageDynamic = 1, eIBUsageSystemMemory = 2 };

    ZqIndexBuffer();
    ZqIndexBuffer(const ZqIndexBuffer& other);
    ZqIndexBuffer& operator=(const ZqIndexBuffer& other);
    ~ZqIndexBuffer() override;

    // Stores format, count and usage; with a count above 0 makes the buffer object (if there is
    // none) and, for a static buffer, its storage. A negative count counts as 0. Always true.
    bool CreateIndexBuffer(int count, int format, int usage);
    bool Lock(bool readOnly);
    bool Unlock();
    // Writes one index into the locked data, 16 or 32 bits by the index size; a position
    // outside the buffer or an unlocked buffer writes nothing.
    void SetIndexValue(int position, int value);
    void Free();

    // --- files (ZqIndexBufferFile.cpp) ---
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Reading makes the storage from the members and fills it with the raw or decoded indices
    // (16- or 32-bit as the format says), through scratch memory of the mesh that is handed back
    // through `decoded` (null when the mesh has none to give). Writing a raw buffer writes its
    // indices; writing a packed one fails and writes nothing. True on success.
    bool Serialize(MetaStream& stream, void** decoded, ZqMeshStreamHost* mesh = nullptr);

    uint32_t GetGLBuffer() const;
    int GetIndexSize() const { return mIndexSize; }
    void* GetData() const { return mpData; }

    bool mbLocked;
    int32_t mFormat;
    int32_t mNumIndicies;
    Flags mFlags;  // bit 0: stored packed in the file
    int32_t mUsage;

private:
    struct GLObject {
        uint32_t mBuffer;
        int mHolders;
        uint8_t* mpSystem = nullptr;  // the storage of a system-memory buffer
    };
    void ReleaseGLObject();

    int32_t mIndexSize;
    void* mpData;
    GLObject* mpGLObject;
};
ZQ_META_CLASS_NAME(ZqIndexBuffer);
