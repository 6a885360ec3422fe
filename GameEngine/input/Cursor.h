#pragma once
// The engine's own mouse cursors. Cursors are global, not agent modules: Initialize makes cursor 0
// at start-up and scripts restyle it through property sets. A cursor holds its position in window
// pixels, the texture, size, hot-spot offset and colour it is drawn with, whether it is drawn and
// whether it follows its system pointer, the agent it is over, and the names of the script
// functions called when it rolls onto or off an agent.
//
// Its look comes from a property set with five keys, applied by Reset. Rolling onto an agent
// that has a rollover module (Rollover.h) either calls the roll-on script function with the
// agent's table or, without one, swaps in the agent's rollover cursor set; rolling off calls the
// roll-off function or goes back to the cursor's own set. Whoever draws the cursors detects the
// rolling: for a drawn cursor over agent A (or none) that is not its rolled-over agent, it calls
// HandleRollOff and then, with an agent, HandleRollOn(A).
//
// Script functions run from a roll may delete agents, make cursors or shut the cursors down: a
// cursor keeps its rolled-over agent as a weak pointer, cursors are counted (a Ptr<Cursor> keeps
// one alive after Shutdown), and walks over the cursors go over a counted copy of the list
// (GetCursors). Main thread only.

#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "input/GameWindow.h"
#include "resources/cache/Handle.h"

#include <vector>

class Agent;
class Cursor;
class PropertySet;
class ZqTexture;

void PtrModifyRefCount(Cursor* cursor, int delta);

class Cursor {
public:
    static constexpr const char* kSizeKey = "Cursor Size";
    static constexpr const char* kOffsetXKey = "Cursor Offset X";
    static constexpr const char* kOffsetYKey = "Cursor Offset Y";
    static constexpr const char* kColorKey = "Cursor Color";
    static constexpr const char* kTextureKey = "Cursor Texture";

    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // --- the list ---
    // Makes cursor 0 when there is none (engine start-up, after the agent modules).
    static void Initialize();
    // A new cursor whose index is the current count, appended to the list.
    static Ptr<Cursor> CreateCursor();
    // Empties the list; each cursor goes with its last holder.
    static void Shutdown();
    static int GetCursorCount();
    // Null for an index below 0 or at or above the count.
    static Cursor* GetCursor(int index);
    // The first cursor; null when there is none (callers then draw nothing).
    static Cursor* GetDefaultCursor();
    // A counted copy of the list, for walks that call scripts.
    static std::vector<Ptr<Cursor>> GetCursors();
    // (0, 0) when there is no such cursor.
    static CPoint GetCursorPosition(int index);
    static Vector2 GetCursorPositionRelative(int index);
    // Copies the system pointers' positions into the enabled cursors they name (input step).
    static void Update();
    // Forgets every rolled-over agent, calling nothing.
    static void ClearAllRollOverAgents();
    // Empties every cursor's two function names (the scripting host's shutdown).
    static void ReleaseCursorCallbacks();
    // ReleaseResources on every cursor (engine shutdown, device release).
    static void ReleaseCursorResources();
    // Every drawn cursor as a billboard over the frame, rolling each on and off the agent under
    // it; nothing without a game window or while it shows the system cursor (CursorDraw.cpp).
    static void DrawCursors();
    static void EnableMultipleCursorSupport(bool enable) { sgMultipleCursorsEnabled = enable; }

    // --- one cursor ---
    // Moves the cursor and, when it moved and there is a game window, the system pointer.
    void SetPosition(const CPoint& point);
    CPoint GetPosition() const { return mPosition; }
    // The position as fractions of the window; zero without a game window.
    Vector2 GetPositionRelative() const;
    int GetIndex() const { return mIndex; }
    void SetDraw(bool draw) { mbDraw = draw; }
    bool GetDraw() const { return mbDraw; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    bool GetEnabled() const { return mbEnabled; }
    void SetSize(float size) { mSize = size; }
    float GetSize() const { return mSize; }
    void SetOffset(float x, float y)
    {
        mOffsetX = x;
        mOffsetY = y;
    }
    void GetOffset(float& x, float& y) const
    {
        x = mOffsetX;
        y = mOffsetY;
    }
    void SetColor(const Color& color) { mColor = color; }
    Color GetColor() const { return mColor; }
    // The texture is held locked while set.
    void SetTexture(const Handle<ZqTexture>& texture);
    Handle<ZqTexture> GetTexture() const { return mhTexture; }
    void SetRolledOnCallback(const String& name) { mRolledOnCallback = name; }
    void SetRolledOffCallback(const String& name) { mRolledOffCallback = name; }
    const String& GetRolledOnCallback() const { return mRolledOnCallback; }
    const String& GetRolledOffCallback() const { return mRolledOffCallback; }
    // The set becomes the default and the current one; then Reset.
    void SetProps(const Handle<PropertySet>& props);
    Handle<PropertySet> GetDefaultProps() const { return mhDefaultProps; }
    Handle<PropertySet> GetCurrentProps() const { return mhCurrentProps; }
    // Applies the current set's five keys (searching its parents). A missing key leaves its field,
    // except "Cursor Texture": a set without it clears the texture. Nothing when the set cannot
    // be loaded.
    void Reset();
    // The agent the cursor is over; null when none or when it has been deleted.
    Agent* GetRollOverAgent() const;
    void HandleRollOn(Agent* agent);
    void HandleRollOff();
    // Lets go of both property sets and the texture.
    void ReleaseResources();

    static bool sgMultipleCursorsEnabled;

private:
    friend void PtrModifyRefCount(Cursor*, int);

    explicit Cursor(int index);
    ~Cursor();

    int mIndex;
    CPoint mPosition;
    bool mbDraw;
    bool mbEnabled;
    HandleLock<PropertySet> mhDefaultProps;
    HandleLock<PropertySet> mhCurrentProps;
    HandleLock<ZqTexture> mhTexture;
    WeakPtr<Agent> mpRollOverAgent;
    String mRolledOnCallback;
    String mRolledOffCallback;
    float mSize;
    Color mColor;
    float mOffsetX;
    float mOffsetY;
    int mRefCount;

    static std::vector<Ptr<Cursor>> sgMice;
};
