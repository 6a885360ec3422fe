/*
 * Keeps the global list of counted cursors in index order; a cursor is deleted once its count
 * drops to zero or below. Update copies pointer positions into enabled cursors, and Reset turns
 * the current property set into the cursor's look. Rolling on and off swaps between the agent's
 * rollover set and the cursor's default set, or calls the named script function instead, with the
 * cursor kept counted across the call.
 */
#include "input/Cursor.h"

#include "meta/props/PropertySet.h"
#include "render/textures/ZqTexture.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/AgentScriptCall.h"
#include "scene/modules/Rollover.h"

// Entry i is the cursor whose mIndex is i, since each new cursor takes the current size and no
// single entry is ever removed.
std::vector<Ptr<Cursor>> Cursor::sgMice;
bool Cursor::sgMultipleCursorsEnabled = false;

// Only dropping the last reference deletes: taking one never does (which also tells the optimiser
// that a holder's copy keeps the cursor alive).
void PtrModifyRefCount(Cursor* cursor, int delta)
{
    cursor->mRefCount += delta;
    if (delta < 0 && cursor->mRefCount <= 0)
        delete cursor;
}

Cursor::Cursor(int index)
    : mIndex(index), mbDraw(false), mbEnabled(true), mSize(24.0f), mColor(1.0f, 1.0f, 1.0f, 1.0f), mOffsetX(1.0f),
      mOffsetY(1.0f), mRefCount(0)
{
}

Cursor::~Cursor()
{
    ReleaseResources();
    mRolledOnCallback = String();
    mRolledOffCallback = String();
    mpRollOverAgent = nullptr;
}

void Cursor::Initialize()
{
    if (sgMice.empty())
        CreateCursor();
}

Ptr<Cursor> Cursor::CreateCursor()
{
    // With two cursors, the new one gets index 2 and lands at sgMice[2].
    Ptr<Cursor> cursor = new Cursor(int(sgMice.size()));
    sgMice.push_back(cursor);
    return cursor;
}

void Cursor::Shutdown()
{
    // Cleared from a copy: a cursor's destructor may not see a half-emptied list.
    std::vector<Ptr<Cursor>> cursors;
    cursors.swap(sgMice);
    // A cursor is deleted here only if no other holder, such as a GetCursors copy, still counts
    // it.
    cursors.clear();
}

int Cursor::GetCursorCount() { return int(sgMice.size()); }

Cursor* Cursor::GetCursor(int index)
{
    // Out-of-range indexes give null, which the position getters turn into zero.
    if (index < 0 || index >= int(sgMice.size()))
        return nullptr;
    return sgMice[size_t(index)];
}

Cursor* Cursor::GetDefaultCursor() { return GetCursor(0); }

std::vector<Ptr<Cursor>> Cursor::GetCursors() { return sgMice; }

CPoint Cursor::GetCursorPosition(int index)
{
    Cursor* cursor = GetCursor(index);
    return cursor ? cursor->mPosition : CPoint();
}

Vector2 Cursor::GetCursorPositionRelative(int index)
{
    Cursor* cursor = GetCursor(index);
    return cursor ? cursor->GetPositionRelative() : Vector2(0.0f, 0.0f);
}

void Cursor::Update()
{
    GameWindow* window = GameWindow::smpGameWin;
    if (!window)
        return;
    const int count = window->GetSystemPointerCount();
    for (int pointer = 0; pointer < count; ++pointer) {
        // A pointer naming a cursor that does not exist gets null and is skipped, as is a disabled
        // cursor.
        Cursor* cursor = GetCursor(window->GetSystemPointerCursor(pointer));
        if (cursor && cursor->mbEnabled)
            cursor->mPosition = window->GetSystemPointerPos(pointer);
    }
}

void Cursor::ClearAllRollOverAgents()
{
    for (Ptr<Cursor>& cursor : sgMice)
        cursor->mpRollOverAgent = nullptr;
}

void Cursor::ReleaseCursorCallbacks()
{
    for (Ptr<Cursor>& cursor : sgMice) {
        cursor->mRolledOnCallback = String();
        cursor->mRolledOffCallback = String();
    }
}

void Cursor::ReleaseCursorResources()
{
    for (Ptr<Cursor>& cursor : sgMice)
        cursor->ReleaseResources();
}

void Cursor::SetPosition(const CPoint& point)
{
    // An unchanged point returns early, so the window is not asked to move the system pointer
    // again.
    if (point == mPosition)
        return;
    mPosition = point;
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->OnSetCursorPos(mIndex, point);
}

Vector2 Cursor::GetPositionRelative() const { return GameWindow::ScreenAbsoluteToRelative(mPosition); }

Agent* Cursor::GetRollOverAgent() const { return mpRollOverAgent.Get(); }

void Cursor::SetTexture(const Handle<ZqTexture>& texture) { mhTexture = texture; }

void Cursor::SetProps(const Handle<PropertySet>& props)
{
    mhDefaultProps = props;
    mhCurrentProps = props;
    Reset();
}

void Cursor::Reset()
{
    PropertySet* props = mhCurrentProps.ObjectPointer();
    if (!props)
        return;
    // Passing true lets each lookup fall back to the parent sets.
    if (const float* size = props->GetKeyValue<float>(Symbol(kSizeKey), true))
        mSize = *size;
    if (const float* x = props->GetKeyValue<float>(Symbol(kOffsetXKey), true))
        mOffsetX = *x;
    if (const float* y = props->GetKeyValue<float>(Symbol(kOffsetYKey), true))
        mOffsetY = *y;
    if (const Color* color = props->GetKeyValue<Color>(Symbol(kColorKey), true))
        mColor = *color;
    Handle<ZqTexture> texture;
    if (const Handle<ZqTexture>* stored = props->GetKeyValue<Handle<ZqTexture>>(Symbol(kTextureKey), true))
        texture = *stored;
    mhTexture = texture;
}

void Cursor::HandleRollOn(Agent* agent)
{
    if (!agent)
        return;
    Rollover* rollover = GetAgentModule<Rollover>(*agent);
    if (!rollover)
        return;
    // The script function may shut the cursors down: this one lives to the end of the call.
    Ptr<Cursor> self(this);
    mpRollOverAgent = agent;
    if (!mRolledOnCallback.empty()) {
        // The name is copied first, since the script may change or empty this cursor's callback
        // while it runs; the property sets are then left as they were.
        const String name = mRolledOnCallback;
        CallScriptFunctionWithAgents(name, agent, nullptr);
        return;
    }
    // When the agent's rollover set cannot be loaded, the current set goes back to the default
    // without Reset, so the existing look stays.
    mhCurrentProps = rollover->mhRolloverCursorProps;
    if (mhCurrentProps.ObjectPointer())
        Reset();
    else
        mhCurrentProps = mhDefaultProps;
}

void Cursor::HandleRollOff()
{
    Agent* agent = mpRollOverAgent.Get();
    if (!agent)
        return;
    // Kept counted as in HandleRollOn, since the roll-off function may shut the cursors down.
    Ptr<Cursor> self(this);
    if (!mRolledOffCallback.empty()) {
        const String name = mRolledOffCallback;
        CallScriptFunctionWithAgents(name, agent, nullptr);
    } else {
        mhCurrentProps = mhDefaultProps;
        Reset();
    }
    // Forgotten only afterwards, so the roll-off function still sees this agent as the rolled-over
    // one.
    mpRollOverAgent = nullptr;
}

void Cursor::ReleaseResources()
{
    mhDefaultProps.Clear();
    mhCurrentProps.Clear();
    mhTexture.Clear();
}
