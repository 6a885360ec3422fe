#pragma once
// The keeper of the cursor position. The shell reports mouse motion here (window pixels, origin
// at the top left); a reported motion is clamped to the game window and queued as the engine's
// mouse-move input, while a move the engine asks for moves the system cursor and queues nothing.
// The cursor is never confined on this platform. Main thread only.

class MacInput {
public:
    static void GetCursorPosition(float* x, float* y);
    // Leaves the outputs as they are.
    static void GetWindowRect(int* left, int* top, int* right, int* bottom);
    // Does nothing.
    static void SetCursorLimts(float left, float top, float right, float bottom);
    // Clamps to the game window's device rectangle when there is a window, keeps the last
    // position, then either moves the system cursor (moveSystemCursor) or queues a "Mouse Move".
    static void SetCursorPosition(float x, float y, bool moveSystemCursor);

    static float gCursorPosX;
    static float gCursorPosY;
    static float gCursorLastPosX;
    static float gCursorLastPosY;
};
