#pragma once
// A block of the calling thread's temporary buffer for the life of a scope;
// taken from the engine heap when the buffer is locked or full. Scopes nest
// and are released in reverse order.

class TempBuffer {
public:
    explicit TempBuffer(int size);
    ~TempBuffer();
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;

    char* GetBuffer() const { return mpBuffer; }
    int GetSize() const { return mSize; }
    bool IsFromHeap() const { return mMarker < 0; }

private:
    char* mpBuffer;
    int mSize;
    int mMarker;  // the temporary marker before this block, -1 for a heap block
};
