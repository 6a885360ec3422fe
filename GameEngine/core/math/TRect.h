#pragma once
// An axis-aligned rectangle given by its four edges. Nothing orders the edges: a font's glyph
// rectangle, in texture coordinates, may have top above or below bottom.

template <class T>
class TRect {
public:
    constexpr TRect() : left(T()), right(T()), top(T()), bottom(T()) {}
    constexpr TRect(const T& l, const T& r, const T& t, const T& b) : left(l), right(r), top(t), bottom(b) {}

    bool operator==(const TRect& other) const
    {
        return left == other.left && right == other.right && top == other.top && bottom == other.bottom;
    }

    T left;
    T right;
    T top;
    T bottom;
};
