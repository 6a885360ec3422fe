#pragma once
// Ordered map with several values per key; no container interface.

#include "core/memory/StdAllocator.h"

#include <bits/stl_function.h>  // std::less alone
#include <map>

template <class K, class V, class Cmp = std::less<K>, class A = StdAllocator<std::pair<const K, V>>>
class MultiMap : public std::multimap<K, V, Cmp, A> {
public:
    typedef std::multimap<K, V, Cmp, A> Base;
    using Base::Base;

    // The value of the first entry (in order) under the key, or null.
    V* ValueAtKey(const K& key)
    {
        auto it = this->lower_bound(key);
        return (it == this->end() || this->key_comp()(key, it->first)) ? nullptr : &it->second;
    }

    void clear_and_delete_second()
    {
        for (auto& entry : *this)
            delete entry.second;
        this->clear();
    }
};
