#pragma once
// Class descriptions of the core value types: Symbol, DebugString, Vector2, Vector3, Quaternion,
// Color, Transform, Polar, Flags, BoundingBox, Sphere and TRange.
//
// The types themselves know nothing of reflection, so their names and builders live here. Any
// unit that asks for the description of one of these types must include this header (without it
// the type has no MetaClassName and does not compile as a described type).
//
// Stream forms (little-endian):
//   Symbol      8-byte name hash, then a debug string: 12 bytes as written (the debug string is
//               an empty string, a 4-byte zero length); 8 bytes in files without debug strings
//   DebugString written as an empty string; read (and dropped) only where the file has them
//   Vector3     x, y, z floats, no length block (12 bytes)
//   Quaternion  x, y, z, w floats, no length block (16 bytes)
//   Vector2, Color, Polar, Transform, Flags, BoundingBox, Sphere: member by member
//   TRange<T>   min, max, no length block

#include "core/Flags.h"
#include "core/math/BoundingBox.h"
#include "core/math/Color.h"
#include "core/math/Polar.h"
#include "core/math/Quaternion.h"
#include "core/math/Sphere.h"
#include "core/math/TRange.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "core/text/DebugString.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_META_CLASS_NAME(Symbol);
ZQ_META_CLASS_NAME(DebugString);
ZQ_META_CLASS_NAME(Vector2);
ZQ_META_CLASS_NAME(Vector3);
ZQ_META_CLASS_NAME(Quaternion);
ZQ_META_CLASS_NAME(Color);
ZQ_META_CLASS_NAME(Transform);
ZQ_META_CLASS_NAME(Polar);
ZQ_META_CLASS_NAME(Flags);
ZQ_META_CLASS_NAME(BoundingBox);
ZQ_META_CLASS_NAME(Sphere);

#define ZQ_CORE_VALUE_DESCRIBER(Type)                                                                                  \
    template <>                                                                                                        \
    struct MetaClassDescriber<Type> {                                                                                  \
        static void Describe(MetaClassDescription* pDesc);                                                             \
    }

ZQ_CORE_VALUE_DESCRIBER(Symbol);
ZQ_CORE_VALUE_DESCRIBER(DebugString);
ZQ_CORE_VALUE_DESCRIBER(Vector2);
ZQ_CORE_VALUE_DESCRIBER(Vector3);
ZQ_CORE_VALUE_DESCRIBER(Quaternion);
ZQ_CORE_VALUE_DESCRIBER(Color);
ZQ_CORE_VALUE_DESCRIBER(Transform);
ZQ_CORE_VALUE_DESCRIBER(Polar);
ZQ_CORE_VALUE_DESCRIBER(Flags);
ZQ_CORE_VALUE_DESCRIBER(BoundingBox);
ZQ_CORE_VALUE_DESCRIBER(Sphere);

#undef ZQ_CORE_VALUE_DESCRIBER

template <class T>
struct MetaClassName<TRange<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("TRange");
        builder.template Arg<T>();
        builder.End();
    }
};

template <class T>
struct MetaClassDescriber<TRange<T>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sMin, sMax;
        pDesc->mClassFlags |= kMetaClass_NoBlocking;
        ZQ_META_MEMBER(pDesc, sMin, TRange<T>, min, 0);
        ZQ_META_MEMBER(pDesc, sMax, TRange<T>, max, 0);
    }
};
