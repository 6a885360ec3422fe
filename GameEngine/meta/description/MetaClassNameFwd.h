#pragma once
// The name trait of described types, declared for headers that must stay light: such a header
// declares its type's name with ZQ_META_CLASS_NAME_EXTERN and its .cpp file gives the text with
// ZQ_META_CLASS_NAME_DEFINE (meta/description/MetaClassNames.h).

class MetaTypeNameBuilder;

template <class T>
struct MetaClassName;  // undefined: every described type names itself

#define ZQ_META_CLASS_NAME_EXTERN(Type)                                                                                \
    template <>                                                                                                        \
    struct MetaClassName<Type> {                                                                                       \
        static void Append(MetaTypeNameBuilder& builder);                                                              \
    }
