#pragma once
// Resource names loaded together with the object that holds the loader (chores, dialog graphs).
// In a stream: the character '1' then the list's class symbol and the list of names, or '0'.
// Reading loads each named resource at once; names being loaded that way sit on a stack, so
// objects that depend on each other (or on themselves) load each name once. The code is in
// Chore.cpp.

#include "core/containers/ContainersFwd.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

class MetaClassDescription;
class MetaMemberDescription;
class String;

template <bool Owned>
class DependencyLoader;

// Resource names to load together with the object that holds the loader.
template <>
class DependencyLoader<true> {
public:
    DependencyLoader() = default;
    DependencyLoader(const DependencyLoader& other);
    DependencyLoader& operator=(const DependencyLoader& other);
    ~DependencyLoader();

    void SetNames(const DCArray<String>& names);
    void ClearNames();
    // Loads each listed resource now, skipping names on the dependency stack.
    void LoadDependencies();
    static Set<String, std::less<String>>& GetDependencyStack();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_PrepareToArchive(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                       void*);

    DCArray<String>* mpDependencyNames = nullptr;
};

ZQ_META_CLASS_NAME_AS(DependencyLoader<true>, "DependencyLoader<1>");
