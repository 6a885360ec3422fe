#pragma once
// Declarations of the engine's container templates, with their default arguments, for headers
// that only name them (parameters, return types, pointers).

#include <bits/stl_function.h>  // std::less alone

template <class T>
class DCArray;
template <class T>
class DArray;
template <class T>
class List;
template <class K, class V, class Cmp = std::less<K>>
class Map;
template <class T, class Cmp = std::less<T>>
class Set;
