/*
 * Routes the shell's window messages through the mode objects into queued input events, and
 * converts and picks positions for the rest of the engine. The window owns one
 * GameWindow_GameMode, which forwards each hook to its current sub-mode. The play mode turns key,
 * button, move, wheel and double-click messages into InputMapper events that carry the relative
 * position and the agent under the pointer; it also switches input mapping on, hides the system
 * cursor and draws the cursors through CursorServices. The static helpers read smpGameWin and give
 * zero or null results while it is unset. GameWindow_Mac supplies the pointer position, cursor
 * limits and device size from MacInput and the preferences.
 */
#include "input/GameWindow.h"

#include "engine/GameEngine.h"
#include "input/CursorServices.h"
#include "input/InputCodes.h"
#include "input/InputMapper.h"
#include "input/MacInput.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/modules/Selectable.h"

// Set by the GameWindow constructor; the destructor clears it only if it still points at that
// window.
GameWindow* GameWindow::smpGameWin = nullptr;
SystemHUD SystemHUD::msHUD;

// --- modes ---------------------------------------------------------------------------------------

void GameWindow_PlayMode::ActivateMode()
{
    // Without a window yet, only input mapping is switched and the system cursor flag is left as
    // it is.
    InputMapper::EnableInputMapping(true);
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->ShowSystemCursor(false);
}

// The reverse of ActivateMode: mapping goes off and the system cursor is shown again.
void GameWindow_PlayMode::DeactivateMode()
{
    InputMapper::EnableInputMapping(false);
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->ShowSystemCursor(true);
}

// Does nothing until the cursor subsystem installs its services, because the default DrawCursors
// is empty.
void GameWindow_PlayMode::RenderOverlay() { CursorServices::Get().DrawCursors(); }

namespace {

// Maps the shell's button index to an input code; any other index gives 0, and ProcessMessage then
// queues nothing for it.
int MouseButtonCode(long button)
{
    switch (button) {
    case 0:
        return eInputCode_MouseLeftButton;
    case 1:
        return eInputCode_MouseRightButton;
    case 2:
        return eInputCode_MouseMiddleButton;
    default:
        return 0;
    }
}

// Only the left button has a double-click code. A double click of button 1 or 2 queues the plain
// right or middle button code, and other buttons give 0.
int DoubleClickCode(long button)
{
    return button == 0 ? int(eInputCode_MouseDoubleLeftButton) : MouseButtonCode(button);
}

}  // namespace

