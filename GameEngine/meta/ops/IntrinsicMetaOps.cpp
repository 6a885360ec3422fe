/*
 * Installs the engine's own handlers for the built-in value types (bool, the integer widths,
 * float, double, String, DebugString, Vector3, Quaternion) into each type's class description,
 * with one installer function per operation. Install fills one static record per type and
 * operation id and hands it to the class, which finds it by id when PerformMetaOperation runs.
 * Every handler reads its argument record from pUserData: a MetaStream for Serialize, a String for
 * ToString and FromString, and a Meta info struct for the rest. Numbers are read and written
 * through LoadNumber and StoreNumber, which copy exactly the storage width that Number picks.
 */
#include "meta/ops/IntrinsicMetaOps.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/CoreValueTypesMeta.h"
#include "core/text/CRC32.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

namespace {

// One static handler record per class and operation: a record is linked into
// one class's list, never copied.
template <class T, int Id>
MetaOperationDescription sRecord;

// Sets the id and function before linking, so the class never sees a half-filled record; the
// template arguments pick both the record and the class that receives it.
template <class T, int Id>
void Install(MetaOperation handler)
{
    MetaOperationDescription& record = sRecord<T, Id>;
    record.mId = Id;
    record.mpOpFn = handler;
    MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallSpecializedMetaOperation(&record);
}

// Reinterprets the untyped object pointer as T, so the caller must pass an object whose class
// really is T.
template <class T>
T& Value(void* pObj)
{
    return *static_cast<T*>(pObj);
}

template <class T>
const T& Value(const void* pObj)
{
    return *static_cast<const T*>(pObj);
}

// The number types by their storage: int-likes ZqLong and ZqULong hold one 32-bit word.
template <class T>
struct Number {
    typedef T Type;
};
template <>
struct Number<ZqLong> {
    typedef int32_t Type;
};
template <>
struct Number<ZqULong> {
    typedef uint32_t Type;
};

// memcpy reads the value without needing an address aligned for the type, and for ZqLong and
// ZqULong it reads only their 32-bit word, whatever sizeof the class itself is.
template <class T>
typename Number<T>::Type LoadNumber(const void* pObj)
{
    typename Number<T>::Type v;
    memcpy(&v, pObj, sizeof(v));
    return v;
}

// Writes exactly sizeof(Number<T>::Type) bytes, so callers convert into that type first.
template <class T>
void StoreNumber(void* pObj, typename Number<T>::Type v)
{
    memcpy(pObj, &v, sizeof(v));
}

// --- Serialize ---------------------------------------------------------------------------

template <class T>
MetaOpResult SerializeNumber(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Streams the object's in-memory bytes as they are, in both directions; the assert limits this
    // to 1, 2, 4 or 8 byte types, the widths registered below.
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    static_cast<MetaStream*>(pUserData)->serialize_bytes(static_cast<char*>(pObj), (int)sizeof(T));
    return eMetaOp_Succeed;
}

// Streams one character, '1' or '0', not the bool's storage byte. On read, serialize_int8 replaces
// c with the stored byte, and only '1' yields true; '0' or any other byte yields false.
MetaOpResult SerializeBool(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    int8_t c = Value<bool>(pObj) ? '1' : '0';
    stream->serialize_int8(c);
    if (stream->IsRead())
        Value<bool>(pObj) = c == '1';
    return eMetaOp_Succeed;
}

// The stream's own String routine handles both reading and writing, so this handler has nothing to
// choose.
MetaOpResult SerializeString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    static_cast<MetaStream*>(pUserData)->serialize_String(Value<String>(pObj));
    return eMetaOp_Succeed;
}

// --- ToString ------------------------------------------------------------------------------

template <class T>
MetaOpResult ToStringNumber(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // 64 bytes holds every float in "%f" form and any 64-bit decimal. Examples: float 1.5 gives
    // "1.500000", unsigned char 200 gives "200", and an unsigned int holding 4294967295 gives
    // "-1".
    char text[64];
    auto v = LoadNumber<T>(pObj);
    if constexpr (std::is_floating_point_v<decltype(v)>)
        snprintf(text, sizeof(text), "%f", (double)v);
    else if constexpr (sizeof(v) == 8)
        snprintf(text, sizeof(text), "%llu", (unsigned long long)v);
    else
        snprintf(text, sizeof(text), "%d", (int)(int32_t)v);  // 32-bit values print signed
    *static_cast<String*>(pUserData) = text;
    return eMetaOp_Succeed;
}

