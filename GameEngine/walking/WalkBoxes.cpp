// WalkBoxes: construction, the vertex, direction and triangle tables, the class descriptions and
// the file.

#include "walking/WalkBoxes.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "walking/PointHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

WalkBoxes::Tri::Tri()
{
    for (int k = 0; k < 3; ++k) {
        mVerts[k] = 0;
        mVertOffsets[k] = 0;
        mVertScales[k] = 0.0f;
    }
}

WalkBoxes::Quad::Quad()
{
    for (int& v : mVerts)
        v = 0;
}

WalkBoxes::WalkBoxes(const WalkBoxes& other)
    : mName(other.mName), mTris(other.mTris), mVerts(other.mVerts), mNormals(other.mNormals), mQuads(other.mQuads)
{
}

WalkBoxes::~WalkBoxes()
{
    mQuads.Clear();
    mNormals.Clear();
    mVerts.Clear();
    mTris.Clear();
}

int WalkBoxes::AddVert(const Vector3& pos, bool forceNew)
{
    if (!forceNew) {
        for (int i = 0; i < mVerts.mSize; ++i)
            if ((mVerts[i].mPos - pos).LengthSquared() < kSameVertex)
                return i;
    }
    Vert* vert = mVerts.Push_Back();
    vert->mPos = pos;
    return mVerts.mSize - 1;
}

int WalkBoxes::AddNormal(const Vector3& dir)
{
    for (int i = 0; i < mNormals.mSize; ++i)
        if ((mNormals[i] - dir).LengthSquared() < kSameDirection)
            return i;
    mNormals.Push_Back(dir);
    return mNormals.mSize - 1;
}

int WalkBoxes::FindOrAddVert(const Vector3& pos, PointHash& vertices)
{
    const int found = vertices.FindFirst(pos);
    if (found >= 0)
        return found;
    Vert* vert = mVerts.Push_Back();
    vert->mPos = pos;
    vertices.Add(pos, mVerts.mSize - 1);
    return mVerts.mSize - 1;
}

int WalkBoxes::AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNew, PointHash* vertices)
{
    mTris.Push_Back();
    const int index = mTris.mSize - 1;
    // Added one by one: a vertex lookup may grow the vertex table, never the triangles.
    auto vert = [&](const Vector3& p) {
        return vertices && !forceNew ? FindOrAddVert(p, *vertices) : AddVert(p, forceNew);
    };
    const int va = vert(a);
    const int vb = vert(b);
    const int vc = vert(c);
    Tri& tri = mTris[index];
    tri.mVerts[0] = va;
    tri.mVerts[1] = vb;
    tri.mVerts[2] = vc;
    return index;
}

int WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNew)
{
    const int index = AppendTri(a, b, c, forceNew);
    UpdateAll();
    return index;
}

Vector3 WalkBoxes::GetShrunkCorner(int tri, int corner, float radius) const
{
    const Tri& t = mTris[tri];
    return mVerts[t.mVerts[corner]].mPos + mNormals[t.mVertOffsets[corner]] * (radius * t.mVertScales[corner]);
}

// --- the file ----------------------------------------------------------------------------------

