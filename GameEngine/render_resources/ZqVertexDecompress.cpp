/*
 * Decodes one bit-packed vertex key into float triples written at a caller-given byte stride. A
 * key is a header of field widths plus a min and a max, then runs; each run gives a bound, a delta
 * width per component and a length. Each vertex reads deltas quantised over [-bound, bound].
 * FieldReader writes its bit position back to the BitBuffer on scope exit, so the stream moves
 * past what was read, even after a failure.
 */
#include "render_resources/ZqVertexDecompress.h"

#include "core/io/BitBuffer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <cstring>

namespace {

// Fields from the reader's position, refusing any that would pass the end of the stream.
class FieldReader {
public:
    explicit FieldReader(BitBuffer& bits) : mBits(bits), mPos(bits.GetPosition()), mEnd(bits.GetSizeInBits()) {}
    ~FieldReader() { mBits.SetPosition(int(mPos)); }
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Width 0 reads nothing, and once the reader has failed every read is 0. Subtracting avoids
    // mPos + width wrapping: mPos 90, mEnd 100 and width 12 fail since 10 < 12.
    uint32_t Read(uint32_t width)
    {
        if (!mOk || width == 0)
            return 0;
        if (width > 32 || mPos > mEnd || mEnd - mPos < width) {
            mOk = false;
            return 0;
        }
        uint32_t value = 0;
        const unsigned char w = static_cast<unsigned char>(width);
        mPos = mBits.ReadBitBlocksOffset(mPos, &value, &w, 1);
        return value;
    }
    // The bits are copied, not converted; a failed read gives +0.0.
    float ReadFloat()
    {
        const uint32_t word = Read(32);
        float f;
        std::memcpy(&f, &word, sizeof(f));
        return f;
    }
    bool Ok() const { return mOk; }
    void Fail() { mOk = false; }

private:
    BitBuffer& mBits;
    uint32_t mPos;
    uint32_t mEnd;
    bool mOk = true;
};

// This is the largest value of `width` bits (4 gives 15); 32 is taken apart because shifting a
// 32-bit 1 by 32 is undefined.
float MaxOf(uint32_t width) { return float(width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u); }

// The fields are read as 4 bits of bound width, 3 bits per component and 4 bits of run-length
// width, then min and max. The 3-bit fields allow run widths up to 127, hence the check in
// ReadRun.
struct KeyHeader {
    uint32_t mBoundBits;
    uint32_t mComponentBits[3];  // widths of the runs' component width fields
    uint32_t mRunBits;
    float mMin;
    float mMax;
};

struct Run {
    float mBound;
    uint32_t mWidths[3];
    uint32_t mLength;
};

KeyHeader ReadHeader(FieldReader& in, int components)
{
    KeyHeader h{};
    h.mBoundBits = in.Read(4);
    for (int c = 0; c < components; ++c)
        h.mComponentBits[c] = in.Read(3);
    h.mRunBits = in.Read(4);
    h.mMin = in.ReadFloat();
    h.mMax = in.ReadFloat();
    return h;
}

// Flag 1 quantises the bound between min and max: 4 bits, min 0, max 3 and v 5 give 3 * 5 / 15 =
// 1.0. A v of 0 or 15 gives min or max exactly, and flag 0 reads a raw float.
Run ReadRun(FieldReader& in, const KeyHeader& h, int components)
{
    Run run{};
    if (in.Read(1)) {
        const uint32_t v = in.Read(h.mBoundBits);
        const float m = MaxOf(h.mBoundBits);
        if (h.mBoundBits == 0 || float(v) == m) {
            run.mBound = h.mMax;
        } else if (v == 0) {
            run.mBound = h.mMin;
        } else {
            float b = h.mMin + (h.mMax - h.mMin) * float(v) / m;
            b = b < h.mMin ? h.mMin : b;
            run.mBound = b > h.mMax ? h.mMax : b;
        }
    } else {
        run.mBound = in.ReadFloat();
    }
    for (int c = 0; c < components; ++c) {
        run.mWidths[c] = in.Read(h.mComponentBits[c]);
        // A field wider than a word is no field this format writes.
        if (run.mWidths[c] > 32)
            in.Fail();
    }
    // A run of length 0 covers no vertex, so another run is read; with a run-length width of 0
    // this goes on until the reader fails.
    run.mLength = in.Read(h.mRunBits);
    return run;
}

// Width 3 and bound 2: q 0 gives -2, q 7 gives 2, and q 3 gives 3/7 * 4 - 2 ≈ -0.29.
float ReadDelta(FieldReader& in, uint32_t width, float bound)
{
    if (width == 0)
        return 0.0f;
    const uint32_t q = in.Read(width);
    return float(q) / MaxOf(width) * (2.0f * bound) - bound;
}

float* Record(void* vertices, int index, int stride)
{
    return reinterpret_cast<float*>(static_cast<char*>(vertices) + int64_t(index) * stride);
}

void Store(float* dest, const Vector3& v)
{
    dest[0] = v.x;
    dest[1] = v.y;
    dest[2] = v.z;
}

// Calls vertex(i, run) for every vertex, run by run; a run is cut at the vertex count.
template <class Fn>
bool ForEachVertex(FieldReader& in, const KeyHeader& h, int components, int numVerts, Fn vertex)
{
    int written = 0;
    while (written < numVerts && in.Ok()) {
        const Run run = ReadRun(in, h, components);
        int64_t end = int64_t(written) + run.mLength;
        // Clipping keeps a long last run from writing past numVerts; after a failure the remaining
        // vertices are left as they were.
        if (end > numVerts)
            end = numVerts;
        for (; written < end && in.Ok(); ++written)
            vertex(written, run);
    }
    return in.Ok();
}

}  // namespace

