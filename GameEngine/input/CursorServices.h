#pragma once
// What the game window and the input maps ask of the cursors, which come later: the cursors'
// once-a-frame update, where a cursor stands, and drawing them over the frame. Installed by the
// cursor subsystem; until then (and with null) there is no cursor: nothing is updated or drawn,
// and no cursor has a position (so no agent is under one and no rollover is queued).

#include "core/ServiceSeam.h"

class CursorServices : public ServiceSeam<CursorServices> {
public:
    virtual ~CursorServices() = default;

    // Cursor::Update, first in the input step.
    virtual void Update() {}
    // The position of cursor `index` in window pixels; false when there is no such cursor.
    virtual bool GetCursorPosition(int /*index*/, int& /*x*/, int& /*y*/) { return false; }
    // Cursor::DrawCursors, from the play mode's overlay.
    virtual void DrawCursors() {}
};
