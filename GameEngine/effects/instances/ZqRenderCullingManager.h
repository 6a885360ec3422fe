#pragma once
// The culling modes render objects are handed: by kind (0 the default frustum culling). The
// modes themselves come with culling; until a mode is installed its kind answers null, which
// render objects read as "cull nothing".

class ZqCullingModeInterface;

class ZqRenderCullingManager {
public:
    static constexpr int kModeCount = 8;

    // The mode of that kind, or null (none installed, or a kind out of range).
    static ZqCullingModeInterface* GetCullingMode(int kind);
    // Installs a mode for its kind (null takes it out); answers the one before.
    static ZqCullingModeInterface* SetCullingMode(int kind, ZqCullingModeInterface* mode);

private:
    static ZqCullingModeInterface* smpModes[kModeCount];
};
