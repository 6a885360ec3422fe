/*
 * Presents OpenGL frames through SDL, and can draw the game at a fixed size into an off-screen
 * frame buffer (the fitted picture) that is scaled into a rectangle of the window at each present.
 * RenderDeviceGL_FitPicture makes or remakes that frame buffer and moves any drawing or reading
 * binding from the old frame buffer to the new one. The renderer then binds
 * RenderDeviceGL_GetBackBufferFramebuffer where it would bind the window. Present blits the
 * picture to the window, runs the present hook, then swaps. RenderDeviceGL_UnfitPicture moves the
 * bindings back to the window and frees the picture. Framebuffer functions are looked up once,
 * under a current context, by FitPicture, and every other picture helper relies on that lookup.
 */
#include "Platforms/Linux/RenderDeviceGL.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <type_traits>

#ifndef GLX_RENDERER_ACCELERATED_MESA
// Used only as attributes of the renderer query in RenderDeviceGL_ObjC_GetTotalVram, and defined
// here only when the GLX headers lack them.
#define GLX_RENDERER_ACCELERATED_MESA 0x8186
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif

namespace {

// The window SDL_GL_SwapWindow swaps; while null, Present blits and runs the hook but swaps
// nothing.
SDL_Window* sGLScreenContext = nullptr;
// Starts true; while false, Present does nothing and returns false.
bool GLContextReady = true;
// Called at each present after the picture is blitted and before the swap, with spPresentHookUser.
RenderDeviceGL_PresentHook sPresentHook = nullptr;
void* spPresentHookUser = nullptr;

// The signature under which glXQueryCurrentRendererIntegerMESA is looked up and called.
typedef Bool (*QueryRendererInteger)(int attribute, unsigned int* value);

// The frame buffer functions of the current context, looked up once.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC mpGen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC mpDelete = nullptr;
    PFNGLBINDFRAMEBUFFERPROC mpBind = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC mpStatus = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC mpAttach = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC mpAttachmentParameter = nullptr;
    PFNGLGENRENDERBUFFERSPROC mpGenRender = nullptr;
    PFNGLDELETERENDERBUFFERSPROC mpDeleteRender = nullptr;
    PFNGLBINDRENDERBUFFERPROC mpBindRender = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC mpRenderStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC mpBlit = nullptr;

    bool Load()
    {
        // mpBlit is looked up last, so a non-null mpBlit means every earlier lookup worked. After
        // a failure it stays null, and the next call tries again.
        if (mpBlit)
            return true;
        // Casts the looked-up address to the exact function-pointer type of the member being
        // filled.
        const auto get = [](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(SDL_GL_GetProcAddress(name));
            return function != nullptr;
        };
        // A current context is required, and the chain stops at the first function that cannot be
        // found.
        return SDL_GL_GetCurrentContext() && get(mpGen, "glGenFramebuffers") && get(mpDelete, "glDeleteFramebuffers") &&
               get(mpBind, "glBindFramebuffer") && get(mpStatus, "glCheckFramebufferStatus") &&
               get(mpAttach, "glFramebufferRenderbuffer") &&
               get(mpAttachmentParameter, "glGetFramebufferAttachmentParameteriv") &&
               get(mpGenRender, "glGenRenderbuffers") && get(mpDeleteRender, "glDeleteRenderbuffers") &&
               get(mpBindRender, "glBindRenderbuffer") && get(mpRenderStorage, "glRenderbufferStorage") &&
               get(mpBlit, "glBlitFramebuffer");
    }
};
FramebufferCalls sFB;

// The fitted picture: its frame buffer (colour and depth), its size and its place in the window.
struct FittedPicture {
    GLuint mFramebuffer = 0;
    GLuint mColour = 0;
    GLuint mDepth = 0;
    int mWidth = 0;
    int mHeight = 0;
    // x, y, width and height in window pixels; ShowPicture blits to x..x+width and y..y+height.
    int mPlace[4] = {0, 0, 0, 0};
};
// mFramebuffer 0 means no fitted picture, and Present then blits nothing.
FittedPicture sPicture;

// Binds `to` where `from` was bound as the back buffer, for drawing and for reading.
void Rebind(GLuint from, GLuint to)
{
    // Draw and read bindings are checked separately, because they can differ.
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // Only a binding equal to from is moved. When the first picture is made, from is 0, so drawing
    // aimed at the window goes to the picture; UnfitPicture moves it back with to 0.
    if (GLuint(draw) == from)
        sFB.mpBind(GL_DRAW_FRAMEBUFFER, to);
    if (GLuint(read) == from)
        sFB.mpBind(GL_READ_FRAMEBUFFER, to);
}

