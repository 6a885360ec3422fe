#pragma once
// A console and file system in memory (MemoryFileSysScope), the type registry started and a fresh
// object cache, for the life of the scope; the cache goes first, then the files and the console.
// The cache's questions are whatever the program installed: hold a CacheDefaultsScope or a
// CacheFakeScope (CacheServiceScopes.h) beside it to choose the answers.
//
//   std::optional<zqtest::MemoryCacheScope> mMemory;   // emplaced in SetUp, reset in TearDown
//   mMemory->AddFile("a.prop", bytes);  mMemory->Cache().AddCachedObject<...>(...);

#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/MemoryFileSysScope.h"

#include <memory>

namespace zqtest {

class MemoryCacheScope : public MemoryFileSysScope {
public:
    MemoryCacheScope()
    {
        Meta::Initialize();
        mpCache = std::make_unique<ObjCacheMgr>();
    }
    MemoryCacheScope(const MemoryCacheScope&) = delete;
    MemoryCacheScope& operator=(const MemoryCacheScope&) = delete;

    ObjCacheMgr& Cache() { return *mpCache; }

private:
    std::unique_ptr<ObjCacheMgr> mpCache;  // destroyed before the files are removed
};

}  // namespace zqtest
