// Walk paths and their straight pieces.

#include "walking/WalkPath.h"

#include "core/memory/MacHeap.h"

void* PathBase::operator new(size_t bytes) noexcept { return MacHeap::Alloc(int(bytes)); }

void PathBase::operator delete(void* block) { MacHeap::Free(block); }

Vector3 PathSegment::GetPosition(float distance) const
{
    // The fraction of the piece reached, clamped to [0, 1]. On a piece of length 0, 0/0 gives NaN,
    // and !(f > 0) sends NaN to the start just as it does negatives. For example, with length 4
    // and distance 6, f is 1.5, which clamps to 1 and gives the end.
    float f = distance / mLength;
    if (!(f > 0.0f))
        f = 0.0f;
    else if (f > 1.0f)
        f = 1.0f;
    return mStart + (mEnd - mStart) * f;
}

WalkPath::~WalkPath()
{
    mSegments.clear_and_delete();
    mhWalkBoxes.Clear();
}

float WalkPath::GetLength() const
{
    float length = 0.0f;
    for (PathBase* piece : mSegments)
        length += piece->GetLength();
    return length;
}

Vector3 WalkPath::GetPosition(float distance) const
{
    // Each piece's length is taken off in turn until the distance fits. With pieces 3 and 4 long,
    // a distance of 5 lands 2 into the second piece. A distance of exactly 3 stays on the first
    // piece and gives its end.
    for (PathBase* piece : mSegments) {
        const float length = piece->GetLength();
        if (!(distance > length))
            return piece->GetPosition(distance);
        distance -= length;
    }
    return mSegments.mpTail ? mSegments.mpTail->GetEnd() : Vector3::Zero;
}

bool WalkPath::PathReachedRequestedDestination() const { return (mRequestedEnd - mActualEnd).Length() < 0.01f; }

void* SearchElement::operator new(size_t bytes) noexcept { return MacHeap::Alloc(int(bytes)); }

void SearchElement::operator delete(void* block) { MacHeap::Free(block); }
