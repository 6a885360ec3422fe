#pragma once
// One SDL2 window with an OpenGL compatibility context for a whole test program: made on first
// use, current from then on, never torn down (unloading the driver inside the program would show
// as leaks). 8 bits per channel are asked for explicitly (else there is no alpha channel), 24
// bits of depth, double buffered, 1280 x 1024.
//
// Without SDL_VIDEODRIVER and without a display the offscreen driver is used, and software
// rendering is asked for unless LIBGL_ALWAYS_SOFTWARE is set; ctest runs the GL suites both
// offscreen (EGL) and under Xvfb (GLX).

struct SDL_Window;

namespace zqtest {

class GLTestContext {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    // The window, its context current; null (with the reason on stderr) when none can be made.
    static SDL_Window* Window();
    // The video driver in use ("offscreen", "x11"), or "" without a window.
    static const char* Driver();
};

}  // namespace zqtest
