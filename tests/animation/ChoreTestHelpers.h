#pragma once
// Chores made in memory for the tests that play them.

#include "animation/Animation.h"
#include "animation/Chore.h"
#include "resources/cache/ObjCacheMgr.h"

// A chore of the given length whose "default" agent plays the cached animation over its whole
// length, added to the cache under its name.
inline Chore* AddOneAnimationChore(ObjCacheMgr& cache, const char* name, const char* animation, float length)
{
    auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
    chore->mName = name;
    chore->mLength = length;
    ChoreResource* resource = chore->AddResource(new ChoreResource());
    resource->mResName = animation;
    resource->mResLength = length;
    resource->mhObject.SetObject(String(animation), MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
    ChoreAgent* role = chore->AddAgent(new ChoreAgent());
    role->mAgentName = "default";
    role->mResources.Push_Back(0);
    cache.AddCachedObject<Chore>(name, chore);
    return chore;
}