// Returns true for every message type it knows, even when there is no window or the code is 0 and
// nothing is queued, so those messages count as handled. Only unknown types return false.
bool GameWindow_PlayMode::ProcessMessage(unsigned long type, long a, long b, long)
{
    GameWindow* window = GameWindow::smpGameWin;
    switch (type) {
    case 1:
    case 2: {
        // Keys carry no pointer, so the position and the pick use pointer 0 and the event's cursor
        // is -1.
        const int code = MacKeyCodeToInputCode(int(a));
        if (window && code != 0) {
            const Vector2 at = GameWindow::GetSystemPointerRelativePos(0);
            // Passing true makes only game-selectable objects count in the pick.
            Ptr<Agent> agent = GameWindow::GetAgentAtScreenPos(window->GetSystemPointerPos(0), true);
            InputMapper::QueueEvent(code, type == 1 ? InputMapper::eEventBegin : InputMapper::eEventEnd, at.x, at.y,
                                    agent.Get(), -1, nullptr);
        }
        return true;
    }
    case 3:
    case 4: {
        const int code = MouseButtonCode(a);
        if (window && code != 0) {
            // b selects the pointer, so the position, the pick and the cursor index all follow it.
            // On the Mac window, any pointer other than 0 reads as (0, 0).
            const int pointer = int(b);
            const Vector2 at = GameWindow::GetSystemPointerRelativePos(pointer);
            Ptr<Agent> agent = GameWindow::GetAgentAtScreenPos(window->GetSystemPointerPos(pointer), true);
            InputMapper::QueueEvent(code, type == 3 ? InputMapper::eEventBegin : InputMapper::eEventEnd, at.x, at.y,
                                    agent.Get(), window->GetSystemPointerCursor(pointer), nullptr);
        }
        return true;
    }
    // A move is always queued as a begin event, never as an end.
    case 5:
        if (window) {
            const int pointer = int(b);
            const Vector2 at = GameWindow::GetSystemPointerRelativePos(pointer);
            Ptr<Agent> agent = GameWindow::GetAgentAtScreenPos(window->GetSystemPointerPos(0), true);
            InputMapper::QueueEvent(eInputCode_MouseMove, InputMapper::eEventBegin, at.x, at.y, agent.Get(),
                                    window->GetSystemPointerCursor(pointer), nullptr);
        }
        return true;
    case 6:
        if (window) {
            const Vector2 at = GameWindow::GetSystemPointerRelativePos(0);
            Ptr<Agent> agent = GameWindow::GetAgentAtScreenPos(window->GetSystemPointerPos(0), true);
            // A positive amount means up; zero or a negative amount means down. Wheel ticks queue
            // only an end event, with no begin.
            InputMapper::QueueEvent(a > 0 ? eInputCode_MouseWheelUp : eInputCode_MouseWheelDown, InputMapper::eEventEnd,
                                    at.x, at.y, agent.Get(), -1, nullptr);
        }
        return true;
    case 7: {
        const int code = DoubleClickCode(a);
        if (window && code != 0) {
            const Vector2 at = GameWindow::GetSystemPointerRelativePos(0);
            Ptr<Agent> agent = GameWindow::GetAgentAtScreenPos(window->GetSystemPointerPos(0), true);
            // Double clicks queue only an end event.
            InputMapper::QueueEvent(code, InputMapper::eEventEnd, at.x, at.y, agent.Get(), -1, nullptr);
        }
        return true;
    }
    // These types are accepted as handled without queueing anything.
    case 8:
    case 9:
    case 10:
    case 15:
    case 16:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

// The reverse of play mode: input mapping is off while this mode is active and comes back on when
// it leaves. It handles no messages.
void GameWindow_SystemMessageMode::ActivateMode() { InputMapper::EnableInputMapping(false); }

void GameWindow_SystemMessageMode::DeactivateMode() { InputMapper::EnableInputMapping(true); }

// Slot 0 stays null, slot 1 (play mode) starts as current, and slot 2 holds the system message
// mode.
GameWindow_GameMode::GameWindow_GameMode() : mCurrentSubMode(1)
{
    mpSubModes[0] = nullptr;
    mpSubModes[1] = new GameWindow_PlayMode();
    mpSubModes[2] = new GameWindow_SystemMessageMode();
}

GameWindow_GameMode::~GameWindow_GameMode()
{
    // Deletes every slot; deleting the null slot 0 does nothing.
    for (CGameWinMessageMap* mode : mpSubModes)
        delete mode;
}

CGameWinMessageMap* GameWindow_GameMode::Current() const
{
    // An index outside 0 to 2, or slot 0, yields null, and each forwarding hook below then does
    // nothing.
    return mCurrentSubMode >= 0 && mCurrentSubMode < 3 ? mpSubModes[mCurrentSubMode] : nullptr;
}

void GameWindow_GameMode::ActivateMode()
{
    if (CGameWinMessageMap* mode = Current())
        mode->ActivateMode();
}

void GameWindow_GameMode::DeactivateMode()
{
    if (CGameWinMessageMap* mode = Current())
        mode->DeactivateMode();
}

void GameWindow_GameMode::RenderOverlay()
{
    if (CGameWinMessageMap* mode = Current())
        mode->RenderOverlay();
}

void GameWindow_GameMode::RenderOverlayPostEndScene()
{
    if (CGameWinMessageMap* mode = Current())
        mode->RenderOverlayPostEndScene();
}

void GameWindow_GameMode::PreRecoverableError()
{
    if (CGameWinMessageMap* mode = Current())
        mode->PreRecoverableError();
}

void GameWindow_GameMode::PostRecoverableError()
{
    if (CGameWinMessageMap* mode = Current())
        mode->PostRecoverableError();
}

bool GameWindow_GameMode::ProcessMessage(unsigned long type, long a, long b, long c)
{
    CGameWinMessageMap* mode = Current();
    // With no current sub-mode the message counts as not handled.
    return mode && mode->ProcessMessage(type, a, b, c);
}

// --- the window ----------------------------------------------------------------------------------

GameWindow::GameWindow(GameWindow_Mac* window)
    : mpCurrentMode(nullptr), mpGameMode(nullptr), mDeviceRect(), mbShowSystemCursor(true)
{
    // smpGameWin must be set before the mode activates, because play mode's ActivateMode reaches
    // the window through it to hide the system cursor. The initializer list has already set
    // mbShowSystemCursor to true, so that call leaves it false.
    smpGameWin = window;
    mpGameMode = new GameWindow_GameMode();
    mpCurrentMode = mpGameMode;
    mpCurrentMode->ActivateMode();
}

GameWindow::~GameWindow()
{
    // The game mode's destructor deletes its sub-modes without deactivating them first.
    delete mpGameMode;
    mpGameMode = nullptr;
    mpCurrentMode = nullptr;
    // The global is cleared only when it still names this window, so destroying another instance
    // leaves the live one reachable.
    if (smpGameWin == this)
        smpGameWin = nullptr;
}

void GameWindow::GetDeviceRect(CRect* rect)
{
    // A null rect is ignored.
    if (rect)
        *rect = mDeviceRect;
}

// Only queues the move. No system pointer is moved, and the event carries no agent.
void GameWindow::OnSetCursorPos(int pointer, CPoint point)
{
    const Vector2 at = ScreenAbsoluteToRelative(point);
    InputMapper::QueueEvent(eInputCode_MouseMove, InputMapper::eEventBegin, at.x, at.y, nullptr, pointer, nullptr);
}

void GameWindow::RenderPreScene()
{
    if (mpCurrentMode)
        mpCurrentMode->RenderPreScene();
}

void GameWindow::RenderOverlay()
{
    if (mpCurrentMode)
        mpCurrentMode->RenderOverlay();
}

void GameWindow::RenderOverlayPostEndScene()
{
    if (mpCurrentMode)
        mpCurrentMode->RenderOverlayPostEndScene();
}

Vector2 GameWindow::ScreenAbsoluteToRelative(const Vector2& point)
{
    if (!smpGameWin)
        return Vector2(0.0f, 0.0f);
    // Uses the logical screen, not the device rect. For an 800 by 600 screen, the point (400, 150)
    // gives (0.5, 0.25).
    const ZqRect screen = RenderDevice::GetCurrentLogicalScreen();
    const float width = float(screen.mRight - screen.mLeft);
    const float height = float(screen.mBottom - screen.mTop);
    // A screen without a size (no device yet) has no relative positions.
    return Vector2(width > 0.0f ? point.x / width : 0.0f, height > 0.0f ? point.y / height : 0.0f);
}

Vector2 GameWindow::ScreenAbsoluteToRelative(const CPoint& point)
{
    return ScreenAbsoluteToRelative(Vector2(float(point.x), float(point.y)));
}

CPoint GameWindow::ScreenRelativeToAbsolute(const Vector2& point)
{
    if (!smpGameWin)
        return CPoint();
    const ZqRect screen = RenderDevice::GetCurrentLogicalScreen();
    // Truncates toward zero: (0.5, 0.25) on 800 by 600 gives (400, 150), and 0.999 of 800 gives
    // 799.
    return CPoint(int(float(screen.mRight - screen.mLeft) * point.x),
                  int(float(screen.mBottom - screen.mTop) * point.y));
}

CPoint GameWindow::DeviceRelativeToAbsolute(const Vector2& point)
{
    if (!smpGameWin)
        return CPoint();
    // Scales by the device rect instead of the logical screen, so the result differs from
    // ScreenRelativeToAbsolute whenever the two sizes differ.
    CRect rect;
    smpGameWin->GetDeviceRect(&rect);
    return CPoint(int(float(rect.Width()) * point.x), int(float(rect.Height()) * point.y));
}

Vector2 GameWindow::GetSystemPointerRelativePos(int pointer)
{
    if (!smpGameWin)
        return Vector2(0.0f, 0.0f);
    // The platform pointer position in window pixels is made relative to the logical screen.
    return ScreenAbsoluteToRelative(smpGameWin->GetSystemPointerPos(pointer));
}

Ptr<Agent> GameWindow::GetAgentAtScreenPos(CPoint point, bool gameSelectableOnly)
{
    // An inactive window picks nothing.
    if (!smpGameWin || !smpGameWin->IsActive())
        return nullptr;
    Ptr<Selectable> picked = Selectable::FindSelectableObject(point.x, point.y, gameSelectableOnly);
    // A hit selectable gives its agent; a miss gives a null pointer.
    return picked ? picked->mpAgent : Ptr<Agent>();
}

Ptr<Agent> GameWindow::GetAgentAtCursorPos(int cursor, bool gameSelectableOnly)
{
    int x = 0, y = 0;
    // Without installed cursor services no cursor has a position, so no agent is under it.
    if (!CursorServices::Get().GetCursorPosition(cursor, x, y))
        return nullptr;
    return GetAgentAtScreenPos(CPoint(x, y), gameSelectableOnly);
}

bool GameWindow::IsAgentUnderDevicePos(Ptr<Agent> agent, const CPoint& point)
{
    // The first selectable in the list whose agent matches decides the answer; later selectables
    // of the same agent are not tested.
    for (Selectable* object = Selectable::msSelectableList.mpHead; object; object = object->mpNext) {
        if (object->mpAgent.Get() == agent.Get())
            return object->IsBeneathDevicePos(point.x, point.y);
    }
    return false;
}

bool GameWindow::IsAgentUnderCursor(Ptr<Agent> agent, int cursor)
{
    int x = 0, y = 0;
    // Same fallback as GetAgentAtCursorPos: no cursor position means false.
    if (!CursorServices::Get().GetCursorPosition(cursor, x, y))
        return false;
    return IsAgentUnderDevicePos(agent, CPoint(x, y));
}

// --- the platform window -------------------------------------------------------------------------

GameWindow_Mac::GameWindow_Mac() : GameWindow(this)
{
    // Without preferences or a stored "Window Size", the size stays zero and the device rect is
    // empty.
    Vector2 size(0.0f, 0.0f);
    if (PropertySet* prefs = GameEngine::GetPreferencesSet()) {
        if (const Vector2* stored = prefs->GetKeyValue<Vector2>(Symbol("Window Size"), true))
            size = *stored;
    }
    // Fractions are truncated, so a stored width of 1280.7 gives 1280.
    mDeviceRect.right = mDeviceRect.left + int(size.x);
    mDeviceRect.bottom = mDeviceRect.top + int(size.y);
}

GameWindow_Mac::~GameWindow_Mac() = default;

void GameWindow_Mac::ConfineCursor(bool confine)
{
    if (!confine) {
        // Unconfining passes zero limits to MacInput.
        MacInput::SetCursorLimts(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    MacInput::GetWindowRect(&left, &top, &right, &bottom);
    // With a forced aspect ratio the limits shrink to the viewport inside the window. Right and
    // bottom are taken from the unshifted left and top, so they must be computed before those
    // move. Example: window left 100 with viewport left 10 and right 810 gives limits from 110 to
    // 910.
    if (RenderDevice::sbForceAspectRatio) {
        const ZqRect viewport = RenderDevice::GetCurrentViewport();
        right = left + viewport.mRight;
        bottom = top + viewport.mBottom;
        left += viewport.mLeft;
        top += viewport.mTop;
    }
    MacInput::SetCursorLimts(float(left), float(top), float(right), float(bottom));
}

void GameWindow_Mac::OnSetCursorPos(int pointer, CPoint point)
{
    // Only pointer 0 maps to the system cursor and other pointers are ignored. Unlike the base
    // version, no move event is queued here.
    if (pointer == 0)
        MacInput::SetCursorPosition(float(point.x), float(point.y), true);
}

CPoint GameWindow_Mac::GetSystemPointerPos(int pointer)
{
    // Only one pointer exists here; any other index reads as (0, 0).
    if (pointer != 0)
        return CPoint();
    float x = 0.0f, y = 0.0f;
    // The float position is truncated to whole pixels.
    MacInput::GetCursorPosition(&x, &y);
    return CPoint(int(x), int(y));
}

bool GameWindow_Mac::ProcessMessage(unsigned long type, long a, long b, long c)
{
    // Messages that arrive before a mode exists, or after teardown, are not handled.
    return mpCurrentMode && mpCurrentMode->ProcessMessage(type, a, b, c);
}

void GameWindow_Mac::ResizeClient(int width, int height)
{
    // Keeps the origin and moves only the far edges.
    mDeviceRect.right = mDeviceRect.left + width;
    mDeviceRect.bottom = mDeviceRect.top + height;
}