namespace {

// Reading a triangle: where the members after its flags lie in the stream's read buffer, when all
// of them do and each block around an array (where the arrays are blocked) holds exactly that
// array, within the block around it; else null. Read from there, they are the bytes the reads
// number by number would take, through the same blocks.
// `skip` bytes before the numbers (the flags, when they are read from there too) must lie there.
const char* TriNumbersInBuffer(const MetaStream* stream, bool intsBlocked, bool edgesBlocked, bool floatsBlocked,
                               int skip = 0)
{
    const int total = 12 + 12 + 72 + 12 + 12 + 4 * (2 * int(intsBlocked) + int(edgesBlocked) + int(floatsBlocked));
    if (!stream->mpFile || stream->mbEncryptWrites || stream->mIoFill - stream->mIoPos - skip < total ||
        stream->mBlockStack.mSize >= stream->mBlockStack.mCapacity)
        return nullptr;
    const char* base = stream->mIoBuffer + stream->mIoPos + skip;
    const int depth = stream->mBlockStack.mSize;
    const int limit = depth > 0 ? stream->mBlockStack[depth - 1].mBlockPosition : stream->mStreamEnd;
    int offset = 12;
    auto array = [&](bool blocked, int bytes) {
        if (blocked) {
            int32_t length;
            std::memcpy(&length, base + offset, 4);
            const int start = stream->mIoStart + stream->mIoPos + skip + offset;
            if (length != bytes + 4 || (long long)start + length > (limit > start ? limit : start))
                return false;
            offset += 4;
        }
        offset += bytes;
        return true;
    };
    return array(intsBlocked, 12) && array(edgesBlocked, 72) && array(intsBlocked, 12) && array(floatsBlocked, 12)
               ? base
               : nullptr;
}

// While a WalkBoxes reads itself, the version checks a triangle or a vertex makes that have passed
// on its stream. A check's answer follows from the stream's version table and the class alone, and
// a passed one changes nothing, so each triangle (vertex) after the first that passed them all
// needs none: its numbers, the flags' too, are taken straight from the buffer where they all lie
// there.
struct ReadChecks {
    const MetaStream* mpStream = nullptr;
    const MetaMemberDescription* mpContext = nullptr;  // the triangle's, when its check passed
    bool mbTri = false;
    bool mbFlags = false;  // the flags' class checked, then four bytes read, as a number
    bool mbEdge = false;
    bool mbIntsBlocked = false, mbEdgesBlocked = false, mbFloatsBlocked = false;
    const MetaMemberDescription* mpVertContext = nullptr;  // the vertex's, when its check passed
    bool mbVert = false;
    bool mbVertFlags = false;     // as mbFlags
    bool mbVertPosition = false;  // twelve bytes read, as three numbers
};

thread_local ReadChecks* tpReadChecks = nullptr;

// Reading within a walk-box read, with no progress shown: its checks; else null.
ReadChecks* ChecksFor(const MetaStream* stream)
{
    return tpReadChecks && tpReadChecks->mpStream == stream && !stream->ReportsProgress() && !stream->IsBad()
               ? tpReadChecks
               : nullptr;
}

// A member read as the default Serialize reads it; true when it read exactly `bytes` bytes, with
// no failure, through its class's default Serialize (a class of plain numbers: its check passed
// and its numbers were read), or through the Serialize of `numbersClass`, which reads plain
// numbers and checks nothing.
bool ReadMemberNoting(void* member, const MetaMemberDescription* m, MetaStream* stream, int bytes,
                      const MetaClassDescription* numbersClass, bool& ok)
{
    MetaClassDescription* memberClass = m->GetMemberClassDescription();
    const int before = stream->Tell();
    ok = Meta::SerializeMember(member, memberClass, m, stream) && ok;
    return ok && !stream->IsBad() && stream->Tell() - before == bytes && memberClass &&
           (numbersClass ? memberClass == numbersClass : !memberClass->FindOperationHandler(eMetaOpSerialize));
}

class ReadChecksScope {
public:
    explicit ReadChecksScope(const MetaStream* stream) : mpOuter(tpReadChecks)
    {
        mChecks.mpStream = stream;
        tpReadChecks = &mChecks;
    }
    ~ReadChecksScope() { tpReadChecks = mpOuter; }
    ReadChecksScope(const ReadChecksScope&) = delete;
    ReadChecksScope& operator=(const ReadChecksScope&) = delete;

private:
    ReadChecks mChecks;
    ReadChecks* mpOuter;
};

// Reading the direction table as its array class reads it. Once an element read through its
// class has been shown to take just the twelve bytes that lay in the buffer, as they lay, the
// elements after it that lie whole there are copied from there at once, within the room the read
// has made: the same bytes, taken the same way.
MetaOpResult ReadDirections(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    static_assert(sizeof(Vector3) == 12 && std::is_trivially_copyable_v<Vector3>);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    bool plain = false;
    int last = -1;  // where the element read last through its class began in the buffer
    auto take = [&](DCArray<Vector3>& array, int rest) {
        plain = plain || (last >= 0 && array.mSize > 0 && stream->mIoPos == last + 12 &&
                          std::memcmp(&array[array.mSize - 1], stream->mIoBuffer + last, 12) == 0);
        const int inBuffer = stream->mpFile ? (stream->mIoFill - stream->mIoPos) / 12 : 0;
        last = inBuffer > 0 ? stream->mIoPos : -1;
        if (!plain || inBuffer == 0 || array.mSize >= array.mCapacity)
            return 0;
        const int n = std::min({rest, inBuffer, array.mCapacity - array.mSize});
        std::memcpy(static_cast<void*>(array.mpStorage + array.mSize), stream->mIoBuffer + stream->mIoPos,
                    size_t(n) * 12);
        array.mSize += n;
        stream->mIoPos += n * 12;
        return n;
    };
    return ContainerMeta::ReadArray<Vector3>(
        *static_cast<DCArray<Vector3>*>(pObj), stream, [](DCArray<Vector3>& a) { return a.Push_Back(); }, take);
}

// Reading, the members as the default Serialize reads them, the direction table through
// ReadDirections where its class reads it as an array of directions does.
MetaOpResult ReadMembers(WalkBoxes& boxes, const MetaClassDescription* pClassDescription,
                         const MetaMemberDescription* pContextDescription, MetaStream* stream)
{
    const MetaOpResult begun = Meta::BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun != eMetaOp_Succeed)
        return begun;
    MetaClassDescription* directions = ContainerMeta::ClassOf<DCArray<Vector3>>();
    bool ok = true;
    for (const MetaMemberDescription* m = pClassDescription->mpFirstMember; m; m = m->mpNextMember) {
        void* member = reinterpret_cast<char*>(&boxes) + m->mOffset;
        MetaClassDescription* memberClass = m->GetMemberClassDescription();
        const bool table = member == &boxes.mNormals && memberClass == directions &&
                           memberClass->FindOperationHandler(eMetaOpSerialize) == &DCArrayMeta<Vector3>::Serialize;
        if (!Meta::SerializeMember(member, memberClass, m, stream, table ? &ReadDirections : nullptr))
            ok = false;
    }
    return ok && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// A triangle's numbers before its edges and after them, in the order they are stored: `number`
// takes each, `array(blocked, body)` each array of them (blocked as its class says).
template <class Number, class Array>
void ForEachNumberBeforeEdges(WalkBoxes::Tri& tri, bool intsBlocked, Number&& number, Array&& array)
{
    number(tri.mNormal);
    number(tri.mQuadBuddy);
    number(tri.mMaxRadius);
    array(intsBlocked, [&] {
        for (int& v : tri.mVerts)
            number(v);
    });
}

template <class Number, class Array>
void ForEachNumberAfterEdges(WalkBoxes::Tri& tri, bool intsBlocked, bool floatsBlocked, Number&& number, Array&& array)
{
    array(intsBlocked, [&] {
        for (int& v : tri.mVertOffsets)
            number(v);
    });
    array(floatsBlocked, [&] {
        for (float& scale : tri.mVertScales)
            number(scale);
    });
}

// A triangle whose checks have all passed on the stream, read from the buffer: false (and nothing
// read) when it does not all lie there.
bool ReadTriFromBuffer(WalkBoxes::Tri& tri, MetaStream* stream, const ReadChecks& checks)
{
    const char* const base =
        TriNumbersInBuffer(stream, checks.mbIntsBlocked, checks.mbEdgesBlocked, checks.mbFloatsBlocked, 4);
    if (!base)
        return false;
    const char* at = base - 4;
    auto number = [&at](auto& value) {
        static_assert(sizeof(value) == 4);
        std::memcpy(&value, at, 4);
        at += 4;
    };
    // An array's block, checked to hold just the array, is passed over.
    auto array = [&at](bool blocked, auto&& body) {
        at += blocked ? 4 : 0;
        body();
    };
    number(tri.mFlags.mFlags);
    ForEachNumberBeforeEdges(tri, checks.mbIntsBlocked, number, array);
    array(checks.mbEdgesBlocked, [&] {
        for (WalkBoxes::Edge& edge : tri.mEdgeInfo)
            edge.ForEachStoredMember(number);
    });
    ForEachNumberAfterEdges(tri, checks.mbIntsBlocked, checks.mbFloatsBlocked, number, array);
    stream->mIoPos = int(at - stream->mIoBuffer);
    return true;
}

}  // namespace

