/*
 * Reads, decodes and evaluates the two vertex track classes. SerializeIn clears the track, reads
 * and checks the vertex stream, the key and vertex counts and the time stream, then calls
 * Initialize, which decodes key 0 whole into mCurrentSample and key 1 relative to it into
 * mNextSample. ComputeValue gets the segment from the time stream and restarts through Initialize
 * when that segment lies before mCurrentIndex. It moves forward by swapping the two samples and
 * decoding the next key relative to the new current one, then blends the pair. The vertex bit
 * position is decoding state shared by Initialize, DecodeNext and ComputeValue.
 */
#include "animation/CompressedVertexTracks.h"

#include "animated_values/ComputedValue.h"
#include "animation/AnimationRegistrationSteps.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/stream/MetaStream.h"
#include "render_resources/ZqVertexDecompress.h"

#include <type_traits>

namespace {

template <class D>
constexpr bool kNormals = std::is_same_v<D, ZqNormalSampleData>;

}  // namespace

template <class D>
const char* CompressedVertexKeys<D>::ClassName()
{
    return kNormals<D> ? "CompressedVertexNormalKeys" : "CompressedVertexPositionKeys";
}

// The copy reads the same bytes and resumes at the original's bit position, so it goes on decoding
// from the same key.
template <class D>
CompressedVertexKeys<D>::CompressedVertexKeys(const CompressedVertexKeys& other)
    : AnimationValueInterfaceBase(other), mTimeKeys(other.mTimeKeys), mCurrentSample(other.mCurrentSample),
      mNextSample(other.mNextSample), mNumKeys(other.mNumKeys), mVertexCount(other.mVertexCount),
      mCurrentIndex(other.mCurrentIndex), mbDamageReported(other.mbDamageReported)
{
    if (other.mVertexBits.GetBuffer())
        mVertexBits.SetBuffer(other.mVertexBits.GetBuffer(), other.mVertexBits.GetSizeInBits() / 8);
    mVertexBits.SetPosition(int(other.mVertexBits.GetPosition()));
}

template <class D>
const MetaClassDescription* CompressedVertexKeys<D>::GetValueClassDescription()
{
    return MetaClassDescription_Typed<Sample>::GetMetaClassDescription();
}

template <class D>
const MetaClassDescription* CompressedVertexKeys<D>::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<CompressedVertexKeys>::GetMetaClassDescription();
}

template <class D>
void CompressedVertexKeys<D>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    MetaAddBaseClass<CompressedVertexKeys, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                        "Baseclass_AnimationValueInterfaceBase");
}

template <class D>
int CompressedVertexKeys<D>::SerializeIn(AnimationValueSerializeContext& context, int)
{
    MetaStream* stream = context.mpStream;
    mNumKeys = 0;
    mVertexCount = 0;
    mCurrentIndex = 0;
    mbDamageReported = false;
    mCurrentSample.Clear();
    mNextSample.Clear();
    // Cleared before any read, so a refused read leaves no stream from an earlier read behind.
    mVertexBits.SetBuffer(nullptr, 0);
    // Every refusal names the track and what was wrong.
    auto refuse = [&](const char* what) {
        ConsoleBase::Log(0) << ClassName() << "::SerializeIn: \"" << mName.GetToolString().c_str() << "\": " << what
                            << ".\n";
        if (stream)
            stream->MarkBad(what);
        mNumKeys = 0;
        return 0;
    };
    if (!stream)
        return refuse("no stream to read");
    uint16_t bytes = 0;
    stream->serialize_uint16(bytes);
    if (stream->IsBad())
        return refuse("the vertex stream's length is missing");
    // The length is checked against the bytes left before anything is allocated; a zero length
    // allocates nothing.
    if (int(bytes) > stream->GetBytesLeft())
        return refuse("the vertex stream runs past the end of its data");
    void* data = bytes > 0 ? context.Allocate(bytes) : nullptr;
    if (bytes > 0 && !data)
        return refuse("the animation's value memory cannot hold the vertex stream");
    if (bytes > 0 && stream->ReadData(static_cast<char*>(data), bytes) != int(bytes))
        return refuse("the vertex stream is cut short");
    uint16_t numKeys = 0, vertexCount = 0;
    stream->serialize_uint16(numKeys);
    stream->serialize_uint16(vertexCount);
    if (stream->IsBad())
        return refuse("the key and vertex counts are missing");
    // Initialize always decodes keys 0 and 1, so a track with fewer keys is refused here.
    if (numKeys < 2)
        return refuse("a vertex track needs two keys or more");
    if (!mTimeKeys.SerializeIn(context, ClassName()))
        return refuse("the time stream cannot be read");
    // The stream and counts are set only after the time stream has been read.
    mVertexBits.SetBuffer(data, bytes);
    mNumKeys = numKeys;
    mVertexCount = vertexCount;
    if (!Initialize())
        return refuse("its first two keys do not decode");
    return 1;
}

