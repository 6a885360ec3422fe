// Input maps (".imap"): the input is loaded through the object cache as an input map (its name
// and its mappings: input code, event type, script function, controller), then written back, as
// a tool saving it would.
#include "FuzzSupport.h"

#include "input/InputMapper.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.imap", data, size);
    {
        Handle<InputMapper> handle("fuzz.imap");
        if (InputMapper* map = handle.ObjectPointer())
            zqfuzz::WriteObject("out.imap", map, MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription());
    }
    zqfuzz::End();
    return 0;
}
