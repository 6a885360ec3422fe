/*
 * Hash map keyed through boost's hash by default, on the engine allocator, whose only addition is
 * a lookup that answers the stored value in place rather than an iterator.
 */
#pragma once
// Unordered map on boost's unordered map; no container interface.

#include "core/memory/StdAllocator.h"

#include <boost/container_hash/hash.hpp>
#include <boost/unordered_map.hpp>

#include <functional>

template <class K, class V, class H = boost::hash<K>, class P = std::equal_to<K>,
          class A = StdAllocator<std::pair<const K, V>>>
class HashMap : public boost::unordered_map<K, V, H, P, A> {
public:
    typedef boost::unordered_map<K, V, H, P, A> Base;
    using Base::Base;

    V* ValueAtKey(const K& key)
    {
        auto it = this->find(key);
        // Null when the key is absent; unlike operator[], the lookup never inserts.
        return it == this->end() ? nullptr : &it->second;
    }
};
