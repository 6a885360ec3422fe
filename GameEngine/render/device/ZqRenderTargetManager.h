#pragma once
// The pool of off-screen render targets. A user asks for a target of a size and format and gets a
// free matching one, locked for it, or a new one; it hands the target back when done and the
// target stays in the pool for the next request. The pool only grows (to the most targets in use
// at once) until FreeAllRenderTargets empties it, when the device starts again or the after-effect
// buffers are released. The back buffer is one special target, the default render target, made
// on first request, never locked and never handed out by a search. Depth buffers are made on
// request and owned by the caller. Main thread only, with the game window's context current.
//
// A target is matched by exact size and all three format flags (half-float RGB, the recorded
// second flag, half-float RGBA), in the order targets were made.

class ZqRenderTarget;
class ZqZBuffer;

class ZqRenderTargetManager {
public:
    // A free pooled target that matches, locked; else a new one, locked. Null when it cannot be
    // made.
    static ZqRenderTarget* GetRenderTarget(unsigned long width, unsigned long height, bool halfFloatRGB,
                                           bool formatFlag2, bool halfFloatRGBA);
    // The first free, non-default target of the list of exactly this size and format, locked; or
    // null.
    static ZqRenderTarget* SearchForRenderTarget(unsigned long width, unsigned long height, bool halfFloatRGB,
                                                 bool formatFlag2, bool halfFloatRGBA);
    // A new target in the pool, unlocked; null (and nothing left in the pool) when its texture
    // cannot be made.
    static ZqRenderTarget* CreateRenderTarget(unsigned long width, unsigned long height, bool halfFloatRGB,
                                              bool formatFlag2, bool halfFloatRGBA);
    // Hands a target back; false when it was not locked.
    static bool ReleaseRenderTarget(ZqRenderTarget* target);
    // The target standing for the back buffer, made on first use.
    static ZqRenderTarget* GetDefaultRenderTarget();
    // A new depth buffer of 24 bits owned by the caller, or null. The flag takes no part.
    static ZqZBuffer* CreateZBuffer(unsigned long width, unsigned long height, bool unused);
    // False while any target is still handed out (true for an empty pool).
    static bool BeginFrame();
    // Deletes every target, the default one included.
    static void FreeAllRenderTargets();

    static ZqRenderTarget* mpDefaultRenderTarget;
};
