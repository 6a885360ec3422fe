#pragma once
// A closed range of two values, the smaller first by convention (nothing enforces it).

template <class T>
class TRange {
public:
    constexpr TRange() : min(T()), max(T()) {}
    constexpr TRange(const T& low, const T& high) : min(low), max(high) {}

    bool operator==(const TRange& other) const { return min == other.min && max == other.max; }

    T min;
    T max;
};
