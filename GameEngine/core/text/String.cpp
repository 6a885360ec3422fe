/*
 * Implements String's conversions, path, case, trimming and checksum helpers on top of the
 * standard string, plus a quote-aware tokenizer. Methods returning String& edit the text in place
 * and return *this, so calls chain. Methods returning String build a new value and leave the
 * original alone. Path helpers share one search for the last separator.
 */
#include "core/text/String.h"

#include "core/containers/DCArray.h"
#include "core/text/CRC32.h"

#include <cstdio>

template class std::basic_string<char, std::char_traits<char>, StringAllocator<char>>;

const String String::EmptyString;

namespace {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

inline bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position of the separator that ends the path part: the last backslash, else the last slash.
size_t LastSeparator(const String& s)
{
    // For "a/b\c/d" the backslash at index 3 wins over the later slash, so FileName gives "c/d".
    const size_t back = s.rfind('\\');
    return back != String::npos ? back : s.rfind('/');
}

}  // namespace

String::String(int value) : StringBase(std::to_string(value).c_str()) {}
String::String(unsigned int value) : StringBase(std::to_string(value).c_str()) {}
String::String(long value) : StringBase(std::to_string(value).c_str()) {}
String::String(unsigned long value) : StringBase(std::to_string(value).c_str()) {}
String::String(long long value) : StringBase(std::to_string(value).c_str()) {}
String::String(unsigned long long value) : StringBase(std::to_string(value).c_str()) {}

bool operator==(const String& a, const char* b) { return a.compare(b ? b : "") == 0; }

String String::FileName() const
{
    const size_t sep = LastSeparator(*this);
    // With no separator the whole text is the file name.
    return sep == npos ? *this : String(substr(sep + 1));
}

String String::PathName() const
{
    const size_t sep = LastSeparator(*this);
    // PathName keeps the trailing separator: "dir/file" gives "dir/".
    return sep == npos ? EmptyString : String(substr(0, sep + 1));
}

bool String::HasFilePath() const { return find_first_of("\\/") != npos; }

String String::Extention() const
{
    // The dot is searched over the whole text, so a dot in a folder counts: "a.b/c" gives "b/c".
    const size_t dot = rfind('.');
    return dot == npos ? EmptyString : String(substr(dot + 1));
}

String& String::RemoveExtention()
{
    const size_t dot = rfind('.');
    if (dot != npos)
        erase(dot);
    return *this;
}

String& String::SetExtention(const char* extension)
{
    // "file" becomes "file.png" and "a.txt" becomes "a.png"; a null extension leaves a trailing
    // dot.
    const size_t dot = rfind('.');
    if (dot == npos)
        push_back('.');
    else
        erase(dot + 1);
    if (extension)
        append(extension);
    return *this;
}

String& String::ForwardToBackSlashes()
{
    for (char& c : *this)
        if (c == '/')
            c = '\\';
    return *this;
}

String& String::BackSlashesToForward()
{
    for (char& c : *this)
        if (c == '\\')
            c = '/';
    return *this;
}

String& String::SpacesToUnderscores()
{
    for (char& c : *this)
        if (c == ' ')
            c = '_';
    return *this;
}

String& String::EscapeSlashes() { return ReplaceAllOccurrences("\\", "\\\\"); }

// Only blanks are encoded; other characters pass unchanged.
String& String::URLEncode() { return ReplaceAllOccurrences(" ", "%20"); }

String& String::ToLower()
{
    for (char& c : *this)
        c = LowerAscii(c);
    return *this;
}

String& String::ToUpper()
{
    for (char& c : *this)
        c = UpperAscii(c);
    return *this;
}

String String::AsLower() const
{
    String copy(*this);
    copy.ToLower();
    return copy;
}

bool String::IsEquivalentTo(const String& other) const
{
    // Texts of different length can never match, so they are rejected before any character is
    // folded.
    if (size() != other.size())
        return false;
    for (size_t i = 0; i < size(); ++i)
        if (LowerAscii((*this)[i]) != LowerAscii(other[i]))
            return false;
    return true;
}

bool String::HasSubstringCaseInsensitive(const String& other) const { return AsLower().find(other.AsLower()) != npos; }

// An empty prefix matches any text; a longer prefix compares unequal because compare clamps to the
// text.
bool String::StartsWith(const String& prefix) const { return compare(0, prefix.size(), prefix) == 0; }

bool String::EndsWith(const String& suffix) const
{
    // A suffix longer than the text never matches (an unsigned difference would wrap).
    if (empty() || suffix.size() > size())
        return false;
    return compare(size() - suffix.size(), suffix.size(), suffix) == 0;
}

