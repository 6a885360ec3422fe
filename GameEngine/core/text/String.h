#pragma once
// The engine's text type: a standard string on the string heap, plus the path, case, trim and
// checksum helpers the engine uses everywhere. Case handling is ASCII only.

#include "core/text/StringAllocator.h"

#include <cstdint>
#include <string>
#include <string_view>

template <class T>
class DCArray;

typedef std::basic_string<char, std::char_traits<char>, StringAllocator<char>> StringBase;
// Its members are compiled once, in String.cpp, rather than in every file that uses a string.
extern template class std::basic_string<char, std::char_traits<char>, StringAllocator<char>>;

class String : public StringBase {
public:
    static const String EmptyString;

    using StringBase::StringBase;
    String() = default;
    String(const String&) = default;
    String(String&&) = default;
    String(const StringBase& s) : StringBase(s) {}
    String(StringBase&& s) : StringBase(std::move(s)) {}
    String& operator=(const String&) = default;
    String& operator=(String&&) = default;
    using StringBase::operator=;

    // Decimal text ("%d", "%u", "%llu"); long forms for LP64 callers.
    explicit String(int value);
    explicit String(unsigned int value);
    explicit String(long value);
    explicit String(unsigned long value);
    explicit String(long long value);
    explicit String(unsigned long long value);

    // Paths: a backslash wins over forward slashes wherever they stand.
    String FileName() const;
    String PathName() const;
    bool HasFilePath() const;
    String Extention() const;
    String& RemoveExtention();
    String& SetExtention(const char* extension);
    String& ForwardToBackSlashes();
    String& BackSlashesToForward();
    String& SpacesToUnderscores();
    String& EscapeSlashes();
    String& URLEncode();

    // Case, comparison and search.
    String& ToLower();
    String& ToUpper();
    String AsLower() const;
    bool IsEquivalentTo(const String& other) const;
    bool HasSubstringCaseInsensitive(const String& other) const;
    bool StartsWith(const String& prefix) const;
    bool EndsWith(const String& suffix) const;

    // Trimming and cutting, in place.
    String& RemoveSurroundingWhitespace();
    String& Chomp();
    String& RemoveWhitespace();
    String& RemoveAllOccurrences(const String& characters);
    String& ReplaceAllOccurrences(const String& search, const String& replacement);
    String& RemoveDelimited(const String& open, const String& close, bool tidy);

    // CRC-32 of the text; inexact folds 'A'-'Z' to lower case first.
    uint32_t ComputeCRC(bool exact) const;
};

// Comparison with a C string. Without it `text == "name"` has two equally good candidates where a
// caller also sees an overload taking a std::string (a test helper's, say): the standard one for
// the base class, and that one through a conversion of the literal. Null compares as "".
bool operator==(const String& a, const char* b);

namespace StringUtils {
// Appends the tokens of `text` to `tokens`; quotes group words. Null delimiters: blank, tab, LF, CR.
void Tokenize(const String& text, DCArray<String>& tokens, const String* delimiters);
}  // namespace StringUtils
