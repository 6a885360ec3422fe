// Chores (".chore"): the input is loaded through the object cache as a chore (its dependencies,
// embedded objects and the indexes its agents play checked) and written back, as a tool saving it
// would; the loaded chore is then looked through by its editing operations and copied.
#include "FuzzSupport.h"

#include "animation/Chore.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

ZQ_FUZZ_TARGET(Chore, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.chore", data, size);
    {
        Handle<Chore> handle("fuzz.chore");
        if (Chore* chore = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.chore", chore, MetaClassDescription_Typed<Chore>::GetMetaClassDescription());
            for (int i = 0; i < chore->GetNumAgents(); ++i) {
                Ptr<ChoreAgent> agent = chore->GetAgent(i);
                chore->FindAgent(agent->GetAgentName());
                for (int r = 0; r < agent->GetNumResources(); ++r)
                    chore->GetResource(agent->GetResourceID(r))->GetControlValue(ChoreResource::kValueTime);
            }
            Chore copy(*chore);
            copy.SetLength(0.0f);
            if (copy.GetNumAgents() > 0)
                copy.RemoveAgent(0);
        }
    }
    zqfuzz::End();
    return 0;
}
