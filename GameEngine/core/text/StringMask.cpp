/*
 * Case-insensitive wildcard matching for masks, using an ASCII upper-case map built once and a
 * matcher that walks pattern and text together, rewinding to the last '*' on a mismatch.
 */
#include "core/text/StringMask.h"

namespace {

struct UpperTable {
    unsigned char mMap[256];
    UpperTable()
    {
        for (int i = 0; i < 256; ++i)
            mMap[i] = (i >= 'a' && i <= 'z') ? (unsigned char)(i - 32) : (unsigned char)i;
    }
};

const unsigned char* GetUpperTable()
{
    static const UpperTable sTable;
    return sTable.mMap;
}

}  // namespace

bool szWildMatch7(const char* pattern, const char* text)
{
    const unsigned char* upper = GetUpperTable();
    const char* p = pattern;
    const char* t = text;
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    bool star = false;

    // If the pattern runs out before the text, its terminator is compared with a text byte, which
    // never matches, so the mismatch path handles it.
    while (*t) {
        if (*p == '*') {
            star = true;
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            starPattern = p;
            starText = t;
            continue;
        }
        bool match;
        if (*p == '?')
            match = *t != '.';
        else
            match = upper[(unsigned char)*p] == upper[(unsigned char)*t];
        if (match) {
            ++p;
            ++t;
        } else {
            // With no '*' seen, a mismatch ends the match. Otherwise the star swallows one more
            // text character and the pattern restarts after it: for '*b' against 'ab', 'b' fails
            // on 'a', the star takes 'a', then 'b' matches.
            if (!star)
                return false;
            p = starPattern;
            t = ++starText;
        }
    }
    // Only trailing stars may remain, so 'ab*' matches 'ab' but 'ab?' does not.
    while (*p == '*')
        ++p;
    return !*p;
}
