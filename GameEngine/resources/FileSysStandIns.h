/*
 * Provides the text, container, pointer and lock types the file system builds on. String adds
 * path, extension and ASCII case helpers to std::string, and StringMask matches wildcards against
 * it. Symbol reduces a name to a case-insensitive 64-bit hash. Map, Set and List are plain
 * standard containers, DArray is a raw heap array, and LinkedListBase unlinks intrusive nodes. Ptr
 * keeps a reference count through PtrModifyRefCount, and the critical-section calls wrap a
 * recursive pthread mutex.
 */
#pragma once
// Temporary stand-ins for the core pieces the file system uses (text, containers,
// pointers, locks) until they land; each mirrors the name and the part of the
// interface used here, and goes away when the real one arrives.

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "core/MacHeap.h"

class String : public std::string {
public:
    using std::string::string;
    String() = default;
    String(std::string const& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}

    static const String EmptyString;

    // Splits at the last backslash, or at the last slash only when there is no backslash, so
    // "a/b\\c" gives "c" but "a\\b/c" gives "b/c".
    String FileName() const
    {
        size_t p = rfind('\\');
        if (p == npos)
            p = rfind('/');
        return p == npos ? *this : String(substr(p + 1));
    }
    String PathName() const
    {
        size_t p = rfind('\\');
        if (p == npos)
            p = rfind('/');
        // Keeps the separator, so "dir/file.txt" gives "dir/"; a bare name gives an empty string.
        return p == npos ? String() : String(substr(0, p + 1));
    }
    bool HasFilePath() const { return find_first_of("\\/") != npos; }
    String Extention() const
    {
        // Takes the text after the last dot anywhere in the string, so "dir.v2/file" gives
        // "v2/file".
        size_t p = rfind('.');
        return p == npos ? String() : String(substr(p + 1));
    }
    String& BackSlashesToForward()
    {
        for (char& c : *this)
            if (c == '\\')
                c = '/';
        return *this;
    }
    String& ToLower()
    {
        for (char& c : *this)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return *this;
    }
    String AsLower() const
    {
        String s(*this);
        return s.ToLower();
    }
    // Only A to Z are folded, so other letters must match exactly.
    bool IsEquivalentTo(String const& o) const { return AsLower() == o.AsLower(); }
    bool HasSubstringCaseInsensitive(String const& o) const
    {
        return AsLower().find(o.AsLower()) != npos;
    }
};
inline const String String::EmptyString;

class StringMask : public String {
public:
    using String::String;
    StringMask(String const& s) : String(s) {}

    static int Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
    // '*' matches any run of characters, '?' matches one character other than '.', and every other
    // character is compared ignoring ASCII case. On a mismatch the scan returns to the last star
    // and lets it swallow one more text character. For "*.txt" against "a.b.txt", the star grows
    // until the remaining text is ".txt". Empty text matches a pattern made only of stars.
    static bool Match(char const* pat, char const* txt)
    {
        char const* starPat = nullptr;
        char const* starTxt = nullptr;
        while (*txt) {
            if (*pat == '*') {
                while (*pat == '*')
                    ++pat;
                if (!*pat)
                    return true;
                starPat = pat;
                starTxt = txt;
                continue;
            }
            // A pattern that ends while text remains fails here and falls back to the last star.
            bool ok = (*pat == '?') ? *txt != '.' : (*pat && Up(*pat) == Up(*txt));
            if (ok) {
                ++pat;
                ++txt;
            } else if (!starPat) {
                return false;
            } else {
                pat = starPat;
                txt = ++starTxt;
            }
        }
        while (*pat == '*')
            ++pat;
        return !*pat;
    }
    bool operator==(String const& text) const { return Match(c_str(), text.c_str()); }
    bool operator==(char const* text) const { return Match(c_str(), text ? text : ""); }
};

