// The Misc collection's game family: the live preferences and the platform's global data, the
// game's names and its saved data's labels, the sub-project, note categories, the window mode and
// the conversion between viewport and device positions, and helpers of the walk animator and of
// the look-at node.

#include "Platforms/Linux/Platform.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "engine/GameEngine.h"
#include "game_state/Note.h"
#include "input/GameWindow.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"
#include "walking/WalkAnimator.h"

#include "lua.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// --- preferences and global data ----------------------------------------------------------------

ZQ_SCRIPT_FUNCTION(Misc, GetPreferences)
{
    // Every argument is dropped first, so the call gives back only what is pushed below.
    call.Clear();
    const HandleLock<PropertySet>& prefs = GameEngine::GetPreferences();
    // Empty preferences give no result at all rather than nil, unlike the getters further down
    // that push nil.
    if (prefs.IsEmpty())
        return 0;
    return ScriptManager::PushHandle(L, prefs, ScriptObject::ePropertySet);
}

ZQ_SCRIPT_FUNCTION(Misc, UpdateUsagePrefs)
{
    // The "prefs.prop" property set is taken from the object cache, and the total running time is
    // written into it under "Usage Session Execution Time".
    HandleBase handle = ScriptManager::ObjCacheMgrRetrieveObject(
        "prefs.prop", MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
    // Without a cached object the pointer is null and nothing is written; the call's own values
    // stay as its results either way.
    if (PropertySet* prefs = static_cast<PropertySet*>(handle.GetHandleObjectPointer()))
        prefs->SetKeyValue<float>(Symbol("Usage Session Execution Time"), Metrics::mTotalTime);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, RegistryKeyExists)
{
    // There is no registry here, so every key is reported as missing.
    call.Clear();
    return call.PushBoolean(false);
}

// The stored text as a value: "true" and "false" the booleans, a text of digits, minus signs and
// points a number (a float with a point, else an int; the empty text 0), any other the text.
int PushRegistryValue(ScriptCall& call, const String& text)
{
    // Stored booleans come back as booleans because RegistrySetValue writes them as these exact
    // texts.
    if (std::strcmp(text.c_str(), "true") == 0)
        return call.PushBoolean(true);
    if (std::strcmp(text.c_str(), "false") == 0)
        return call.PushBoolean(false);
    bool point = false;
    // Only the characters are checked, not their order, so atoi and atof decide the value: "-12"
    // gives -12, "1-2" gives 1, "1.2.3" gives 1.2 and "" gives 0.
    for (const char c : text) {
        if (c == '.')
            point = true;
        else if (c != '-' && (c < '0' || c > '9'))
            return call.PushText(text);
    }
    return call.PushNumber(point ? float(std::atof(text.c_str())) : float(std::atoi(text.c_str())));
}

ZQ_SCRIPT_FUNCTION(Misc, RegistryGetValue)
{
    // The arguments are (domain, key): the key is read from the second argument and the domain
    // from the first.
    const String key = call.ReadText(2);
    const String domain = call.ReadText(1);
    call.Clear();
    String value;
    // Without a platform instance the value stays empty, so the script gets the number 0.
    if (Platform::smInstance)
        Platform::smInstance->GlobalData_Get(domain, key, value);
    return PushRegistryValue(call, value);
}

ZQ_SCRIPT_FUNCTION(Misc, RegistrySetValue)
{
    const String key = call.ReadText(2);
    const String domain = call.ReadText(1);
    String value;
    // A boolean is stored as "true" or "false" so that it reads back as a boolean; a value that is
    // neither boolean nor text stores the empty text, which reads back as 0.
    if (lua_type(L, 3) == LUA_TBOOLEAN)
        value = lua_toboolean(L, 3) ? "true" : "false";
    else if (call.IsText(3))
        value = call.ReadText(3);
    call.Clear();
    // With no platform instance the value is dropped.
    if (Platform::smInstance)
        Platform::smInstance->GlobalData_Set(domain, key, value);
    return 0;
}

// --- the game's names, saved data's labels, sub-project and notes --------------------------------

ZQ_SCRIPT_FUNCTION(Misc, GameGetName)
{
    call.Clear();
    return call.PushText(GameEngine::mGameName);
}

ZQ_SCRIPT_FUNCTION(Misc, GameSetName)
{
    const String name = call.ReadText(1);
    call.Clear();
    // The name setters here all take the text as a C string.
    GameEngine::SetGameName(name.c_str());
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GameGetFriendlyName)
{
    call.Clear();
    return call.PushText(GameEngine::GetFriendlyGameName());
}

ZQ_SCRIPT_FUNCTION(Misc, GameSetFriendlyName)
{
    const String name = call.ReadText(1);
    call.Clear();
    GameEngine::SetFriendlyGameName(name.c_str());
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GameSetSaveDataGameName)
{
    const String name = call.ReadText(1);
    call.Clear();
    GameEngine::SetSaveDataGameName(name.c_str());
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GameSetSaveDataComment)
{
    const String comment = call.ReadText(1);
    call.Clear();
    GameEngine::SetSaveDataComment(comment.c_str());
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GameSetPermitsManualSaves)
{
    const bool permits = call.ReadBoolean(1);
    call.Clear();
    GameEngine::mbGamePermitsManualSaves = permits;
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GetProjectName)
{
    call.Clear();
    return call.PushText(GameEngine::GetProjectName());
}

ZQ_SCRIPT_FUNCTION(Misc, SetSubProject)
{
    const String name = call.ReadText(1);
    call.Clear();
    // The new sub-project is logged before it is set.
    ConsoleBase::Log(0) << "SubProject is " << name.c_str() << "\n";
    GameEngine::SetSubProject(name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, NoteAddCategory)
{
    const String name = call.ReadText(1);
    const Color black(0.0f, 0.0f, 0.0f, 1.0f);
    // A missing color argument gives opaque black, and the same black is the fallback that
    // ReadColor is given.
    const Color color = call.IsAbsent(2) ? black : call.ReadColor(2, black);
    call.Clear();
    NoteCategory::AddCategory(name, color);
    return 0;
}

// --- window mode and coordinates -----------------------------------------------------------------

ZQ_SCRIPT_FUNCTION(Misc, IsFullScreen)
{
    call.Clear();
    // Full screen is simply the reverse of the device's windowed flag.
    return call.PushBoolean(!RenderDevice::mbWindowed);
}

// FullScreen([on]): the window mode asked for (full screen without an argument), changed only
// when it differs.
ZQ_SCRIPT_FUNCTION(Misc, FullScreen)
{
    const bool fullScreen = call.ReadBoolean(1, true);
    call.Clear();
    // Equal flags mean the device is in the other mode: asking for full screen while windowed
    // (true == true) toggles, and asking for a window while in full screen (false == false)
    // toggles too.
    if (fullScreen == RenderDevice::mbWindowed)
        RenderDevice::ToggleWindowed(true);
    return 0;
}

// A part of a whole as a fraction; 0 of an empty whole (no device yet).
float Fraction(int part, int whole) { return whole != 0 ? float(part) / float(whole) : 0.0f; }

// A fraction of a span in whole pixels, truncated; 0 for what no pixel holds (NaN, infinities).
int Pixels(int span, float fraction)
{
    // For example, a span of 1280 at 0.5 gives 640, and a span of 10 at -0.33 gives -3, because
    // the cast truncates toward zero.
    const float pixels = float(span) * fraction;
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
    if (!(pixels > -2147483648.0f && pixels < 2147483648.0f))
        return 0;
    return int(pixels);
}

ZQ_SCRIPT_FUNCTION(Misc, GetViewportDimensions)
{
    call.Clear();
    // Width is right minus left and height is bottom minus top; the third component is always 0.
    const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
    return call.PushVector(
        Vector3(float(viewport.mRight - viewport.mLeft), float(viewport.mBottom - viewport.mTop), 0.0f));
}

ZQ_SCRIPT_FUNCTION(Misc, GetDeviceDimensions)
{
    call.Clear();
    // There is no device size before a game window exists.
    if (!GameWindow::smpGameWin)
        return call.PushNil();
    CRect rect;
    GameWindow::smpGameWin->GetDeviceRect(&rect);
    return call.PushVector(Vector3(float(rect.Width()), float(rect.Height()), 0.0f));
}

ZQ_SCRIPT_FUNCTION(Misc, ViewportToDevice)
{
    const Vector2 position = call.IsAbsent(1) ? Vector2() : call.ReadVector2(1);
    call.Clear();
    if (!GameWindow::smpGameWin)
        return call.PushNil();
    const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
    const ZqRect screen = RenderDevice::GetCurrentLogicalScreen();
    // A viewport fraction becomes screen pixels and then a fraction of the logical screen: with a
    // viewport at left 100, 800 wide, on a 1000-wide screen, x 0.5 gives 100 + 400 = 500 and then
    // 0.5.
    const int px = viewport.mLeft + Pixels(viewport.mRight - viewport.mLeft, position.x);
    const int py = viewport.mTop + Pixels(viewport.mBottom - viewport.mTop, position.y);
    return call.PushVector(
        Vector3(Fraction(px, screen.mRight - screen.mLeft), Fraction(py, screen.mBottom - screen.mTop), 0.0f));
}

ZQ_SCRIPT_FUNCTION(Misc, DeviceToViewport)
{
    const Vector2 position = call.IsAbsent(1) ? Vector2() : call.ReadVector2(1);
    call.Clear();
    if (!GameWindow::smpGameWin)
        return call.PushNil();
    CRect device;
    GameWindow::smpGameWin->GetDeviceRect(&device);
    // The reverse path: device pixels are counted from 0, then placed in the viewport. With a
    // 1000-wide device and a viewport at left 100, 800 wide, x 0.5 gives 500 and then (500 - 100)
    // / 800 = 0.5.
    const int ax = Pixels(device.Width(), position.x);
    const int ay = Pixels(device.bottom - device.top, position.y);
    const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
    return call.PushVector(Vector3(Fraction(ax - viewport.mLeft, viewport.mRight - viewport.mLeft),
                                   Fraction(ay - viewport.mTop, viewport.mBottom - viewport.mTop), 0.0f));
}

// --- the walk animator and the look-at node ------------------------------------------------------

ZQ_SCRIPT_FUNCTION(Misc, AgentGetForwardAnimVelocity)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // The speed is the length of the walk velocity; with no agent or no walk animator it is 0.
    WalkAnimator* animator = agent ? WalkAnimator::Find(*agent) : nullptr;
    return call.PushNumber(animator ? animator->GetCurrentWalkVelocity().Length() : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Misc, AgentGetWalkAnimatorIdleController)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // No agent gives no result at all, while a missing animator or idle controller gives nil.
    if (!agent)
        return 0;
    WalkAnimator* animator = WalkAnimator::Find(*agent);
    if (!animator || !animator->mpIdleController)
        return call.PushNil();
    // The idle controller is pushed with the controller class that the playback services supply.
    ScriptManager::PushObject(L, animator->mpIdleController.Get(), ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, AgentSetWalkAnimatorPrevPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 position = call.ReadVector(2);
    call.Clear();
    // An agent without a walk animator is left as it is.
    if (WalkAnimator* animator = agent ? WalkAnimator::Find(*agent) : nullptr)
        animator->mPrevPos = position;
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, AgentGetLookAtPosition)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    SkeletonInstance* skeleton = agent ? GetSkeletonInstance(*agent) : nullptr;
    PropertySet* props = agent ? agent->mhProps.ObjectPointer() : nullptr;
    const Symbol key(WalkAnimator::kLookAtNodeKeyName);
    // The agent needs a skeleton, properties and the look-at key; if any is missing the result is
    // nil.
    if (!skeleton || !props || !props->ExistKey(key, true))
        return call.PushNil();
    // "LookHere" is used when the key holds no String value.
    String name = "LookHere";
    if (const String* value = props->GetKeyValue<String>(key, true))
        name = *value;
    SklNodeAdditionalData* node = skeleton->GetAddAdditionalNode(Symbol(name), true);
    // A node entry without a scene node behind it gives nil.
    if (!node || !node->mpNode)
        return call.PushNil();
    // The node's world position is the translation of its global transform.
    return call.PushVector(node->mpNode->GetGlobalTransform().mTrans);
}

ZQ_SCRIPT_FUNCTION(Misc, WalkAnimatorUseCurrentPriorities)
{
    // This sets the walk animator's priorities for every agent at once; the call's values stay as
    // its results.
    WalkAnimator::UseCurrentPriorities();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, WalkAnimatorUsePrioritiesVer2)
{
    // This is the other global priority switch, and it also leaves the call's values as its
    // results.
    WalkAnimator::UsePrioritiesVer2();
    return call.Results();
}

}  // namespace
