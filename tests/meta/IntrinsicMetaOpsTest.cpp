/*
 * Checks how the built-in value types answer each meta operation: text conversion both ways,
 * serialization, equivalence, object-state digests, ordering, arithmetic, conversion and
 * interpolation. Every check goes through RunOp, which resolves the typed class description and
 * calls PerformMetaOperation with a default handler that runs only when the class has no
 * specialization of its own. ToText and FromText wrap the two text operations and hand back the
 * operation's result as well. The stream tests write files through the StreamTest fixture and read
 * them back with FileBytes, skipping the 8-byte stream header.
 */
#include "support/StreamTestHelpers.h"

#include "core/CoreValueTypesMeta.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace zqtest;

namespace {

template <class T>
MetaClassDescription* ClassOf()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

template <class T>
MetaOpResult RunOp(T& value, int id, MetaOperation defaultHandler, void* arg)
{
    // No member description is passed. If the class has no handler for id, defaultHandler runs. If
    // that is also null, the result is eMetaOp_Invalid and nothing runs.
    return PerformMetaOperation(&value, ClassOf<T>(), nullptr, id, defaultHandler, arg);
}

template <class T>
String ToText(T value, MetaOpResult* result = nullptr)
{
    // The sentinel shows whether any handler wrote the text. For char, short and double it
    // survives, because the default handler leaves it alone and fails.
    String text = "untouched";
    MetaOpResult r = RunOp(value, eMetaOpToString, Meta::MetaOperation_ToString, &text);
    if (result)
        *result = r;
    return text;
}

template <class T>
T FromText(const char* text, T start = T(), MetaOpResult* result = nullptr)
{
    String arg = text;
    // Callers pass a start value that differs from the expected one, so a value no handler wrote
    // shows up in the check. A short parsed from "12" stays 3.
    T value = start;
    MetaOpResult r = RunOp(value, eMetaOpFromString, Meta::MetaOperation_FromString, &arg);
    if (result)
        *result = r;
    return value;
}

class IntrinsicMetaOpsTest : public StreamTest {};

TEST_F(IntrinsicMetaOpsTest, ToStringTable)
{
    EXPECT_EQ("True", ToText(true));
    EXPECT_EQ("False", ToText(false));
    EXPECT_EQ("-5", ToText(-5));
    // 4294967295u prints as "-1", so unsigned int is formatted as a signed 32-bit value. ZqULong
    // does the same on the next lines, while unsigned char, unsigned short and unsigned long long
    // print unsigned.
    EXPECT_EQ("-1", ToText(4294967295u));
    EXPECT_EQ("-2147483648", ToText(ZqLong(INT32_MIN)));
    EXPECT_EQ("-1", ToText(ZqULong(0xFFFFFFFFu)));
    EXPECT_EQ("255", ToText((unsigned char)255));
    EXPECT_EQ("65535", ToText((unsigned short)65535));
    EXPECT_EQ("1.500000", ToText(1.5f));
    EXPECT_EQ("9223372036854775808", ToText(9223372036854775808ull));
    EXPECT_EQ("text", ToText(String("text")));
    EXPECT_EQ("", ToText(DebugString("dropped")));  // holds no text

    // No handler: the text stays and the default says 0.
    MetaOpResult r = eMetaOp_Succeed;
    EXPECT_EQ("untouched", ToText((char)1, &r));
    EXPECT_EQ(eMetaOp_Fail, r);
    EXPECT_EQ("untouched", ToText((short)1, &r));
    EXPECT_EQ("untouched", ToText(1.0, &r));
    EXPECT_EQ(eMetaOp_Fail, r);
}

TEST_F(IntrinsicMetaOpsTest, FromStringTable)
{
    // Only these exact spellings give true. Case only matters past the first letter ("tRUE"
    // fails), and a leading or trailing space also fails. The start value is always the opposite
    // of the expected one.
    for (const char* t : {"true", "1", "True", "TRUE", "t", "T"})
        EXPECT_TRUE(FromText<bool>(t, false)) << t;
    for (const char* t : {"yes", "TRUE ", "tRUE", "", "0", "false", " 1"})
        EXPECT_FALSE(FromText<bool>(t, true)) << t;

    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42},
        {"  -12abc", -12},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},  // a 32-bit long stops at its limits
        {"-99999999999", INT_MIN},
    };
    // Each case is checked as int and again as unsigned int. Leading spaces and a sign are
    // accepted, parsing stops at the first non-digit, text with no digits gives 0, and
    // out-of-range text clamps (99999999999 gives INT_MAX).
    for (const IntCase& c : ints) {
        EXPECT_EQ(c.value, FromText<int>(c.text, 5)) << c.text;
        EXPECT_EQ((unsigned)c.value, FromText<unsigned int>(c.text, 5u)) << c.text;
    }

    // For ZqULong a negative number wraps ("-2" gives 0xFFFFFFFE), while a value past 32 bits
    // clamps ("4294967296" gives 0xFFFFFFFF).
    struct ULongCase {
        const char* text;
        uint32_t value;
    } ulongs[] = {
        {"12", 12},
        {"-1", 0xFFFFFFFFu},
        {"-2", 0xFFFFFFFEu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {" 8x", 8},
        {"x", 0},
    };
    for (const ULongCase& c : ulongs)
        EXPECT_EQ(c.value, (uint32_t)FromText<ZqULong>(c.text, ZqULong(5))) << c.text;

    EXPECT_EQ(1000.0f, FromText<float>("1e3"));
    EXPECT_EQ(-0.25f, FromText<float>(" -.25z"));
    // Text that can't be parsed stores 0.0 rather than keeping the start value 3.0.
    EXPECT_EQ(0.0f, FromText<float>("pear", 3.0f));
    EXPECT_EQ("copy", FromText<String>("copy"));
    // DebugString keeps no text, yet FromString still reports success.
    EXPECT_EQ(eMetaOp_Succeed, [] {
        MetaOpResult r = eMetaOp_Fail;
        FromText<DebugString>("anything", DebugString(), &r);
        return r;
    }());

    MetaOpResult r = eMetaOp_Fail;
    // unsigned long long reports success but keeps its start value 77. short and double below fail
    // and keep theirs.
    EXPECT_EQ(77ull, FromText<unsigned long long>("12", 77ull, &r));
    EXPECT_EQ(eMetaOp_Succeed, r);
    EXPECT_EQ((short)3, FromText<short>("12", (short)3, &r));
    EXPECT_EQ(eMetaOp_Fail, r);
    EXPECT_EQ(2.5, FromText<double>("12", 2.5, &r));
    EXPECT_EQ(eMetaOp_Fail, r);
}

