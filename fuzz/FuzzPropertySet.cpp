// ".prop" files loaded through the object cache. The input stands under two names, "fuzz.prop"
// and "base.prop" (the name the seeds give their parents), so parent lists reach real sets,
// loops included. Every key is then looked up through the parents.
#include "FuzzSupport.h"

#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

ZQ_FUZZ_TARGET(PropertySet, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.prop", data, size);
    zqfuzz::Put("base.prop", data, size);
    {
        Handle<PropertySet> handle("fuzz.prop");
        if (PropertySet* set = handle.ObjectPointer()) {
            Set<Symbol> keys;
            set->GetKeys(keys, true);
            for (const Symbol& key : keys) {
                set->GetBlindKeyValue(key, true);
                set->GetPropertySetKeyIsIntroducedFrom(key);
            }
            Set<Handle<PropertySet>> parents;
            set->GetParents(parents, true);
        }
    }
    zqfuzz::End();
    return 0;
}
