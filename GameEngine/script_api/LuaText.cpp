// The Text collection of script functions: the text an agent shows through its text module, set by
// writing the module's keys into the agent's own property set (the text object follows them when
// the frame delivers the changes), measured, broken into lines and pages by the agent's text
// object, and revealed over time by a playback controller the script plays.  An agent that is not
// found, or has no text object, makes a function do nothing: its result is nil, false, 0 or
// nothing, as each says.

#include "core/math/Color.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "render_resources/Font.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"
#include "text/RenderObject_Text.h"

#include "lua.h"

#include <cmath>

namespace {

const Color kTextDefaultColor(0.0f, 0.0f, 0.0f, 1.0f);

// The agent's text object, or null.
RenderObject_Text* LuaHelperTextObject(const Ptr<Agent>& agent)
{
    return agent ? GetAgentModule<RenderObject_Text>(*agent) : nullptr;
}

// Writes the key into the agent's own set.
template <class T>
void LuaHelperSetTextKey(const Ptr<Agent>& agent, const char* key, const T& value)
{
    if (PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr)
        props->SetKeyValue<T>(Symbol(key), value);
}

// The key's value of class T in the agent's set or its parents, or null.
template <class T>
T* LuaHelperGetTextKey(const Ptr<Agent>& agent, const char* key)
{
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    return props ? props->GetKeyValue<T>(Symbol(key), true) : nullptr;
}

// The optional colour argument: absent means black.
Color LuaHelperOptionalColor(ScriptCall& call, int index)
{
    return call.IsAbsent(index) ? kTextDefaultColor : call.ReadColor(index, kTextDefaultColor);
}

// The optional text argument: absent or empty means the object's own text.
String LuaHelperOptionalText(ScriptCall& call, int index)
{
    return call.IsAbsent(index) ? String() : call.ReadText(index);
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextRenderEmptyChars)
{
    const bool on = call.ReadBoolean(1);
    call.Clear();
    RenderObject_Text::msbRenderEmptyChars = on;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGet)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    const String* text = LuaHelperGetTextKey<String>(agent, "Text String");
    return text ? call.PushText(*text) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSet)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String text = call.ReadText(2);
    call.Clear();
    LuaHelperSetTextKey<String>(agent, "Text String", text);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextEnableBackground)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool on = call.ReadBoolean(2);
    call.Clear();
    LuaHelperSetTextKey<bool>(agent, "Text Background", on);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetBackgroundColor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    const Color* color = LuaHelperGetTextKey<Color>(agent, "Text Background Color");
    if (!color)
        return call.PushNil();
    ScriptManager::PushColor(L, *color);
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetBackgroundColor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Color color = LuaHelperOptionalColor(call, 2);
    call.Clear();
    LuaHelperSetTextKey<Color>(agent, "Text Background Color", color);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetColor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Color color = LuaHelperOptionalColor(call, 2);
    call.Clear();
    LuaHelperSetTextKey<Color>(agent, "Text Color", color);
    return 0;
}

// A font that cannot be loaded changes nothing.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetFont)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Font> font = call.ReadResource<Font>(2, "font");
    call.Clear();
    if (font.ObjectPointer())
        LuaHelperSetTextKey<Handle<Font>>(agent, "Text Font", font);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetKerning)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float kerning = call.ReadNumber(2);
    call.Clear();
    LuaHelperSetTextKey<float>(agent, "Text Kerning", kerning);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetMinWidth)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    const float* width = LuaHelperGetTextKey<float>(agent, "Text Min Width");
    return width ? call.PushNumber(*width) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetMinWidth)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float width = call.ReadNumber(2);
    call.Clear();
    LuaHelperSetTextKey<float>(agent, "Text Min Width", width);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetScale)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float scale = call.ReadNumber(2);
    call.Clear();
    LuaHelperSetTextKey<float>(agent, "Text Scale", scale);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetWidth)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float width = call.ReadNumber(2);
    call.Clear();
    LuaHelperSetTextKey<float>(agent, "Text Width", width);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetNumPages)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    return text ? call.PushNumber(float(text->GetNumPages())) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetCurPage)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    return text ? call.PushNumber(float(text->mCurDisplayPage)) : call.PushNil();
}

// A negative page, or one past the last, is ignored.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextSetCurPage)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const int32_t page = call.ReadInteger(2, 0, "the page");
    call.Clear();
    if (RenderObject_Text* text = LuaHelperTextObject(agent)) {
        text->GetNumPages();  // the pages of the current layout
        text->SetCurDisplayPage(page);
    }
    return 0;
}

// The page the reveal has reached is shown, then the controller moves on to the next page's start;
// false without a controller.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextAdvancePage)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    if (!text)
        return call.PushBoolean(false);
    text->SetCurDisplayPage(text->ComputeCurPage());
    return call.PushBoolean(text->AdvanceDisplayPage());
}

// Magnitudes: a negative dimension comes back positive.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetHeight)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String given = LuaHelperOptionalText(call, 2);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    if (!text)
        return call.PushNumber(0.0f);
    return call.PushNumber(std::fabs(given.empty() ? text->GetTextYDim() : text->GetTextYDim(given)));
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetWidth)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String given = LuaHelperOptionalText(call, 2);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    if (!text)
        return call.PushNumber(0.0f);
    return call.PushNumber(std::fabs(given.empty() ? text->GetTextXDim() : text->GetTextXDim(given)));
}

// A controller of length 0 named "ScriptTextPBC_<agent>", given to the text object and not played.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextCreatePlaybackController)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    if (!text)
        return call.PushNil();
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(0.0f);
    controller->SetName(String("ScriptTextPBC_") + agent->GetName());
    text->SetPlaybackController(controller);
    ScriptManager::PushObject(L, controller.Get(), ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

// A table of the display lines, from 1; nothing without a text object.
ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetLines)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String given = LuaHelperOptionalText(call, 2);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    if (!text)
        return 0;
    DCArray<String> lines;
    text->GetLines(&lines, given);
    lua_createtable(L, lines.mSize, 0);
    for (int i = 0; i < lines.mSize; ++i) {
        lua_pushlstring(L, lines[i].data(), lines[i].size());
        lua_rawseti(L, -2, i + 1);
    }
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetNumLines)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String given = LuaHelperOptionalText(call, 2);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    return call.PushNumber(text ? float(text->GetNumLines(given)) : 0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Text, TextGetLineHeight)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Text* text = LuaHelperTextObject(agent);
    return call.PushNumber(text ? text->GetLineHeight() : 0.0f);
}

}  // namespace