TEST_F(IntrinsicMetaOpsTest, BoolIsTheCharacterOneOrZero)
{
    // The 8 bytes after "ERTM" are the header that the reads skip. The four payload bytes are '1',
    // '0', 'T' and 0x01, and only the character '1' reads back as true.
    AddFile("bools.ertm", std::string("ERTM\0\0\0\0"
                                      "10T\x01",
                                      12));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("bools.ertm", eMetaStream_Read, 0));
    const bool expected[] = {true, false, false, false};
    for (bool e : expected) {
        // Starting at the opposite value means a read that stores nothing fails the check.
        bool b = !e;
        RunOp(b, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        EXPECT_EQ(e, b);
    }
    EXPECT_FALSE(stream.IsBad());

    MetaStream out;
    ASSERT_TRUE(out.Open("data/bools.out", eMetaStream_Write, 0));
    bool t = true, f = false;
    RunOp(t, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    RunOp(f, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    EXPECT_EQ(0, out.mVersionInfo.mSize) << "intrinsics add no class version";
    ASSERT_TRUE(out.Close());
    // substr(8) drops the header, so the two bools are written as the characters '1' and '0'.
    EXPECT_EQ("10", FileBytes("bools.out").substr(8));
}

TEST_F(IntrinsicMetaOpsTest, NumbersStreamLittleEndian)
{
    MetaStream out;
    ASSERT_TRUE(out.Open("data/numbers.out", eMetaStream_Write, 0));
    unsigned short us = 0x0102;
    ZqULong ul(0x03040506u);
    unsigned long long ull = 0x0708090A0B0C0D0Eull;
    double d = 1.0;
    String s = "hi";
    RunOp(us, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    RunOp(ul, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    RunOp(ull, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    RunOp(d, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    RunOp(s, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    ASSERT_TRUE(out.Close());
    // Every value is written little-endian. ZqULong takes 4 bytes, and double 1.0
    // (0x3FF0000000000000) ends in F0 3F. The String is a 4-byte length followed by its bytes with
    // no terminator: 2+4+8+8+6 = 28 bytes.
    const std::string expected("\x02\x01"
                               "\x06\x05\x04\x03"
                               "\x0E\x0D\x0C\x0B\x0A\x09\x08\x07"
                               "\x00\x00\x00\x00\x00\x00\xF0\x3F"
                               "\x02\x00\x00\x00hi",
                               28);
    EXPECT_EQ(expected, FileBytes("numbers.out").substr(8));
}

TEST_F(IntrinsicMetaOpsTest, EquivalenceIsByBitPattern)
{
    auto equal = [](auto a, auto b) {
        // mbEqual starts false, so only a handler that sets it can make a pair equal.
        Meta::EquivalenceInfo info = {false, &b};
        RunOp(a, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info);
        return info.mbEqual;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // +0.0 and -0.0 differ in the sign bit and compare unequal. A NaN compares equal to the same
    // NaN because the bits match.
    EXPECT_FALSE(equal(0.0f, -0.0f));
    EXPECT_TRUE(equal(nan, nan));
    EXPECT_TRUE(equal(1.5, 1.5));
    EXPECT_FALSE(equal((short)1, (short)2));
    EXPECT_TRUE(equal(ZqULong(7), ZqULong(7)));
    EXPECT_TRUE(equal(7u, 7u));  // through the default's byte comparison
    EXPECT_FALSE(equal(7ull, 8ull));
    EXPECT_TRUE(equal(String("abc"), String("abc")));
    EXPECT_FALSE(equal(String("abc"), String("abcd")));
}

// Golden values from Python's zlib.crc32: b"abc" 0x352441C2, b"abcabcd" 0xE7C529EE.
TEST_F(IntrinsicMetaOpsTest, ObjectStateContinuesTheDigest)
{
    String abc = "abc";
    // The digest starts at 0, and each later call continues from the mState the previous one left.
    Meta::ObjectStateInfo info = {0, false};
    RunOp(abc, eMetaOpObjectState, Meta::MetaOperation_ObjectState, &info);
    EXPECT_EQ(0x352441C2u, info.mState);

    String empty;
    // An empty string adds no bytes, so the digest is unchanged.
    RunOp(empty, eMetaOpObjectState, Meta::MetaOperation_ObjectState, &info);
    EXPECT_EQ(0x352441C2u, info.mState);

    // An unsigned int has no handler and no members: it adds nothing.
    unsigned int u = 12345;
    RunOp(u, eMetaOpObjectState, Meta::MetaOperation_ObjectState, &info);
    EXPECT_EQ(0x352441C2u, info.mState);

    // 'a','b','c' then the int 0x64636261 ("abcd" little-endian) digests as "abcabcd".
    int word = 0x64636261;
    RunOp(word, eMetaOpObjectState, Meta::MetaOperation_ObjectState, &info);
    EXPECT_EQ(0xE7C529EEu, info.mState);
}

TEST_F(IntrinsicMetaOpsTest, ComparisonUsesTheClassOrdering)
{
    auto compare = [](auto a, auto b) {
        // All three flags start true, so the handler has to clear the ones that don't hold. With a
        // NaN operand none holds, which gives the empty string.
        Meta::ComparisonInfo info = {true, true, true, &b};
        RunOp(a, eMetaOpComparison, Meta::MetaOperation_Comparison, &info);
        return std::string(info.mbLess ? "<" : "") + (info.mbEqual ? "=" : "") + (info.mbGreater ? ">" : "");
    };
    // (char)-1 orders below 1, so char is compared as signed.
    EXPECT_EQ("<", compare((char)-1, (char)1));
    EXPECT_EQ(">", compare((unsigned char)200, (unsigned char)100));
    EXPECT_EQ("<", compare((short)-300, (short)2));
    EXPECT_EQ("=", compare(5, 5));
    EXPECT_EQ("<", compare(ZqLong(-1), ZqLong(1)));
    EXPECT_EQ(">", compare(ZqULong(0xFFFFFFFFu), ZqULong(1)));
    EXPECT_EQ(">", compare(2.5f, 1.0f));
    EXPECT_EQ("", compare(1.0f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ("<", compare(1.0, 2.0));
}

TEST_F(IntrinsicMetaOpsTest, ArithmeticWrapsInTheClassWidth)
{
    auto apply = [](auto a, auto b, int op, auto start) {
        auto result = start;
        // The op code 0 adds and 1 subtracts, and the result is stored through the third pointer
        // in the width of the operands. For example, 250 + 10 in unsigned char is 260 - 256 = 4,
        // and INT_MAX + 1 wraps to INT_MIN.
        Meta::ArithmeticInfo info = {op, &b, &result};
        EXPECT_EQ(eMetaOp_Succeed, RunOp(a, eMetaOpArithmetic, Meta::MetaOperation_Arithmetic, &info));
        return result;
    };
    EXPECT_EQ(4, apply((unsigned char)250, (unsigned char)10, 0, (unsigned char)0));
    EXPECT_EQ(INT_MIN, apply(INT_MAX, 1, 0, 0));
    EXPECT_EQ(-1, apply((short)1, (short)2, 1, (short)0));
    EXPECT_EQ(0xFFFFFFFFu, (uint32_t)apply(ZqULong(0), ZqULong(1), 1, ZqULong(0)));
    EXPECT_EQ(0.75f, apply(1.0f, 0.25f, 1, 0.0f));
    EXPECT_EQ(3.0, apply(1.0, 2.0, 0, 0.0));
    // An unknown op code still reports success, but result keeps its start value 99.
    EXPECT_EQ(99, apply(1, 2, 7, 99)) << "other operations store nothing";
}

TEST_F(IntrinsicMetaOpsTest, ConvertFromAcceptsItsSourcesOnly)
{
    auto convert = [](auto& to, auto from) {
        // The info carries the source value and the class description of its type, which the
        // target uses to decide whether it accepts the source.
        Meta::ConvertFromInfo info = {&from, ClassOf<decltype(from)>()};
        return RunOp(to, eMetaOpConvertFrom, Meta::MetaOperation_ConvertFrom, &info);
    };
    ZqULong ul(5);
    // ZqULong accepts an int, and -1 becomes 0xFFFFFFFF. A float is refused and the value stays as
    // it was.
    EXPECT_EQ(eMetaOp_Succeed, convert(ul, -1));
    EXPECT_EQ(0xFFFFFFFFu, (uint32_t)ul);
    EXPECT_EQ(eMetaOp_Fail, convert(ul, 2.0f));
    EXPECT_EQ(0xFFFFFFFFu, (uint32_t)ul);

    int i = 5;
    // int accepts an unsigned int and takes its bit pattern (0x80000000 becomes INT_MIN). It also
    // accepts Flags, but refuses a float.
    EXPECT_EQ(eMetaOp_Succeed, convert(i, 0x80000000u));
    EXPECT_EQ(INT_MIN, i);
    EXPECT_EQ(eMetaOp_Fail, convert(i, 3.0f));
    EXPECT_EQ(INT_MIN, i);
    EXPECT_EQ(eMetaOp_Succeed, convert(i, Flags(0x21)));
    EXPECT_EQ(0x21, i);

    String s = "kept";
    // String accepts neither another String nor an int, and the value stays "kept".
    EXPECT_EQ(eMetaOp_Fail, convert(s, String("other")));
    EXPECT_EQ(eMetaOp_Fail, convert(s, 4));
    EXPECT_EQ("kept", s);
}

TEST_F(IntrinsicMetaOpsTest, InterpolateMovesTowardTheOther)
{
    auto lerp = [](auto value, auto other, float t) {
        Meta::InterpolateInfo info = {t, &other};
        // With a null default handler, only the class's own interpolation can change the value.
        // The result is value + (other - value) * t.
        RunOp(value, eMetaOpInterpolate, nullptr, &info);
        return value;
    };
    EXPECT_EQ(5, lerp(0, 10, 0.55f));                              // 5.5 truncated
    EXPECT_EQ(-5, lerp(0, -10, 0.55f));                            // toward zero
    // With a signed difference, 10 + (0 - 10) * 0.5 gives 5 instead of wrapping.
    EXPECT_EQ(5u, (uint32_t)lerp(ZqULong(10), ZqULong(0), 0.5f));  // the difference is signed
    EXPECT_EQ(2.5f, lerp(2.0f, 3.0f, 0.5f));
    // bool, and String below, take the other value when t is at least 0.5 (0.49 keeps it). For
    // example, "a" toward "b" gives "b" at 0.5 and "a" at 0.25.
    EXPECT_TRUE(lerp(false, true, 0.5f));
    EXPECT_FALSE(lerp(false, true, 0.49f));
    EXPECT_EQ("b", lerp(String("a"), String("b"), 0.5f));
    EXPECT_EQ("a", lerp(String("a"), String("b"), 0.25f));
    // Each component is interpolated on its own: y = 2 + (0 - 2) * 0.25 = 1.5 and z = -4 + 8 *
    // 0.25 = -2.
    const Vector3 v = lerp(Vector3(0.0f, 2.0f, -4.0f), Vector3(1.0f, 0.0f, 4.0f), 0.25f);
    EXPECT_EQ(0.25f, v.x);
    EXPECT_EQ(1.5f, v.y);
    EXPECT_EQ(-2.0f, v.z);
    // Halfway between no turn and a half turn about z is a quarter turn about z.
    const Quaternion q = lerp(Quaternion(), Quaternion(0.0f, 0.0f, 1.0f, 0.0f), 0.5f);
    EXPECT_NEAR(0.0f, q.x, 1e-6f);
    EXPECT_NEAR(0.0f, q.y, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), q.z, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), q.w, 1e-6f);
}

}  // namespace