String& String::RemoveSurroundingWhitespace()
{
    // The end is trimmed first, so the start scan stops there and an all-blank text empties.
    // Erasing the tail before the head keeps `end` a valid index.
    size_t end = size();
    while (end > 0 && IsTrimmed((*this)[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && IsTrimmed((*this)[begin]))
        ++begin;
    erase(end);
    erase(0, begin);
    return *this;
}

String& String::Chomp()
{
    // Removes any run of trailing CR and LF: "line\r\n\n" becomes "line".
    while (!empty() && (back() == '\n' || back() == '\r'))
        pop_back();
    return *this;
}

String& String::RemoveWhitespace()
{
    // Only blanks are removed; tabs and line breaks stay.
    std::erase(*this, ' ');
    return *this;
}

String& String::RemoveAllOccurrences(const String& characters)
{
    std::erase_if(*this, [&](char c) { return characters.find(c) != npos; });
    return *this;
}

String& String::ReplaceAllOccurrences(const String& search, const String& replacement)
{
    // An empty search would match at every position without end, so the text is returned
    // unchanged.
    if (search.empty())
        return *this;
    size_t pos = 0;
    while ((pos = find(search, pos)) != npos) {
        replace(pos, search.size(), replacement);
        // Skipping past the inserted text stops a replacement that contains the search, such as
        // "\" to "\\", from being matched again.
        pos += replacement.size();
    }
    return *this;
}

String& String::RemoveDelimited(const String& open, const String& close, bool tidy)
{
    // Each round removes the text from the first opening marker through the first character of the
    // first closing marker. It stops when either is missing or the close comes first. With "(" and
    // ")", tidy turns "a (b) c" into "a c": one blank is kept and one removed, taken from the left
    // first.
    for (;;) {
        const size_t start = find(open);
        const size_t end = find(close);
        if (start == npos || end == npos || end <= start)
            break;
        size_t first = start;
        size_t last = end;  // inclusive: the closing marker's first character
        if (tidy) {
            size_t before = 0;
            while (before < first && (*this)[first - 1 - before] == ' ')
                ++before;
            size_t after = 0;
            while (last + 1 + after < size() && (*this)[last + 1 + after] == ' ')
                ++after;
            // When the blanks on the left follow a full stop, one more blank is kept.
            const bool fullStop = before < first && (*this)[first - 1 - before] == '.';
            long extra = long(before + after) - (fullStop ? 2 : 1);
            if (extra > 0) {
                const size_t left = std::min<size_t>(before, size_t(extra));
                first -= left;
                extra -= long(left);
                last += std::min<size_t>(after, size_t(extra));
            }
        }
        erase(first, last - first + 1);
    }
    return *this;
}

uint32_t String::ComputeCRC(bool exact) const
{
    if (exact)
        return CRC32(0, data(), uint32_t(size()));
    // Lowers the text in 256-byte stack chunks and chains each chunk's CRC, which equals the CRC
    // of the whole lowered text; an empty text gives 0.
    uint32_t crc = 0;
    char folded[256];
    for (size_t pos = 0; pos < size(); pos += sizeof(folded)) {
        const size_t n = std::min(sizeof(folded), size() - pos);
        for (size_t i = 0; i < n; ++i)
            folded[i] = LowerAscii((*this)[pos + i]);
        crc = CRC32(crc, folded, uint32_t(n));
    }
    return crc;
}

namespace StringUtils {

void Tokenize(const String& source, DCArray<String>& tokens, const String* delimiters)
{
    static const String sDefaultDelimiters(" \t\n\r");
    const String& delims = delimiters ? *delimiters : sDefaultDelimiters;
    const String text(source);
    const size_t len = text.size();

    // Each token is trimmed, and an empty one is dropped unless keepEmpty is set.
    auto keep = [&](size_t from, size_t count, bool keepEmpty) {
        String token(text.substr(from, count));
        token.RemoveSurroundingWhitespace();
        if (keepEmpty || !token.empty())
            tokens.Push_Back(token);
    };

    size_t pos = 0;
    while (len > 0 && pos <= len) {
        const char c = pos < len ? text[pos] : '\0';
        // Runs of delimiters are skipped, so they give no empty tokens.
        if (pos < len && delims.find(c) != String::npos) {
            ++pos;
            continue;
        }
        // Quoted text is one token, delimiters included. An empty "" is kept but an empty '' is
        // dropped. An unclosed quote takes the rest of the text, the quote character included.
        if (c == '"' || c == '\'') {
            const size_t closing = text.find(c, pos + 1);
            if (closing == String::npos) {
                keep(pos, String::npos, false);
                break;
            }
            keep(pos + 1, closing - pos - 1, c == '"');
            pos = closing + 1;
            continue;
        }
        const size_t delim = pos < len ? text.find_first_of(delims, pos) : String::npos;
        if (delim == String::npos) {
            if (pos < len)
                keep(pos, String::npos, false);
            break;
        }
        keep(pos, delim - pos, false);
        pos = delim + 1;
    }
}

}  // namespace StringUtils
