#pragma once
// Screen-space quads drawn outside the scene passes: the splash screens of the first frames, a
// texture over the whole screen, a full-screen effect pass (the after-effect chain draws its
// steps with it), billboards in pixel coordinates and the dim-selection circle. Each draws the
// unit quad (two static vertex buffers: positions 0..1 at z 1 and texture coordinates) as a
// triangle fan through a render instance on the stack and the effect's passes, with no culling,
// no depth test or write and the operation's blend mode. Without the effect nothing is drawn.
// Main thread only, with the device started (Initialize is called by its services at every
// device start, Shutdown at its release).

#include "render/device/ZqRenderStateBlock.h"

class Color;
class Vector2;
class Vector3;
class ZqEffectBinary;
class ZqTexture;
class ZqVertexBuffer;
template <class T>
class Handle;

class RenderUtility {
public:
    // Makes the quad's two buffers when they do not exist; Shutdown deletes them.
    static void Initialize();
    static void Shutdown();

    // The texture over the viewport tinted by the colour; keeping 16:9, the middle part of the
    // image that fits the viewport's aspect ratio fills it.
    static void DrawRectFullScreen(ZqTexture* texture, const Color& color, bool keep16by9);
    // The texture over the rectangle from position to position + scale, in pixels of a screen of
    // the given size with y upwards.
    static void RenderBillboard(ZqTexture* texture, Vector2 screenSize, Vector3 position, Vector3 scale, Color color,
                                ZqBlendMode blendMode);
    // The dim-selection texture over the rectangle at window pixel (x, y) (y downwards), alpha
    // blended.
    static void DrawAlphaCircle(int x, int y, int width, int height);
    // One pass of the effect over the viewport (-1: every pass), with the after-effect
    // parameters, in the binary's variant those parameters ask for.
    static void DrawFullScreenEffect(const Handle<ZqEffectBinary>& binary, int pass);
    // Shows every "vyx_splash*.*" texture in name order for 2.5 seconds each, presenting frames
    // and answering exit requests, then frees their images.
    static void DisplaySlashScreens();

    static ZqVertexBuffer* mData;
    static ZqVertexBuffer* mUVData;
};
