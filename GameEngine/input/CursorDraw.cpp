// Drawing the cursors over the frame (the render device asks for it through RenderWindowServices).
// It picks the agent under each cursor (the game window's selectables) and rolls the cursor on
// and off agents; it draws through the render utility's billboards.

#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "core/memory/WeakPtr.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "scene/Agent.h"
#include "scene/render/RenderUtility.h"

#include <algorithm>

void Cursor::DrawCursors()
{
    GameWindow* window = GameWindow::smpGameWin;
    if (!window || window->IsSystemCursorShown())
        return;
    ZqRect screen{0, 0, 0, 0};
    if (RenderDevice::sbForceAspectRatio) {
        screen = RenderDevice::GetCurrentLogicalViewport();
    } else {
        CRect rect;
        window->GetDeviceRect(&rect);
        screen = ZqRect{rect.left, rect.top, rect.right, rect.bottom};
    }
    const int width = screen.mRight - screen.mLeft;
    const int height = screen.mBottom - screen.mTop;

    // The count is asked again each round: roll functions may make or remove cursors.
    for (int i = 0; i < Cursor::GetCursorCount(); ++i) {
        const Ptr<Cursor> cursor(Cursor::GetCursor(i));
        if (!cursor || !cursor->GetDraw())
            continue;
        const CPoint at = cursor->GetPosition();

        // The agent under the cursor is held weakly across the roll-off, whose script function
        // may delete it: a deleted agent gets no roll-on.
        WeakPtr<Agent> under;
        {
            const Ptr<Agent> picked = GameWindow::GetAgentAtScreenPos(at, false);
            under = picked.Get();
        }
        if (Agent* agent = under.Get()) {
            if (agent != cursor->GetRollOverAgent()) {
                cursor->HandleRollOff();
                if (Agent* still = under.Get())
                    cursor->HandleRollOn(still);
            }
        } else {
            cursor->HandleRollOff();
        }

        HandleLock<ZqTexture> texture;
        texture = cursor->GetTexture();
        if (!texture.ObjectPointer()) {
            if (Cursor* fallback = Cursor::GetDefaultCursor())
                texture = fallback->GetTexture();
        }
        ZqTexture* drawn = texture.ObjectPointer();
        if (!drawn)
            continue;
        const float size = cursor->GetSize();
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        cursor->GetOffset(offsetX, offsetY);
        const int cx = std::min(std::max(at.x - screen.mLeft, 0), width);
        const int cy = std::min(std::max(at.y - screen.mTop, 0), height);
        RenderUtility::RenderBillboard(drawn, Vector2(float(width), float(height)),
                                       Vector3(float(cx) + offsetX, float(height - cy) - size + offsetY, 0.0f),
                                       Vector3(size, size, 1.0f), cursor->GetColor(), kBlendAlpha);
    }
}
