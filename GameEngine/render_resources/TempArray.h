#pragma once
// TempArray<T>: a fixed number of value-initialised (all-zero) elements of a plain type T in one
// block of the thread's temporary buffer (the engine heap when that is locked or full), for
// scratch that lives for one scope. No growth, no copies, no per-element destruction: T must be
// trivially destructible. Data() is null when no block could be had.

#include "core/memory/TempBuffer.h"

#include <climits>
#include <cstring>
#include <type_traits>

template <class T>
class TempArray {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                  "TempArray holds plain values only");

public:
    explicit TempArray(int count)
        : mCount(count > 0 && size_t(count) <= size_t(INT_MAX) / sizeof(T) ? count : 0),
          mBuffer(int(sizeof(T) * size_t(mCount)))
    {
        if (mBuffer.GetBuffer() && mCount > 0)
            std::memset(mBuffer.GetBuffer(), 0, sizeof(T) * size_t(mCount));
    }
    TempArray(const TempArray&) = delete;
    TempArray& operator=(const TempArray&) = delete;

    T* Data() const { return mCount > 0 ? reinterpret_cast<T*>(mBuffer.GetBuffer()) : nullptr; }
    int GetCount() const { return Data() ? mCount : 0; }
    T& operator[](int i) const { return Data()[i]; }

private:
    int mCount;
    TempBuffer mBuffer;
};
