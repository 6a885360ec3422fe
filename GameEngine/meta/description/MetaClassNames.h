#pragma once
// Class names as files know them.
//
// A described class is identified in every stream and property set by the CRC-64 of its
// internal type name: the name the original 32-bit build's demangler printed, with "class ",
// "struct ", "std::" and spaces removed. Neither typeid nor the host's demangler gives that name
// here (long is 64-bit, libstdc++ adds __cxx11::), so every described type states its name
// through MetaClassName<T>, written in the demangled form ("Map<String, float, std::less<String> >").
//
//   template <> struct MetaClassName<Vector3> { static void Append(MetaTypeNameBuilder& b) { b.Add("Vector3"); } };
//   ZQ_META_CLASS_NAME(Vector3)                     // the same, for a class named by its spelling
//   template <class T> struct MetaClassName<DCArray<T>> {
//       static void Append(MetaTypeNameBuilder& b) { b.Begin("DCArray"); b.Arg<T>(); b.End(); }
//   };
//
// A type with no MetaClassName does not compile as a described type.

#include "meta/description/MetaClassNameFwd.h"

#include <bits/stl_function.h>  // std::less alone; <functional> is five times the size
#include <cstdint>
#include <type_traits>

// Integers the original declared long / unsigned long: 32-bit in memory and in files, named
// "long" and "unsigned long". (The host's long is 64-bit and is never a described type of its own.)
template <class Base, int Tag>
class ZqFixedLong {
public:
    constexpr ZqFixedLong() : mValue(0) {}
    constexpr ZqFixedLong(Base value) : mValue(value) {}
    constexpr operator Base() const { return mValue; }
    ZqFixedLong& operator=(Base value)
    {
        mValue = value;
        return *this;
    }
    ZqFixedLong& operator+=(Base value)
    {
        mValue += value;
        return *this;
    }
    ZqFixedLong& operator-=(Base value)
    {
        mValue -= value;
        return *this;
    }
    ZqFixedLong& operator|=(Base value)
    {
        mValue |= value;
        return *this;
    }
    ZqFixedLong& operator&=(Base value)
    {
        mValue &= value;
        return *this;
    }
    ZqFixedLong& operator++()
    {
        ++mValue;
        return *this;
    }
    ZqFixedLong& operator--()
    {
        --mValue;
        return *this;
    }

    Base mValue;
};
typedef ZqFixedLong<int32_t, 0> ZqLong;
typedef ZqFixedLong<uint32_t, 1> ZqULong;
static_assert(sizeof(ZqLong) == 4 && sizeof(ZqULong) == 4);
static_assert(std::is_trivially_copyable_v<ZqLong> && std::is_standard_layout_v<ZqULong>);

// Collects a type name in its demangled form. Template arguments are separated by ", " and a
// '>' that follows another '>' gets a space before it, as the demangler wrote them; both
// disappear in the internal name but keep the stored readable name faithful.
class MetaTypeNameBuilder {
public:
    MetaTypeNameBuilder();
    ~MetaTypeNameBuilder();
    MetaTypeNameBuilder(const MetaTypeNameBuilder&) = delete;
    MetaTypeNameBuilder& operator=(const MetaTypeNameBuilder&) = delete;

    void Add(const char* text);
    void AddInt(long long value);
    // Template argument lists: Begin("Map"), Arg<K>(), Arg<V>(), ..., End(). A nested template
    // is an argument of its own, Arg<std::less<K>>(), whose name does its own Begin and End.
    void Begin(const char* templateName);
    template <class T>
    void Arg();
    void ArgText(const char* text);  // a non-type argument or an already spelled type
    void ArgInt(long long value);
    void ArgBool(bool value);
    void End();

    const char* GetText() const { return mpText; }
    int GetLength() const { return mLength; }

private:
    void NextArg();
    void Reserve(int extra);

    char* mpText;
    int mLength;
    int mCapacity;
    int mDepth;
    bool mbFirstArg[16];
    char mInline[256];
};

template <class T>
void MetaTypeNameBuilder::Arg()
{
    NextArg();
    MetaClassName<T>::Append(*this);
}

// The name of T in its demangled form, built into `builder`.
template <class T>
inline const char* MetaGetTypeName(MetaTypeNameBuilder& builder)
{
    MetaClassName<T>::Append(builder);
    return builder.GetText();
}

#define ZQ_META_CLASS_NAME_AS(Type, Text)                                                                              \
    template <>                                                                                                        \
    struct MetaClassName<Type> {                                                                                       \
        static void Append(MetaTypeNameBuilder& builder) { builder.Add(Text); }                                        \
    }
#define ZQ_META_CLASS_NAME(Type) ZQ_META_CLASS_NAME_AS(Type, #Type)

// The body of a name declared with ZQ_META_CLASS_NAME_EXTERN (meta/description/MetaClassNameFwd.h), in the
// type's .cpp file.
#define ZQ_META_CLASS_NAME_DEFINE(Type, Text)                                                                          \
    void MetaClassName<Type>::Append(MetaTypeNameBuilder& builder) { builder.Add(Text); }

// The intrinsic types, with the widths of the original build.
ZQ_META_CLASS_NAME_AS(bool, "bool");
ZQ_META_CLASS_NAME_AS(char, "char");
ZQ_META_CLASS_NAME_AS(signed char, "signed char");
ZQ_META_CLASS_NAME_AS(unsigned char, "unsigned char");
ZQ_META_CLASS_NAME_AS(short, "short");
ZQ_META_CLASS_NAME_AS(unsigned short, "unsigned short");
ZQ_META_CLASS_NAME_AS(int, "int");
ZQ_META_CLASS_NAME_AS(unsigned int, "unsigned int");
ZQ_META_CLASS_NAME_AS(ZqLong, "long");
ZQ_META_CLASS_NAME_AS(ZqULong, "unsigned long");
ZQ_META_CLASS_NAME_AS(long long, "long long");
ZQ_META_CLASS_NAME_AS(unsigned long long, "unsigned long long");
ZQ_META_CLASS_NAME_AS(float, "float");
ZQ_META_CLASS_NAME_AS(double, "double");
// The host's long is 64-bit (int64_t and uint64_t are long here): it is named, and described,
// as the 64-bit type the original knew, long long.
ZQ_META_CLASS_NAME_AS(long, "long long");
ZQ_META_CLASS_NAME_AS(unsigned long, "unsigned long long");

// The comparator of the engine's maps and sets.
template <class T>
struct MetaClassName<std::less<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("std::less");
        builder.template Arg<T>();
        builder.End();
    }
};
