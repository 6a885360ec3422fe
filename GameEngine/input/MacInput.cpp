/*
 * Keeps the cursor position in four static floats. SetCursorPosition clamps a new position to the
 * game window and moves the current position into the "last" pair. It then either moves the system
 * cursor or queues a window-relative mouse-move for InputMapper. GetCursorPosition reads back the
 * stored pair; the window-rect and cursor-limit calls do nothing.
 */
#include "input/MacInput.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "input/GameWindow.h"
#include "input/InputCodes.h"
#include "input/InputMapper.h"

#include <algorithm>

float MacInput::gCursorPosX = 0.0f;
float MacInput::gCursorPosY = 0.0f;
float MacInput::gCursorLastPosX = 0.0f;
float MacInput::gCursorLastPosY = 0.0f;

void MacInput::GetCursorPosition(float* x, float* y)
{
    // Both pointers must be non-null; if either is null, neither output is written.
    if (x && y) {
        *x = gCursorPosX;
        *y = gCursorPosY;
    }
}

void MacInput::GetWindowRect(int*, int*, int*, int*) {}

void MacInput::SetCursorLimts(float, float, float, float) {}

void MacInput::SetCursorPosition(float x, float y, bool moveSystemCursor)
{
    if (GameWindow* window = GameWindow::smpGameWin) {
        CRect rect;
        window->GetDeviceRect(&rect);
        // Clamps to [0, width] and [0, height] inclusive; with an 800-wide window, x = 900 becomes
        // 800 and x = -5 becomes 0. Without a window the values pass unclamped.
        x = std::min(std::max(x, 0.0f), float(rect.Width()));
        y = std::min(std::max(y, 0.0f), float(rect.Height()));
    }
    // The previous position is saved before the overwrite on both paths, so the last pair always
    // holds the position before this call.
    gCursorLastPosX = gCursorPosX;
    gCursorLastPosY = gCursorPosY;
    gCursorPosX = x;
    gCursorPosY = y;
    if (moveSystemCursor) {
        // The coordinates are truncated to whole pixels; this path returns before anything is
        // queued.
        Linux_SetCursorPosition(int(x), int(y));
        return;
    }
    // The queued event carries the truncated point converted to window-relative coordinates, not
    // the raw floats.
    const Vector2 relative = GameWindow::ScreenAbsoluteToRelative(CPoint(int(x), int(y)));
    InputMapper::QueueEvent(eInputCode_MouseMove, InputMapper::eEventBegin, relative.x, relative.y, nullptr, -1,
                            nullptr);
}
