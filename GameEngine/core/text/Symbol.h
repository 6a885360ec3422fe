#pragma once
// Hashed names: a case-insensitive CRC-64 (ECMA-182 polynomial, MSB first, no inversions)
// stands in for the text, which is not kept.

#include <compare>
#include <cstddef>
#include <cstdint>

class String;
class DebugString;

// CRC-64 of the text with 'A'-'Z' folded to lower case, continuing from `start`.
uint64_t CRC64_CaseInsensitive(uint64_t start, const char* text);
// The same over `length` bytes (zero bytes included).
uint64_t CRC64_CaseInsensitive(uint64_t start, const char* text, size_t length);

class Symbol {
public:
    static const Symbol EmptySymbol;

    constexpr Symbol() : mCrc64(0) {}
    Symbol(const char* text);
    Symbol(const String& text);
    Symbol(const Symbol&) = default;
    Symbol& operator=(const Symbol&) = default;

    // Continues the hash over more text: Symbol("a").Concat("b") == Symbol("ab").
    Symbol& Concat(const char* text);

    // The symbol of a text known when the program is built, hashed then (bit by bit), so a
    // constant made from it holds its value before any code runs.
    static constexpr Symbol Constant(const char* text)
    {
        Symbol symbol;
        for (; *text; ++text) {
            const unsigned char c = static_cast<unsigned char>(*text);
            symbol.mCrc64 ^= uint64_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) << 56;
            for (int bit = 0; bit < 8; ++bit)
                symbol.mCrc64 = (symbol.mCrc64 & 0x8000000000000000ull) ? (symbol.mCrc64 << 1) ^ 0x42F0E1EBA9EA3693ull
                                                                        : (symbol.mCrc64 << 1);
        }
        return symbol;
    }

    uint64_t GetCRC() const { return mCrc64; }
    void SetCRC(uint64_t crc) { mCrc64 = crc; }
    bool IsEmpty() const { return mCrc64 == 0; }

    // The engine keeps no names, so this is always the one empty debug string.
    const DebugString& GetToolString() const;

    friend bool operator==(const Symbol& a, const Symbol& b) { return a.mCrc64 == b.mCrc64; }
    friend std::strong_ordering operator<=>(const Symbol& a, const Symbol& b) { return a.mCrc64 <=> b.mCrc64; }

    uint64_t mCrc64;
};
