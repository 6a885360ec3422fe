#pragma once
// A String used as a case-insensitive wildcard pattern: '*' any run, '?' any one character
// except '.'. Only the mask on the left of == matches by pattern.

#include "core/text/String.h"

// Linear match with one backtrack point (the last '*').
bool szWildMatch7(const char* pattern, const char* text);

class StringMask : public String {
public:
    using String::String;
    StringMask() = default;
    StringMask(const String& s) : String(s) {}

    bool operator==(const String& text) const { return szWildMatch7(c_str(), text.c_str()); }
    bool operator==(const char* text) const { return szWildMatch7(c_str(), text ? text : ""); }
    bool operator!=(const String& text) const { return !(*this == text); }
};
