#pragma once
// What the vertex and index streams ask of the mesh that reads them: where the rest positions
// and normals of its animated vertices go, its scratch memory for the decoded indices, and the
// decoder of packed positions (which belongs to the vertex animations). The mesh passes itself;
// the defaults answer as a mesh without vertex animations, scratch memory or position decoder.

class BitBuffer;

class ZqMeshStreamHost {
public:
    virtual ~ZqMeshStreamHost() = default;

    // Vertices whose rest positions and normals the mesh keeps for its vertex animations; above
    // 0, decoded positions and normals are handed to the mesh before they go into the buffer.
    virtual int GetAnimatedVertexCount() const { return 0; }
    virtual void SetInitialAnimatedPositions(const void* /*vertices*/, int /*numVerts*/, int /*vertSize*/) {}
    virtual void SetInitialAnimatedNormals(const void* /*vertices*/, int /*numVerts*/, int /*vertSize*/) {}

    // Scratch memory valid until the mesh finishes reading, or null when it has none.
    virtual void* AllocateSerializeBuffer(int /*bytes*/) { return nullptr; }

    // Fills the first three floats of each of numVerts records, vertSize bytes apart, from a
    // packed position block; false when the bits cannot be decoded.
    virtual bool VertexDecompressPosition(void* /*vertices*/, int /*numVerts*/, int /*vertSize*/, BitBuffer& /*bits*/)
    {
        return false;
    }
};
