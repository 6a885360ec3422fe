/*
 * Table tests for String's path, extension, case, trimming, delimiter and number helpers, plus
 * StringMask wildcard matching, StringUtils::Tokenize and DebugString. Each row is checked on its
 * own, and the input text goes into the failure message.
 */
#include "core/text/String.h"
#include "core/containers/DCArray.h"
#include "core/text/DebugString.h"
#include "core/text/StringMask.h"

#include <gtest/gtest.h>

#include <vector>

TEST(String, PathHelpers)
{
    struct Case {
        const char* text;
        const char* fileName;
        const char* pathName;
        const char* extension;
        bool hasPath;
    };
    // A backslash takes priority over any slash when splitting off FileName: "a/b\\c/d" splits at
    // the backslash into "a/b\\" and "c/d". Extention is whatever follows the last dot anywhere in
    // the text, so "dir.d/file" gives "d/file". HasFilePath is true only when a separator is
    // present.
    const Case cases[] = {
        {"a/b\\c/d", "c/d", "a/b\\", "", true},  // a backslash wins over a later slash
        {"file", "file", "", "", false},
        {"", "", "", "", false},
        {"x\\y/z", "y/z", "x\\", "", true},
        {"dir/file.ext", "file.ext", "dir/", "ext", true},
        {"dir.d/file", "file", "dir.d/", "d/file", true},  // the dot search ignores separators
        {"a.b.txt", "a.b.txt", "", "txt", false},
        {"trailing\\", "", "trailing\\", "", true},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.FileName(), c.fileName) << c.text;
        EXPECT_EQ(s.PathName(), c.pathName) << c.text;
        EXPECT_EQ(s.Extention(), c.extension) << c.text;
        EXPECT_EQ(s.HasFilePath(), c.hasPath) << c.text;
    }
}

TEST(String, ExtensionEdits)
{
    // SetExtention replaces what follows the last dot, or appends a dot and the new extension;
    // nullptr leaves a bare trailing dot. RemoveExtention drops the last dot and the text after
    // it.
    EXPECT_EQ(String("a.b.txt").SetExtention("dat"), "a.b.dat");
    EXPECT_EQ(String("a").SetExtention("dat"), "a.dat");
    EXPECT_EQ(String("a.txt").SetExtention(nullptr), "a.");
    EXPECT_EQ(String("a").SetExtention(nullptr), "a.");
    EXPECT_EQ(String("a.b.txt").RemoveExtention(), "a.b");
    EXPECT_EQ(String("noext").RemoveExtention(), "noext");
}

TEST(String, SlashesAndEscapes)
{
    EXPECT_EQ(String("a/b\\c").ForwardToBackSlashes(), "a\\b\\c");
    EXPECT_EQ(String("a/b\\c").BackSlashesToForward(), "a/b/c");
    EXPECT_EQ(String("a b  c").SpacesToUnderscores(), "a_b__c");
    // Each backslash is doubled, so three become six.
    EXPECT_EQ(String("a\\b\\\\").EscapeSlashes(), "a\\\\b\\\\\\\\");
    // A space becomes %20, while '+' is kept as it is.
    EXPECT_EQ(String("my file+x").URLEncode(), "my%20file+x");
}

TEST(String, CaseAndComparison)
{
    // Case mapping changes ASCII letters only; bytes 0x80-0xFF pass through unchanged.
    EXPECT_EQ(String("AbC\xC9\xE9z").ToUpper(), "ABC\xC9\xE9Z");  // 0x80-0xFF untouched
    EXPECT_EQ(String("AbC\xC9").ToLower(), "abc\xC9");
    const String mixed("MiXeD");
    // AsLower returns a lowered copy and leaves mixed as it was.
    EXPECT_EQ(mixed.AsLower(), "mixed");
    EXPECT_EQ(mixed, "MiXeD");
    EXPECT_TRUE(String("ABC").IsEquivalentTo("abc"));
    EXPECT_FALSE(String("abc").IsEquivalentTo("abcd"));
    // The case-insensitive compare does not treat 0xC9 and 0xE9 as equal.
    EXPECT_FALSE(String("\xC9").IsEquivalentTo("\xE9"));
    EXPECT_TRUE(String("Hello World").HasSubstringCaseInsensitive("LO wO"));
    EXPECT_TRUE(String("abc").HasSubstringCaseInsensitive(""));
    EXPECT_FALSE(String("abc").HasSubstringCaseInsensitive("abcd"));
}

