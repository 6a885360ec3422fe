#pragma once
// Intrusive ordered sets keyed by a value the element carries. The hook is boost's size-optimised
// (three pointers), auto-unlinking set hook, so an element leaves its set when it is destroyed;
// for that the set keeps no count. Keys are unique. The set does not own its elements.
//
// An element type names its key for each tag with a free function found by argument lookup:
//     const Symbol& IntrusiveSetKey(const Agent& agent, TagAgentSet*) { return agent.mAgentName; }

#include <boost/intrusive/set.hpp>

#include <bits/stl_function.h>  // std::less alone

template <class Tag>
using IntrusiveSetHook = boost::intrusive::set_base_hook<boost::intrusive::tag<Tag>,
                                                         boost::intrusive::link_mode<boost::intrusive::auto_unlink>,
                                                         boost::intrusive::optimize_size<true>>;

namespace Detail {

template <class K, class T, class Cmp, class Tag>
struct KeyCompare {
    static const K& Key(const T& element) { return IntrusiveSetKey(element, static_cast<Tag*>(nullptr)); }

    bool operator()(const T& a, const T& b) const { return Cmp()(Key(a), Key(b)); }
    bool operator()(const K& a, const T& b) const { return Cmp()(a, Key(b)); }
    bool operator()(const T& a, const K& b) const { return Cmp()(Key(a), b); }
};

// Deletes one element (through its own operator delete, so pooled classes return to their pool).
template <class T>
struct Disposer {
    void operator()(T* element) const { delete element; }
};

}  // namespace Detail

template <class K, class T, class Tag, class Cmp = std::less<K>>
class IntrusiveSet : public boost::intrusive::set<T, boost::intrusive::base_hook<IntrusiveSetHook<Tag>>,
                                                  boost::intrusive::constant_time_size<false>,
                                                  boost::intrusive::compare<Detail::KeyCompare<K, T, Cmp, Tag>>> {
public:
    typedef boost::intrusive::set<T, boost::intrusive::base_hook<IntrusiveSetHook<Tag>>,
                                  boost::intrusive::constant_time_size<false>,
                                  boost::intrusive::compare<Detail::KeyCompare<K, T, Cmp, Tag>>>
        Base;
    typedef Detail::KeyCompare<K, T, Cmp, Tag> KeyCompare;

    using Base::find;
    typename Base::iterator find(const K& key) { return Base::find(key, KeyCompare()); }
    typename Base::const_iterator find(const K& key) const { return Base::find(key, KeyCompare()); }

    T* ValueAtKey(const K& key)
    {
        auto it = find(key);
        return it == this->end() ? nullptr : &*it;
    }

    // Unlinks every element and deletes it.
    void clear_and_delete() { this->clear_and_dispose(Detail::Disposer<T>()); }
};
