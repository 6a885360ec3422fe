// Property sets with parents loaded, locked, changed, flushed and unloaded at random through
// the object cache: every lookup finds the values of the files, and once everything is let go
// no set is left in memory.

#include <cstdio>

#include "StressSupport.h"
#include "core/debug/ConsoleBase.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"

namespace stress {

namespace {

// The fixtures' keys: basic.prop and child.prop inherit from base.prop.
struct Expected {
    const char* mSet;
    const char* mKey;
    const char* mValue;  // a String key
};
const Expected kExpected[] = {
    {"basic.prop", "Name", "lantern"},
    {"basic.prop", "Colour", "red"},
    {"child.prop", "Colour", "blue"},
    {"base.prop", "Colour", "red"},
};
const char* const kSets[] = {"base.prop", "basic.prop", "child.prop"};

}  // namespace

bool RunPropertySetChurn(const Options& options)
{
    World world({"prop/base.prop", "prop/basic.prop", "prop/child.prop"});
    Meta::InitializeIntrinsics();
    MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    ObjCacheMgr* cache = new ObjCacheMgr();
    const int setsBefore = PropertySet::smMyGPool.GetNumAllocatedBytes();

    Random random(options.mSeed);
    Deadline deadline(options.mSeconds);
    HandleLock<PropertySet> locks[4];
    Handle<PropertySet> held[4];
    int64_t steps = 0, lookups = 0, wrong = 0;
    while (!deadline.Passed()) {
        ++steps;
        const char* name = kSets[random.Below(3)];
        switch (random.Below(9)) {
        case 0:
        case 1: {
            const Expected& e = kExpected[random.Below(4)];
            Handle<PropertySet> handle(e.mSet);
            PropertySet* set = handle.ObjectPointer();
            String* value = set ? set->GetKeyValue<String>(Symbol(e.mKey), true) : nullptr;
            wrong += !value || *value != e.mValue;
            ++lookups;
            break;
        }
        case 2:
            locks[random.Below(4)] = Handle<PropertySet>(name);
            break;
        case 3:
            locks[random.Below(4)].Clear();
            break;
        case 4:
            held[random.Below(4)] = Handle<PropertySet>(name);
            break;
        case 5: {
            Handle<PropertySet> handle(name);
            cache->FlushCachedObject(handle);
            break;
        }
        case 6:
            cache->UnloadAllUnloadable();
            break;
        case 7: {
            // A change pins the set; the cache lets go of it again after UnlockAll.
            Handle<PropertySet> handle(name);
            if (PropertySet* set = handle.ObjectPointer())
                set->SetKeyValue(Symbol("Churn"), int(steps));
            PropertySet::UpdatePropertyChanges();
            if (random.Below(2))
                cache->UnlockAll();
            break;
        }
        default: {
            // Loads together, linked at the end of the scope.
            PropertySet::DelayPostLoadOperations();
            Handle<PropertySet> a(kSets[random.Below(3)]), b(kSets[random.Below(3)]);
            a.ObjectPointer();
            b.ObjectPointer();
            PropertySet::CompletePostLoadOperations();
            break;
        }
        }
        cache->UpdateCache();
    }
    for (auto& lock : locks)
        lock.Clear();
    for (auto& handle : held)
        handle.Clear();
    PropertySet::UpdatePropertyChanges();
    cache->UnlockAll();
    cache->FlushAll();
    cache->FlushAll();
    const int setsAfter = PropertySet::smMyGPool.GetNumAllocatedBytes();
    delete cache;

    printf("%lld steps, %lld lookups, %lld wrong, %d bytes of sets left\n", (long long)steps, (long long)lookups,
           (long long)wrong, setsAfter - setsBefore);
    return lookups > 0 && wrong == 0 && setsAfter == setsBefore;
}

}  // namespace stress
