// The Texture collection: filtering and mip-mapping switched, a pixel's colour read from the
// texture's pixel copy, and pixel-exact overlap of two textures.  The photo functions stand for a
// feature this platform does not have.

#include "render/textures/ZqTexture.h"
#include "script_api/ScriptCall.h"

namespace {

// 2D vectors default to 0, 0, silently when absent.
Vector2 ReadPoint(ScriptCall& call, int index) { return call.IsAbsent(index) ? Vector2() : call.ReadVector2(index); }

ZqTexture* TextureOf(const Handle<ZqTexture>& texture) { return texture.IsEmpty() ? nullptr : texture.ObjectPointer(); }

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_IsSlotUsed)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_CapturePhoto)
{
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_IsPhotoReady)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_SavePhotos)
{
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_LoadPhotos)
{
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, Photo_GetPhotoTexture)
{
    call.Clear();
    return call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureGetMipMapping)
{
    ZqTexture* texture = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    call.Clear();
    return texture ? call.PushBoolean(texture->mbIsMipMapped) : call.PushNil();
}

// The flag only: the GL texture keeps its levels.
ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureSetMipMapping)
{
    ZqTexture* texture = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    const bool on = call.ReadBoolean(2);
    call.Clear();
    if (texture)
        texture->mbIsMipMapped = on;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureSetFiltering)
{
    ZqTexture* texture = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    const bool on = call.ReadBoolean(2);
    call.Clear();
    if (texture)
        texture->SetFiltered(on);
    return 0;
}

// Black without the texture; all zeros outside it or without a pixel copy.
ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureGetPixel)
{
    ZqTexture* texture = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    const float u = call.ReadNumber(2);
    const float v = call.ReadNumber(3);
    call.Clear();
    Color color = Color::Black;
    if (texture) {
        const Color8 pixel = texture->GetPixel(u, v);
        const float scale = 1.0f / 255.0f;
        color = Color(pixel.r * scale, pixel.g * scale, pixel.b * scale, pixel.a * scale);
    }
    return ScriptManager::PushColor(L, color), call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureTestCollision)
{
    ZqTexture* a = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    const Vector2 positionA = ReadPoint(call, 2);
    const Vector2 sizeA = ReadPoint(call, 3);
    ZqTexture* b = TextureOf(call.ReadResource<ZqTexture>(4, "d3dtx"));
    const Vector2 positionB = ReadPoint(call, 5);
    const Vector2 sizeB = ReadPoint(call, 6);
    call.Clear();
    return call.PushNumber(a && b ? float(ZqTexture::TestCollision(*a, positionA, sizeA, *b, positionB, sizeB)) : 0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Texture, TextureTestCollision2)
{
    ZqTexture* a = TextureOf(call.ReadResource<ZqTexture>(1, "d3dtx"));
    ZqTexture* b = TextureOf(call.ReadResource<ZqTexture>(2, "d3dtx"));
    const Vector2 position = ReadPoint(call, 3);
    const float scale = call.ReadNumber(4);
    call.Clear();
    return call.PushNumber(a && b ? float(ZqTexture::TestCollision2(*a, *b, position, scale)) : 0.0f);
}

}  // namespace