// The capitalised spellings "True" and "False" are both accepted back by FromStringBool.
MetaOpResult ToStringBool(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = Value<bool>(pObj) ? "True" : "False";
    return eMetaOp_Succeed;
}

MetaOpResult ToStringString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = Value<String>(pObj);
    return eMetaOp_Succeed;
}

MetaOpResult ToStringDebugString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = Value<DebugString>(pObj).c_str();
    return eMetaOp_Succeed;
}

// --- FromString ----------------------------------------------------------------------------

// atoi as a 32-bit long knew it: out-of-range numbers stop at the limits.
int32_t ParseInt(const String& text)
{
    // strtoll reads base 10 and accepts leading whitespace and a sign; text with no leading digits
    // gives 0. Examples: "3000000000" gives INT32_MAX, "-3000000000" gives INT32_MIN, and "42abc"
    // gives 42. strtoll's own overflow results also fall into these clamps.
    long long v = strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// strtoul of a 32-bit unsigned long: a minus negates modulo 2^32, too large a
// magnitude gives the maximum.
uint32_t ParseUnsignedLong(const String& text)
{
    // Skips the whitespace that isspace accepts in the C locale: the space, and tab through
    // carriage return.
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    // At most one sign is allowed. It is consumed here, so strtoull only ever sees a digit first.
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    // With no digit after the optional sign there is no number: " -x" and "abc" both give 0.
    if (*p < '0' || *p > '9')
        return 0;
    // errno is cleared so that an ERANGE below can only come from this call.
    errno = 0;
    unsigned long long magnitude = strtoull(p, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    // Examples: "-1" gives 0 - 1 = 4294967295, "+7" gives 7, and "5000000000" gives 4294967295
    // through the limit above.
    return negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
}

MetaOpResult FromStringBool(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    const String& text = *static_cast<const String*>(pUserData);
    // Only exact whole-string matches count: " true", "yes" and "TRUE " all give false. Any text
    // that is not listed sets the bool to false; it does not leave the bool unchanged.
    static const char* const kTrue[] = {"true", "1", "True", "TRUE", "t", "T"};
    bool value = false;
    for (const char* t : kTrue)
        if (text == t)
            value = true;
    Value<bool>(pObj) = value;
    return eMetaOp_Succeed;
}

// For unsigned int, the clamped int32 is converted to unsigned. "-1" stores 4294967295, and
// "3000000000" stores 2147483647 because ParseInt stops at INT32_MAX.
template <class T>
MetaOpResult FromStringInt(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    StoreNumber<T>(pObj, (typename Number<T>::Type)ParseInt(*static_cast<const String*>(pUserData)));
    return eMetaOp_Succeed;
}

// ZqULong parses through ParseUnsignedLong, so unlike unsigned int it reaches the full 32-bit
// unsigned range.
MetaOpResult FromStringULong(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    StoreNumber<ZqULong>(pObj, ParseUnsignedLong(*static_cast<const String*>(pUserData)));
    return eMetaOp_Succeed;
}

MetaOpResult FromStringFloat(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // atof gives 0 for text without a number, and the double result is narrowed to float.
    Value<float>(pObj) = (float)atof(static_cast<const String*>(pUserData)->c_str());
    return eMetaOp_Succeed;
}

MetaOpResult FromStringString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Value<String>(pObj) = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult FromStringDebugString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                   void* pUserData)
{
    Value<DebugString>(pObj) = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 64-bit values are not read from text; the value keeps what it held.
MetaOpResult FromStringIgnored(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

// --- Equivalence -------------------------------------------------------------------------------

// Bit patterns: float 0.0 and -0.0 differ, identical NaNs are equal.
template <class T>
MetaOpResult EquivalenceBits(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // A null mpOther gives mbEqual false rather than a failure. The comparison covers exactly
    // sizeof(T) bytes of each object.
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    info->mbEqual = info->mpOther && memcmp(pObj, info->mpOther, sizeof(T)) == 0;
    return eMetaOp_Succeed;
}

MetaOpResult EquivalenceString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    // Compares the text through String's operator==, not the bytes of the String objects.
    info->mbEqual = info->mpOther && Value<String>(pObj) == Value<String>(info->mpOther);
    return eMetaOp_Succeed;
}

// --- ObjectState ----------------------------------------------------------------------------------

template <class T>
MetaOpResult ObjectStateBytes(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Folds the value's raw bytes into the running CRC, so the result depends on every value
    // visited before it and on the order of visits.
    Meta::ObjectStateInfo* info = static_cast<Meta::ObjectStateInfo*>(pUserData);
    info->mState = CRC32(info->mState, pObj, sizeof(T));
    return eMetaOp_Succeed;
}

MetaOpResult ObjectStateString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::ObjectStateInfo* info = static_cast<Meta::ObjectStateInfo*>(pUserData);
    const String& text = Value<String>(pObj);
    // An empty string adds no bytes and leaves mState as it was. Otherwise only the characters are
    // hashed, not the String object.
    if (!text.empty())
        info->mState = CRC32(info->mState, text.data(), (uint32_t)text.size());
    return eMetaOp_Succeed;
}

// --- ConvertFrom -------------------------------------------------------------------------------------

bool IsClass(const MetaClassDescription* c, const MetaClassDescription* wanted) { return c && wanted && c == wanted; }

MetaOpResult ConvertFromULong(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::ConvertFromInfo* info = static_cast<Meta::ConvertFromInfo*>(pUserData);
    // ZqULong accepts only an int source. The 4 bytes are copied unchanged, so int -1 becomes
    // 4294967295.
    if (!info->mpFrom ||
        !IsClass(info->mpFromObjDescription, MetaClassDescription_Typed<int>::GetMetaClassDescription()))
        return eMetaOp_Fail;
    memcpy(pObj, info->mpFrom, 4);
    return eMetaOp_Succeed;
}

MetaOpResult ConvertFromInt(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::ConvertFromInfo* info = static_cast<Meta::ConvertFromInfo*>(pUserData);
    const MetaClassDescription* from = info->mpFromObjDescription;
    // int accepts an unsigned int or Flags source and copies the source's first 4 bytes as they
    // are, so unsigned 4294967295 becomes -1. Any other source class, or a null source, fails.
    const bool accepted = from && (from == MetaClassDescription_Typed<unsigned int>::GetMetaClassDescription() ||
                                   from == MetaClassDescription_Typed<Flags>::GetMetaClassDescription());
    if (!info->mpFrom || !accepted)
        return eMetaOp_Fail;
    memcpy(pObj, info->mpFrom, 4);
    return eMetaOp_Succeed;
}

// Installed for String, so String never reaches a default ConvertFrom: every conversion into a
// String fails.
MetaOpResult ConvertFromRefused(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

// --- Comparison and Arithmetic -------------------------------------------------------------------------

template <class T>
MetaOpResult CompareNumber(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // A null mpOther fails and leaves the flags as they were. Values compare in the width Number
    // gives T. With a NaN all three flags end false. char is registered with the signed char
    // instance, so chars always compare as signed.
    Meta::ComparisonInfo* info = static_cast<Meta::ComparisonInfo*>(pUserData);
    if (!info->mpOther)
        return eMetaOp_Fail;
    auto a = LoadNumber<T>(pObj);
    auto b = LoadNumber<T>(info->mpOther);
    info->mbEqual = a == b;
    info->mbLess = a < b;
    info->mbGreater = a > b;
    return eMetaOp_Succeed;
}

template <class T>
MetaOpResult ArithmeticNumber(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Needs both operands and a result address. The result may be one of the operands, since both
    // are loaded before anything is stored. Any operation other than add or subtract succeeds
    // without writing mpResult.
    Meta::ArithmeticInfo* info = static_cast<Meta::ArithmeticInfo*>(pUserData);
    if (!info->mpOther || !info->mpResult)
        return eMetaOp_Fail;
    typedef typename Number<T>::Type V;
    V a = LoadNumber<T>(pObj);
    V b = LoadNumber<T>(info->mpOther);
    V r;
    if constexpr (std::is_floating_point_v<V>) {
        if (info->mOperation == Meta::eArithmetic_Add)
            r = a + b;
        else if (info->mOperation == Meta::eArithmetic_Subtract)
            r = a - b;
        else
            return eMetaOp_Succeed;
    } else {
        // Wrap around in the class's own width, through its unsigned form.
        typedef std::make_unsigned_t<V> U;
        // Example for char (instanced as signed char): 127 + 1 is computed as unsigned 128 and
        // read back as -128. For unsigned short, 0 - 1 gives 65535.
        if (info->mOperation == Meta::eArithmetic_Add)
            r = (V)(U)((U)a + (U)b);
        else if (info->mOperation == Meta::eArithmetic_Subtract)
            r = (V)(U)((U)a - (U)b);
        else
            return eMetaOp_Succeed;
    }
    StoreNumber<T>(info->mpResult, r);
    return eMetaOp_Succeed;
}

// --- Interpolate and MouseWheel ---------------------------------------------------------------------------

MetaOpResult InterpolateBool(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Takes the other value once t reaches 0.5: t = 0.49 keeps the value and t = 0.5 takes the
    // other. A null mpOther leaves the value unchanged and still succeeds.
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    if (info->mpOther && info->mT >= 0.5f)
        Value<bool>(pObj) = Value<bool>(info->mpOther);
    return eMetaOp_Succeed;
}

MetaOpResult InterpolateString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    // Uses the same half-way switch as bool.
    if (info->mpOther && info->mT >= 0.5f)
        Value<String>(pObj) = Value<String>(info->mpOther);
    return eMetaOp_Succeed;
}

// value + (int)((float)(other - value) * t), the difference taken as signed.
template <class T>
MetaOpResult InterpolateInteger(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Unlike bool and String, a null mpOther is a failure here.
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    if (!info->mpOther)
        return eMetaOp_Fail;
    typedef typename Number<T>::Type V;
    // Both values are taken as 32-bit unsigned, so the subtraction wraps instead of overflowing.
    // Example: a = 10, b = 20, t = 0.25 gives difference 10, step 2.5 and delta 2 (the cast
    // truncates toward zero), so the result is 12; a = 20, b = 10 gives delta -2 and result 18.
    // For ZqULong, a = 0 and b = 4294967295 give difference -1, so the value moves down through
    // the wrap.
    const uint32_t a = (uint32_t)LoadNumber<T>(pObj);
    const uint32_t b = (uint32_t)LoadNumber<T>(info->mpOther);
    const int32_t difference = (int32_t)(b - a);
    const float step = (float)difference * info->mT;
    // Out of range steps (t far outside 0..1) stop at the limits instead of being undefined.
    const int32_t delta = step >= 2147483648.0f ? INT32_MAX : step <= -2147483648.0f ? INT32_MIN : (int32_t)step;
    // The delta is added as unsigned and wraps in 32 bits before the value is narrowed to the
    // stored type.
    StoreNumber<T>(pObj, (V)(a + (uint32_t)delta));
    return eMetaOp_Succeed;
}

MetaOpResult InterpolateFloat(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    if (!info->mpOther)
        return eMetaOp_Fail;
    float& v = Value<float>(pObj);
    // A plain lerp with t unclamped: v = 2, other = 4, t = 1.5 gives 5.
    v = v + (Value<float>(info->mpOther) - v) * info->mT;
    return eMetaOp_Succeed;
}

MetaOpResult InterpolateVector3(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    if (!info->mpOther)
        return eMetaOp_Fail;
    Vector3& v = Value<Vector3>(pObj);
    const Vector3& o = Value<Vector3>(info->mpOther);
    // Each component is lerped on its own with the same t, with no clamping.
    v.x = v.x + (o.x - v.x) * info->mT;
    v.y = v.y + (o.y - v.y) * info->mT;
    v.z = v.z + (o.z - v.z) * info->mT;
    return eMetaOp_Succeed;
}

MetaOpResult InterpolateQuaternion(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                   void* pUserData)
{
    Meta::InterpolateInfo* info = static_cast<Meta::InterpolateInfo*>(pUserData);
    if (!info->mpOther)
        return eMetaOp_Fail;
    Quaternion& q = Value<Quaternion>(pObj);
    // The result is built in a separate Quaternion and only then assigned to q.
    Quaternion result;
    q.NLerp(Value<Quaternion>(info->mpOther), info->mT, result);
    q = result;
    return eMetaOp_Succeed;
}

// Reports the operation as handled for int, float and bool while leaving the value unchanged.
MetaOpResult MouseWheelNothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

namespace Meta {

// Each installer fills records for its own operation id only, so the installers don't depend on
// each other's order. Serialize covers every number width plus String, but not DebugString,
// Vector3 or Quaternion.
void MetaSerialize_InitializeIntrinsics()
{
    Install<bool, eMetaOpSerialize>(SerializeBool);
    Install<char, eMetaOpSerialize>(SerializeNumber<char>);
    Install<unsigned char, eMetaOpSerialize>(SerializeNumber<unsigned char>);
    Install<short, eMetaOpSerialize>(SerializeNumber<short>);
    Install<unsigned short, eMetaOpSerialize>(SerializeNumber<unsigned short>);
    Install<int, eMetaOpSerialize>(SerializeNumber<int>);
    Install<unsigned int, eMetaOpSerialize>(SerializeNumber<unsigned int>);
    Install<ZqLong, eMetaOpSerialize>(SerializeNumber<ZqLong>);
    Install<ZqULong, eMetaOpSerialize>(SerializeNumber<ZqULong>);
    Install<unsigned long long, eMetaOpSerialize>(SerializeNumber<unsigned long long>);
    Install<float, eMetaOpSerialize>(SerializeNumber<float>);
    Install<double, eMetaOpSerialize>(SerializeNumber<double>);
    Install<String, eMetaOpSerialize>(SerializeString);
}

void MetaToString_InitializeIntrinsics()
{
    // char, short and double get no ToString handler here.
    Install<bool, eMetaOpToString>(ToStringBool);
    Install<int, eMetaOpToString>(ToStringNumber<int>);
    Install<unsigned int, eMetaOpToString>(ToStringNumber<unsigned int>);
    Install<ZqLong, eMetaOpToString>(ToStringNumber<ZqLong>);
    Install<ZqULong, eMetaOpToString>(ToStringNumber<ZqULong>);
    Install<unsigned char, eMetaOpToString>(ToStringNumber<unsigned char>);
    Install<unsigned short, eMetaOpToString>(ToStringNumber<unsigned short>);
    Install<float, eMetaOpToString>(ToStringNumber<float>);
    Install<unsigned long long, eMetaOpToString>(ToStringNumber<unsigned long long>);
    Install<String, eMetaOpToString>(ToStringString);
    Install<DebugString, eMetaOpToString>(ToStringDebugString);
}

void MetaFromString_InitializeIntrinsics()
{
    // Only these types parse text. unsigned long long gets a no-op handler, so its value survives
    // a FromString.
    Install<bool, eMetaOpFromString>(FromStringBool);
    Install<int, eMetaOpFromString>(FromStringInt<int>);
    Install<unsigned int, eMetaOpFromString>(FromStringInt<unsigned int>);
    Install<ZqULong, eMetaOpFromString>(FromStringULong);
    Install<float, eMetaOpFromString>(FromStringFloat);
    Install<String, eMetaOpFromString>(FromStringString);
    Install<unsigned long long, eMetaOpFromString>(FromStringIgnored);
    Install<DebugString, eMetaOpFromString>(FromStringDebugString);
}

void MetaEquivalence_InitializeIntrinsics()
{
    Install<bool, eMetaOpEquivalence>(EquivalenceBits<bool>);
    Install<char, eMetaOpEquivalence>(EquivalenceBits<char>);
    Install<unsigned char, eMetaOpEquivalence>(EquivalenceBits<unsigned char>);
    Install<short, eMetaOpEquivalence>(EquivalenceBits<short>);
    Install<unsigned short, eMetaOpEquivalence>(EquivalenceBits<unsigned short>);
    Install<int, eMetaOpEquivalence>(EquivalenceBits<int>);
    Install<ZqLong, eMetaOpEquivalence>(EquivalenceBits<ZqLong>);
    Install<ZqULong, eMetaOpEquivalence>(EquivalenceBits<ZqULong>);
    Install<float, eMetaOpEquivalence>(EquivalenceBits<float>);
    Install<double, eMetaOpEquivalence>(EquivalenceBits<double>);
    Install<String, eMetaOpEquivalence>(EquivalenceString);
}

void MetaObjectState_InitializeIntrinsics()
{
    Install<bool, eMetaOpObjectState>(ObjectStateBytes<bool>);
    Install<char, eMetaOpObjectState>(ObjectStateBytes<char>);
    Install<unsigned char, eMetaOpObjectState>(ObjectStateBytes<unsigned char>);
    Install<short, eMetaOpObjectState>(ObjectStateBytes<short>);
    Install<unsigned short, eMetaOpObjectState>(ObjectStateBytes<unsigned short>);
    Install<int, eMetaOpObjectState>(ObjectStateBytes<int>);
    Install<ZqLong, eMetaOpObjectState>(ObjectStateBytes<ZqLong>);
    Install<ZqULong, eMetaOpObjectState>(ObjectStateBytes<ZqULong>);
    Install<float, eMetaOpObjectState>(ObjectStateBytes<float>);
    Install<unsigned long long, eMetaOpObjectState>(ObjectStateBytes<unsigned long long>);
    Install<double, eMetaOpObjectState>(ObjectStateBytes<double>);
    Install<String, eMetaOpObjectState>(ObjectStateString);
}

// Only three classes get ConvertFrom handlers here. Other conversions go through whatever default
// the caller passes, such as Meta::MetaOperation_ConvertFrom.
void MetaConvertFrom_InitializeIntrinsics()
{
    Install<ZqULong, eMetaOpConvertFrom>(ConvertFromULong);
    Install<int, eMetaOpConvertFrom>(ConvertFromInt);
    Install<String, eMetaOpConvertFrom>(ConvertFromRefused);
}

// Each integer class is paired with the instance of its own width and signedness, with char using
// signed char. unsigned int gets no comparison handler here.
void MetaComparison_InitializeIntrinsics()
{
    Install<char, eMetaOpComparison>(CompareNumber<signed char>);
    Install<short, eMetaOpComparison>(CompareNumber<short>);
    Install<int, eMetaOpComparison>(CompareNumber<int>);
    Install<ZqLong, eMetaOpComparison>(CompareNumber<ZqLong>);
    Install<unsigned char, eMetaOpComparison>(CompareNumber<unsigned char>);
    Install<unsigned short, eMetaOpComparison>(CompareNumber<unsigned short>);
    Install<ZqULong, eMetaOpComparison>(CompareNumber<ZqULong>);
    Install<float, eMetaOpComparison>(CompareNumber<float>);
    Install<double, eMetaOpComparison>(CompareNumber<double>);
}

void MetaArithmetic_InitializeIntrinsics()
{
    // Uses the same pairing as Comparison, so char arithmetic wraps as signed 8-bit.
    Install<char, eMetaOpArithmetic>(ArithmeticNumber<signed char>);
    Install<short, eMetaOpArithmetic>(ArithmeticNumber<short>);
    Install<int, eMetaOpArithmetic>(ArithmeticNumber<int>);
    Install<ZqLong, eMetaOpArithmetic>(ArithmeticNumber<ZqLong>);
    Install<unsigned char, eMetaOpArithmetic>(ArithmeticNumber<unsigned char>);
    Install<unsigned short, eMetaOpArithmetic>(ArithmeticNumber<unsigned short>);
    Install<ZqULong, eMetaOpArithmetic>(ArithmeticNumber<ZqULong>);
    Install<float, eMetaOpArithmetic>(ArithmeticNumber<float>);
    Install<double, eMetaOpArithmetic>(ArithmeticNumber<double>);
}

// Only int and ZqULong interpolate as integers; the other integer widths get no handler.
void MetaInterpolate_InitializeIntrinsics()
{
    Install<bool, eMetaOpInterpolate>(InterpolateBool);
    Install<int, eMetaOpInterpolate>(InterpolateInteger<int>);
    Install<ZqULong, eMetaOpInterpolate>(InterpolateInteger<ZqULong>);
    Install<float, eMetaOpInterpolate>(InterpolateFloat);
    Install<String, eMetaOpInterpolate>(InterpolateString);
    Install<Vector3, eMetaOpInterpolate>(InterpolateVector3);
    Install<Quaternion, eMetaOpInterpolate>(InterpolateQuaternion);
}

void MetaMouseWheel_InitializeIntrinsics()
{
    Install<int, eMetaOpMouseWheel>(MouseWheelNothing);
    Install<float, eMetaOpMouseWheel>(MouseWheelNothing);
    Install<bool, eMetaOpMouseWheel>(MouseWheelNothing);
}

// Runs the installers in the header's order.
void InitializeIntrinsics()
{
    MetaSerialize_InitializeIntrinsics();
    MetaToString_InitializeIntrinsics();
    MetaFromString_InitializeIntrinsics();
    MetaEquivalence_InitializeIntrinsics();
    MetaObjectState_InitializeIntrinsics();
    MetaConvertFrom_InitializeIntrinsics();
    MetaComparison_InitializeIntrinsics();
    MetaArithmetic_InitializeIntrinsics();
    MetaInterpolate_InitializeIntrinsics();
    MetaMouseWheel_InitializeIntrinsics();
}

}  // namespace Meta
