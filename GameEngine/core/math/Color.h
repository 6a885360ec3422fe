/*
 * Holds a colour as four floats with channel-wise arithmetic and exact comparison, defines its
 * named constants inline after the class, and declares a separate 8-bit-per-channel pixel type.
 */
#pragma once
// RGBA colour, floats 0 to 1 in the named colours.

class Color {
public:
    float r, g, b, a;

    // The default is all zeros, alpha included, so it differs from Black, whose alpha is 1.
    constexpr Color() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    // Alpha defaults to opaque when only three channels are given.
    constexpr Color(float fr, float fg, float fb, float fa = 1.0f) : r(fr), g(fg), b(fb), a(fa) {}

    // Arithmetic acts on all four channels, alpha too, and never clamps: Red + Green gives (1, 1,
    // 0, 2).
    Color operator+(const Color& c) const { return Color(r + c.r, g + c.g, b + c.b, a + c.a); }
    Color operator-(const Color& c) const { return Color(r - c.r, g - c.g, b - c.b, a - c.a); }
    Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
    // There is no tolerance, and a NaN channel makes a colour unequal even to itself.
    bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }

    static const Color Black;
    static const Color White;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Cyan;
    static const Color Magenta;
    static const Color Yellow;
    static const Color DarkRed;
    static const Color DarkGreen;
    static const Color DarkBlue;
    static const Color DarkCyan;
    static const Color DarkMagenta;
    static const Color DarkYellow;
    static const Color Gray;
};

// One 32-bit pixel as it lies in memory: blue, green, red, alpha, eight bits each.
struct Color8 {
    unsigned char b, g, r, a;
};

// Inline constexpr definitions give each named colour one instance across translation units; every
// one is opaque, and the dark ones use 0.5 for each lit channel.
inline constexpr Color Color::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::DarkRed{0.5f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::DarkGreen{0.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Color Color::DarkBlue{0.0f, 0.0f, 0.5f, 1.0f};
inline constexpr Color Color::DarkCyan{0.0f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::DarkMagenta{0.5f, 0.0f, 0.5f, 1.0f};
inline constexpr Color Color::DarkYellow{0.5f, 0.5f, 0.0f, 1.0f};
inline constexpr Color Color::Gray{0.5f, 0.5f, 0.5f, 1.0f};
