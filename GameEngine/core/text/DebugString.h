#pragma once
// A place for debugging texts. It holds no storage and stays empty whatever is assigned,
// so classes and streams keep the slot while shipping builds keep no text.

#include <cstddef>

class String;

class DebugString {
public:
    DebugString() = default;
    DebugString(const char*) {}
    DebugString(const String&) {}
    DebugString& operator=(const char*) { return *this; }
    DebugString& operator=(const String&) { return *this; }

    const char* c_str() const { return ""; }
    const char* data() const { return ""; }
    size_t size() const { return 0; }
    size_t length() const { return 0; }
    bool empty() const { return true; }
    void clear() {}

    friend bool operator==(const DebugString&, const DebugString&) { return true; }
};
