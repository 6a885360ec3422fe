#pragma once
// ZqVertexBuffer: one vertex stream, a run of fixed-size vertex records in an OpenGL buffer
// object (or in engine memory for system-memory streams), with the component descriptors the
// draw code feeds to the vertex pipeline. A stream can also stand for one constant value shared
// by every vertex. Locking maps the storage; a dynamic stream gets fresh storage at every lock.
// Main thread only, with the game window's context current.
//
// Files: the members (mNumVerts, mVertSize, mType, mFlags) stream member-wise; the vertices
// follow under the mesh's control (ZqVertexBufferFile.cpp), raw (count x size bytes) or, with
// bit 0 of mFlags, packed (ZqPackedStreams.h). Packed streams are read only.

#include "core/Flags.h"
#include "core/containers/ContainersFwd.h"
#include "meta/description/MetaClassNames.h"
#include "render/device/ZqRenderResource.h"

#include <cstdint>

class MetaClassDescription;
class MetaStream;
class Vector2;
class Vector3;
class ZqMeshStreamHost;

// Vertex stream kinds (the generic vertex attribute each feeds).
enum ZqVertexStream {
    eVertexStreamPosition = 0,
    eVertexStreamUV0 = 1,
    eVertexStreamNormal = 2,
    eVertexStreamWeights = 3,
    eVertexStreamBoneIndices = 4,
    eVertexStreamAlpha = 5,
    eVertexStreamColor = 6,
    eVertexStreamTangent = 7,
    eVertexStreamExtra = 8,
    eVertexStreamUV1 = 9,
    eVertexStreamCount = 12,
};

// Component types: 1 float, 2 byte, 3 unsigned byte, 4 short, 5 unsigned short, 6 int,
// 7 unsigned int; 0 none.
enum ZqVertexComponentType {
    eVertexComponentNone = 0,
    eVertexComponentFloat = 1,
    eVertexComponentByte = 2,
    eVertexComponentUByte = 3,
    eVertexComponentShort = 4,
    eVertexComponentUShort = 5,
    eVertexComponentInt = 6,
    eVertexComponentUInt = 7,
};

// The OpenGL type of a component type; 0 for any other value.
unsigned VTypeToGLenum(int componentType);

class ZqVertexBuffer : public ZqRenderResource {
public:
    enum VBType { eVBType0 = 0, eVBTypeCount = 10 };
    enum VBUsage { eVBUsageStatic = 0, eVBUsageDynamic = 1, eVBUsageSystemMemory = 2 };

    struct Component {
        uint32_t mOffset = 0;
        uint32_t mCount = 0;
        int32_t mType = eVertexComponentNone;
    };

    ZqVertexBuffer();
    // Copies nothing: a new empty stream.
    ZqVertexBuffer(const ZqVertexBuffer&);
    ZqVertexBuffer& operator=(const ZqVertexBuffer&) = delete;
    ~ZqVertexBuffer() override;

    // Frees the old storage and makes numVerts x vertSize bytes: an engine-heap block for
    // system memory, else an OpenGL buffer (its storage made at once for a static stream).
    // Counts below 0 count as 0. Always true.
    bool CreateStream(int numVerts, int vertSize, int type, int usage);
    void AddVertexComponent(int kind, uint32_t offset, uint32_t count, int componentType);
    bool Lock(bool readOnly);
    bool Unlock();
    // Copies one vertex into the locked data; an index outside the stream or an unlocked stream
    // copies nothing.
    void SetData(int index, const void* source);
    // Copies one vertex (at most 16 bytes) as the value of every vertex.
    void SetConstantValue(const void* source);
    void Free();
    bool StoreCompressed() const { return mFlags.Test(1); }

    // --- files (ZqVertexBufferFile.cpp) ---
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // The raw vertices: nothing when the count or size is 0; reading makes the storage first.
    // True when every byte was transferred.
    bool Serialize(MetaStream& stream);
    // The mesh's entry points, raw or packed. Writing a packed stream fails and writes nothing.
    // `written` (may be null) receives the stream's values when a raw stream is written. Reading
    // hands positions, and normals when `written` is given, to a mesh with animated vertices
    // before they go into the buffer. predictions: the mesh's spherical angles of each vertex
    // (null: zeros), the base of packed normals.
    bool SerializePosition(MetaStream& stream, ZqMeshStreamHost* mesh, DCArray<Vector3>* written);
    bool SerializeNormal(MetaStream& stream, ZqMeshStreamHost* mesh, const Vector2* predictions,
                         DCArray<Vector3>* written);
    bool SerializeWeight(MetaStream& stream, ZqMeshStreamHost* mesh);
    bool SerializeUV(MetaStream& stream, ZqMeshStreamHost* mesh, bool unused, DCArray<Vector2>* written);

    // The OpenGL component type and count of the stream as a whole, by mType.
    unsigned GetGLType() const;
    int GetGLSize() const;

    uint32_t GetGLBuffer() const { return mGLBuffer; }
    void* GetData() const { return mpData; }
    bool IsLocked() const { return mbLocked; }
    bool IsConstant() const { return mbConstant; }
    const Component& GetComponent(int kind) const { return mComponents[kind]; }
    const uint8_t* GetConstantValue() const { return mConstantValue; }

    int32_t mNumVerts;
    int32_t mVertSize;
    int32_t mType;
    int32_t mUsage;
    Flags mFlags;  // bit 0: stored packed in the file
    float mScale[4];

private:
    enum StreamKind { eStreamPositions, eStreamNormals, eStreamWeights, eStreamUVs };
    // Reading: the stream's vertices through scratch memory handed to the mesh, then into the
    // buffer (the decoded values when packed, else the raw bytes).
    bool ReadThroughMesh(MetaStream& stream, StreamKind kind, ZqMeshStreamHost* mesh, const Vector2* predictions);
    bool ReadPacked(MetaStream& stream, StreamKind kind, ZqMeshStreamHost* mesh, const Vector2* predictions,
                    bool handToMesh);
    // The first `count` floats of every vertex appended to `out` as vectors of that many.
    template <class V>
    bool AppendValues(DCArray<V>* out, int count);

    uint32_t mGLBuffer;
    Component mComponents[eVertexStreamCount];
    bool mbLocked;
    bool mbConstant;
    void* mpData;
    uint8_t mConstantValue[16];
};
ZQ_META_CLASS_NAME(ZqVertexBuffer);
