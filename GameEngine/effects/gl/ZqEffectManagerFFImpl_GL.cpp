/*
 * Builds fixed-function effects on demand and caches one per (type, features, variance). Each
 * effect lives in a heap entry that holds its binary and a handle to that binary. A later
 * LoadEffect with the same key returns the same handle without building a new effect. The
 * destructor unlinks and deletes each entry, and each entry clears its handle record's object
 * pointer as it goes.
 */
#include "effects/gl/ZqEffectManagerFFImpl_GL.h"

#include "core/debug/ConsoleBase.h"
#include "effects/gl/ZqFFEffect_GL.h"
#include "resources/cache/HandleObjectInfo.h"

ZqEffectManagerFFImpl_GL::EffectEntry::EffectEntry(ZqEffectType type, uint32_t features, uint32_t variance)
    : mBinary(type, features, variance)
{
    // An entry starts unlinked; push_back in LoadEffect links it.
    mpPrev = mpNext = nullptr;
}

ZqEffectManagerFFImpl_GL::EffectEntry::~EffectEntry()
{
    // Handles kept past the manager find no object rather than a destroyed one.
    if (HandleObjectInfo* record = mhBinary.GetHandleObjectInfo())
        record->SetHandleObjectPointer(nullptr);
}

ZqEffectManagerFFImpl_GL::~ZqEffectManagerFFImpl_GL()
{
    // The head is taken again on each turn because remove changes it. Deleting without unlinking
    // first would leave the list pointing at freed memory.
    while (EffectEntry* entry = mEffects.mpHead) {
        mEffects.remove(entry);
        delete entry;
    }
}

ZqEffectManagerFFImpl_GL::EffectEntry* ZqEffectManagerFFImpl_GL::_GetEffectEntry(ZqEffectType type, uint32_t features,
                                                                                 uint32_t variance)
{
    // A linear search. Features and variance are compared as uint32_t, so they must match bit for
    // bit.
    for (EffectEntry* entry = mEffects.mpHead; entry; entry = entry->mpNext) {
        const ZqEffectBinary& b = entry->mBinary;
        if (b.mEffectType == type && uint32_t(b.mEffectFeatures) == features && uint32_t(b.mEffectVariance) == variance)
            return entry;
    }
    return nullptr;
}

Handle<ZqEffectBinary> ZqEffectManagerFFImpl_GL::LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance)
{
    // A cache hit: the stored handle is returned and no new effect is built.
    if (EffectEntry* entry = _GetEffectEntry(type, features, variance))
        return entry->mhBinary;
    ZqEffect* effect = nullptr;
    switch (type) {
    case eEffectNormalMap3Lights:
        effect = new ZqFFEffectMesh_GL(type, features, variance);
        break;
    case eEffectNPRendering:
        effect = new ZqFFEffectCartoon_GL(type, features, variance);
        break;
    case eEffectNPRenderingNoSilhouette:
        effect = new ZqFFEffectCartoonNoOutline_GL(type, features, variance);
        break;
    case eEffectNPRenderingEnv:
        effect = new ZqFFEffectCartoonEnv_GL(type, features, variance);
        break;
    case eEffectNPRenderingSmooth:
        effect = new ZqFFEffectCartoonSmooth_GL(type, features, variance);
        break;
    case eEffectText:
        effect = new ZqFFEffectText_GL(type, features, variance);
        break;
    case eEffectScenePreZ:
        effect = new ZqFFEffectPreZ_GL(type, features, variance);
        break;
    case eEffectScenePreZAlphaTest:
        effect = new ZqFFEffectPreZAlphaTest_GL(type, features, variance);
        break;
    default: {
        // The name falls back to an empty string when the type is out of range or has no catalogue
        // name, so the log never reads outside kEffectName.
        const char* name = type >= 0 && type < kEffectTypeCount && ZqEffectsManager::kEffectName[type]
                               ? ZqEffectsManager::kEffectName[type]
                               : "";
        ConsoleBase::Log(0) << "WARNING! Failed to load effect " << name << " with features = " << features
                            << ", variance = " << variance << "\n";
        return Handle<ZqEffectBinary>();
    }
    }
    // The steps must run in this order. The effect is attached to the binary, then the handle is
    // made over the entry's own binary, and then the binary is given that handle. Entries are heap
    // objects that cannot be copied, so the address held by the handle stays valid until the entry
    // is deleted.
    EffectEntry* entry = new EffectEntry(type, features, variance);
    entry->mBinary.SetEffect(effect);
    entry->mhBinary = Handle<ZqEffectBinary>(&entry->mBinary, String(), true);
    entry->mBinary.SetHandleToSelf(entry->mhBinary);
    mEffects.push_back(entry);
    return entry->mhBinary;
}