const char* WalkBoxes::FindStoredFault() const
{
    const int count = mVerts.mSize;
    for (const Tri& tri : mTris)
        for (int v : tri.mVerts)
            if (v < 0 || v >= count)
                return "a triangle names a vertex it does not hold";
    for (const Quad& quad : mQuads)
        for (int v : quad.mVerts)
            if (v < 0 || v >= count)
                return "a quad names a vertex it does not hold";
    for (const Vert& vert : mVerts)
        if (!std::isfinite(vert.mPos.x) || !std::isfinite(vert.mPos.y) || !std::isfinite(vert.mPos.z))
            return "a vertex position is not a finite number";
    return nullptr;
}

MetaOpResult WalkBoxes::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData)
{
    WalkBoxes* boxes = static_cast<WalkBoxes*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!boxes || !stream)
        return eMetaOp_Fail;
    std::optional<ReadChecksScope> checks;
    if (stream->IsRead())
        checks.emplace(stream);
    const MetaOpResult members =
        stream->IsRead() && pClassDescription
            ? ReadMembers(*boxes, pClassDescription, pContextDescription, stream)
            : Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream);
    checks.reset();
    if (members != eMetaOp_Succeed)
        return members;
    if (stream->IsRead()) {
        if (const char* fault = boxes->FindStoredFault()) {
            ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": walk boxes not read: " << fault << "\n";
            stream->mErrorFlags |= MetaStream::kErrorBad;
            boxes->mTris.Clear();
            boxes->mQuads.Clear();
            boxes->mNormals.Clear();
            return eMetaOp_Fail;
        }
    }
    // Each quad (a, b, c, d) becomes (a, b, c) and (d, c, b), sharing the edge b-c; the vertices
    // are found again by position, through a hash of the vertex table. One rebuild serves them all.
    std::optional<PointHash> vertices;
    if (boxes->mQuads.mSize > 0) {
        vertices.emplace(kSameVertex, boxes->mVerts.mSize + boxes->mQuads.mSize * 4);
        for (int i = 0; i < boxes->mVerts.mSize; ++i)
            vertices->Add(boxes->mVerts[i].mPos, i);
    }
    for (int q = 0; q < boxes->mQuads.mSize; ++q) {
        const SArray<int, 4> v = boxes->mQuads[q].mVerts;
        const Vector3 pa = boxes->mVerts[v[0]].mPos, pb = boxes->mVerts[v[1]].mPos;
        const Vector3 pc = boxes->mVerts[v[2]].mPos, pd = boxes->mVerts[v[3]].mPos;
        boxes->AppendTri(pa, pb, pc, false, &*vertices);
        boxes->AppendTri(pd, pc, pb, false, &*vertices);
    }
    boxes->mQuads.Clear();
    if (stream->IsRead())
        boxes->mName = stream->mFileName;
    boxes->UpdateAll();
    return eMetaOp_Succeed;
}