class Symbol {
public:
    Symbol() = default;
    // Names that differ only in ASCII case give the same Symbol; a null pointer gives 0, as a
    // default Symbol does.
    Symbol(String const& s) : mCrc64(Hash(s.data(), s.size())) {}
    Symbol(char const* s) : mCrc64(s ? Hash(s, strlen(s)) : 0) {}
    uint64_t GetCRC() const { return mCrc64; }
    // Equality and ordering compare only the hash, so two names with the same hash count as one
    // key.
    bool operator==(Symbol const& o) const { return mCrc64 == o.mCrc64; }
    bool operator!=(Symbol const& o) const { return mCrc64 != o.mCrc64; }
    bool operator<(Symbol const& o) const { return mCrc64 < o.mCrc64; }

private:
    // Each lowercased byte is shifted in at the top bit and reduced by the polynomial eight times,
    // starting from 0 with no final xor.
    static uint64_t Hash(char const* p, size_t n)
    {
        const uint64_t poly = 0x42F0E1EBA9EA3693ull;
        uint64_t crc = 0;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = (unsigned char)p[i];
            if (c >= 'A' && c <= 'Z')
                c = (unsigned char)(c - 'A' + 'a');
            crc ^= uint64_t(c) << 56;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000000000000000ull) ? (crc << 1) ^ poly : crc << 1;
        }
        return crc;
    }
    uint64_t mCrc64 = 0;
};

template <class K, class V, class C = std::less<K>> class Map : public std::map<K, V, C> {};
template <class K, class C = std::less<K>> class Set : public std::set<K, C> {};
template <class T> class List : public std::list<T> {};

template <class T> class DArray {
public:
    // Frees the storage without running element destructors.
    ~DArray() { MacHeap::Free(mpStorage); }
    // Changes capacity by delta and copies elements bytewise with no constructors. The size is cut
    // to fit, so size 5 with capacity 8 after Resize(-4) becomes size 4 with capacity 4.
    void Resize(int delta)
    {
        if (delta == 0)
            return;
        int cap = mCapacity + delta;
        T* p = (T*)MacHeap::Alloc(cap * (int)sizeof(T));
        int keep = mSize < cap ? mSize : cap;
        if (keep > 0)
            memcpy((void*)p, (void*)mpStorage, keep * sizeof(T));
        MacHeap::Free(mpStorage);
        mpStorage = p;
        mSize = keep;
        mCapacity = cap;
    }
    int mSize = 0;
    int mCapacity = 0;
    T* mpStorage = nullptr;
};

template <class T, int N> class ListNode {
public:
    T* mpPrev = nullptr;
    T* mpNext = nullptr;
};

template <class T, int N> class LinkedListBase {
public:
    // T must derive from ListNode<T, N>; N tells apart several links in one object.
    bool remove(T* e)
    {
        ListNode<T, N>* n = e;
        if (e == mpHead) {
            mpHead = n->mpNext;
            if (mpHead)
                static_cast<ListNode<T, N>*>(mpHead)->mpPrev = nullptr;
            else
                mpTail = nullptr;
        } else if (e == mpTail) {
            mpTail = n->mpPrev;
            if (mpTail)
                static_cast<ListNode<T, N>*>(mpTail)->mpNext = nullptr;
            else
                mpHead = nullptr;
        } else {
            // A middle node with a missing neighbour is not linked, so the list and count stay
            // unchanged and the call answers false.
            if (!n->mpPrev || !n->mpNext)
                return false;
            static_cast<ListNode<T, N>*>(n->mpPrev)->mpNext = n->mpNext;
            static_cast<ListNode<T, N>*>(n->mpNext)->mpPrev = n->mpPrev;
        }
        n->mpPrev = n->mpNext = nullptr;
        --mCount;
        return true;
    }
    int mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;
};

template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(T* p) { Assign(p); }
    Ptr(Ptr const& o) { Assign(o.mpObj); }
    ~Ptr() { Assign(nullptr); }
    Ptr& operator=(Ptr const& o)
    {
        Assign(o.mpObj);
        return *this;
    }
    Ptr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }
    // Raises the new object's count before lowering the old one's, so assigning an object to
    // itself never drops it first.
    void Assign(T* p)
    {
        if (p)
            PtrModifyRefCount(p, 1);
        T* old = mpObj;
        mpObj = p;
        if (old)
            PtrModifyRefCount(old, -1);
    }
    operator T*() const { return mpObj; }
    T* operator->() const { return mpObj; }
    T& operator*() const { return *mpObj; }

private:
    T* mpObj = nullptr;
};

typedef pthread_mutex_t CRITICAL_SECTION;
// The mutex is recursive, so a thread may enter again while it already holds the lock; the spin
// count is ignored.
inline void InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, int)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(cs, &a);
    pthread_mutexattr_destroy(&a);
}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_lock(cs); }
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_unlock(cs); }
inline void DeleteCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_destroy(cs); }
