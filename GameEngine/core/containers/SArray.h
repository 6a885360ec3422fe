#pragma once
// Fixed array of exactly N elements held in place: no count, no heap storage.

template <class T, int N>
class SArray {
public:
    static constexpr int kSize = N;

    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }

    T mData[N];
};
