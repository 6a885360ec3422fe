// The text parsers: the input, as text, handed to the FromString operation of every described
// class that has one (numbers, bools, strings, symbols, vectors, colours, transforms, handles,
// containers...), then the value written back as text.
#include "FuzzSupport.h"

#include <vector>

#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"

ZQ_FUZZ_TARGET(FromString, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    String text(reinterpret_cast<const char*>(data), size);
    // Taken first: lookups by name move descriptions to the front of the list.
    static std::vector<MetaClassDescription*> sClasses;
    if (sClasses.empty()) {
        for (MetaClassDescription* c = MetaClassDescription::spFirstMetaClassDescription; c; c = c->mpNextDescription)
            if (c->GetOperationSpecialization(eMetaOpFromString))
                sClasses.push_back(c);
    }
    for (MetaClassDescription* c : sClasses) {
        void* object = c->New();
        if (!object)
            continue;
        String in = text;
        PerformMetaOperation(object, c, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &in);
        String out;
        PerformMetaOperation(object, c, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &out);
        c->Delete(object);
    }
    zqfuzz::End();
    return 0;
}
