#pragma once
// The after-effect manager's statics that the effect catalogue writes. The after effects
// themselves, their buffers and chains join this class when they are built.

class ZqAfterEffectManager {
public:
    // Toon outline quality 0..3 (0 the best), set with the effect quality.
    static int mToonShaderQuality;
};