MetaOpResult WalkBoxes::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                    const MetaMemberDescription*, void* pUserData)
{
    if (pObj && pUserData)
        static_cast<WalkBoxes*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult WalkBoxes::Edge::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    const MetaOpResult begun = Meta::BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun != eMetaOp_Succeed)
        return begun;
    static_cast<Edge*>(pObj)->SerializeMembers(stream);
    return stream->IsRead() && stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

void WalkBoxes::Edge::SerializeMembers(MetaStream* stream)
{
    ForEachStoredMember([stream](auto& value) {
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, float>)
            stream->serialize_float(value);
        else
            stream->serialize_int32(value);
    });
}

MetaOpResult WalkBoxes::Tri::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    Tri* tri = static_cast<Tri*>(pObj);
    ReadChecks* const checks = ChecksFor(stream);
    if (checks && checks->mbTri && checks->mbFlags && checks->mbEdge && checks->mpContext == pContextDescription &&
        ReadTriFromBuffer(*tri, stream, *checks))
        return eMetaOp_Succeed;
    const MetaOpResult begun = Meta::BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun != eMetaOp_Succeed)
        return begun;
    if (checks && !checks->mbTri) {
        checks->mbTri = true;
        checks->mpContext = pContextDescription;
    }
    bool ok = true;
    if (ReadMemberNoting(&tri->mFlags, pClassDescription->mpFirstMember, stream, 4, nullptr, ok) && checks)
        checks->mbFlags = true;
    // In the order the description lists them; a number is unblocked, an array blocked as its
    // class says.
    const bool blocks = stream->HasBlocking();
    MetaClassDescription* intsClass = MetaClassDescription_Typed<SArray<int, 3>>::GetMetaClassDescription();
    MetaClassDescription* edgesClass = MetaClassDescription_Typed<SArray<Edge, 3>>::GetMetaClassDescription();
    MetaClassDescription* floatsClass = MetaClassDescription_Typed<SArray<float, 3>>::GetMetaClassDescription();
    auto blockedFor = [blocks](const MetaClassDescription* c) {
        return blocks && !(c->mClassFlags & kMetaClass_NoBlocking);
    };
    const bool intsBlocked = blockedFor(intsClass), edgesBlocked = blockedFor(edgesClass);
    const bool floatsBlocked = blockedFor(floatsClass);
    if (checks) {
        checks->mbIntsBlocked = intsBlocked;
        checks->mbEdgesBlocked = edgesBlocked;
        checks->mbFloatsBlocked = floatsBlocked;
    }
    // Reading, the numbers come straight from the buffer where they all lie there (`at`), with
    // the blocks checked once; the edges' block is taken through the stream, so that a failed
    // check of the edge class leaves the stream as the reads number by number would.
    const char* at = nullptr;
    if (ok && stream->IsRead() && !stream->IsBad() && !stream->ReportsProgress())
        at = TriNumbersInBuffer(stream, intsBlocked, edgesBlocked, floatsBlocked);
    auto number = [&](auto& value) {
        static_assert(sizeof(value) == 4);
        if (at) {
            std::memcpy(&value, at, 4);
            at += 4;
        } else {
            stream->serialize_bytes(reinterpret_cast<char*>(&value), 4);
        }
    };
    auto array = [&](bool blocked, auto&& body) {
        if (at) {
            at += blocked ? 4 : 0;
            body();
            return;
        }
        if (blocked)
            stream->BeginBlock();
        body();
        if (blocked)
            stream->EndBlock();
    };
    ForEachNumberBeforeEdges(*tri, intsBlocked, number, array);
    MetaClassDescription* edgeClass = MetaClassDescription_Typed<Edge>::GetMetaClassDescription();
    if (at)
        stream->mIoPos = int(at - stream->mIoBuffer);
    const bool edgesFromBuffer = at != nullptr;
    bool edgesReadFromBuffer = false;
    at = nullptr;
    array(edgesBlocked, [&] {
        // The edge class's version is checked (or recorded) once for the three, as each edge's
        // own Serialize would find it, unless the stream shows progress per object: then each
        // edge streams itself. A check that fails ends the first edge, and the others try theirs.
        int own = 0;
        if (!stream->ReportsProgress()) {
            const MetaOpResult begun = Meta::BeginSerialize(edgeClass, nullptr, stream);
            if (begun == eMetaOp_Fail)
                ok = false;
            if (checks && begun == eMetaOp_Succeed)
                checks->mbEdge = true;
            own = begun == eMetaOp_Succeed ? 3 : 1;
        }
        if (own < 3) {
            for (int k = own; k < 3; ++k)
                if (Edge::MetaOperation_Serialize(&tri->mEdgeInfo[k], edgeClass, nullptr, stream) == eMetaOp_Fail)
                    ok = false;
            return;
        }
        if (edgesFromBuffer) {
            at = stream->mIoBuffer + stream->mIoPos;
            for (Edge& edge : tri->mEdgeInfo)
                edge.ForEachStoredMember(number);
            stream->mIoPos = int(at - stream->mIoBuffer);
            at = nullptr;
            edgesReadFromBuffer = true;
            return;
        }
        for (Edge& edge : tri->mEdgeInfo)
            edge.SerializeMembers(stream);
        if (stream->IsRead() && stream->IsBad())
            ok = false;
    });
    // The edges read from the buffer, the rest lies there too.
    if (edgesReadFromBuffer)
        at = stream->mIoBuffer + stream->mIoPos;
    ForEachNumberAfterEdges(*tri, intsBlocked, floatsBlocked, number, array);
    if (at)
        stream->mIoPos = int(at - stream->mIoBuffer);
    return ok && !(stream->IsRead() && stream->IsBad()) ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult WalkBoxes::Vert::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    ReadChecks* const checks = stream && pObj && pClassDescription ? ChecksFor(stream) : nullptr;
    const MetaMemberDescription* flags = pClassDescription ? pClassDescription->mpFirstMember : nullptr;
    const MetaMemberDescription* position = flags ? flags->mpNextMember : nullptr;
    if (!checks || !position || position->mpNextMember)
        return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    Vert* vert = static_cast<Vert*>(pObj);
    static_assert(sizeof(vert->mFlags.mFlags) == 4 && sizeof(vert->mPos) == 12);
    if (checks->mbVert && checks->mbVertFlags && checks->mbVertPosition &&
        checks->mpVertContext == pContextDescription && stream->mpFile && !stream->mbEncryptWrites &&
        stream->mIoFill - stream->mIoPos >= 16) {
        const char* at = stream->mIoBuffer + stream->mIoPos;
        std::memcpy(&vert->mFlags.mFlags, at, 4);
        std::memcpy(&vert->mPos, at + 4, 12);
        stream->mIoPos += 16;
        return eMetaOp_Succeed;
    }
    // As the default: the class's check, then each member.
    const MetaOpResult begun = Meta::BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun != eMetaOp_Succeed)
        return begun;
    if (!checks->mbVert) {
        checks->mbVert = true;
        checks->mpVertContext = pContextDescription;
    }
    bool ok = true;
    if (ReadMemberNoting(&vert->mFlags, flags, stream, 4, nullptr, ok))
        checks->mbVertFlags = true;
    if (ReadMemberNoting(&vert->mPos, position, stream, 12,
                         MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(), ok))
        checks->mbVertPosition = true;
    return ok && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// --- class descriptions ------------------------------------------------------------------------

