/*
 * Maps each AllocTypes value to its enumerator's name for memory statistics, offset by eErrorAlloc
 * so that -1 lands on the first entry.
 */
#include "core/memory/AllocTypes.h"

static const char* const kAllocTypeNames[] = {
    "eErrorAlloc",     "eLuaAlloc",         "eGraphicsAlloc", "eTextureAlloc",   "eEffectAlloc",   "eMeshAlloc",
    "eContainerAlloc", "ePoolAlloc",        "eStringAlloc",   "eCachedResource", "eAnimation",     "eAudio",
    "eChore",          "eSceneAlloc",       "eDlgAlloc",      "ePropertySet",    "eSkeletonAlloc", "eFontAlloc",
    "eLanguageAlloc",  "eInputMapperAlloc", "eActingAlloc",   "eMiscAlloc",      "eOverhead",
};

const char* GetAllocTypeName(AllocTypes type)
{
    const int index = int(type) - int(eErrorAlloc);
    // The bound is the array's own size, so any value beyond the named ones answers the fallback
    // text instead of reading past the table.
    if (index < 0 || index >= int(sizeof(kAllocTypeNames) / sizeof(kAllocTypeNames[0])))
        return "Unknown alloc type";
    return kAllocTypeNames[index];
}
