#pragma once
// What a texture owns beyond its members, shared by its copies (the texture's sources only).

#include "core/containers/Map.h"
#include "render/textures/ZqTexture.h"

#include <cstdint>

struct ZqTexture::Shared {
    uint32_t mTexture = 0;  // OpenGL names, 0 for none
    uint32_t mBuffer = 0;
    void* mpTplData = nullptr;  // engine-heap blocks
    void* mpJPEGData = nullptr;
    ZqTexture* mpEmbedded[2] = {};
    Map<float, ZqTexture*> mNormalMaps;  // by detail brightness
    int mHolders = 1;
};