void Release(FittedPicture& picture)
{
    if (picture.mFramebuffer)
        sFB.mpDelete(1, &picture.mFramebuffer);
    if (picture.mColour)
        sFB.mpDeleteRender(1, &picture.mColour);
    if (picture.mDepth)
        sFB.mpDeleteRender(1, &picture.mDepth);
    // Zeroing the names and sizes marks "no picture" and forces the next FitPicture to rebuild.
    picture = FittedPicture();
}

// A frame buffer like the window's (colour with alpha when the window has it, 24-bit depth) of
// the picture's size; false, with nothing kept, when the driver refuses it.
bool MakePicture(int width, int height)
{
    // The caller's bindings are saved so they are restored whatever the outcome.
    GLint draw = 0, read = 0, renderbuffer = 0, alpha = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    // Binding the window's frame buffer lets the next line ask whether its back buffer has alpha.
    sFB.mpBind(GL_FRAMEBUFFER, 0);
    sFB.mpAttachmentParameter(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    sFB.mpGenRender(1, &sPicture.mColour);
    sFB.mpBindRender(GL_RENDERBUFFER, sPicture.mColour);
    sFB.mpRenderStorage(GL_RENDERBUFFER, alpha > 0 ? GL_RGBA8 : GL_RGB8, width, height);
    sFB.mpGenRender(1, &sPicture.mDepth);
    sFB.mpBindRender(GL_RENDERBUFFER, sPicture.mDepth);
    sFB.mpRenderStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    sFB.mpGen(1, &sPicture.mFramebuffer);
    sFB.mpBind(GL_FRAMEBUFFER, sPicture.mFramebuffer);
    sFB.mpAttach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sPicture.mColour);
    sFB.mpAttach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sPicture.mDepth);
    // Checked while the new frame buffer is still bound, because the status refers to the bound
    // one.
    const bool complete = sFB.mpStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    sFB.mpBindRender(GL_RENDERBUFFER, GLuint(renderbuffer));
    sFB.mpBind(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    sFB.mpBind(GL_READ_FRAMEBUFFER, GLuint(read));
    // Release deletes the half-made objects and zeroes sPicture, so the size stays 0 and the next
    // FitPicture tries again.
    if (!complete) {
        Release(sPicture);
        return false;
    }
    // The size is set only on success; FitPicture compares against it.
    sPicture.mWidth = width;
    sPicture.mHeight = height;
    return true;
}

