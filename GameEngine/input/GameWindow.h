#pragma once
// The engine's view of the one window the shell opened. The shell's window events arrive through
// GameEngine_Event as ProcessMessage(type, a, b, c) and go to the current mode, which turns them
// into input events for the input maps. The window converts between window pixels and the
// relative positions scripts use, finds the agent under a point, and gives the renderer its
// overlay hooks. One instance (GameWindow_Mac), made after the preferences and before the render
// device, reached through smpGameWin. Main thread only.
//
// Messages of the play mode (a, b, c as the shell sends them):
//   1 key down, 2 key up (a: the key's character, read by MacKeyCodeToInputCode), 3 button down,
//   4 button up (a: button 0 left, 1 right, 2 middle; b: pointer), 5 move (b: pointer), 6 wheel
//   (a: amount), 7 double click (a: button); 8 to 10 and 15 to 18 are accepted and queue nothing.

#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"

class Agent;
class GameWindow_Mac;
class GameWindow_PlayMode;
class GameWindow_SystemMessageMode;

void PtrModifyRefCount(Agent*, int);

struct CPoint {
    int x = 0;
    int y = 0;
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A mode of the window: it receives the messages and the render hooks.
class CGameWinMessageMap {
public:
    virtual ~CGameWinMessageMap() = default;
    virtual void ActivateMode() {}
    virtual void DeactivateMode() {}
    virtual void RenderOverlay() {}
    virtual void RenderPreScene() {}
    virtual void RenderOverlayPostEndScene() {}
    virtual void PreRecoverableError() {}
    virtual void PostRecoverableError() {}
    virtual bool ProcessMessage(unsigned long type, long a, long b, long c) = 0;
};

class GameWindow_PlayMode : public CGameWinMessageMap {
public:
    void ActivateMode() override;
    void DeactivateMode() override;
    void RenderOverlay() override;
    bool ProcessMessage(unsigned long type, long a, long b, long c) override;
};

class GameWindow_SystemMessageMode : public CGameWinMessageMap {
public:
    void ActivateMode() override;
    void DeactivateMode() override;
    bool ProcessMessage(unsigned long, long, long, long) override { return false; }
};

// The one mode object: forwards to its current sub-mode (play mode, always, on this platform).
class GameWindow_GameMode : public CGameWinMessageMap {
public:
    GameWindow_GameMode();
    ~GameWindow_GameMode() override;
    void ActivateMode() override;
    void DeactivateMode() override;
    void RenderOverlay() override;
    void RenderOverlayPostEndScene() override;
    void PreRecoverableError() override;
    void PostRecoverableError() override;
    bool ProcessMessage(unsigned long type, long a, long b, long c) override;

    int mCurrentSubMode;
    CGameWinMessageMap* mpSubModes[3];

private:
    CGameWinMessageMap* Current() const;
};

class GameWindow {
public:
    explicit GameWindow(GameWindow_Mac* window);
    virtual ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    virtual void ConfineCursor(bool) {}
    virtual void ConfineCursor(CPoint, CPoint) {}
    virtual int GetHandle() const { return 0; }
    virtual bool IsActive() { return true; }
    virtual void GetDeviceRect(CRect* rect);
    // Base: queues a "Mouse Move" at the point for that pointer.
    virtual void OnSetCursorPos(int pointer, CPoint point);
    virtual int GetSystemPointerCount() = 0;
    virtual CPoint GetSystemPointerPos(int pointer) = 0;
    virtual int GetSystemPointerCursor(int) { return 0; }

    void ShowSystemCursor(bool show) { mbShowSystemCursor = show; }
    bool IsSystemCursorShown() const { return mbShowSystemCursor; }
    void RenderPreScene();
    void RenderOverlay();
    void RenderOverlayPostEndScene();

    // Coordinates; (0, 0) without a game window.
    static Vector2 ScreenAbsoluteToRelative(const Vector2& point);
    static Vector2 ScreenAbsoluteToRelative(const CPoint& point);
    static CPoint ScreenRelativeToAbsolute(const Vector2& point);
    static CPoint DeviceRelativeToAbsolute(const Vector2& point);
    static Vector2 GetSystemPointerRelativePos(int pointer);

    // Picking.
    static Ptr<Agent> GetAgentAtScreenPos(CPoint point, bool gameSelectableOnly);
    static Ptr<Agent> GetAgentAtCursorPos(int cursor, bool gameSelectableOnly);
    static bool IsAgentUnderDevicePos(Ptr<Agent> agent, const CPoint& point);
    static bool IsAgentUnderCursor(Ptr<Agent> agent, int cursor);

    CGameWinMessageMap* mpCurrentMode;
    GameWindow_GameMode* mpGameMode;
    CRect mDeviceRect;
    bool mbShowSystemCursor;

    static GameWindow* smpGameWin;
};

class GameWindow_Mac : public GameWindow {
public:
    // Reads "Window Size" from the engine's live preferences ((0, 0) when missing).
    GameWindow_Mac();
    ~GameWindow_Mac() override;

    void ConfineCursor(bool confine) override;
    void ConfineCursor(CPoint, CPoint) override {}
    void OnSetCursorPos(int pointer, CPoint point) override;
    int GetSystemPointerCount() override { return 1; }
    CPoint GetSystemPointerPos(int pointer) override;

    bool ProcessMessage(unsigned long type, long a, long b, long c);
    void ResizeClient(int width, int height);
};

// The system overlay of consoles: never shown here.
class SystemHUD {
public:
    virtual ~SystemHUD() = default;
    virtual bool CanActivate() { return false; }
    virtual void SetBGTexture(const String&) {}
    virtual bool Activate() { return false; }

    static SystemHUD msHUD;
};
