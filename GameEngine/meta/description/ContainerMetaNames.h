#pragma once
// Names of the container templates, which every container header carries, and the declarations
// of their describers, which meta/ops/ContainerMetaOps.h defines.
//
// A unit that asks for a container's description must include meta/ops/ContainerMetaOps.h. The
// describers are declared here, without a body, so a unit that forgets fails to compile instead
// of building a description with no members and operations of its own.

#include "meta/description/MetaClassNames.h"

class ContainerInterface;
template <class T>
class DCArray;
template <class T>
class DArray;
template <class T, int N>
class SArray;
template <class K, class V, class Cmp>
class Map;
template <class T, class Cmp>
class Set;
template <class T>
class List;

template <class T>
concept MetaNamedType = requires(MetaTypeNameBuilder& b)
{
    MetaClassName<T>::Append(b);
};

ZQ_META_CLASS_NAME(ContainerInterface);

template <MetaNamedType T>
struct MetaClassName<DCArray<T>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("DCArray");
        b.template Arg<T>();
        b.End();
    }
};

template <MetaNamedType T>
struct MetaClassName<DArray<T>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("DArray");
        b.template Arg<T>();
        b.End();
    }
};

template <MetaNamedType T, int N>
struct MetaClassName<SArray<T, N>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("SArray");
        b.template Arg<T>();
        b.ArgInt(N);
        b.End();
    }
};

template <MetaNamedType K, MetaNamedType V, MetaNamedType Cmp>
struct MetaClassName<Map<K, V, Cmp>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("Map");
        b.template Arg<K>();
        b.template Arg<V>();
        b.template Arg<Cmp>();
        b.End();
    }
};

template <MetaNamedType T, MetaNamedType Cmp>
struct MetaClassName<Set<T, Cmp>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("Set");
        b.template Arg<T>();
        b.template Arg<Cmp>();
        b.End();
    }
};

template <MetaNamedType T>
struct MetaClassName<List<T>> {
    static void Append(MetaTypeNameBuilder& b)
    {
        b.Begin("List");
        b.template Arg<T>();
        b.End();
    }
};

// --- describers (meta/ops/ContainerMetaOps.h) ---------------------------------------------------------

template <class T>
struct MetaClassDescriber;

template <class T>
struct MetaClassDescriber<DCArray<T>>;
template <class T>
struct MetaClassDescriber<DArray<T>>;
template <class T, int N>
struct MetaClassDescriber<SArray<T, N>>;
template <class K, class V, class Cmp>
struct MetaClassDescriber<Map<K, V, Cmp>>;
template <class T, class Cmp>
struct MetaClassDescriber<Set<T, Cmp>>;
template <class T>
struct MetaClassDescriber<List<T>>;
template <>
struct MetaClassDescriber<ContainerInterface>;