void WalkBoxes::Edge::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &Edge::MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], Edge, mV1, 0);
    ZQ_META_MEMBER(pDesc, m[1], Edge, mV2, 0);
    ZQ_META_MEMBER(pDesc, m[2], Edge, mEdgeDest, 0);
    ZQ_META_MEMBER(pDesc, m[3], Edge, mEdgeDestEdge, 0);
    ZQ_META_MEMBER(pDesc, m[4], Edge, mEdgeDir, 0);
    ZQ_META_MEMBER(pDesc, m[5], Edge, mMaxRadius, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void WalkBoxes::Tri::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[8];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &Tri::MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], Tri, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[1], Tri, mNormal, 0);
    ZQ_META_MEMBER(pDesc, m[2], Tri, mQuadBuddy, 0);
    ZQ_META_MEMBER(pDesc, m[3], Tri, mMaxRadius, 0);
    ZQ_META_MEMBER(pDesc, m[4], Tri, mVerts, 0);
    ZQ_META_MEMBER(pDesc, m[5], Tri, mEdgeInfo, 0);
    ZQ_META_MEMBER(pDesc, m[6], Tri, mVertOffsets, 0);
    ZQ_META_MEMBER(pDesc, m[7], Tri, mVertScales, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void WalkBoxes::Vert::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &Vert::MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], Vert, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[1], Vert, mPos, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void WalkBoxes::Quad::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], Quad, mVerts, 0);
}

void WalkBoxes::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sSetName = {eMetaOpSetObjectName, &MetaOperation_SetObjectName, nullptr};
    pDesc->mExtension = "wbox";
    ZQ_META_MEMBER(pDesc, m[0], WalkBoxes, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], WalkBoxes, mTris, 0);
    ZQ_META_MEMBER(pDesc, m[2], WalkBoxes, mVerts, 0);
    ZQ_META_MEMBER(pDesc, m[3], WalkBoxes, mNormals, 0);
    ZQ_META_MEMBER(pDesc, m[4], WalkBoxes, mQuads, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sSetName);
}
