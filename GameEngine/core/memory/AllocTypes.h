/*
 * Lists allocation purposes as a signed 32-bit enum, and declares the lookup that turns a value
 * into text.
 */
#pragma once
// Purposes of allocations, for memory statistics only.

#include <cstdint>

enum AllocTypes : int32_t {
    // -1 marks an error; the real purposes count up from 0, so eOverhead is 21.
    eErrorAlloc = -1,
    eLuaAlloc = 0,
    eGraphicsAlloc,
    eTextureAlloc,
    eEffectAlloc,
    eMeshAlloc,
    eContainerAlloc,
    ePoolAlloc,
    eStringAlloc,
    eCachedResource,
    eAnimation,
    eAudio,
    eChore,
    eSceneAlloc,
    eDlgAlloc,
    ePropertySet,
    eSkeletonAlloc,
    eFontAlloc,
    eLanguageAlloc,
    eInputMapperAlloc,
    eActingAlloc,
    eMiscAlloc,
    eOverhead,
};

const char* GetAllocTypeName(AllocTypes type);
