// Scene files (".scene"): the input is loaded through the object cache as a scene (its settings,
// the scenes it references, which load in turn, and its agent entries with their property sets);
// every key of every entry is then looked up through its parents, and the scene is written back,
// as a tool saving it would.
#include "FuzzSupport.h"

#include "core/containers/Set.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "scene/Scene.h"

ZQ_FUZZ_TARGET(Scene, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.scene", data, size);
    {
        Handle<Scene> handle("fuzz.scene");
        if (Scene* scene = handle.ObjectPointer()) {
            for (Scene::AgentInfo* entry = scene->mAgentList.mpHead; entry; entry = entry->mpNext) {
                Set<Symbol> keys;
                entry->mAgentSceneProps.GetKeys(keys, true);
                for (const Symbol& key : keys)
                    entry->mAgentSceneProps.GetBlindKeyValue(key, true);
            }
            zqfuzz::WriteObject("out.scene", scene, MetaClassDescription_Typed<Scene>::GetMetaClassDescription());
        }
    }
    zqfuzz::End();
    return 0;
}
