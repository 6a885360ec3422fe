#pragma once
// ZqEffectManagerFFImpl_GL: a second way for the effect catalogue to find its effect binaries.
// Instead of compiled files it builds the fixed-function effects (ZqFFEffect_GL.h) in memory, each
// wrapped in an effect binary that no file backs, kept (with the effect) until the manager is
// destroyed. Types without a fixed-function form get "WARNING! Failed to load effect ..." and an
// empty handle. Nothing in the engine installs it: code that wants the fixed-function pipeline
// puts it in ZqEffectsManager::mpImpl itself.
//
// The binaries' handle records live outside the object cache (the cache would delete an object the
// manager owns); when the manager goes, the records forget their binaries, so a handle kept longer
// finds no object. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "resources/cache/Handle.h"

class ZqEffectManagerFFImpl_GL : public ZqEffectManagerImpl {
public:
    struct EffectEntry : public ListNode<EffectEntry, 0> {
        EffectEntry(ZqEffectType type, uint32_t features, uint32_t variance);
        ~EffectEntry();
        EffectEntry(const EffectEntry&) = delete;
        EffectEntry& operator=(const EffectEntry&) = delete;

        ZqEffectBinary mBinary;
        Handle<ZqEffectBinary> mhBinary;
    };

    ZqEffectManagerFFImpl_GL() = default;
    ~ZqEffectManagerFFImpl_GL() override;
    ZqEffectManagerFFImpl_GL(const ZqEffectManagerFFImpl_GL&) = delete;
    ZqEffectManagerFFImpl_GL& operator=(const ZqEffectManagerFFImpl_GL&) = delete;

    bool Initialize() override { return true; }
    Handle<ZqEffectBinary> LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance) override;
    EffectEntry* _GetEffectEntry(ZqEffectType type, uint32_t features, uint32_t variance);

    LinkedListBase<EffectEntry, 0> mEffects;
};