TEST(String, StartsAndEndsWith)
{
    struct Case {
        const char* text;
        const char* arg;
        bool starts;
        bool ends;
    };
    // An empty argument always passes StartsWith, but passes EndsWith only on non-empty text. An
    // argument longer than the text fails both.
    const Case cases[] = {
        {"module.lua", "module", true, false},
        {"module.lua", ".lua", false, true},
        {"", "", true, false},
        {"abc", "", true, true},
        {"ab", "xab", false, false},  // longer than the text
        {"ab", "abc", false, false},
        {"abab", "ab", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.text).StartsWith(c.arg), c.starts) << c.text << " / " << c.arg;
        EXPECT_EQ(String(c.text).EndsWith(c.arg), c.ends) << c.text << " / " << c.arg;
    }
}

TEST(String, TrimmingAndCutting)
{
    EXPECT_EQ(String(" \t\r\n x y \n\t").RemoveSurroundingWhitespace(), "x y");
    EXPECT_EQ(String(" \t\r\n").RemoveSurroundingWhitespace(), "");
    // Chomp removes any trailing run of \r and \n characters.
    EXPECT_EQ(String("line\r\n\n\r").Chomp(), "line");
    EXPECT_EQ(String("\n").Chomp(), "");
    // Only spaces are removed; the tab and the newline stay.
    EXPECT_EQ(String(" a\tb \n").RemoveWhitespace(), "a\tb\n");
    // The argument is a set of characters, each removed wherever it appears.
    EXPECT_EQ(String("a-b_c-d").RemoveAllOccurrences("_-"), "abcd");
    // Inserted text is not searched again, so "aaa" grows to six a's; an empty pattern changes
    // nothing.
    EXPECT_EQ(String("aaa").ReplaceAllOccurrences("a", "aa"), "aaaaaa");
    EXPECT_EQ(String("one two").ReplaceAllOccurrences("", "x"), "one two");
    EXPECT_EQ(String("x.y.z").ReplaceAllOccurrences(".", ""), "xyz");
}