bool VertexDecompressPosition(BitBuffer& bits, void* vertices, int numVerts, int stride)
{
    FieldReader in(bits);
    const KeyHeader h = ReadHeader(in, 3);
    Vector3 p(0.0f, 0.0f, 0.0f);
    return ForEachVertex(in, h, 3, numVerts, [&](int i, const Run& run) {
        // A set bit repeats the previous position without reading deltas; the first vertex's
        // deltas start from the origin.
        if (in.Read(1) == 0) {
            p.x = p.x + ReadDelta(in, run.mWidths[0], run.mBound);
            p.y = p.y + ReadDelta(in, run.mWidths[1], run.mBound);
            p.z = p.z + ReadDelta(in, run.mWidths[2], run.mBound);
        }
        Store(Record(vertices, i, stride), p);
    });
}

bool VertexDecompressPositionRelative(BitBuffer& bits, const float* base, void* vertices, int numVerts, int stride)
{
    FieldReader in(bits);
    const KeyHeader h = ReadHeader(in, 3);
    Vector3 lastBase(0.0f, 0.0f, 0.0f), lastOut(0.0f, 0.0f, 0.0f);
    return ForEachVertex(in, h, 3, numVerts, [&](int i, const Run& run) {
        const Vector3 b(base[i * 3], base[i * 3 + 1], base[i * 3 + 2]);
        const float dx = b.x - lastBase.x, dy = b.y - lastBase.y, dz = b.z - lastBase.z;
        // Deltas are read only when the base vertex lies at least 1e-4 from the last base that
        // read them; otherwise the last output repeats. For example, (0.00005, 0, 0) after the
        // origin gives 2.5e-9, so nothing is read.
        if ((dx * dx + dy * dy) + dz * dz >= 1e-8f) {
            const float x = ReadDelta(in, run.mWidths[0], run.mBound);
            const float y = ReadDelta(in, run.mWidths[1], run.mBound);
            const float z = ReadDelta(in, run.mWidths[2], run.mBound);
            lastOut = Vector3(b.x + x, b.y + y, b.z + z);
            lastBase = b;
        }
        Store(Record(vertices, i, stride), lastOut);
    });
}

bool VertexDecompressNormal(BitBuffer& bits, void* vertices, int numVerts, int stride)
{
    FieldReader in(bits);
    // Two components: the azimuth and polar angles accumulate across vertices before
    // SphericalToNormal turns them into a vector.
    const KeyHeader h = ReadHeader(in, 2);
    float azimuth = 0.0f, polar = 0.0f;
    return ForEachVertex(in, h, 2, numVerts, [&](int i, const Run& run) {
        azimuth = azimuth + ReadDelta(in, run.mWidths[0], run.mBound);
        polar = polar + ReadDelta(in, run.mWidths[1], run.mBound);
        Store(Record(vertices, i, stride), SphericalToNormal(Vector2(azimuth, polar)));
    });
}

bool VertexDecompressNormalRelative(BitBuffer& bits, const float* base, void* vertices, int numVerts, int stride)
{
    FieldReader in(bits);
    const KeyHeader h = ReadHeader(in, 3);
    return ForEachVertex(in, h, 3, numVerts, [&](int i, const Run& run) {
        const float x = ReadDelta(in, run.mWidths[0], run.mBound);
        const float y = ReadDelta(in, run.mWidths[1], run.mBound);
        const float z = ReadDelta(in, run.mWidths[2], run.mBound);
        Vector3 n(base[i * 3] + x, base[i * 3 + 1] + y, base[i * 3 + 2] + z);
        n.Normalize();
        Store(Record(vertices, i, stride), n);
    });
}