template <class D>
bool CompressedVertexKeys<D>::Initialize()
{
    mCurrentIndex = 0;
    mCurrentSample.SetNumVerts(mVertexCount);
    mNextSample.SetNumVerts(mVertexCount);
    // Key 0 is the only absolute key; every later key needs the one before it, so decoding must
    // start from bit 0.
    mVertexBits.SetPosition(0);
    float* first = mCurrentSample.GetWritableData();
    if (!first || mCurrentSample.GetNumVerts() != mVertexCount)
        return false;
    const bool ok = kNormals<D> ? VertexDecompressNormal(mVertexBits, first, mVertexCount, 12)
                                : VertexDecompressPosition(mVertexBits, first, mVertexCount, 12);
    return ok && DecodeNext();
}

template <class D>
bool CompressedVertexKeys<D>::DecodeNext()
{
    // Decodes the key after mCurrentSample, relative to it, from the current bit position. It
    // fails when either store does not hold mVertexCount vertices.
    float* next = mNextSample.GetWritableData();
    const float* base = mCurrentSample.GetData();
    if (!next || !base || mNextSample.GetNumVerts() != mVertexCount || mCurrentSample.GetNumVerts() != mVertexCount)
        return false;
    return kNormals<D> ? VertexDecompressNormalRelative(mVertexBits, base, next, mVertexCount, 12)
                       : VertexDecompressPositionRelative(mVertexBits, base, next, mVertexCount, 12);
}

template <class D>
void CompressedVertexKeys<D>::ComputeValue(void* pComputedValue, float time, float)
{
    ComputedValue<Sample>* out = static_cast<ComputedValue<Sample>*>(pComputedValue);
    if (!out || mNumKeys < 2)
        return;
    const int n = mNumKeys;
    float prevTime = 0.0f, curTime = 0.0f;
    const int b = mTimeKeys.SetTime(time, n, prevTime, curTime);
    bool ok = true;
    // Keys decode only forward, so going back to an earlier segment means decoding again from key
    // 0.
    if (b < mCurrentIndex)
        ok = Initialize();
    // Stops at n - 2 so that mNextSample stays on the last key. Example: n = 4, b = 3 ends with
    // mCurrentIndex 2, current key 2 and next key 3.
    while (ok && mCurrentIndex + 2 < n && mCurrentIndex < b) {
        // The swap puts the old next key into mCurrentSample, which is the base for the next
        // relative decode.
        mCurrentSample.Swap(mNextSample);
        ok = DecodeNext();
        ++mCurrentIndex;
    }
    // Reported once per track; the samples keep whatever was decoded before the failure.
    if (!ok && !mbDamageReported) {
        mbDamageReported = true;
        ConsoleBase::Log(0) << ClassName() << "::ComputeValue: key " << int(mCurrentIndex) + 1 << " of \""
                            << mName.GetToolString().c_str()
                            << "\" does not decode; its vertices are left as decoded.\n";
    }
    // Example: prevTime 1, curTime 3, time 2 gives x = 1 and u = 0.5. A negative or NaN x becomes
    // 0. When the two times are equal, u is x capped at 1.
    if (b + 1 < n) {
        float x = time - prevTime;
        if (!(x >= 0.0f))
            x = 0.0f;
        const float u = prevTime != curTime ? x / (curTime - prevTime) : (x < 1.0f ? x : 1.0f);
        out->mValue.Copy(mCurrentSample);
        out->mValue.BlendAccumulate(mNextSample, u, 0);
    } else {
        // At or after the last segment the output is the last key, and no blend is done.
        out->mValue.Copy(mNextSample);
    }
    out->mContribution = 1.0f;
}

template class CompressedVertexKeys<ZqPositionSampleData>;
template class CompressedVertexKeys<ZqNormalSampleData>;

void AnimationRegistrationSteps::RegisterVertexTrackClasses()
{
    // Asking for each description builds both vertex track classes' descriptions at registration.
    MetaClassDescription_Typed<CompressedVertexPositionKeys>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedVertexNormalKeys>::GetMetaClassDescription();
}
