/*
 * Window() keeps MakeWindow's result in a function-local static, so the first call alone sets
 * environment defaults, starts SDL video, requests the context attributes, creates the hidden
 * window and context and makes it current. Later calls return that same pointer, and Driver() asks
 * SDL for the driver name only once a window exists.
 */
#include "support/gl/GLTestContext.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace zqtest {

namespace {

SDL_Window* MakeWindow()
{
    // Defaults are set before SDL_Init so that it sees them; values already in the environment are
    // kept.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("LIBGL_ALWAYS_SOFTWARE"))
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "GLTestContext: SDL_Init: %s\n", SDL_GetError());
        return nullptr;
    }
    // These attributes affect only windows created afterwards, so they come before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("zqtest", 0, 0, GLTestContext::kWidth, GLTestContext::kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "GLTestContext: SDL_CreateWindow: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "GLTestContext: SDL_GL_CreateContext: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    return window;
}

}  // namespace

SDL_Window* GLTestContext::Window()
{
    // The static is initialized once, so a failed first attempt is never retried and every later
    // call returns null.
    static SDL_Window* sWindow = MakeWindow();
    return sWindow;
}

const char* GLTestContext::Driver()
{
    const char* driver = Window() ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "";
}

}  // namespace zqtest