TEST(String, RemoveDelimited)
{
    struct Case {
        const char* text;
        const char* open;
        const char* close;
        bool tidy;
        const char* result;
    };
    // Each open..close span is cut, delimiters included; a lone or reversed delimiter leaves the
    // text alone. With tidy, the run of blanks left at a cut shrinks to one, or stays at two after
    // a full stop. Without tidy, the blanks on both sides stay, so cutting "{nod}" leaves two.
    const Case cases[] = {
        {"Go. [aside]  Now", "[", "]", true, "Go.  Now"},  // two blanks stay after a full stop
        {"Go [aside] now", "[", "]", true, "Go now"},
        {"no ] then [", "[", "]", true, "no ] then ["},
        {"[a]b[c]", "[", "]", false, "b"},
        {"say {wave}hi {nod} there", "{", "}", false, "say hi  there"},
        {"say {wave}hi {nod} there", "{", "}", true, "say hi there"},
        {"[lead]  text", "[", "]", true, " text"},
        {"end [x]", "[", "]", true, "end "},  // one blank is the minimum kept
        {"open [ only", "[", "]", true, "open [ only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).RemoveDelimited(c.open, c.close, c.tidy), c.result) << c.text;
}

TEST(String, Numbers)
{
    // These cover a negative int, an unsigned value above INT_MAX, and the largest 64-bit unsigned
    // value.
    EXPECT_EQ(String(-12), "-12");
    EXPECT_EQ(String(4000000000u), "4000000000");
    EXPECT_EQ(String(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(String(0), "0");
}

TEST(String, ConcatenationStaysAString)
{
    const String a("dir"), b("file");
    // Adding a const char* to a String yields a String, so FileName can be called on the result.
    const String joined = a + "\\" + b;
    EXPECT_EQ(joined.FileName(), "file");
    EXPECT_TRUE(String::EmptyString.empty());
    // 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_LT(String("Apple"), String("apple"));  // byte order
}

TEST(StringMask, WildcardTable)
{
    struct Case {
        const char* mask;
        const char* text;
        bool match;
    };
    // Matching folds case for ASCII letters only. '*' matches any run, including an empty one, and
    // '?' matches exactly one character that is not a dot. An empty mask matches only empty text.
    // szWildMatch7 and StringMask's == and != must agree on every row.
    const Case cases[] = {
        {"*.LUA", "start.lua", true},
        {"?at", "cat", true},
        {"?at", "Bat", true},
        {"???", "a.b", false},  // '?' never matches a dot
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*", "a", true},
        {"a*", "abc", true},
        {"*a*b", "xaxb", true},
        {"*a*b", "aab", true},
        {"*a*b", "xaxbx", false},
        {"*.*", "archive.zip", true},
        {"*.*", "noext", false},
        {"*.zip", "data.ZIP", true},
        {"*.zip", "data.zipx", false},
        {"**a", "ba", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"\xC9*", "\xE9t\xE9", false},  // folding is ASCII only
        {"*bc*", "abcabc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(szWildMatch7(c.mask, c.text), c.match) << c.mask << " ~ " << c.text;
        const StringMask mask(c.mask);
        EXPECT_EQ(mask == String(c.text), c.match) << c.mask << " ~ " << c.text;
        EXPECT_EQ(mask == c.text, c.match) << c.mask << " ~ " << c.text;
        EXPECT_EQ(mask != String(c.text), !c.match) << c.mask << " ~ " << c.text;
    }
}

TEST(StringUtils, TokenizeTable)
{
    struct Case {
        const char* text;
        std::vector<const char*> tokens;
    };
    // Text splits on whitespace. A quote pair at the start of a token yields its contents: single
    // quotes around nothing or only blanks yield no token, while "" yields one empty token. An
    // unclosed quote stays in the token, and quotes inside a word do not group words together.
    const Case cases[] = {
        {"", {}},
        {"  a  ", {"a"}},
        {"''", {}},
        {"\"\"", {""}},
        {"'x", {"'x"}},
        {"x \"y", {"x", "\"y"}},
        {"play 'a b' \"c\"", {"play", "a b", "c"}},
        {"run\tscript.lua\r\n", {"run", "script.lua"}},
        {"a\"b c\"d", {"a\"b", "c\"d"}},
        {"\" spaced \"x", {"spaced", "x"}},
        {"' ' keep", {"keep"}},
    };
    for (const Case& c : cases) {
        DCArray<String> tokens;
        StringUtils::Tokenize(c.text, tokens, nullptr);
        ASSERT_EQ(tokens.mSize, int(c.tokens.size())) << c.text;
        for (int i = 0; i < tokens.mSize; ++i)
            EXPECT_EQ(tokens[i], c.tokens[i]) << c.text << " #" << i;
    }
}

TEST(StringUtils, TokenizeAppendsAndTakesDelimiters)
{
    DCArray<String> tokens;
    tokens.Push_Back(String("kept"));
    const String commas(",");
    // Tokens are appended after what is already in the array. The given delimiter replaces
    // whitespace, so "b c" stays whole, and the empty field between the two commas is dropped.
    StringUtils::Tokenize("a,b c,,d", tokens, &commas);
    ASSERT_EQ(tokens.mSize, 4);
    EXPECT_EQ(tokens[0], "kept");
    EXPECT_EQ(tokens[1], "a");
    EXPECT_EQ(tokens[2], "b c");
    EXPECT_EQ(tokens[3], "d");
}

TEST(DebugString, StaysEmpty)
{
    // A DebugString keeps nothing it is given, from the constructor or from assignment, so it
    // stays empty and c_str gives an empty C string.
    DebugString d(String("not kept"));
    EXPECT_TRUE(d.empty());
    d = "still not";
    EXPECT_EQ(d.size(), 0u);
    EXPECT_STREQ(d.c_str(), "");
}