// The picture scaled into its place in the window's back buffer, black around it. Clears and
// blits obey the scissor test, and clears the colour mask: both are set aside meanwhile.
void ShowPicture()
{
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // Saved state is put back below, so the renderer finds it unchanged.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    sFB.mpBind(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The whole window is cleared, so everything outside the place stays black.
    glClear(GL_COLOR_BUFFER_BIT);
    sFB.mpBind(GL_READ_FRAMEBUFFER, sPicture.mFramebuffer);
    const int* place = sPicture.mPlace;
    // The whole picture goes into the place, smoothed by GL_LINEAR. In a 1920x1200 window with
    // place {0, 60, 1920, 1080}, the picture fills rows 60 to 1140 and leaves black bars of 60
    // rows above and below.
    sFB.mpBlit(0, 0, sPicture.mWidth, sPicture.mHeight, place[0], place[1], place[0] + place[2], place[1] + place[3],
               GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // Restores the bindings, which normally point at the picture, for the next frame.
    sFB.mpBind(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    sFB.mpBind(GL_READ_FRAMEBUFFER, GLuint(read));
}

}  // namespace

// These only store and return values; Present reads them.
void RenderDeviceGL_ObjC_SetCurrentContext(SDL_Window* window) { sGLScreenContext = window; }

SDL_Window* RenderDeviceGL_ObjC_GetCurrentContext() { return sGLScreenContext; }

void RenderDeviceGL_ObjC_SetContextReady(bool ready) { GLContextReady = ready; }

bool RenderDeviceGL_ObjC_GetContextReady() { return GLContextReady; }

// Replaces any earlier hook; a null hook removes it.
void RenderDeviceGL_SetPresentHook(RenderDeviceGL_PresentHook hook, void* user)
{
    sPresentHook = hook;
    spPresentHookUser = user;
}

bool RenderDeviceGL_ObjC_Present()
{
    if (!GLContextReady)
        return false;
    // The blit comes before the hook, so the hook draws over the scaled picture in window
    // coordinates.
    if (sPicture.mFramebuffer)
        ShowPicture();
    if (sPresentHook)
        sPresentHook(spPresentHookUser);
    if (sGLScreenContext)
        SDL_GL_SwapWindow(sGLScreenContext);
    return true;
}

bool RenderDeviceGL_FitPicture(int pictureWidth, int pictureHeight, const int place[4])
{
    // Sizes below 1, or no current context to look functions up in, fail and leave the existing
    // picture alone.
    if (pictureWidth < 1 || pictureHeight < 1 || !sFB.Load())
        return false;
    // Same size: the frame buffer is kept and only the place changes, for example after a window
    // resize.
    if (sPicture.mWidth != pictureWidth || sPicture.mHeight != pictureHeight) {
        // The old picture is kept until the new one is made, so Rebind can move bindings from its
        // name. On failure sPicture is zero, and the bindings move to 0, the window.
        FittedPicture old = sPicture;
        sPicture = FittedPicture();
        const bool made = MakePicture(pictureWidth, pictureHeight);
        Rebind(old.mFramebuffer, sPicture.mFramebuffer);
        // Deleted only after the bindings have moved off it, so nothing stays bound to a deleted
        // name.
        Release(old);
        // By now the old picture is gone, so drawing falls back to the window.
        if (!made)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        sPicture.mPlace[i] = place[i];
    return true;
}

void RenderDeviceGL_UnfitPicture()
{
    // Nothing is fitted, so there is nothing to unbind or free.
    if (!sPicture.mFramebuffer)
        return;
    Rebind(sPicture.mFramebuffer, 0);
    Release(sPicture);
}

// 0 when nothing is fitted, which is the window's frame buffer, so callers can always bind the
// result.
unsigned int RenderDeviceGL_GetBackBufferFramebuffer() { return sPicture.mFramebuffer; }

uint64_t RenderDeviceGL_ObjC_GetTotalVram()
{
    // Only a GLX context can be asked (GLX_MESA_query_renderer); an EGL context, or none, says 0.
    const char* driver = SDL_GetCurrentVideoDriver();
    // Only SDL's "x11" driver with a current GLX context is asked.
    if (!driver || std::strcmp(driver, "x11") != 0 || !glXGetCurrentContext())
        return 0;
    const QueryRendererInteger query = reinterpret_cast<QueryRendererInteger>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    if (!query)
        return 0;
    unsigned int accelerated[1] = {0};
    unsigned int megabytes[1] = {0};
    // A renderer that reports no acceleration counts as 0 bytes.
    if (!query(GLX_RENDERER_ACCELERATED_MESA, accelerated) || !accelerated[0])
        return 0;
    if (!query(GLX_RENDERER_VIDEO_MEMORY_MESA, megabytes))
        return 0;
    // The query reports megabytes; 4096 gives 4,294,967,296 bytes. The uint64_t cast comes before
    // the multiply, so the product does not overflow 32 bits.
    return uint64_t(megabytes[0]) * 1024u * 1024u;
}

void* RenderDeviceGL_GetProcAddress(const char* name)
{
    // A null name, or no current context, gives null.
    if (!name || !SDL_GL_GetCurrentContext())
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

bool RenderDeviceGL_GetDisplayModes(int display, std::vector<RenderDeviceGL_DisplayMode>& modes, long& currentBits)
{
    // Needs SDL's video subsystem to have been started.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_DisplayMode current;
    if (SDL_GetCurrentDisplayMode(display, &current) != 0)
        return false;
    // currentBits is set even when no mode is listed.
    currentBits = long(SDL_BITSPERPIXEL(current.format));
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // Modes that cannot be read or have no size are skipped. The rest are appended without
        // clearing modes first, so pass an empty vector.
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        RenderDeviceGL_DisplayMode entry;
        entry.mWidth = mode.w;
        entry.mHeight = mode.h;
        entry.mBitsPerPixel = long(SDL_BITSPERPIXEL(mode.format));
        entry.mRefreshRate = mode.refresh_rate;
        // The window system lists only modes the display can show, none of them stretched.
        entry.mbSafeForHardware = true;
        entry.mbStretched = false;
        modes.push_back(entry);
    }
    return true;
}
