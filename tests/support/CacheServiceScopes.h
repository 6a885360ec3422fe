#pragma once
// The object cache's questions (resources/cache/CacheServices.h) for the life of a scope.
//
//   CacheDefaultsScope    the defaults answer, as in an engine without a render device, scripts or
//                         engine record, whatever the program installed
//   CacheFakeScope<F>     one fake answers for the heap, the render device and the scripts

#include "resources/cache/CacheServices.h"
#include "support/ServiceScope.h"

namespace zqtest {

class CacheDefaultsScope {
private:
    ServiceScope<CacheHeapServices> mHeap{nullptr};
    ServiceScope<CacheRenderServices> mRender{nullptr};
    ServiceScope<CacheScriptServices> mScript{nullptr};
    ServiceScope<CacheEngineServices> mEngine{nullptr};
};

template <class F>
class CacheFakeScope {
public:
    explicit CacheFakeScope(F* fake) : mHeap(fake), mRender(fake), mScript(fake) {}

private:
    ServiceScope<CacheHeapServices> mHeap;
    ServiceScope<CacheRenderServices> mRender;
    ServiceScope<CacheScriptServices> mScript;
    ServiceScope<CacheEngineServices> mEngine{nullptr};
};

}  // namespace zqtest
