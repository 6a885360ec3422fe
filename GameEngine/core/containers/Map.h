/*
 * Wraps std::map on the engine allocator and exposes it to generic code two ways: by position in
 * key order, where each call walks from the first entry, and by key. A walk begins with
 * BeginIteration, which places a map iterator in an engine-heap block; the Get*Iterated* calls
 * read the entry it points at, and AdvanceIteration moves it on. The cookie is freed only when
 * AdvanceIteration reaches the end and answers false. Erasing the entry a cookie points at leaves
 * that cookie invalid.
 */
#pragma once
// Ordered map of unique keys with the container interface. Entries are named by their key's
// text and reached by position in key order; the walk keeps its position in the cookie.

#include "core/containers/ContainerInterface.h"
#include "core/containers/ContainersFwd.h"
#include "core/containers/Set.h"
#include "core/memory/StdAllocator.h"
#include "meta/description/ContainerMetaNames.h"

#include <map>
#include <new>

template <class K, class V, class Cmp>
class Map : public std::map<K, V, Cmp, StdAllocator<std::pair<const K, V>>>, public ContainerInterface {
public:
    typedef std::map<K, V, Cmp, StdAllocator<std::pair<const K, V>>> Base;
    using Base::Base;
    using Base::insert;
    Map() = default;
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;

    // Null for an absent key, and no entry is created.
    V* ValueAtKey(const K& key)
    {
        auto it = this->find(key);
        return it == this->end() ? nullptr : &it->second;
    }
    const V* ValueAtKey(const K& key) const
    {
        auto it = this->find(key);
        return it == this->end() ? nullptr : &it->second;
    }

    // Stores the value under the key, replacing the value of an existing entry.
    void insert(const K& key, const V& value) { this->insert_or_assign(key, value); }

    // True only when an entry was removed; with unique keys erase answers 0 or 1.
    bool Erase(const K& key) { return this->erase(key) != 0; }

    // Adds to the set without clearing it, so keys it already holds stay.
    void GetKeys(Set<K>& keys) const
    {
        for (const auto& entry : *this)
            keys.insert(entry.first);
    }

    // For maps that own the objects their values point to.
    void clear_and_delete_second()
    {
        // V must be a pointer type; every pointed-to object is deleted before the entries go.
        for (auto& entry : *this)
            delete entry.second;
        this->clear();
    }

    // ContainerInterface
    MetaClassDescription* GetContainerDataClassDescription() override { return ContainerClassDescriptionOf<V>(); }
    MetaClassDescription* GetContainerKeyClassDescription() override { return ContainerClassDescriptionOf<K>(); }
    bool KeyedContainer() const override { return true; }
    int GetNumberOfElements() const override { return int(this->size()); }

    // Position lookups: an index of 0 or below gives the first entry, one at or past the count none.
    const void* GetKey(int index) override
    {
        auto it = AtPosition(index);
        return it == this->end() ? nullptr : &it->first;
    }
    void* GetElement(int index) override
    {
        auto it = AtPosition(index);
        return it == this->end() ? nullptr : &it->second;
    }
    // The key must point at a K; a null key or an absent one gives null, and nothing is inserted.
    void* GetElementAtKey(const void* key) override { return key ? ValueAtKey(*static_cast<const K*>(key)) : nullptr; }
    String GetElementName(int index) override
    {
        auto it = AtPosition(index);
        return it == this->end() ? String() : KeyName(it->first);
    }

    void* BeginIteration() override
    {
        // An empty map begins no walk and allocates nothing; the null cookie makes every iterated
        // read answer null or an empty name.
        if (this->empty())
            return nullptr;
        // If the heap refuses the block the null cookie is returned, read as an empty walk.
        void* cookie = MacHeap::Alloc(int(sizeof(Iterator)));
        if (cookie)
            new (cookie) Iterator(this->begin());
        return cookie;
    }
    bool AdvanceIteration(void* cookie) override
    {
        if (!cookie)
            return false;
        Iterator& it = *static_cast<Iterator*>(cookie);
        // At the end the iterator is destroyed and its block freed, so the cookie must not be used
        // after a false answer.
        if (++it == this->end()) {
            it.~Iterator();
            MacHeap::Free(cookie);
            return false;
        }
        return true;
    }
    String GetIteratedElementName(void* cookie) override
    {
        return cookie ? KeyName((*static_cast<Iterator*>(cookie))->first) : String();
    }
    void* GetIteratedElement(void* cookie) override
    {
        return cookie ? &(*static_cast<Iterator*>(cookie))->second : nullptr;
    }
    const void* GetIteratedKey(void* cookie) override
    {
        return cookie ? &(*static_cast<Iterator*>(cookie))->first : nullptr;
    }

    void RemoveElement(int index) override { ContainerEraseAtPosition(*this, index); }

    void AddElement(int index, const void* key, void* value, const MetaClassDescription* valueClass) override
    {
        // Adding under a key that is already present replaces its value; no second entry appears.
        SetElement(index, key, value, valueClass);
    }

    // Stores under *key; the index plays no part.
    void SetElement(int index, const void* key, void* value, const MetaClassDescription*) override
    {
        if (!key) {
            // Nothing is stored; the index and the current count only go into the report.
            ReportBadIndex("SetElement without a key", index, int(this->size()));
            return;
        }
        // operator[] first inserts a default V for a new key, which is then overwritten, or kept
        // as V() when no value is given.
        V& slot = (*this)[*static_cast<const K*>(key)];
        if (value)
            slot = *static_cast<const V*>(value);
        else
            slot = V();
    }

private:
    typedef typename Base::iterator Iterator;

    Iterator AtPosition(int index) { return ContainerAtPosition(*this, index); }

    // Builds the entry name from the key's text as ContainerKeyToString writes it.
    static String KeyName(const K& key)
    {
        String name;
        ContainerKeyToString(key, name);
        return name;
    }
};
